// The run engine: a job (or an MDI line) on the machine, without a window. It owns the run
// phases and the one place each shared run flag (core/run_state.h) changes, the segment feeder
// thread, and the run monitor's tick, which follows the controller and says what the window
// must show. The window's slots (app/run_slots.cpp), `tarnex-check --run` and the tests all drive
// a run through these functions.
//
// Phases and the transitions between them (each arrow is one function below, the only writer of
// the flags written beside it):
//
//            beginRun / beginMdiRun                      requestPause
//   Idle ─────────────────────────────> Running ──────────────────────> PauseRequested
//    ▲   runActive parseDone feedDone    │  │ ▲   autoBreakPending pausePending  │
//    │   abortRun pausePending           │  │ │                                │ confirmPause
//    │   limitTripped breakStep          │  │ │ resumeRun                      ▼ (monitor) or
//    │                                   │  │ └──────────────────────────── Paused  pauseBeforeStream
//    │  endRun (program end, nothing     │  │   runActive parseDone feedDone   │   (feeder)
//    │  to send): feedDone               │  │   abortRun pausePending          │ pausePending breakStep
//    │◄──────────────────────────────────┘  │   limitTripped                   │ abortRun feedDone
//    │  stopRun (operator, limit trip,      │                                  │ runPaused
//    │  count error, failed write, file     │                                  │
//    │  changed): abortRun feedDone         │                                  │
//    │◄─────────────────────────────────────┴──────────────────────────────────┘
//    │  the feeder's last act: streamStarted runActive feederRunning mdiMode
//
// `expectSegmentPause` (the monitor met a record that pauses after itself) only sets
// pausePending, so that the controller's next "paused" status is taken as a confirmation.
// streamStarted is the feeder's own, and so is feederRunning but for its first write, which
// the starter makes just before it starts the feeder's thread; retiredCount, doneCount and
// lastDoneCount the monitor's.
//
// Threads: every function here runs on the GUI thread (or the thread that stands in for it in a
// headless run) - except the feeder, feedSegments, which runs on its own thread started by
// beginRun, resumeRun and beginMdiRun right after the run parse thread, and the three
// transitions the feeder makes itself:
//
//   endRun             feeder: runTrack had nothing to send; monitor: the program's end
//   pauseBeforeStream  feeder only: the controller confirmed a pause before the stream opened
//   stopRun            feeder: a block write failed or fell short, or the resumed segment cannot
//                      take the steps already done (never with onlyAbort); GUI: the operator's
//                      stop, a limit trip, a done-count error, a changed program file
//
// endRun and stopRun write atomic run flags and send device requests only, so either thread may
// make them at any time. pauseBeforeStream also fills the session's resumePoint, savedNode and
// savedProgram; the GUI side reads those only after the feeder has handed the pause over - in
// onPausedBeforeStream, which the feeder posts after it (host().post), or once feederRunning is
// clear, which the monitor's idle tick waits for before it records break point 6. The feeder
// also calls climbToSafeHeight (a pure function of the frame, which no one changes during a run).
// Nothing here waits for a thread.
//
// For break-point resumption: fill the parse-start variables with setParseStart (from a
// recorded node, its program and breakStep), set `breakStep`, put the break position into
// `RunSession::breakTarget` and call beginRun with RunMode::FromBreak. After a pause,
// `RunSession::savedNode` is the segment a resume restarts from and `breakStep` the steps of it
// already executed; recordAutomaticBreak (machine/auto_break.h) is where the monitor records
// break point 6.
//
// Units: positions in steps (X, Y, Z, A); times in milliseconds; speeds mm/min.
#pragma once

#include "core/run_state.h"
#include "machine/break_journal.h"
#include "machine/run_eta.h"
#include "machine/limit_alarm.h"
#include "motion/track_control.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarnex {

// ---- The run fields --------------------------------------------------------------------------

// The controller's frame (position, machineZero, workOffset) as arrays of four, owned by the
// caller (the window's fields; a headless run's own).
struct FrameArrays {
  std::int32_t* position = nullptr;
  std::int32_t* machineZero = nullptr;
  std::int32_t* workOffset = nullptr;
};

// Copies every field of a node except its links and ready flag (nodes hold an atomic and so
// cannot be assigned).
void copyWholeNode(const TrackControl& from, TrackControl& to);

struct RunSession {
  RunSession();                                // a frame of its own, all zero
  explicit RunSession(const FrameArrays& frame);  // the caller's frame
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  FrameArrays frame;
  std::int32_t resumePoint[4] = {};  // start offset of the run; after a pause, where it stopped
  std::int32_t breakTarget[4] = {};  // position of the break point chosen for resumption
  TrackControl savedNode;            // the segment from which a resume restarts
  TrackControl lastNode;             // copy of the segment last retired by the monitor
  bool haveLastNode = false;         // lastNode is one of this run's (or resume's)
  // The dwells a pause drops. Once a pause is under way the controller waits for no dwell (nor
  // for a spindle's run-up): every record it finishes on its way down to rest loses its dwell.
  // Those records follow the last one that moved (a record that dwells ends at rest, so the next
  // one that moves is held at its first unit). `dwellChain` is the first record of that trailing
  // run that dwells and was finished after the pause was asked for (`pauseAskedAtCount`), or the
  // last one that dwells before that; `dwellChainCount` is its place in the stream's done count.
  // `lastDwellNode` is the same as it stood before lastNode, when lastNode moves.
  TrackControl dwellChain;
  bool haveDwellChain = false;
  std::int32_t dwellChainCount = 0;
  TrackControl lastDwellNode;
  bool dwellBeforeLast = false;
  std::int32_t lastDwellCount = 0;
  // The controller's done count when the operator asked for the pause (the records counted up
  // to it made their dwells in full); no pause asked for: the largest count. Writers:
  // requestPause, the run start.
  std::int32_t pauseAskedAtCount = std::numeric_limits<std::int32_t>::max();
  // The last segment retired that is not a compensation's connecting node, and the units of it
  // and of the connecting nodes retired after it: a resume inside or at such a corner starts
  // from that segment with these units done, so that the parse builds the corner again.
  TrackControl cornerBase;
  bool haveCornerBase = false;
  std::int64_t cornerUnits = 0;
  bool cornerFromResume = false;  // a resume inside a segment: savedNode is the corner's segment
  std::int32_t cornerStartUnits = 0;  // and breakStep, as that resume started
  std::int32_t savedProgram = 0;     // program number in force when the run was interrupted
  std::int32_t program = 0;          // the run's program number
  std::int32_t monitorTick = 0;      // monitor ticks since the run (or resume) started
  std::int32_t speedSample[4] = {};  // counters at the last feed-rate sample
  std::int32_t measuredSpeed = 0;    // mm/min
  std::int64_t speedClockMs = 0;     // time of the last feed-rate sample
  // The end of the program, set when the last node is retired.
  std::int32_t endLineNo = 0;      // lineNo of the last node + 1
  std::int32_t endEditorLine = 0;  // displayLine of the last node - 1
  std::int32_t endCode = 0;        // 1 M2, 2 M30, 0 none; cleared once the return is sent
  // Records written to the controller in this run (16 per block). Writer: the feeder.
  Counter recordsSent{0};
  // A block write failed or fell short, and the run was stopped for it. Writer: the feeder.
  Flag writeFailed{false};
  // The resumed segment could not take the executed steps (kBreakStepOutsideText), and the run
  // was stopped before it. Writer: the feeder.
  Flag breakStepRefused{false};
  // The feeder wrote its last block (the padded one, or the last full one). Writer: the feeder.
  Flag allRecordsSent{false};
  // How the feeder sleeps in its sleep-and-poll waits, microseconds; empty: the wall clock. A
  // headless run in virtual time passes a sleep on the machine's clock. Set before a run starts.
  std::function<void(long)> sleepUs;
  // Records break point 6 once a paused run is at rest (the window's break-point recorder);
  // when empty the monitor calls recordAutomaticBreak (machine/auto_break.h).
  std::function<void()> recordBreak;
  // Run on the GUI thread (through host().post) when the feeder finds a pause confirmed before
  // it opened the stream: the window shows its Paused pattern. Set before a run starts.
  std::function<void()> onPausedBeforeStream;
  // The counters when the stream opened, the tool at rest in front of the first record. Writer:
  // the feeder, before it sets streamStarted; read by the monitor once it sees streamStarted.
  std::int32_t streamStartCounters[4] = {};
  // Where the run's first record begins, when a positioning move carries the tool there as the
  // run starts (a resume's return, a move to the start line, to work zero or to a break point):
  // a pause that comes before the stream opens keeps it as the resume point. Writers: beginRun,
  // resumeRun, before the feeder starts.
  std::optional<std::array<std::int32_t, 4>> startTarget;
  // The controller's status at the last pause confirmation showed no record queued or held.
  // Writer: confirmPause.
  bool pausedWithQueueEmpty = false;
  // Break point 6 kept current while a program runs (machine/break_journal.h). `keepJournal`
  // off (a headless check that must leave the data directory alone) writes nothing.
  BreakJournal journal;
  bool keepJournal = true;
  // The remaining time of the job (machine/run_eta.h): started by beginRun, told of resumes,
  // moved on by every monitor tick. Monitor thread only.
  RunEta eta;
  // The alarm after a limit report, followed by every monitor tick, streaming or not.
  LimitAlarm limitAlarm;
  // An MDI line holds the window's controls (saved and disabled before its preview) until the
  // monitor gives them back with ShowPattern::RestoreSaved: at its end, or once its feeder has
  // let go when no streaming tick saw the stop. Writers: every start (set for an MDI line only),
  // the monitor (clear).
  bool mdiHoldsControls = false;

 private:
  std::int32_t ownFrame_[3][4] = {};
};

// A run started from a line at a compensated corner has cut nothing of the segment in front of
// the corner's connecting nodes: that segment becomes the corner's base, its units counted as
// done (gcode::cornerBeforeStart). False when the run has no such segment.
bool takeCornerBeforeStart(RunSession& run);

// The run ended by a pause (confirmed by the controller): the feeder raises Z at its end.
// Writers: confirmPause, pauseBeforeStream (set); beginRun, resumeRun, beginMdiRun, stopRun
// (clear).
extern Flag runPaused;

// Lift height of a run: returnZeroZHigh x stepPulse of Z, steps.
std::int32_t liftSteps();
// The Z counter of the safe height: liftSteps() above work zero.
std::int32_t safeHeightZ(const FrameArrays& frame);
// The climb from the Z counter `z` to the higher of `z` and the safe height: never below 0, so
// that a tool already above the safe height stays where it is instead of being lowered.
std::int32_t climbToSafeHeight(const FrameArrays& frame, std::int32_t z);

// ---- Parse start -----------------------------------------------------------------------------

// The parse starts from the first line of program `program` (modes 0 and MDI).
void setParseStartAtTop(int program);
// The parse starts at the segment `node` of program `program`: its line, block number, file
// position, positions, resume words and saved block state (a resume, a break point).
void setParseStart(const TrackControl& node, int program);
// The start position X, Y, Z of the first block to run, as the parse-start variables hold it.
void parseStartPosition(std::int32_t out[3]);
// A run from a start line: carries the tool from the program origin to that start position,
// over the work at the lift height, and turns A to the line's start. When the spindle runs at the start line, it is commanded and
// runs up for mainAxisTime over the start point before the tool goes down to it; the run that
// starts behind it then cuts at once (spindleRunUpStands), without a second wait in the cut.
void moveToParseStart();

// ---- Start checks ----------------------------------------------------------------------------

// The tool's work coordinates X, Y, Z (position - machineZero - workOffset): a start offset.
void workCoordinates(const RunSession& run, std::int32_t out[3]);
// An MDI line starts where the tool stands: the counters are read afresh into the frame, and
// the tool's work position X, Y, Z, A in the selected work system becomes the start of the MDI
// passes (gcode::setMdiStart). Called before the MDI preview.
void startMdiAtTool(RunSession& run);
// The program's extents (previewTrack), shifted to the origin machineZero + workOffset + offset,
// lie strictly inside the soft limits; a program reaching a limit exactly is refused too.
bool withinSoftLimits(const RunSession& run, const std::int32_t offset[3]);
// False when the previewed program moves in machine coordinates (G53) and the run would start
// with its origin moved by `offset` (steps; the tool's position or a break point's shift): those
// moves stay where they are on the machine while the rest of the program moves, so neither the
// preview's extents nor the soft-limit check hold for that run.
bool originKeepsMachineMoves(const std::int32_t offset[3]);
// False when the previewed program moves in machine coordinates (G53) and its preview placed
// those moves from another work zero than `workOffset` (the controller's, steps from machine
// zero): its extents, time and soft-limit check are those of the old work zero, and the program
// is to be previewed again before it runs.
bool previewHoldsForWorkZero(const std::int32_t workOffset[3]);

// ---- Transitions -----------------------------------------------------------------------------

enum class RunMode { FromTop = 0, FromLine = 1, FromBreak = 2 };

// What the caller of beginRun has read from the window.
struct RunOptions {
  bool singleBlock = false;
  bool nullRun = false;
  // Where the first record begins when a positioning move sent just before the start carries
  // the tool there (positioningTarget()); empty: where the tool stands.
  std::optional<std::array<std::int32_t, 4>> startTarget;
};

// Starts a program run whose parse-start variables are set: the run flags, the run parse
// thread, then the feeder thread. `breakStep` is cleared unless the mode is FromBreak. Refused
// (false, nothing started, kProgramChangedInRunError in the result list) when the program file
// is not the one the last preview or file index read.
bool beginRun(RunSession& run, RunMode mode, const RunOptions& options);
// Starts the run of the parsed MDI line; `ignoreLimits` is the state of the limit button.
void beginMdiRun(RunSession& run, bool ignoreLimits);
// The operator asked for a pause: pauseMotion, and the flags that wait for the confirmation;
// the done count at that moment is kept in the run (which dwells the pause may drop).
void requestPause(RunSession& run);
// The controller reported the pause (monitor): breakStep and the resume point are read; the
// run is ended in the same tick by finishPause.
void confirmPause(RunSession& run);
// Whether the record the monitor retired last (`run.lastNode`) was finished when the confirmed
// pause took effect, rather than held inside.
bool lastRecordFinished(const RunSession& run);
// The end of a confirmed pause (monitor, same tick): abortRun, the resume segment chosen,
// stopMotion.
void finishPause(RunSession& run);
// The feeder found the pause confirmed before it opened the stream: the run ends paused, and
// its resume point and segment are where it would have started. Feeder thread.
void pauseBeforeStream(RunSession& run);
// The monitor retired a record that pauses after itself.
void expectSegmentPause();
// Resumes a paused run: the tool goes back to the pause position (up to the lift height above
// work zero, across, down to the stop depth; when the job's spindle is on, it runs up for
// mainAxisTime before the tool goes down, and the run does not wait for it again), then the
// run restarts from `run.savedNode` (parse start, flags, threads). Refused as beginRun is, before anything moves, when the program
// file changed meanwhile; the run stays paused.
bool resumeRun(RunSession& run, const RunOptions& options);
// Stops the run at once. `onlyAbort` (a preview parse or a track paint is in progress) sets
// abortRun alone. `ignoreLimits` picks the motion-control word sent before stopMotion. GUI
// thread or feeder (see Threads above).
void stopRun(bool onlyAbort, bool ignoreLimits);
// The run is over: the program's end (monitor) or nothing to send (feeder).
void endRun();
// The run has ended, was stopped or paused, and its feeder still holds the device: it closes
// the stream and waits for the controller to come to rest (a fraction of a second), then clears
// runActive - and after an MDI run mdiMode, 200 ms later. A start meanwhile waits for that
// instead of being refused as if a run owned the device (or having its mdiMode cleared under it).
bool runLettingGo();

// ---- Feeder ----------------------------------------------------------------------------------

// The feeder thread's body (beginRun and the others start it detached). Exposed for tests.
void feedSegments(RunSession* run, bool mdi, bool ignoreLimits);

// The result row of a failed block write.
inline constexpr const char* kWriteFailedText = "controller write failed";
// The result row of a resumed run whose executed steps do not lie inside its first segment.
inline constexpr const char* kBreakStepOutsideText = "break step outside its segment";
// The result row of a run stopped because its program file changed under it.
inline constexpr const char* kProgramChangedText = "program file changed";

// ---- Monitor ---------------------------------------------------------------------------------

// What the window reads for a tick.
struct MonitorInput {
  bool ignoreLimits = false;  // limitValidButton toggled on
  bool pauseToggled = false;  // pauseButton toggled on
  bool bigSizeMode = false;   // the editor holds a large program: no line marker
  std::int64_t nowMs = 0;     // a monotonic clock, for the feed rate and the remaining time
  int feedSlider = 10;        // the overrides in force, 1..15 and 1..10 (10 = 100 %)
  int rapidSlider = 10;
};

// A retired segment, for the run-time track drawer.
struct RetiredSegment {
  std::uint8_t kind = 0;
  std::int32_t dx = 0, dy = 0, dz = 0, da = 0;  // or x0, y0, x1, y1 of an arc
  std::int32_t helixTravel = 0;
  std::int32_t start[4] = {};
  std::uint32_t ctl = 0;
  std::int32_t lineNo = 0, displayLine = 0;
};

enum class ShowPattern { None, Idle, RestoreSaved };

// What the window shows after a tick. Row texts are catalogue keys, untranslated.
struct MonitorOutcome {
  bool streaming = false;       // the run branch ran (streamStarted was set)
  bool runStarted = false;      // first streaming tick of the run: prepare the track view
  bool limitTrip = false;       // stopRun was called: clear the rows, then `rows`
  bool pauseConfirmed = false;  // Paused pattern, pauseButton disabled, limit button untoggled
  bool clearRows = false;       // clear the result list before adding `rows`
  std::vector<std::string> rows;
  std::vector<RetiredSegment> retired;  // in execution order; nothing in MDI runs
  // The control word of the record the controller works on now (0: no program stream runs):
  // its spindle code is in force from the moment the record begins, a run-up included.
  std::uint32_t executingCtl = 0;
  bool moveLineMarker = false;
  bool selectEditorLine = false;  // select editor line `editorLine` (0-based)
  std::int32_t editorLine = 0;
  std::int32_t lineEditValue = 0;  // the text of gCodeLineEdit
  ShowPattern pattern = ShowPattern::None;
  // Idle branch: curveButton and breakCurveButton enabled (-1: leave them).
  int startButtonsEnabled = -1;
  bool returnSent = false;       // the return to the work origin after M2/M30 was sent
  bool programEnded = false;     // the last node was retired in this tick
  bool positionsRead = false;    // frame.position was refreshed
  bool breakFileWritten = false;  // break point 6 was written: its summary changed
  // The limit alarm (run.limitAlarm) changed in this tick: show its state.
  LimitAlarm::Change limitAlarm;
  // The program file changed under the run (rewritten, cut, replaced or gone): the run was
  // stopped as the stop button does; `rows` say why and the pattern is Idle.
  bool programChanged = false;
};

// One tick of the run monitor (every 40 ms).
MonitorOutcome runMonitorTick(RunSession& run, const MonitorInput& in);

}  // namespace tarnex
