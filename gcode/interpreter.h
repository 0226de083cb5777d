// The block interpreter: executes one block of words (`block`) in the run pass of the parser.
// It checks the block, merges it with the modal state, carries out G4 and G92, turns a move into
// a segment node of the track lists, calls the cycle programs of the system library for cycle G
// codes, hands the node to cutter compensation and speed planning, and keeps the system
// variables that cycle programs read (#449 to #454, #488 to #499).
//
// Threads: the parse thread only; `interp` and the run-pass state below belong to it while a
// parse runs. During a run it shares `runTrack` with the feeder (nodes are published by their
// ready flag) and polls `abortRun` while it waits for the feeder (kRunTrackThrottleNodes queued
// nodes).
//
// Units: positions in steps; `stepsPerUnit` steps per program unit (mm, or the inch unit of
// G20); word values in program units; feed mm/min; dwell seconds.
#pragma once

#include "gcode/record_plan.h"
#include "motion/planner.h"
#include "motion/record_time.h"
#include "motion/track_list.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tarnex::gcode {

struct InterpreterState {
  std::int32_t programPos[4] = {0, 0, 0, 0};    // X, Y, Z, A in the program's coordinates
  std::int32_t travelPos[4] = {0, 0, 0, 0};     // accumulated from the moves only
  std::int32_t stepsPerUnit[4] = {1, 1, 1, 1};  // set for every move (setUnits)
  // X, Y, Z, A: where the program has put the axis, less programPos, in steps (|value| below a
  // step after a line). A move goes from programPos towards programPos + remainder + its own
  // increment (G91) or to its target (G90), truncated towards programPos, so that a chain of
  // increments ends where the same program in G90 ends: at the truncation of their exact sum,
  // not at the sum of truncated increments.
  double remainder[4] = {0, 0, 0, 0};
  std::int32_t absoluteMode = 1;                // 1 G90, 0 G91
  std::int32_t planeAxes[3] = {0, 1, 2};        // first, second, third axis of the plane
  std::int32_t arcByRadius = 0;                 // the current arc gives R
  // Offset X, Y, Z between travelPos and programPos: the work system's offset and all G92 shifts.
  std::int32_t appliedOffset[3] = {0, 0, 0};
  float workOffsetTable[6][3] = {};             // G54 .. G59, mm, copied at the start of a pass
  std::int32_t runStartWorkOffset[3] = {0, 0, 0};  // the controller's work zero, steps
  // A run's origin from work zero, steps (setRunOriginShift); 0 in previews and MDI lines.
  std::int32_t runOriginShift[3] = {0, 0, 0};
  std::int32_t g92Active = 0;
  std::int32_t workSystemIndex = 0;             // 1 .. 6 (0 before the first selection)
  std::int32_t workSystemChanged = 0;
  // The last node was completed with a record; 0 after a cycle call or a move of zero length,
  // so that the next block reuses that node.
  std::int32_t lastNodeBuilt = 1;
  std::int32_t runMode = 0;                     // 1 the parse feeds runTrack for a run
  // The spindle as this pass has commanded it: 3 or 4 running, 5 stopped, 0 not commanded yet.
  std::int32_t spindleState = 0;
  // An M3 or M4 started (or turned) the spindle: the next move waits for it to run up.
  bool runUpPending = false;
  // The spindle started while cutter compensation runs: the run-up goes in once the new move's
  // corner is built, right in front of the move (behind the corner's connecting nodes).
  bool runUpInCorner = false;
  // The spindle code (3, 4 or 5) the next run segment carries to the controller, -1 none. The
  // modal state keeps the code itself, so that every segment's saved block (and so a break
  // point) knows how the spindle runs.
  std::int32_t spindleCommand = -1;
  // Spindle (bit 0) or coolant (bit 1) codes were given after the last move: no record has
  // carried them yet, so the program's end sends them in a record of their own. A run-up record
  // carries the spindle's.
  unsigned closingCodes = 0;
  // What stepsPerUnit was computed from: the units code and the settings' steps per millimetre
  // and scales. A block with the same units on the same settings keeps it (setUnits).
  bool unitsKnown = false;
  std::int32_t unitsCode = 0;
  std::uint32_t unitsStepPulse[4] = {0, 0, 0, 0};
  float unitsScale[3] = {0, 0, 0};
  // Connecting nodes compensation put in this pass: each counts as a line of the scanner's
  // physical line counter, so the file line of a block is that counter less these.
  std::int32_t connectingLines = 0;
};

extern InterpreterState interp;

// The planning state of a pass, beside `interp`: where the planning of each list stands, the
// ramp table and running time of the pass, the record plan a preview records. Parse thread;
// resetPlanning starts it afresh for every run pass. Only the committed record plan outlives a
// pass: the GUI thread takes it under its lock (record_plan.h).
struct PassPlanning {
  // The last node of previewTrack and of runTrack handed to the planner; the next planning step
  // starts after it. The planner never releases the node it was last called for, so the
  // pointer stays valid.
  TrackControl* lastPlanned[2] = {nullptr, nullptr};
  // The ramp table of the pass, and the running time of records on it.
  std::shared_ptr<const UpDownTable> table;
  RecordTimer timer;
  // The running time added up in this pass: summed in double, so that a long program's
  // estimate does not lose the short records to the rounding of a float sum; estimatedTime
  // shows it.
  double seconds = 0.0;
  // A program with flow control saves its resume line once per pass.
  bool flowResumeSaved = false;
  // The resumed segment with units done while its corner is not built yet (spreadResumedUnits).
  TrackControl* spreadFrom = nullptr;
  // The record plan being recorded (parse thread only) and the committed one (handed over
  // under `committedLock`: taken by the GUI thread, replaced by the next preview).
  std::unique_ptr<RecordPlan> recordPlan;
  std::mutex committedLock;
  std::shared_ptr<const RecordPlan> committedPlan;
};

extern PassPlanning passPlanning;

// What a preview to a start line (or a pause) leaves for restarting the parse there.
struct ResumeState {
  std::int32_t filePos = 0;
  std::int32_t physicalLine = 0;
  std::int32_t lineNo = 1;  // block line number
  std::int32_t programPos[4] = {0, 0, 0, 0};
  std::int32_t travelPos[4] = {0, 0, 0, 0};
  std::int32_t appliedOffset[3] = {0, 0, 0};
  std::int32_t workSystemIndex = 0;
  std::int32_t g92Active = 0;
  double remainder[4] = {0, 0, 0, 0};  // the segment's remainder (ResumeWords::remainder)
  unsigned char savedBlock[kSavedBlockBytes] = {};
  // The spindle code (3, 4 or 5) the segment's own block gave, which the saved block (the block
  // before it) does not hold; 0 none. Read by the resume's run-up only.
  std::int32_t segmentSpindle = 0;
  bool valid = false;  // the saved block words may be restored
  // The move that carried the tool to this start ran the spindle up over it, and it still runs
  // (set by the run's start): the resumed run commands the spindle but does not wait again.
  bool spindleRunUp = false;
  // A start line: the run begins with all of the line's records, the connecting nodes its
  // compensated corner puts in front of it included. A pause or break point resumes inside a
  // segment (or behind its corner) instead.
  bool wholeBlock = false;
};

// The run-pass state shared with the parse runs (parse_runs.h). Parse thread while a parse runs;
// the GUI thread sets them before it starts one.
extern std::int32_t startLine;      // physical line after which segments count; -1 from the start
extern bool programFlowFlag;        // copy of the scanner's flowFlag at the end of the last index
extern ResumeState resumeState;
// The restart point a node leaves: its line, positions, offsets and the block words in force
// before it, marked valid. Used after a preview to a start line and for a pause or break point.
ResumeState resumeStateOf(const TrackControl& node);

// The planners of the two lists for the length of a parse.
SpeedPlanner& previewPlanner();
SpeedPlanner& runPlanner();

// Installs interpretBlock as the parser's block interpreter.
void installInterpreter();

// Executes `block` (see interpreter.cpp for the twenty steps).
void interpretBlock();

// Applies modal group 12 (G54 .. G59): 1 when nothing changed (same system or no system code),
// 0 after switching, -1 when the system's offset would take the position out of the step range
// (kOutOfRangeError was reported, the parse stopped, nothing changed).
int selectWorkSystem();

// Start of a run pass: planners reset (with `table`, or the table in force), planning cursors
// cleared, compensation off.
void resetPlanning(std::shared_ptr<const UpDownTable> table = nullptr);

// The run parse has ended without passing its start line, but runTrack holds the segment of
// that line: a program with flow control resumed at its last motion segment (no block after it
// passes the line). The feed starts at that segment; false when the list has none.
bool startAtSavedSegment();

// Units of a resumed run that the parse left out with whole nodes: a resume inside or at the
// end of a compensated corner starts at the segment before it with the units of that segment
// and of the connecting nodes already run counted as done; once the corner is built again the
// nodes run through are dropped and the rest goes to the first node still to run. The feeder
// checks that node's skipSteps plus this against breakStep. Writer: the run parse.
extern std::atomic<std::int32_t> resumeUnitsLeftOut;

// A run started from a line whose first records are the connecting nodes of a compensated
// corner: the segment in front of them (which the run does not cut). A pause inside those
// connecting nodes goes on from that segment with all of its units done, as a pause inside the
// corner of the whole run does. Written by the run parse before it releases a node, then set
// (release); cleared at the start of every run parse.
extern TrackControl cornerBeforeStart;
extern std::atomic<bool> cornerBeforeStartSet;

// End of a pass on `list`: finishes compensation, plans and releases what is left. On
// previewTrack every released node's running time is added to estimatedTime (unless `addTime`
// is false) and the node is deleted; on runTrack the nodes stay for the feeder.
void finishPlanning(TrackList& list, bool addTime = true);


// The end of a program's text without M2/M30: spindle and coolant codes after its last move,
// which no move carries, go out in an empty record of their own (as M2/M30 sends them), in the
// preview as in the run. Nothing when the pass stopped early, on an error or a stop.
void sendClosingCodes();

// The sound state at the start of any pass: positions 0, G90, XY plane, no offsets.
void resetInterpreterState();

// Start of a run pass: the interpreter as resetInterpreterState leaves it, for `runMode` (1 the
// pass feeds runTrack), with the planners and compensation reset (resetPlanning) and
// interpretBlock installed. `keepWorkOffsets`: a resume goes on with the work offset table and
// the controller's work zero of the run it resumes; otherwise they are zero until the pass
// copies them.
void startRunPass(int runMode, bool keepWorkOffsets);

// [Units] steps per program unit of X, Y, Z and A for the settings of previewTrack and the units
// code in force: 20 inches (25.4 times the steps per millimetre) on X, Y and Z, anything else
// millimetres; X, Y and Z scaled by the program scale; A in degrees in either unit.
void setUnits(int unitsCode);

inline constexpr double kMmPerInch = 25.4;
// An F word given under G20 (inches per minute) in mm/min, rounded once to the float.
inline float inchFeedMmMin(float inchesPerMin) {
  return static_cast<float>(static_cast<double>(inchesPerMin) * kMmPerInch);
}

// A run resumed from a saved block (a start from a line, a break point, a pause) whose spindle
// runs: the first segment commands it again and the run waits for it to run up first.
void resumeSpindle();

// The spindle's run-up as a record of its own: no motion, the command of spindle code
// `spindleCode` (3 on, 4 reverse) and a dwell of `seconds` that the controller runs.
MotionRecord spindleRunUpRecord(int spindleCode, float seconds);
// The run-up a resume from `node` needs before the tool goes back down into the cut: the
// spindle runs in the segment (its record's spindle command, else that of its saved block) and
// mainAxisTime is not 0. Empty otherwise.
std::optional<MotionRecord> resumeRunUpRecord(const TrackControl& node);
// The spindle code a segment's record commands: 3 on, 4 reverse, 5 off, 0 none; and the
// record's spindle bits set to a code (0 clears them).
int segmentSpindleOf(const MotionRecord& record);
void setSegmentSpindle(MotionRecord& record, int spindleCode);
// The same for a run that starts from the parse start `state` (a start line, a break point):
// its segment's spindle, else its saved block words, when they are valid. Empty for a run from
// the top.
std::optional<MotionRecord> resumeRunUpRecord(const ResumeState& state);

}  // namespace tarnex::gcode
