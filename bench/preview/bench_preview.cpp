// The whole preview of a program (index pass and run pass with records, planning and running
// time, as the window's preview and tarnex-check do it) against the floor of bench/bare_tokeniser.h:
// reading the same file's words and numbers with std::from_chars, and nothing else.
//
// Each iteration runs the floor and then the preview on the same file, so that both see the
// same load on a shared machine; the reported time is the preview's. Counters (per file):
//   floor_ms    fastest floor run
//   preview_ms  fastest preview run
//   ratio       preview_ms / floor_ms, the figure the speed goal is stated in
// Generate the workloads first:
//   python3 ../shared/bench/gen.py /tmp/tarnex-bench
// The folder is taken from TARNEX_BENCH_DIR (default /tmp/tarnex-bench). Run with
// --benchmark_repetitions=N on a busy machine and read the "min" rows.
#include "bench/bare_tokeniser.h"
#include "bench/default_machine.h"
#include "bench/silenced_stdout.h"
#include "core/host.h"
#include "core/run_state.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "gcode/program_store.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tarnex;
using namespace tarnex::gcode;

std::string workload(const char* name) {
  const char* dir = std::getenv("TARNEX_BENCH_DIR");
  return std::string(dir && *dir ? dir : "/tmp/tarnex-bench") + "/" + name;
}

using tarnex::bench::SilencedStdout;

// The machine of an empty data directory, once.
void setUpDefaultMachine() {
  static bool done = false;
  if (done) return;
  done = true;
  tarnex::bench::useDefaultMachine();
}

bool preview(const std::string& path) { return tarnex::bench::previewProgram(path); }

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void previewAgainstFloor(benchmark::State& state, const char* name) {
  const std::string path = workload(name);
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    state.SkipWithError(("missing " + path + ": run python3 ../shared/bench/gen.py first").c_str());
    return;
  }
  setUpDefaultMachine();
  QuietHost host;
  setHost(&host);
  double bestFloor = std::numeric_limits<double>::infinity();
  double bestPreview = bestFloor;
  double floorSum = 0;
  bool ok = true;
  {
    SilencedStdout quiet;
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(tarnex::bench::bareTokenise(path).sum);
      const double floorMs = msSince(t0);
      t0 = std::chrono::steady_clock::now();
      ok = preview(path) && ok;
      const double previewMs = msSince(t0);
      state.SetIterationTime(previewMs / 1000.0);
      bestFloor = std::min(bestFloor, floorMs);
      bestPreview = std::min(bestPreview, previewMs);
      floorSum += floorMs;
    }
  }
  setHost(nullptr);
  store.clearStore();
  if (!ok) {
    state.SkipWithError("the preview reported errors or no running time");
    return;
  }
  state.counters["floor_ms"] = bestFloor;
  state.counters["preview_ms"] = bestPreview;
  state.counters["ratio"] = bestPreview / bestFloor;
  state.counters["floor_mean_ms"] = floorSum / static_cast<double>(state.iterations());
}

void BM_PreviewEngrave(benchmark::State& state) { previewAgainstFloor(state, "engrave.nc"); }
void BM_PreviewArcs(benchmark::State& state) { previewAgainstFloor(state, "arcs.nc"); }
void BM_PreviewLines(benchmark::State& state) { previewAgainstFloor(state, "lines.nc"); }

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_PreviewEngrave)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PreviewArcs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->ComputeStatistics("min", fastest);
BENCHMARK(BM_PreviewLines)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->ComputeStatistics("min", fastest);

}  // namespace
