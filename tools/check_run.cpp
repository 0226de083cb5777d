#include "tools/check_run.h"

#include "core/data_dir.h"
#include "core/host.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "gcode/parse_runs.h"
#include "machine/break_resume.h"
#include "machine/soft_limits.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "tools/headless_run.h"

#include <sys/stat.h>

namespace tarnex {

namespace {

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The break point of `slot` as the resume from it starts: the run set up at its segment and the
// tool carried to it. An empty text when it can be used, else why not.
std::string prepareBreakResume(RunSession& run, int slot,
                               const std::string& programFile) {
  BreakResume b;
  switch (prepareBreakResume(run, slot, &b)) {
    case BreakUse::NoFile:
      return "no break point " + std::to_string(slot) + " in the data directory";
    case BreakUse::Damaged:
      return "break point " + std::to_string(slot) + " is damaged";
    case BreakUse::Refused:
      return "break point " + std::to_string(slot) + " lies outside the soft limits";
    case BreakUse::OldXzArc:
      return "break point " + std::to_string(slot) +
             " was recorded by an earlier version inside an XZ arc (G18), which it turned the other way round: "
             "start again from a line before the arc";
    case BreakUse::Finished:
      return "break point " + std::to_string(slot) + ": its job ran to its end, nothing is left to resume";
    case BreakUse::Done:
      break;
  }
  if (!sameFile(b.record.path, programFile))
    return "break point " + std::to_string(slot) + " belongs to " + b.record.path;
  if (!b.programMatches) return host().translate(kFileLengthNoPipeiText);
  for (int k = 0; k < 4; ++k) run.resumePoint[k] = 0;
  return {};
}

}  // namespace

int checkRun(std::FILE* report, const CheckRunOptions& options) {
  sim::SimMachine machine;
  setDeviceBackend(&machine);
  if (openDevice(false) != 0) {
    setDeviceBackend(nullptr);
    return 3;
  }
  // The controller gets the ramp table the preview planned with, as at the window's start-up.
  if (auto table = currentUpDownTable(); table && !table->udUploadBuffer.empty()) {
    downloadUpDownTable(table->udUploadBuffer.data(),
                        static_cast<std::uint32_t>(table->udUploadBuffer.size()));
  }
  // The soft limits of the settings, as the window sends them at start-up.
  sendLimits(previewTrack.settings);
  RunSession run;
  for (int k = 0; k < 3; ++k) {
    run.frame.workOffset[k] = options.workOffset[k];
    run.frame.machineZero[k] = -options.workOffset[k];
  }
  run.keepJournal = options.journal;
  if (!options.recordsBreakPoints) run.recordBreak = [] {};
  // A --journal run killed while it saved break point 6 left the save's temporary file behind;
  // only that file's are swept (a window on the same directory saves its other files itself).
  if (options.journal) datadir::removeStaleTemporaryFiles(".break5");
  run.program = gcode::selectedProgram.load();
  const std::int32_t atOrigin[3] = {0, 0, 0};
  if (!withinSoftLimits(run, atOrigin)) {
    std::fputs("tarnex-check: limit check error! the program leaves the soft limits\n", stderr);
    closeDevice();
    setDeviceBackend(nullptr);
    return 3;
  }
  HeadlessOptions headless;
  headless.maxWallSeconds = options.maxWallSeconds;
  if (options.breakSlot >= 0) {
    const std::string why = prepareBreakResume(run, options.breakSlot, options.programFile);
    if (!why.empty()) {
      std::fprintf(stderr, "tarnex-check: %s\n", why.c_str());
      closeDevice();
      setDeviceBackend(nullptr);
      return 2;
    }
    headless.mode = RunMode::FromBreak;
    // "start to break point?" answered yes: the tool goes there as the run starts (the feeder
    // waits for the move), and the run has no offset.
    headless.startMove = [&run] {
      for (int k = 0; k < 4; ++k) run.frame.position[k] = readPosition(k);
      moveToBreakTarget(run.breakTarget, run.frame.position);
    };
  } else if (options.fromLine > 1) {
    headless.mode = RunMode::FromLine;  // the preview to the line has set the parse start
  } else {
    setParseStartAtTop(run.program);
  }
  headless.script = options.script;
  sortScript(headless.script);
  headless.scriptClock = ScriptClock::FirstStream;
  headless.keepTrace = !options.traceFile.empty();
  headless.etaEverySeconds = options.etaEverySeconds;
  std::FILE* trace = nullptr;
  if (headless.keepTrace && !(trace = std::fopen(options.traceFile.c_str(), "w"))) {
    std::fprintf(stderr, "tarnex-check: cannot write the trace to %s\n", options.traceFile.c_str());
    closeDevice();
    setDeviceBackend(nullptr);
    return 2;
  }
  const HeadlessResult r = runHeadless(machine, run, headless);
  const sim::MachineLog log = machine.log();
  clearTrack(runTrack);
  closeDevice();
  setDeviceBackend(nullptr);
  bool traceWritten = true;
  if (trace) {
    for (const std::string& line : r.trace) std::fprintf(trace, "%s\n", line.c_str());
    traceWritten = std::fflush(trace) == 0 && !std::ferror(trace);
    traceWritten = std::fclose(trace) == 0 && traceWritten;
    if (!traceWritten) std::fprintf(stderr, "tarnex-check: cannot write the trace to %s\n", options.traceFile.c_str());
  }

  for (const PauseTaken& p : r.pauses) {
    std::fprintf(report, "run pause %.3f %d %d %d %d %d\n", p.atSeconds, p.line, p.counters[0], p.counters[1],
                 p.counters[2], p.counters[3]);
  }

  // The remaining time the window shows, on the script's clock (the same as the pauses').
  for (const auto& [at, remaining] : r.eta) std::fprintf(report, "eta %.3f %.3f\n", at, remaining);

  std::fprintf(report, "run records %d %d\n", r.recordsSent, r.recordsExecuted);
  // The end position only of a run that reached it: a stopped run has no program end.
  if (r.reachedEnd) {
    std::fprintf(report, "run end %d %d %d %d\n", r.endCounters[0], r.endCounters[1], r.endCounters[2],
                 r.endCounters[3]);
  }
  std::fprintf(report, "run time %.3f\n", r.machineSeconds);
  std::fprintf(report, "run dry %llu\n", static_cast<unsigned long long>(r.queueRanDry));
  // Each axis' highest speed (mm/min) and acceleration (mm/s^2) as the machine moved it.
  std::fputs("run peak", report);
  for (int a = 0; a < 4; ++a) {
    const double spm = previewTrack.settings.stepPulse[a] ? previewTrack.settings.stepPulse[a] : 1.0;
    std::fprintf(report, " %.1f/%.1f", log.axes[a].peakSpeedHz / spm * 60.0, log.axes[a].peakAccelHz2 / spm);
  }
  std::fputc('\n', report);
  // The spindle and coolant as the program's records left them, the run and its return over.
  static constexpr const char* kSpindle[] = {"off", "", "", "cw", "ccw"};
  std::fprintf(report, "run spindle %s coolant %s\n", kSpindle[r.spindleAtEnd == 3 || r.spindleAtEnd == 4 ? r.spindleAtEnd : 0],
               r.coolantAtEnd ? "on" : "off");
  if (!traceWritten) return 2;
  const char* why = runEndReason(r);
  if (why) std::fprintf(stderr, "tarnex-check: %s\n", why);
  // The alarm the window would now be in, with the side it names (the controller reports only +
  // or -: the axis is found from the motion, as in the window).
  if (run.limitAlarm.active()) {
    std::string text = run.limitAlarm.state() == LimitAlarm::State::Pressed ? kLimitAlarmPressedText
                                                                             : kLimitAlarmReleasedText;
    text.replace(text.find("%1"), 2, run.limitAlarm.sidesText());
    std::fprintf(stderr, "tarnex-check: %s\n", text.c_str());
  }
  return why ? 3 : 0;
}

const char* runEndReason(const HeadlessResult& r) {
  // The most specific cause first: a stop for a changed file or a limit also leaves the end
  // unreached.
  if (r.programChanged) return "the program file changed since its preview: the run was refused or stopped";
  if (r.limitTripped) return "a limit switch tripped: the run was stopped";
  if (r.controllerError) return "the controller reported an error: the run was stopped";
  if (r.breakRefused) return "the break point's executed steps do not lie inside its segment: the run was stopped";
  if (r.timedOut) return "the run was stopped at the time bound (--max-seconds)";
  if (r.stopped) return "the run was stopped before the program's end";
  if (!r.reachedEnd && r.nothingToRun && r.resumed)
    return "nothing of the program runs from where it was to start (its program or segment is not in the file)";
  if (!r.reachedEnd && !r.nothingToRun) return "the run ended before the program's end";
  return nullptr;
}

}  // namespace tarnex
