// Run phases: the session fields, the parse-start variables and the transitions that start,
// pause, resume, stop and end a run.
#include "machine/run_engine.h"

#include "device/motion_device.h"
#include "machine/direct_moves.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/lexer.h"
#include "gcode/parse_runs.h"
#include "gcode/parse_start.h"
#include "gcode/record_plan.h"
#include "motion/segments.h"
#include "motion/track_list.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

namespace tarnex {

Flag runPaused{false};

void copyWholeNode(const TrackControl& from, TrackControl& to) {
  // The fields the builders and the planner fill beyond those a copied block takes; the links
  // and the ready flag stay the target's own.
  copyNode(from, to);
  to.upstep = from.upstep;
  to.downstep = from.downstep;
  to.ststep = from.ststep;
  to.endLevel = from.endLevel;
  std::memcpy(to.compGeometry, from.compGeometry, sizeof to.compGeometry);
  to.displayLine = from.displayLine;
  std::memcpy(to.compPoints, from.compPoints, sizeof to.compPoints);
}

bool takeCornerBeforeStart(RunSession& run) {
  if (!gcode::cornerBeforeStartSet.load(std::memory_order_acquire)) return false;
  copyWholeNode(gcode::cornerBeforeStart, run.cornerBase);
  run.haveCornerBase = true;
  run.cornerFromResume = false;
  run.cornerUnits += controllerUnits(run.cornerBase.record);
  return true;
}

RunSession::RunSession() : frame{ownFrame_[0], ownFrame_[1], ownFrame_[2]} {}
RunSession::RunSession(const FrameArrays& f) : frame(f) {}

std::int32_t liftSteps() {
  const MachineSettings& s = previewTrack.settings;
  return static_cast<std::int32_t>(s.returnZeroZHigh * s.stepPulse[2]);
}

std::int32_t safeHeightZ(const FrameArrays& f) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(f.workOffset[2]) + f.machineZero[2] +
                                   liftSteps());
}

std::int32_t climbToSafeHeight(const FrameArrays& f, std::int32_t z) {
  return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{safeHeightZ(f)} - z));
}

// ---- Parse start -----------------------------------------------------------------------------

void setParseStartAtTop(int program) { gcode::setParseStartPoint(gcode::ResumeState{}, program); }

void setParseStart(const TrackControl& node, int program) {
  gcode::setParseStartPoint(gcode::resumeStateOf(node), program);
}

void parseStartPosition(std::int32_t out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = gcode::resumeState.travelPos[k];
}

void moveToParseStart() {
  std::int32_t start[3];
  parseStartPosition(start);
  setMotionControl(kMotionIgnoreLimits);
  // When the spindle runs at the start line, it is commanded and runs up over the start point
  // before the tool goes down to it.
  // A turns to where the line starts as well: the cut from there must not run turned by it.
  moveRelative(start[0], start[1], start[2], gcode::resumeState.travelPos[3], liftSteps(),
               gcode::resumeRunUpRecord(gcode::resumeState));
}

// ---- Start checks ----------------------------------------------------------------------------

void workCoordinates(const RunSession& run, std::int32_t out[3]) {
  for (int k = 0; k < 3; ++k)
    out[k] = run.frame.position[k] - run.frame.machineZero[k] - run.frame.workOffset[k];
}

void startMdiAtTool(RunSession& run) {
  const FrameArrays& f = run.frame;
  std::int32_t work[4];
  for (int k = 0; k < 4; ++k) {
    f.position[k] = readPosition(k);
    work[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(f.position[k]) -
                                        static_cast<std::uint32_t>(f.machineZero[k]) -
                                        static_cast<std::uint32_t>(f.workOffset[k]));
  }
  gcode::setMdiStart(work, selectedWorkSystem.load());
}

bool withinSoftLimits(const RunSession& run, const std::int32_t offset[3]) {
  const MachineSettings& s = previewTrack.settings;
  const ProgramExtents& e = previewTrack.extents;
  for (int k = 0; k < 3; ++k) {
    const double origin = static_cast<double>(run.frame.machineZero[k]) + run.frame.workOffset[k] +
                          offset[k];
    const double spm = s.stepPulse[k];
    if (static_cast<double>(s.workspaceLimitMinus[k]) >= (origin + e.min[k]) / spm) return false;
    if ((origin + e.max[k]) / spm >= static_cast<double>(s.workspaceLimitPlus[k])) return false;
  }
  return true;
}

bool originKeepsMachineMoves(const std::int32_t offset[3]) {
  return !previewTrack.extents.machineMoves || (offset[0] == 0 && offset[1] == 0 && offset[2] == 0);
}

bool previewHoldsForWorkZero(const std::int32_t workOffset[3]) {
  const ProgramExtents& e = previewTrack.extents;
  return !e.machineMoves || std::equal(workOffset, workOffset + 3, e.machineMovesWorkOffset);
}

// ---- Transitions -----------------------------------------------------------------------------

namespace {

// The flags every start and resume clears, and the threads: the run parse first, so that the
// feeder finds the parse under way. `nullRun` is the run's dry-run mark (an MDI run leaves it).
void startThreads(RunSession& run, bool mdi, bool ignoreLimits, std::optional<bool> nullRun) {
  run.monitorTick = 0;
  run.haveLastNode = false;
  run.dwellBeforeLast = false;
  run.haveDwellChain = false;
  run.pauseAskedAtCount = std::numeric_limits<std::int32_t>::max();
  // A resume inside a segment (or a corner) keeps it as the segment the corner's units count
  // from, until the parse has said how many of them it left out.
  run.haveCornerBase = !mdi && breakStep.load() > 0;
  if (run.haveCornerBase) copyWholeNode(run.savedNode, run.cornerBase);
  run.cornerFromResume = run.haveCornerBase;
  run.cornerStartUnits = breakStep.load();
  run.cornerUnits = 0;
  run.recordsSent = 0;
  run.allRecordsSent = false;
  run.writeFailed = false;
  run.breakStepRefused = false;
  runPaused = false;
  feedDone = false;
  pausePending = false;
  limitTripped = false;
  run.mdiHoldsControls = mdi;
  // A resume or a start from a line whose positioning move ran the spindle up over the start
  // point (and nothing stopped it since) starts cutting at once: the tool is already down.
  gcode::resumeState.spindleRunUp = !mdi && gcode::resumeState.valid && spindleRunUpStands();
  runActive = true;
  gcode::ParseRequest request;
  request.kind = gcode::ParseKind::Run;
  request.program = run.program;
  request.nullRun = nullRun;
  std::copy(run.frame.workOffset, run.frame.workOffset + 3, request.workOffset.begin());
  gcode::startParse(request);
  // The feeder counts from here, not from its thread's first line: whoever waits for the feeder
  // to be gone (the next start, a stop's wait, the monitor's idle tick) must not find it gone
  // before its thread has even begun. The feeder clears the flag as its last act.
  feederRunning = true;
  std::thread(feedSegments, &run, mdi, ignoreLimits).detach();
}

}  // namespace

namespace {

// Only the file that was previewed is run: one rewritten, cut or replaced since would be cut
// as it is now, outside the extents the operator saw.
bool refuseChangedProgram() {
  gcode::watchedInputChanged = false;  // an earlier run's finding; the run parse watches anew
  if (gcode::programUnchangedSinceParse()) return false;
  gcode::reportError(gcode::kProgramChangedInRunError, 1);
  return true;
}

}  // namespace

bool beginRun(RunSession& run, RunMode mode, const RunOptions& options) {
  if (refuseChangedProgram()) return false;
  if (mode != RunMode::FromBreak) breakStep = 0;
  // The end of the last program run is not this one's (the line marker shows it after an end).
  run.endLineNo = 0;
  run.endEditorLine = 0;
  run.startTarget = options.startTarget;
  singleBlock = options.singleBlock;
  // The remaining time counts down from the first record to run: the top, or the first record
  // of the line the parse starts at. The plan keys its records by the program line counted from
  // 0 (physicalLine), not by the block number, which counts from 1.
  std::shared_ptr<const gcode::RecordPlan> plan =
      gcode::plannedRecordsOf(gcode::programFilePath(), run.program);
  const std::size_t first =
      plan && mode != RunMode::FromTop ? plan->firstRecordFrom(gcode::resumeState.physicalLine) : 0;
  run.eta.start(std::move(plan), first);
  startThreads(run, false, false, options.nullRun);
  return true;
}

void beginMdiRun(RunSession& run, bool ignoreLimits) {
  run.eta.clear();
  setParseStartAtTop(0);
  run.startTarget.reset();
  run.program = 0;
  singleBlock = false;
  mdiMode = true;
  startThreads(run, true, ignoreLimits, std::nullopt);
}

void requestPause(RunSession& run) {
  // Read before the pause is sent: a record counted in between is taken for one whose dwell the
  // pause dropped, and made again, rather than the other way round.
  run.pauseAskedAtCount = streamStarted.load() ? readDoneCount() : 0;
  pauseMotion();
  autoBreakPending = true;
  pausePending = true;
}

void confirmPause(RunSession& run) {
  for (int k = 0; k < 4; ++k) run.frame.position[k] = readPosition(k);
  breakStep = readBreakStep();
  // Paused with nothing queued and no record held: the records counted are all finished (the
  // queue ran dry in front of the next one, and the controller then reports a break step of 0).
  run.pausedWithQueueEmpty = !(readStatus() & kStatusQueued);
  for (int k = 0; k < 4; ++k) run.resumePoint[k] = run.frame.position[k];
  pausePending = false;
  runPaused = true;
}

bool lastRecordFinished(const RunSession& run) {
  if (run.pausedWithQueueEmpty) return true;
  // A finished record reports its `step` (the full count it was sent with) as its break step.
  // Inside a record the controller counts units: a steep helix runs more units than `step`, and
  // one held right at unit `step` is told apart by the record it still holds (a finished one
  // with more queued behind it would have paused in the next record instead), unless it paused
  // after itself anyway.
  const MotionRecord& last = run.lastNode.record;
  if (last.step != breakStep.load()) return false;
  return !(last.ctl & ctl::kHelixLonger) || (last.ctl & ctl::kPauseAfter);
}

void finishPause(RunSession& run) {
  abortRun = true;
  // The interrupted record counts as executed, so it is the one retired last - unless the pause
  // fell exactly on its end, and the run goes on with the next segment from its first step.
  // Records finished after the pause was asked for had their dwells dropped or cut short (a
  // pause never waits for a dwell; a record that pauses after itself dwells first). They are
  // the trailing run behind the last record that moved, up to the pause: the resume starts at
  // the first of them that dwells with all of its motion skipped, so that every dropped dwell
  // is made in full, and the records behind it, which do not move, are run again.
  const MotionRecord& last = run.lastNode.record;
  const bool finished = lastRecordFinished(run);
  // Held at the very first unit of a record that moves: the run lies before it.
  const bool dwellSkipped = !finished && breakStep.load() == 0 && run.dwellBeforeLast &&
                            run.lastDwellCount > run.pauseAskedAtCount;
  // At the end of the last record counted (a dwell cut short, or the queue ran out on the way
  // down): the run ends with it.
  const bool dwellDropped = finished && run.haveDwellChain && run.dwellChainCount > run.pauseAskedAtCount;
  if (dwellDropped) {
    copyWholeNode(run.dwellChain, run.savedNode);
    breakStep = static_cast<std::int32_t>(controllerUnits(run.dwellChain.record));
  } else if (dwellSkipped) {
    copyWholeNode(run.lastDwellNode, run.savedNode);
    breakStep = static_cast<std::int32_t>(controllerUnits(run.lastDwellNode.record));
  } else if (!finished) {
    copyWholeNode(run.lastNode, run.savedNode);
  } else if (TrackControl* next = displayNode(runTrack)) {
    copyWholeNode(*next, run.savedNode);
    breakStep = 0;
  }
  // A connecting node of a compensated corner has no block of its own: a parse started at it
  // would find no segment before it and build no corner. Inside such a corner, or at its end,
  // the run goes on from the segment before the corner with its units and those of the
  // connecting nodes already run counted as done; the parse builds the corner again and leaves
  // out what was run (gcode::spreadResumedUnits).
  const bool insideCorner = (run.savedNode.flags & nodeflag::kConnecting) ||
                            (breakStep.load() == 0 && run.haveLastNode && (run.lastNode.flags & nodeflag::kConnecting));
  if (insideCorner && !run.haveCornerBase) takeCornerBeforeStart(run);
  if (insideCorner && run.haveCornerBase) {
    // Nothing of the corner retired yet in a resume that went on inside it (a spindle's run-up
    // at most): it goes on from where that resume started.
    std::int64_t done = run.cornerFromResume ? run.cornerStartUnits : run.cornerUnits;
    if (!run.cornerFromResume && !finished && !dwellSkipped)
      done -= controllerUnits(last) - breakStep.load();
    copyWholeNode(run.cornerBase, run.savedNode);
    breakStep = static_cast<std::int32_t>(done);
  }
  run.savedProgram = run.program;
  stopMotion();
}

void pauseBeforeStream(RunSession& run) {
  // Nothing of this run has moved: a resume starts again from its first segment, where the tool
  // stands now, with the steps of it that an earlier pause left done (breakStep stays).
  // A positioning move that was to carry the tool to the first record may have been stopped on
  // its way: the run resumes where that move was going, not where it stopped.
  for (int k = 0; k < 4; ++k) run.resumePoint[k] = run.startTarget ? (*run.startTarget)[k] : readPosition(k);
  // A resume that went on inside a compensated corner keeps the segment before the corner (its
  // first node to run is a connecting node, which has no block of its own).
  TrackControl* first = displayNode(runTrack);
  const TrackControl* moving = first;
  while (moving && (moving->record.ctl & ctl::kEmpty)) moving = moving->next;
  if (moving && (moving->flags & nodeflag::kConnecting) && run.haveCornerBase && run.cornerFromResume) {
    copyWholeNode(run.cornerBase, run.savedNode);
  } else if (moving && (moving->flags & nodeflag::kConnecting) && !run.haveCornerBase &&
             takeCornerBeforeStart(run)) {
    // A start line at a corner: the resume goes on from the segment in front of it, done.
    copyWholeNode(run.cornerBase, run.savedNode);
    breakStep = static_cast<std::int32_t>(controllerUnits(run.cornerBase.record));
  } else if (first)
    copyWholeNode(*first, run.savedNode);
  run.savedProgram = run.program;
  abortRun = true;
  pausePending = false;
  feedDone = true;
  runPaused = true;
}

void expectSegmentPause() { pausePending = true; }

bool resumeRun(RunSession& run, const RunOptions& options) {
  if (refuseChangedProgram()) return false;
  for (int k = 0; k < 4; ++k) run.frame.position[k] = readPosition(k);
  const FrameArrays& f = run.frame;
  // The tool crosses at the highest of where it stands, the safe height and the stop depth: it
  // climbs first, crosses, and only then goes down onto the stop position (lift is the travel
  // height above the stop depth; a tool above the safe height is never lowered before it
  // crosses).
  const std::int64_t travelZ = std::max({std::int64_t{f.position[2]}, std::int64_t{safeHeightZ(f)},
                                         std::int64_t{run.resumePoint[2]}});
  // A goes back too (it stands where it stopped unless it was moved while the run was paused).
  // Nothing says the spindle kept running through the pause (the stream was stopped and
  // closed): when the job's spindle is on, it is commanded again and runs up over the stop
  // position before the tool goes back down into the cut; the run then cuts on at once (its
  // first record commands the spindle again, without a second wait).
  setMotionControl(kMotionIgnoreLimits);
  moveRelative(run.resumePoint[0] - f.position[0], run.resumePoint[1] - f.position[1],
               run.resumePoint[2] - f.position[2], run.resumePoint[3] - f.position[3],
               static_cast<std::int32_t>(travelZ - run.resumePoint[2]), gcode::resumeRunUpRecord(run.savedNode));
  // A pause during that move resumes from the same point again.
  run.startTarget = std::array<std::int32_t, 4>{run.resumePoint[0], run.resumePoint[1], run.resumePoint[2],
                                                run.resumePoint[3]};
  setParseStart(run.savedNode, run.savedProgram);
  run.program = run.savedProgram;
  singleBlock = options.singleBlock;
  run.eta.resume(breakStep.load() != 0);
  startThreads(run, false, false, std::nullopt);
  return true;
}

void stopRun(bool onlyAbort, bool ignoreLimits) {
  abortRun = true;
  if (!onlyAbort) {
    feedDone = true;
    runPaused = false;
  }
  setMotionControl(ignoreLimits ? kMotionIgnoreLimits : 0);
  stopMotion();
}

void endRun() { feedDone = true; }

bool runLettingGo() {
  return runActive.load() ? feedDone.load() || abortRun.load() : mdiMode.load();
}

}  // namespace tarnex
