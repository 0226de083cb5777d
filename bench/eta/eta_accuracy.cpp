// eta_accuracy: the remaining time the window shows against the simulated machine, over the
// team's workloads (engrave.nc, arcs.nc, lines.nc) and the operator schedule feed 100 -> 40 % at
// 10 % of the planned time, 80 % at 25 %, a pause at 40 % resumed 10 s later, 150 % at 55 %
// (rapid 100 -> 40 -> 80 -> 100 % alongside). The display divides by the overrides in force, so
// each phase is checked against the machine keeping that phase's overrides: one run per prefix
// of the schedule, its ticks compared from 1 s after its last change on (phase 3: after the
// resume, the pause's effect). For each: the ticks compared, the largest error (seconds, where,
// against what actual), and the largest excess over the goal max(1 s, 0.5 % of the actual
// remaining) - at most 0 meets it.
//
//   python3 ../shared/bench/gen.py /tmp/tarnex-bench && build/release/bin/eta_accuracy
// (the folder is TARNEX_BENCH_DIR, default /tmp/tarnex-bench).
#include "bench/default_machine.h"
#include "bench/silenced_stdout.h"
#include "core/host.h"
#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/lexer.h"
#include "gcode/parse_runs.h"
#include "gcode/parse_start.h"
#include "gcode/program_store.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "tools/headless_run.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tarnex;

class SilentHost : public Host {
 public:
  void addResultItem(const std::string&) override {}
  void warn(const std::string&) override {}
  bool ask(const std::string&) override { return false; }
  std::string translate(const std::string& key) override { return key; }
  void post(std::function<void()> work) override {
    if (work) work();
  }
};

OperatorAction action(OperatorAction::Kind kind, double atS, int percent = 100) {
  OperatorAction a;
  a.kind = kind;
  a.atMs = atS * 1000.0;
  a.percent = percent;
  return a;
}

// The schedule 100 -> 40 -> 80 -> 150 % (rapid 100 -> 40 -> 80 -> 100 %) with a pause after the
// 80 % phase, cut after its first `phases` steps: phase 0 plain, 1 to 40 %, 2 to 80 %, 3 the
// pause and its resume, 4 to 150 %.
std::vector<OperatorAction> schedule(double plannedS, int phases) {
  using K = OperatorAction;
  const std::vector<std::vector<OperatorAction>> steps = {
      {action(K::FeedOverride, 0.10 * plannedS, 40), action(K::RapidOverride, 0.10 * plannedS, 40)},
      {action(K::FeedOverride, 0.25 * plannedS, 80), action(K::RapidOverride, 0.25 * plannedS, 80)},
      {action(K::Pause, 0.40 * plannedS), action(K::Resume, 0.40 * plannedS + 10)},
      {action(K::FeedOverride, 0.55 * plannedS, 150), action(K::RapidOverride, 0.55 * plannedS, 100)}};
  std::vector<OperatorAction> s;
  for (int i = 0; i < phases; ++i) s.insert(s.end(), steps[i].begin(), steps[i].end());
  sortScript(s);
  return s;
}

}  // namespace

int main() {
  const char* dirEnv = std::getenv("TARNEX_BENCH_DIR");
  const std::string dir = dirEnv && *dirEnv ? dirEnv : "/tmp/tarnex-bench";
  SilentHost quiet;
  setHost(&quiet);
  std::printf("%-11s %-9s %8s %12s %10s %10s %12s %12s %10s\n", "file", "phase", "ticks", "planned_s",
              "worst_s", "at_s", "actual_s", "shown_s", "excess_s");
  int failures = 0;
  for (const char* file : {"engrave.nc", "arcs.nc", "lines.nc"}) {
    const std::string path = dir + "/" + file;
    if (!std::ifstream(path)) {
      std::fprintf(stderr, "eta_accuracy: missing %s (run gen.py)\n", path.c_str());
      return 2;
    }
    for (int phases = 0; phases <= 4; ++phases) {
      sim::SimMachine machine;
      bench::openDefaultMachine(machine);
      EtaAccuracy a;
      double planned = 0;
      {
        tarnex::bench::SilencedStdout silence;
        gcode::store.clearStore();
        gcode::ParseRequest request;
        request.path = path;
        request.inCallerThread = true;
        gcode::startParse(request);
        gcode::programFlowFlag = gcode::lexer.flowFlag;
        setParseStartAtTop(0);
        planned = previewTrack.estimatedTime;
        RunSession run;
        run.keepJournal = false;
        HeadlessOptions options;
        options.scriptClock = ScriptClock::FirstStream;
        options.script = schedule(planned, phases);
        const double from = options.script.empty() ? 0 : options.script.back().atMs + 1000.0;
        a = measureEtaAccuracy(machine, run, options, from);
      }
      static const char* const kPhase[5] = {"100%", "->40%", "->80%", "pause", "->150%"};
      std::printf("%-11s %-9s %8zu %12.3f %10.3f %10.3f %12.3f %12.3f %10.3f%s\n", file, kPhase[phases],
                  a.samples, planned, a.worstError, a.worstErrorAt, a.worstActual, a.worstShown, a.worstExcess,
                  a.result.reachedEnd ? "" : "  (did not end)");
      if (!a.result.reachedEnd || a.worstExcess > 0) ++failures;
      clearTrack(runTrack);
      clearTrack(previewTrack);
      gcode::store.clearStore();
      closeDevice();
      setDeviceBackend(nullptr);
      setCurrentUpDownTable(nullptr);
    }
  }
  setHost(nullptr);
  return failures ? 1 : 0;
}
