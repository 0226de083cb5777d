#include "tools/resume_sweep.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/lexer.h"
#include "gcode/parse_runs.h"
#include "gcode/parse_snapshot.h"
#include "gcode/parse_start.h"
#include "gcode/program_store.h"
#include "machine/break_resume.h"
#include "machine/break_points.h"
#include "machine/direct_moves.h"
#include "machine/homing.h"
#include "motion/compensation.h"
#include "motion/motion_record.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

namespace tarnex::sweep {
namespace {

void waitForWorkers() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((feederRunning.load() || mdiMode.load() || runActive.load() || !parseDone.load()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string counterText(const std::array<std::int32_t, 4>& c) {
  char t[80];
  std::snprintf(t, sizeof t, "%d %d %d %d", c[0], c[1], c[2], c[3]);
  return t;
}

void addRun(Picture& p, const HeadlessResult& r) {
  for (const TracedRecord& t : r.records)
    if (t.what == TracedRecord::Program) p.program.push_back(t);
  for (int k = 0; k < 4; ++k) p.programSteps[k] += r.programSteps[k];
  p.reachedEnd = r.reachedEnd;
  if (r.reachedEnd) p.end = r.endCounters;
  p.records = r.records;
  p.pauses.insert(p.pauses.end(), r.pauses.begin(), r.pauses.end());
  p.trace.insert(p.trace.end(), r.trace.begin(), r.trace.end());
  p.dwells.insert(p.dwells.end(), r.programDwells.begin(), r.programDwells.end());
  p.spindleAtEnd = r.spindleAtEnd;
  p.coolantAtEnd = r.coolantAtEnd;
}

}  // namespace

std::string recordClass(const TracedRecord& r) {
  if (r.dwellMs > 0) return "dwell";
  if (r.ctl & ctl::kLinear) return r.ctl & ctl::kFeed ? "line" : "rapid";
  return r.helix != 0 ? "helix" : "arc";
}

Bench::Bench(const MachineSettings& settings, std::size_t queueCapacity)
    : settings_(settings), queueCapacity_(queueCapacity) {
  programPath_ = datadir::root() + "sweep.nc";
}

Bench::~Bench() {
  reset();
  closeDevice();
  setDeviceBackend(nullptr);
  setCurrentUpDownTable(nullptr);
}

// Everything a new process would start without: the parse state, the lists, the run flags.
void Bench::reset() {
  waitForWorkers();
  gcode::resetForPass(gcode::Pass::StartUp);
  resetRunState();
  gcode::dumpStoreAfterPreview = false;
  storeSettings(settings_);
  storeCoordinateSettings(settings_);
}

namespace {

bool previewTo(const std::string& path, int startLine) {
  gcode::ParseRequest request;
  request.kind = startLine < 0 ? gcode::ParseKind::Preview : gcode::ParseKind::StartLinePreview;
  request.path = path;
  request.startLine = startLine;
  request.inCallerThread = true;
  gcode::startParse(request);
  gcode::programFlowFlag = gcode::lexer.flowFlag;
  if (startLine < 0) programParsed = gcode::errorCount.load() == 0;
  return gcode::errorCount.load() == 0 && (startLine < 0 || startBlockReached.load());
}

}  // namespace

// A fresh machine at counter 0 (unless `keepMachine`), the job previewed as the window does and
// its parse start set; the tool placed where the job wants it, and the move before the stream.
bool Bench::prepare(const Job& job, RunSession& session, HeadlessOptions& options) {
  {
    std::ofstream out(programPath_, std::ios::binary | std::ios::trunc);
    out << job.program;
    if (!out) return false;
  }
  if (!previewTo(programPath_, -1)) return false;
  if (job.fromLine > 1) {
    if (!previewTo(programPath_, job.fromLine - 1)) return false;
    options.mode = RunMode::FromLine;
  } else {
    setParseStartAtTop(0);
  }
  session.program = 0;
  session.keepJournal = false;
  if (job.toolAt != std::array<std::int32_t, 3>{}) {
    // The tool away from work zero; "start at current?" No: back to work zero first.
    moveRelative(job.toolAt[0], job.toolAt[1], job.toolAt[2], 0, 0);
    machine_->runUntilIdle();
    const bool fromLine = options.mode == RunMode::FromLine;
    options.startMove = [fromLine] {
      MachineFrame f;
      readCounters(f.position);
      returnWorkZero(true, kAxisX, f, previewTrack.settings);
      if (fromLine) moveToParseStart();
    };
  }
  options.keepTrace = true;
  options.scriptClock = ScriptClock::FirstStream;
  options.programmedPausesResumeThemselves = true;
  // A run that never ends (a resume that sends nothing more) gives up after three times the
  // uninterrupted run's machine time and a minute.
  if (wholeMs_ > 0) options.maxMachineSeconds = 3 * wholeMs_ / 1000.0 + 60;
  return true;
}

HeadlessResult Bench::runOnce(RunSession& session, HeadlessOptions options) {
  HeadlessResult r = runHeadless(*machine_, session, options, false);
  waitForWorkers();
  return r;
}

// A new machine at counter 0, opened, with the ramp table of the settings uploaded and in force.
void Bench::freshMachine() {
  closeDevice();
  setDeviceBackend(nullptr);
  sim::MachineConfig config;
  config.queueCapacity = queueCapacity_;
  machine_ = std::make_unique<sim::SimMachine>(config);
  setDeviceBackend(machine_.get());
  openDevice(false);
  auto table = std::make_shared<UpDownTable>(computeUpDownTable(previewTrack.settings));
  downloadUpDownTable(table->udUploadBuffer.data(), static_cast<std::uint32_t>(table->udUploadBuffer.size()));
  confirmUpDownTable(*table);
  setCurrentUpDownTable(table);
}

Picture Bench::whole(const Job& job) {
  reset();
  freshMachine();
  Picture p;
  RunSession session;
  HeadlessOptions options;
  wholeMs_ = 0;
  if (!prepare(job, session, options)) return p;
  addRun(p, runOnce(session, options));
  for (const TracedRecord& r : p.records) wholeMs_ = std::max(wholeMs_, r.endMs);
  return p;
}

HeadlessResult Bench::resumeFromBreak(const Job& job) {
  // A new start of the program on the same machine: the files alone carry the job on.
  reset();
  RunSession session;
  HeadlessOptions options;
  HeadlessResult none;
  if (!previewTo(programPath_, -1)) return none;
  (void)job;
  BreakResume b;
  if (prepareBreakResume(session, kAutoBreakSlot, &b) != BreakUse::Done || !b.programMatches) return none;
  for (auto& v : session.resumePoint) v = 0;
  session.keepJournal = false;
  options.mode = RunMode::FromBreak;
  options.keepTrace = true;
  options.scriptClock = ScriptClock::FirstStream;
  options.programmedPausesResumeThemselves = true;
  if (wholeMs_ > 0) options.maxMachineSeconds = 3 * wholeMs_ / 1000.0 + 60;
  options.startMove = [&session] {
    for (int k = 0; k < 4; ++k) session.frame.position[k] = readPosition(k);
    moveToBreakTarget(session.breakTarget, session.frame.position);
  };
  return runOnce(session, options);
}

Picture Bench::interrupted(const Job& job, const Point& point, const Picture&) {
  reset();
  freshMachine();
  Picture p;
  RunSession session;
  HeadlessOptions options;
  if (!prepare(job, session, options)) return p;
  for (std::size_t i = 0; i < point.pausesMs.size(); ++i) {
    const bool last = i + 1 == point.pausesMs.size();
    const double t = point.pausesMs[i];
    if (last && point.dry) {
      options.dryPauseAtMs = t;
    } else {
      options.script.push_back({OperatorAction::Pause, t});
    }
    if (!last || point.way == Way::Resume) options.script.push_back({OperatorAction::Resume, t});
  }
  session.keepJournal = point.way == Way::BreakFile;  // break point 6 of the last pause
  const HeadlessResult first = runOnce(session, options);
  addRun(p, first);
  // A pause that took effect only after the last record has nothing left to resume.
  if (point.way == Way::BreakFile && !first.reachedEnd) {
    stopRun(false, false);  // the operator gives the paused job up
    waitForWorkers();
    machine_->runUntilIdle();
    // ... and moves the machine, all four axes, before the job is taken up again.
    moveRelative(3000, -2000, 1500, 500, 0);
    machine_->runUntilIdle();
    addRun(p, resumeFromBreak(job));
  }
  return p;
}

std::vector<Point> Bench::points(const Job& job, const Picture& whole, const std::vector<double>& fractions,
                                 bool everyRecord) {
  std::vector<Point> out;
  auto add = [&](const std::string& where, std::vector<double> pauses, bool dry) {
    for (Way way : {Way::Resume, Way::BreakFile}) out.push_back(Point{where, pauses, dry, way});
  };
  auto pct = [](double f) { return std::to_string(static_cast<int>(f * 100 + 0.5)) + "%"; };
  std::map<std::string, int> taken;
  double startEnd = -1;
  bool dryTaken = false;
  for (const TracedRecord& r : whole.records) {
    if (r.what == TracedRecord::Start) startEnd = std::max(startEnd, r.endMs);
    if (r.what != TracedRecord::Program || r.endMs <= r.startMs) continue;
    const std::string c = recordClass(r);
    if (!everyRecord && taken[c] >= 2) continue;
    ++taken[c];
    for (double f : fractions) add(c + " " + pct(f), {r.startMs + f * (r.endMs - r.startMs)}, false);
    if (!dryTaken || everyRecord) {
      add(c + " queue dry", {r.startMs + 0.5 * (r.endMs - r.startMs)}, true);
      dryTaken = true;
    }
  }
  // Before the stream: the move to the start line or to work zero.
  if (startEnd > 0)
    for (double f : fractions) add("start move " + pct(f), {f * startEnd}, false);
  // A resume's own return move: found by a run paused in the longest program record.
  const TracedRecord* longest = nullptr;
  for (const TracedRecord& r : whole.records)
    if (r.what == TracedRecord::Program && (!longest || r.endMs - r.startMs > longest->endMs - longest->startMs))
      longest = &r;
  if (longest) {
    const double first = longest->startMs + 0.5 * (longest->endMs - longest->startMs);
    const Picture once = interrupted(job, Point{"", {first}, false, Way::Resume}, whole);
    double from = -1, to = -1;
    for (const TracedRecord& r : once.records) {
      if (r.what != TracedRecord::Resume) continue;
      if (from < 0) from = r.startMs;
      to = r.endMs;
    }
    if (from >= 0 && to > from)
      for (double f : fractions) add("resume move " + pct(f), {first, from + f * (to - from)}, false);
  }
  return out;
}

std::string Bench::compare(const Picture& whole, const Picture& other) {
  if (!other.reachedEnd) return "did not reach the program's end";
  const std::size_t n = std::min(whole.program.size(), other.program.size());
  for (std::size_t i = 0; i < n; ++i) {
    const TracedRecord& w = whole.program[i];
    const TracedRecord& o = other.program[i];
    if (w.counters != o.counters)
      return "record " + std::to_string(i) + " ends at " + counterText(o.counters) + " instead of " +
             counterText(w.counters);
    // Where the job comes to a stop, the resumed one must come down to the start speed too.
    if (w.endsSlow() && !o.endsSlow())
      return "record " + std::to_string(i) + " ends at speed (last period " + std::to_string(o.endPeriodTicks) +
             " ticks, start period " + std::to_string(o.startPeriodTicks) + ")";
  }
  if (whole.program.size() != other.program.size())
    return std::to_string(other.program.size()) + " program records instead of " +
           std::to_string(whole.program.size());
  if (other.end != whole.end) return "ends at " + counterText(other.end) + " instead of " + counterText(whole.end);
  auto outputs = [](const Picture& p) {
    return std::string("spindle ") + (p.spindleAtEnd == 3 ? "cw" : p.spindleAtEnd == 4 ? "ccw" : "off") +
           ", coolant " + (p.coolantAtEnd ? "on" : "off");
  };
  if (outputs(other) != outputs(whole)) return "ends with " + outputs(other) + " instead of " + outputs(whole);
  // A spindle's run-ups are left out: a resume runs the spindle up again by itself wherever the
  // job's spindle is on, so it makes more of them than the uninterrupted run.
  auto programmed = [](const std::vector<MadeDwell>& d) {
    std::string t;
    for (const MadeDwell& m : d)
      if (!(m.ctl & ctl::kEmpty) || !(m.ctl & ctl::kSpindleOn)) t += " " + std::to_string(m.ms);
    return t;
  };
  if (programmed(other.dwells) != programmed(whole.dwells))
    return "dwells made (ms)" + programmed(other.dwells) + " instead of" + programmed(whole.dwells);
  for (int k = 0; k < 4; ++k) {
    if (other.programSteps[k] != whole.programSteps[k])
      return std::string("axis ") + "XYZA"[k] + " made " + std::to_string(other.programSteps[k]) +
             " steps instead of " + std::to_string(whole.programSteps[k]);
  }
  return {};
}

std::string Bench::compareTail(const Picture& whole, const Picture& other, std::size_t count) {
  if (!other.reachedEnd) return "did not reach the program's end";
  if (other.program.size() != count || count > whole.program.size() || count == 0)
    return std::to_string(other.program.size()) + " program records instead of " + std::to_string(count);
  const std::size_t first = whole.program.size() - count;
  for (std::size_t i = 0; i < count; ++i) {
    const TracedRecord& w = whole.program[first + i];
    const TracedRecord& o = other.program[i];
    if (w.counters != o.counters)
      return "record " + std::to_string(i) + " ends at " + counterText(o.counters) + " instead of " +
             counterText(w.counters);
    // The first record of the start line commands the spindle and coolant as they stand there.
    constexpr std::uint32_t kCommands =
        ctl::kSpindleCmd | ctl::kSpindleOn | ctl::kSpindleReverse | ctl::kCoolantCmd | ctl::kCoolantOn;
    const std::uint32_t ignored = i == 0 ? kCommands : 0;
    if ((w.ctl & ~ignored) != (o.ctl & ~ignored)) return "record " + std::to_string(i) + " has other control bits";
  }
  if (other.end != whole.end) return "ends at " + counterText(other.end) + " instead of " + counterText(whole.end);
  // The last line of the move before the stream names where it ended.
  const std::array<std::int32_t, 4> before =
      first > 0 ? whole.program[first - 1].counters : std::array<std::int32_t, 4>{};
  std::string lastMove;
  for (const std::string& l : other.trace) {
    if (l.rfind("record ", 0) == 0) break;
    if (l.rfind("move start ", 0) == 0) lastMove = l;
  }
  const std::string at = " " + std::to_string(before[0]) + " " + std::to_string(before[1]) + " " +
                         std::to_string(before[2]) + " " + std::to_string(before[3]);
  const bool startsThere = lastMove.empty() ? first == 0 : lastMove.size() >= at.size() &&
                                                               lastMove.compare(lastMove.size() - at.size(), at.size(), at) == 0;
  if (!startsThere) return "the move to the start line ended at \"" + lastMove + "\", not at" + at;
  return {};
}

}  // namespace tarnex::sweep
