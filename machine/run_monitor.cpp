// RunMonitor: retires executed segments of runTrack and says what the window shows.
// Owns: runTrack's display cursor, doneCount, lastDoneCount, retiredCount, limitTripped (set).
// Threads: GUI thread only (displayTimer, 40 ms); reads records the feeder published (acquire).
// Units: counts of records; positions in steps; the feed rate in mm/min.
#include "device/motion_device.h"
#include "gcode/lexer.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "machine/auto_break.h"
#include "machine/direct_moves.h"
#include "machine/run_engine.h"
#include "machine/soft_limits.h"
#include "motion/segments.h"
#include "motion/track_list.h"

#include <cmath>

namespace tarnex {
namespace {

// A done count that jumps by more than this in one tick is read again, and ignored when the
// second reading agrees: no controller executes 2000 records in 40 ms.
constexpr std::int32_t kMaxDoneJump = 2000;

// A limit report counts, except while an MDI line run with limits turned off is still under way
// (it may cross the soft limits): once the controller holds nothing queued, it has dropped the
// line at a hard limit, and the run is over like any other.
bool limitReportCounts(std::uint16_t status, bool mdi, bool ignoreLimits) {
  if (!(status & kStatusLimitMask)) return false;
  return !(mdi && ignoreLimits && (status & kStatusQueued));
}

RetiredSegment retiredFrom(const TrackControl& n) {
  RetiredSegment r;
  r.kind = n.kind;
  r.dx = n.dx, r.dy = n.dy, r.dz = n.dz, r.da = n.da;
  r.helixTravel = n.helixTravel;
  for (int k = 0; k < 4; ++k) r.start[k] = n.start[k];
  r.ctl = n.record.ctl;
  r.lineNo = n.lineNo;
  r.displayLine = n.displayLine;
  return r;
}

// The records whose dwells a pause may have dropped (RunSession::dwellChain), with the one just
// retired, `count` in the stream's done count.
void followDwells(RunSession& run, const TrackControl& node, std::int32_t count) {
  const MotionRecord& r = node.record;
  if (controllerUnits(r) > 0) {
    run.dwellBeforeLast = run.haveDwellChain;
    if (run.dwellBeforeLast) {
      copyWholeNode(run.dwellChain, run.lastDwellNode);
      run.lastDwellCount = run.dwellChainCount;
    }
    run.haveDwellChain = false;
  }
  if (r.ctl & ctl::kPauseAfter) {
    run.haveDwellChain = false;  // it held the machine after its dwell: nothing behind it dropped
  } else if (r.dwell > 0 && (!run.haveDwellChain || run.dwellChainCount <= run.pauseAskedAtCount)) {
    copyWholeNode(node, run.dwellChain);
    run.haveDwellChain = true;
    run.dwellChainCount = count;
  }
}

// The node just retired becomes lastNode, and the dwells a pause may drop are followed.
void keepRetired(RunSession& run, const TrackControl& node) {
  followDwells(run, node, retiredCount.load() + 1);
  copyWholeNode(node, run.lastNode);
  run.haveLastNode = true;
  // A spindle's run-up is no part of a corner. A resume that went on inside a corner starts with
  // the units the parse left out (gcode::resumeUnitsLeftOut) of the segment it was given.
  if (node.record.ctl & ctl::kEmpty) return;
  if ((node.flags & nodeflag::kConnecting) && !run.haveCornerBase) takeCornerBeforeStart(run);
  if (!(node.flags & nodeflag::kConnecting)) {
    copyWholeNode(node, run.cornerBase);
    run.haveCornerBase = true;
    run.cornerUnits = 0;
  } else if (run.cornerFromResume) {
    run.cornerUnits = gcode::resumeUnitsLeftOut.load();
  }
  run.cornerFromResume = false;
  run.cornerUnits += controllerUnits(node.record);
}

void readPositions(RunSession& run) {
  for (int k = 0; k < 4; ++k) run.frame.position[k] = readPosition(k);
}

void sampleFeedRate(RunSession& run, std::int64_t nowMs) {
  readPositions(run);
  const MachineSettings& s = previewTrack.settings;
  float sum = 0;
  for (int k = 0; k < 4; ++k) {
    const float d = static_cast<float>(run.frame.position[k] - run.speedSample[k]) /
                    static_cast<float>(s.stepPulse[k] ? s.stepPulse[k] : 1);
    sum += d * d;
  }
  const float distanceMm = std::sqrt(sum);
  const std::int64_t elapsedMs = nowMs - run.speedClockMs;
  run.speedClockMs = nowMs;
  if (elapsedMs > 0) {
    run.measuredSpeed = static_cast<std::int32_t>(distanceMm * 1000.0f * 60.0f /
                                                  static_cast<float>(elapsedMs));
  }
  for (int k = 0; k < 4; ++k) run.speedSample[k] = run.frame.position[k];
}

MonitorOutcome streamingTick(RunSession& run, const MonitorInput& in) {
  MonitorOutcome out;
  out.streaming = true;
  out.runStarted = run.monitorTick == 0;
  const bool mdi = mdiMode.load();

  // [Status]
  const std::uint16_t status = readStatus();

  // [Limit trip] once per run; an MDI line run with limits ignored may cross them.
  if (limitReportCounts(status, mdi, in.ignoreLimits) && !limitTripped.load()) {
    limitTripped = true;
    const bool onlyAbort = previewRunning.load() || paintingTrack.load();
    stopRun(onlyAbort, in.ignoreLimits);
    out.limitTrip = true;
    if (!mdi && !onlyAbort) out.pattern = ShowPattern::Idle;
    out.clearRows = true;
    out.rows = {"limit protected!\n", "system suddenly!"};
  }

  // [Pause confirmation] A run that has already ended (its last record paused after itself, or
  // it was stopped) has nothing left to resume.
  bool pauseRecorded = false;
  if (pausePending.load() && (status & kStatusPaused) && !feedDone.load()) {
    confirmPause(run);
    out.pauseConfirmed = true;
    out.positionsRead = true;
    out.rows.push_back("record pause position");
    pauseRecorded = true;
  }

  // [Break journal] the stream's first tick places the program origin.
  if (out.runStarted && journalStreamStart(run, in.nowMs)) out.breakFileWritten = true;

  // [Done count]
  lastDoneCount = doneCount.load();
  std::int32_t done = readDoneCount();
  if (done - lastDoneCount.load() > kMaxDoneJump) {
    done = readDoneCount();
    if (done - lastDoneCount.load() > kMaxDoneJump) {
      done = lastDoneCount.load();
      out.rows.push_back("ncstep>bkncstep");
    }
  }
  doneCount = done;

  // [Feed rate] every 8th tick.
  if (run.monitorTick % 8 == 0) {
    sampleFeedRate(run, in.nowMs);
    out.positionsRead = true;
  }

  // [Retire executed segments]
  if (!abortRun.load()) {
    if (doneCount.load() == -1) {
      // The controller no longer says what it has executed: the run cannot be followed, so the
      // machine is stopped as the Stop button stops it (its queue would otherwise run out with
      // the window already idle), and the run ends with one row.
      stopRun(false, in.ignoreLimits);
      if (!mdi) out.rows.push_back("ncstep error!");
    }
    while (retiredCount.load() < doneCount.load() && !feedDone.load()) {
      TrackControl* node = displayNode(runTrack);
      if (!node) break;  // the controller counts records the list never had
      if (!mdi) out.retired.push_back(retiredFrom(*node));
      if (node->record.ctl & ctl::kPauseAfter) expectSegmentPause();
      if (!advanceDisplayCursor(runTrack)) {
        // The last node. A pause that holds the controller inside it has not let the program
        // end: the record is the one a resume finishes. (The count and the pause are read apart,
        // so the pause may show only now.)
        if (pausePending.load() && !pauseRecorded && (readStatus() & kStatusPaused)) {
          confirmPause(run);
          out.pauseConfirmed = true;
          out.positionsRead = true;
          out.rows.push_back("record pause position");
          pauseRecorded = true;
        }
        if (pauseRecorded) {
          keepRetired(run, *node);
          if (!lastRecordFinished(run)) {
            removeNode(runTrack, node);
            ++retiredCount;
            break;
          }
        }
        // The program's end.
        run.endLineNo = node->lineNo + 1;
        run.endEditorLine = node->displayLine - 1;
        run.endCode = static_cast<std::int32_t>((node->record.ctl >> 30) & 3u);
        keepRetired(run, *node);
        removeNode(runTrack, node);
        endRun();
        if (pausePending.load()) {
          // The last record paused after itself (single block, M0 at the end) or a pause was
          // asked for as the program ended: nothing is left to resume, and the held controller
          // is released from the padding behind that record.
          pausePending = false;
          stopMotion();
        }
        out.programEnded = true;
        if (!mdi) {
          out.clearRows = true;
          out.rows = {"curve end!"};
        }
        break;
      }
      keepRetired(run, *node);
      removeNode(runTrack, node);
      ++retiredCount;
    }
  }

  // [Break journal] the segment now executing, at most every 2 s; at the program's end, break
  // point 6 says the job is finished.
  if (journalTick(run, in.nowMs)) out.breakFileWritten = true;
  if (out.programEnded && journalEnd(run, in.nowMs)) out.breakFileWritten = true;

  ++run.monitorTick;

  if (feedDone.load()) out.pattern = mdi ? ShowPattern::RestoreSaved : ShowPattern::Idle;

  if (pauseRecorded) {
    finishPause(run);
    if (journalPause(run, in.nowMs)) out.breakFileWritten = true;
  }

  // [Line marker] on the line of the segment executing; while paused, on the line a resume goes
  // on from (the interrupted segment is retired at the pause, so the segment under the display
  // cursor is the next one, which the tool has not reached); after the end, on the last line
  // run - of this run: the end of an earlier program is not this one's.
  // The paused stream's last ticks (the feeder still raises the tool) leave it there.
  const bool pausedInside = pauseRecorded && !out.programEnded;
  const bool heldByPause = runPaused.load() && !pauseRecorded;
  if (!mdi && !heldByPause && (run.monitorTick % 10 == 1 || feedDone.load() || pauseRecorded)) {
    const TrackControl* shown = pausedInside ? &run.savedNode : displayNode(runTrack);
    if (!pausedInside && (run.endCode == 1 || !shown)) {
      out.editorLine = run.endEditorLine;
      out.lineEditValue = run.endLineNo;
      out.moveLineMarker = run.endLineNo > 0;
    } else {
      out.editorLine = shown->displayLine - 1;
      out.lineEditValue = shown->lineNo + 1;
      out.moveLineMarker = true;
    }
    out.selectEditorLine = out.moveLineMarker && !in.bigSizeMode;
  }
  return out;
}

MonitorOutcome idleTick(RunSession& run, const MonitorInput& in) {
  MonitorOutcome out;
  lastDoneCount = 0;
  if (mdiMode.load()) return out;
  const std::uint16_t status = readStatus();
  const bool busy = (status & kStatusBusyMask) != 0;
  // A run that has started but not yet opened its stream (the feeder waits for the parse and the
  // empty queue) holds the start buttons too: a start then would clear the result list and the
  // pause button of the run under way.
  const bool blocked = busy || runActive.load() || previewRunning.load() || paintingTrack.load() ||
                       in.pauseToggled || !parseDone.load();
  out.startButtonsEnabled = blocked ? 0 : 1;
  if (feederRunning.load()) return out;

  // [Return after M2/M30] X, Y, A to the work origin; Z to the safe height above work zero, or
  // stays where it is when it is higher: Z climbs first and never comes down over the work.
  if ((run.endCode == 1 || run.endCode == 2) && !(status & kStatusQueued)) {
    run.endCode = 0;
    readPositions(run);
    out.positionsRead = true;
    const FrameArrays& f = run.frame;
    auto toWork = [&](int k) { return f.workOffset[k] + f.machineZero[k] - f.position[k]; };
    moveRelative(toWork(0), toWork(1), climbToSafeHeight(f, f.position[2]), toWork(3), 0);
    out.returnSent = true;
  }

  // [Automatic break record] once the paused machine is at rest.
  if (in.pauseToggled && !busy && autoBreakPending.load()) {
    if (run.recordBreak) {
      run.recordBreak();
    } else {
      recordAutomaticBreak(run);
    }
    autoBreakPending = false;
    out.breakFileWritten = true;
  }
  return out;
}

}  // namespace

// [Limit alarm] every tick, with the status and the counters of this tick, the report counting as
// for the stop above; outside a run the machine has stopped itself at the switch, and the alarm
// says so.
void followLimitAlarm(RunSession& run, const MonitorInput& in, MonitorOutcome& out) {
  const std::uint16_t status = readStatus();
  std::int32_t counters[4];
  for (int k = 0; k < 4; ++k) counters[k] = readPosition(k);
  const bool streaming = streamStarted.load();
  const bool ignore = streaming && (status & kStatusLimitMask) &&
                      !limitReportCounts(status, mdiMode.load(), in.ignoreLimits);
  out.limitAlarm = run.limitAlarm.observe(status, counters, previewTrack.settings, ignore);
  if (out.limitAlarm.tripped && !streaming && !out.limitTrip) {
    out.rows.push_back("limit protected!\n");
  }
  // A stop on a soft limit (a jog run into it, most often) says which: an axis standing on its
  // soft limit on the tripped side.
  if (out.limitAlarm.tripped) {
    static const char* const kSoftLimitRows[3][2] = {{"soft limit X+ reached", "soft limit X- reached"},
                                                     {"soft limit Y+ reached", "soft limit Y- reached"},
                                                     {"soft limit Z+ reached", "soft limit Z- reached"}};
    const MachineSettings& s = previewTrack.settings;
    for (int a = 0; a < 3; ++a) {
      for (const bool plus : {true, false}) {
        const float limitMm = plus ? s.workspaceLimitPlus[a] : s.workspaceLimitMinus[a];
        if (run.limitAlarm.tripped(a, plus) && counters[a] == limitSteps(s.stepPulse[a], limitMm)) {
          out.rows.push_back(kSoftLimitRows[a][plus ? 0 : 1]);
        }
      }
    }
  }
}

MonitorOutcome runMonitorTick(RunSession& run, const MonitorInput& in) {
  // [Program file] a program run whose file is no longer the previewed one stops at once, as
  // the stop button stops it: the scanner refuses the changed bytes, and what is queued of
  // the file as it was must not run on into a program that is not there.
  const bool changed = runActive.load() && !mdiMode.load() && !abortRun.load() &&
                       (gcode::watchedInputChanged.load() || !gcode::programUnchangedSinceParse());
  if (changed) stopRun(previewRunning.load() || paintingTrack.load(), in.ignoreLimits);
  MonitorOutcome out = streamStarted.load() ? streamingTick(run, in) : idleTick(run, in);
  // [Remaining time] the records retired in this tick, and the machine time of a stream that
  // runs (not the pause's stop, not an MDI line).
  const bool streaming = streamStarted.load() && !abortRun.load() && !mdiMode.load();
  const TrackControl* executing = streaming ? displayNode(runTrack) : nullptr;
  if (executing) out.executingCtl = executing->record.ctl;
  run.eta.tick(static_cast<double>(in.nowMs) / 1000.0, streaming, retiredCount.load(), in.feedSlider,
               in.rapidSlider, out.programEnded, executing ? executing->lineNo : -1);
  followLimitAlarm(run, in, out);
  // [MDI controls] A stopped line's feeder lets go within a few milliseconds, often before a
  // streaming tick has seen the stop (or it never opened a stream): the controls come back once
  // it is gone, not only from the tick that saw its end.
  if (run.mdiHoldsControls && out.pattern == ShowPattern::None && !runActive.load() &&
      !feederRunning.load() && !streamStarted.load()) {
    out.pattern = ShowPattern::RestoreSaved;
  }
  if (out.pattern == ShowPattern::RestoreSaved) run.mdiHoldsControls = false;
  if (changed) {
    out.programChanged = true;
    out.pattern = ShowPattern::Idle;
    out.clearRows = true;
    out.rows = {kProgramChangedText, "system suddenly!"};
  }
  return out;
}

}  // namespace tarnex
