// A run without a window: the run engine (machine/run_engine.h) drives the simulated machine,
// with this thread standing in for the GUI thread and its 40 ms monitor timer. The program must
// have been previewed (previewTrack holds its extents, the parse-start variables are set).
//
// Time: in virtual time (timeScale 0) the machine's clock moves by 40 ms per monitor tick, and
// only while the host side waits - the run parse has ended or waits for the feeder (runTrack
// holds kRunTrackThrottleNodes nodes), and the feeder is blocked on a full queue, sleeping in
// one of its waits, or gone. So the host is infinitely fast against the machine and the outcome
// does not depend on the load of the computer. With a time scale of 1 or more the machine runs
// on its own real-time thread and the monitor ticks every 40 ms of wall time, as in the window.
//
// An operator script (tools/operator_script.h) pauses, resumes, stops, moves the override
// sliders and presses limit switches at given machine times. A pause the program asks for
// itself (M0, M1, M6, G4 without P) is resumed by the script's next `resume`, or, when no resume
// is left in the script, 1 s of machine time after the machine came to rest.
//
// The trace (`keepTrace`) is the simulated machine's own account of the run: every record it
// finished with its end counters, every rest on a pause, stop or limit, and the positioning
// moves (to the start, of a pause, of a resume, the return at the end) marked as such.
//
// Threads: the calling thread plays the GUI thread; the run parse and the feeder run on their
// own threads as in the window. Units: steps, ticks of 25 MHz, milliseconds of machine time.
#pragma once

#include "machine/run_engine.h"
#include "sim/sim_machine.h"
#include "tools/operator_script.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarnex {

// Where the script's times count from.
enum class ScriptClock {
  RunStart,     // the call of runHeadless
  FirstStream,  // the first stream the controller opened in the run (a move to the start, too)
  FirstBlock,   // the first block of records written to the controller
};

struct HeadlessOptions {
  RunMode mode = RunMode::FromTop;
  RunOptions run;
  int timeScale = 0;  // 0 virtual time; 1..100 real time x scale
  std::vector<OperatorAction> script;  // in time order (sortScript)
  // Until the first block the machine's clock may run ahead while the feeder sleeps, so only
  // FirstStream and FirstBlock place an action at a given point of the job, whatever the load of
  // the computer.
  ScriptClock scriptClock = ScriptClock::RunStart;
  // The positioning move that starts the run, made as the run begins (the feeder then waits
  // for it to end): a move to a break point, to work zero. Empty: a FromLine run moves to its
  // start line (moveToParseStart), other runs start where the tool is.
  std::function<void()> startMove;
  // Keep the machine's trace (HeadlessResult::trace, records, programSteps).
  bool keepTrace = false;
  // A slow host, for resume checks: at this time of the script's clock the controller's writes
  // are held back until its queue has run dry; then the operator pauses, and the writes go on
  // once the pause is confirmed (or the run has ended). Negative: never.
  double dryPauseAtMs = -1;
  // A pause the program asks for ends 1 s later even when the script has a resume left (checks
  // whose scripted resumes belong to the operator's pauses).
  bool programmedPausesResumeThemselves = false;
  // Give up after this much machine time (a program that never ends).
  double maxMachineSeconds = 30 * 24 * 3600.0;
  // Give up after this much wall-clock time (0: no bound), stopping the run as Stop does.
  double maxWallSeconds = 0;
  // Sample the job's remaining time (machine/run_eta.h) every this many seconds of the script's
  // clock (0: never) into HeadlessResult::eta.
  double etaEverySeconds = 0;
  // Called before every monitor tick with the machine time since the run's start (tests use it
  // to change the world under a run: a file rewritten, a medium pulled).
  std::function<void(double machineMs)> onTick;
};

// A pause the run took: when the machine came to rest, where, and the line it goes on from.
struct PauseTaken {
  double atSeconds = 0;                    // the script's clock, to the monitor's 40 ms tick
  std::int32_t line = 0;                   // the line the run goes on from (the window's line box)
  // The controller's counters where it came to rest (the resume point, unless the pause stopped
  // a move to the run's start: the run then resumes where that move was going).
  std::array<std::int32_t, 4> counters{};
  bool programmed = false;                 // the program asked for it (M0, M1, M6, G4 without P)
};

// One record the machine finished, as its trace tells (keepTrace).
struct TracedRecord {
  enum What : std::uint8_t { Program, Start, Pause, Resume, End } what = Program;
  double startMs = 0, endMs = 0;  // script clock: the previous event of the machine, this end
  std::array<std::int32_t, 4> counters{};  // at its end
  std::uint32_t ctl = 0;
  std::int32_t helix = 0;
  std::int16_t dwellMs = 0;
  // Its place in its stream, from 0: records without motion (not traced) in front of it count.
  std::uint32_t index = 0;
  // The effective period of its last unit (0: none ran, the machine stood) and of its ramp's
  // start entry (ticks; 0 no table): a record that comes to a stop at its end has come down to
  // the start entry's period.
  std::uint32_t endPeriodTicks = 0, startPeriodTicks = 0;
  bool endsSlow() const {
    return startPeriodTicks != 0 && (endPeriodTicks == 0 || endPeriodTicks >= startPeriodTicks);
  }
};

// A dwell the machine made in full in a program stream (keepTrace): its length and the record's
// control word (a spindle's run-up is an empty record with the spindle bits).
struct MadeDwell {
  std::int16_t ms = 0;
  std::uint32_t ctl = 0;
  bool operator==(const MadeDwell&) const = default;
};

struct HeadlessResult {
  bool reachedEnd = false;   // the program's last record executed
  bool limitTripped = false;
  bool controllerError = false;  // a done count of -1, or a failed write
  bool stopped = false;
  // The program file was not the previewed one at the start or a resume, or changed under the
  // run, which was refused or stopped for it.
  bool programChanged = false;
  bool timedOut = false;     // stopped at maxMachineSeconds or maxWallSeconds
  bool nothingToRun = false;  // the program has no record to send (an empty program): a clean end
  bool resumed = false;       // the run started from a line or a break point, not from the top
  // The executed steps of the break point do not lie inside its segment: the run was stopped
  // before its first record.
  bool breakRefused = false;
  std::int32_t recordsSent = 0;       // records written in the last stream
  std::int32_t recordsExecuted = 0;   // the controller's done count of that stream
  std::int32_t executedAtPause = 0;   // the done count when the last pause was confirmed
  std::array<std::int32_t, 4> endCounters{};  // when the last record executed
  double machineSeconds = 0;          // stream start to the last record's end
  double endMachineMs = 0;            // the last record's end, machine time since the call
  std::uint64_t queueRanDry = 0;      // empty queue while records were still to be sent
  std::vector<std::string> rows;      // the result rows the window would show, in order
  std::vector<MonitorOutcome> ticks;  // every monitor outcome, when `keepTicks`
  std::vector<PauseTaken> pauses;     // in the order they were taken
  std::vector<MadeDwell> programDwells;  // keepTrace: in the order they were made
  // keepTrace: the control words of the program records that carried spindle or coolant
  // commands, in the order the machine took them up.
  std::vector<std::uint32_t> programSwitches;
  // The machine's spindle (0 off, 3 clockwise, 4 counter-clockwise) and coolant once the run
  // and its return had ended.
  int spindleAtEnd = 0;
  bool coolantAtEnd = false;
  // The remaining time as the window shows it, at the first tick at or after each multiple of
  // etaEverySeconds while the job runs or is paused: (script clock, remaining), seconds.
  std::vector<std::pair<double, double>> eta;
  // The machine's trace, one line each (keepTrace):
  //   record X Y Z A        a program record finished, its end counters
  //   move KIND X Y Z A     a positioning record finished; KIND start, pause, resume or end
  //   pause T X Y Z A       the machine came to rest on a pause (T: script clock, seconds)
  //   stop T X Y Z A        a stop halted the machine; limit T X Y Z A: a limit switch did
  std::vector<std::string> trace;
  std::vector<TracedRecord> records;          // every record finished, positioning ones too
  std::array<std::int64_t, 4> programSteps{};  // step pulses of program records, per axis
};

// Runs the previewed program on `machine` (installed as the device backend and opened by the
// caller) to its end, a stop or a limit trip, including the return after M2/M30, and waits until
// the feeder has ended and the machine is at rest.
HeadlessResult runHeadless(sim::SimMachine& machine, RunSession& run, const HeadlessOptions& options,
                           bool keepTicks = false);

// How well the remaining time (machine/run_eta.h) foretold the machine: the run of runHeadless
// with every monitor tick's shown remaining time set against the machine time the program's
// streams still ran from that tick to the last record's end (paused time, between a pause's
// stop and the resumed stream, excluded, as the display excludes it). The display divides by
// the overrides in force, which is what the rest takes if they are kept: ticks are compared
// from `compareFromMs` (machine time since the call) on, after the script's last override
// change - a schedule is checked phase by phase with one run per prefix of it.
struct EtaAccuracy {
  HeadlessResult result;
  std::size_t samples = 0;
  double worstError = 0;      // |shown - actual|, seconds, the largest
  double worstErrorAt = 0;    // machine seconds since the call
  double worstActual = 0;     // the actual remaining there
  double worstShown = 0;      // and what was shown
  // The largest of |shown - actual| - max(1 s, 0.5 % of actual): at most 0 meets the goal.
  double worstExcess = -1e300;
};
EtaAccuracy measureEtaAccuracy(sim::SimMachine& machine, RunSession& run, HeadlessOptions options,
                               double compareFromMs = 0);

}  // namespace tarnex
