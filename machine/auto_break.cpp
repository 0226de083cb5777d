#include "machine/auto_break.h"

#include "core/run_state.h"
#include "gcode/block_words.h"
#include "gcode/parse_runs.h"
#include "machine/break_points.h"
#include "machine/run_engine.h"
#include "motion/segments.h"
#include "motion/track_list.h"

#include <cstring>

namespace tarnex {
namespace {

JournalJob currentJob(const RunSession& run) {
  return JournalJob{gcode::programFileName(), run.program, previewTrack.extents,
                    previewTrack.estimatedTime};
}

bool journalOn(const RunSession& run) { return run.keepJournal && !mdiMode.load(); }

// A segment that starts on a cutter-compensated path begins at an offset point that its start
// position does not hold; placing the break there would put the tool off the path. Such segments
// are not journalled: the record of the last plain segment stays.
bool startsCompensated(const TrackControl& node) {
  gcode::BlockWords before;
  static_assert(sizeof before == sizeof node.savedBlock);
  std::memcpy(&before, node.savedBlock, sizeof before);
  const std::int32_t code = before.gCode[7];
  return code == 41 || code == 42;
}

bool journal(RunSession& run, const TrackControl* node, std::int64_t nowMs, bool force) {
  if (!node || startsCompensated(*node)) return false;
  return run.journal.update(node, run.frame.machineZero, currentJob(run), nowMs, force);
}

}  // namespace

void recordAutomaticBreak(RunSession& run) {
  PausedRun paused;
  paused.savedNode = &run.savedNode;
  paused.savedProgram = run.savedProgram;
  paused.breakStep = breakStep.load();
  paused.resumePoint = run.resumePoint;
  recordBreakPoint(kAutoBreakSlot, paused, run.frame.machineZero, gcode::programFileName(),
                   previewTrack.extents, previewTrack.estimatedTime);
}

bool journalStreamStart(RunSession& run, std::int64_t nowMs) {
  if (!journalOn(run)) return false;
  run.journal.beginRun();
  const TrackControl* first = displayNode(runTrack);
  if (!first) return false;
  if (breakStep.load() == 0) {
    run.journal.setOriginAtStreamStart(run.streamStartCounters, *first);
    run.journal.resumedFrom.reset();
    return journal(run, first, nowMs, true);
  }
  // Inside a segment: a resume after a pause keeps the origin of the run it continues; a resume
  // from a break file has none and holds that file's record.
  if (run.journal.originKnown()) return journal(run, first, nowMs, true);
  return run.journal.resumedFrom && run.journal.hold(*run.journal.resumedFrom, nowMs);
}

bool journalTick(RunSession& run, std::int64_t nowMs) {
  if (!journalOn(run) || abortRun.load() || feedDone.load()) return false;
  return journal(run, displayNode(runTrack), nowMs, false);
}

bool journalPause(RunSession& run, std::int64_t nowMs) {
  if (!journalOn(run)) return false;
  // The pause fell on the end of the program's last segment: nothing is left to resume.
  if (breakStep.load() == 0 && !displayNode(runTrack)) return false;
  return journal(run, &run.savedNode, nowMs, true);
}

bool journalEnd(RunSession& run, std::int64_t nowMs) {
  return journalOn(run) && run.journal.finish(nowMs);
}

void journalResumeFrom(RunSession& run, const BreakRecord& record) {
  run.journal.forgetOrigin();
  run.journal.resumedFrom = record;
}

}  // namespace tarnex
