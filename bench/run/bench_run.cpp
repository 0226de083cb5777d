// Whole runs through the run engine (run parse, feeder, monitor) on the simulated machine.
//
// BM_VirtualRun/<file>: preview and run of one of the team's workloads in virtual time.
//   machine_s  the machine's time from the stream's start to the last record
//   wall_s     wall time of the run (preview excluded)
//   speedup    machine_s / wall_s (the goal is at least 1000)
//   dry        times the controller's queue ran empty with records still to send
// BM_RealTimeDry/<scale>: a 20-second job of 0.01 mm segments at the top feed, run on the
//   machine's real-time clock at time scale 1 and 10, as the window runs it: `dry` must be 0.
//
// Generate the workloads first:  python3 ../shared/bench/gen.py /tmp/tarnex-bench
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

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace tarnex;

std::string workload(const char* name) {
  const char* dir = std::getenv("TARNEX_BENCH_DIR");
  return std::string(dir && *dir ? dir : "/tmp/tarnex-bench") + "/" + name;
}

// One machine, opened, with the default settings' ramp table uploaded and in force.
struct Bench {
  explicit Bench(sim::SimMachine& m) : machine(m) {
    setHost(&quiet);
    bench::openDefaultMachine(machine);
  }
  ~Bench() {
    clearTrack(runTrack);
    clearTrack(previewTrack);
    gcode::store.clearStore();
    closeDevice();
    setDeviceBackend(nullptr);
    setHost(nullptr);
  }
  bool preview(const std::string& path) {
    gcode::store.clearStore();
    gcode::ParseRequest request;
    request.path = path;
    request.inCallerThread = true;
    gcode::startParse(request);
    gcode::programFlowFlag = gcode::lexer.flowFlag;
    setParseStartAtTop(0);
    return gcode::errorCount.load() == 0;
  }
  sim::SimMachine& machine;
  QuietHost quiet;
};

void report(benchmark::State& state, const HeadlessResult& r, double wallS) {
  state.counters["machine_s"] = r.machineSeconds;
  state.counters["wall_s"] = wallS;
  state.counters["speedup"] = wallS > 0 ? r.machineSeconds / wallS : 0;
  state.counters["dry"] = static_cast<double>(r.queueRanDry);
  state.counters["ended"] = r.reachedEnd ? 1 : 0;
}

void BM_VirtualRun(benchmark::State& state, const char* file) {
  const std::string path = workload(file);
  if (!std::ifstream(path)) {
    state.SkipWithError(("missing " + path + " (run gen.py)").c_str());
    return;
  }
  for (auto _ : state) {
    sim::SimMachine machine;
    Bench bench(machine);
    tarnex::bench::SilencedStdout silence;
    if (!bench.preview(path)) {
      state.SkipWithError("preview failed");
      return;
    }
    RunSession run;
    const auto t0 = std::chrono::steady_clock::now();
    const HeadlessResult r = runHeadless(machine, run, HeadlessOptions{});
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(wall);
    report(state, r, wall);
  }
}

// 0.01 mm strokes along X at the top feed, one row after another, about 20 s of machine time.
std::string tinySegmentJob() {
  const std::string path = "/tmp/tarnex-bench-tiny-segments.nc";
  std::ofstream out(path);
  out << "G1 F2000\n";
  const int perRow = 500;  // 5 mm
  for (int row = 0; row < 40; ++row) {
    for (int i = 1; i <= perRow; ++i) {
      const double x = (row % 2 == 0 ? i : perRow - i) * 0.01;
      out << "G1 X" << x << "\n";
    }
    out << "G1 Y" << (row + 1) * 0.01 << "\n";
  }
  return path;
}

void BM_RealTimeDry(benchmark::State& state) {
  const std::string path = tinySegmentJob();
  for (auto _ : state) {
    sim::SimMachine machine;
    Bench bench(machine);
    tarnex::bench::SilencedStdout silence;
    if (!bench.preview(path)) {
      state.SkipWithError("preview failed");
      return;
    }
    RunSession run;
    HeadlessOptions o;
    o.timeScale = static_cast<int>(state.range(0));
    const auto t0 = std::chrono::steady_clock::now();
    const HeadlessResult r = runHeadless(machine, run, o);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(wall);
    report(state, r, wall);
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_VirtualRun, engrave, "engrave.nc")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_VirtualRun, arcs, "arcs.nc")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_VirtualRun, lines, "lines.nc")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RealTimeDry)->Arg(10)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
