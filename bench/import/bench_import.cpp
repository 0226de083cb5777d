// The CAM import of a program against the preview of its result, side by side in one run.
//
// The input is a shared workload with a comment after the code of every line, the way CAM posts
// annotate their blocks, so that the import rewrites every line (the comment goes to a line of its
// own). Each iteration imports that file (import/cam_import.h, the file read and the result
// written to a string, as tarnex-check and the window do it) and then previews the result (index
// pass and run pass, as the window's preview does). Counters (per file):
//   import_ms   fastest import
//   preview_ms  fastest preview of the result
//   ratio       import_ms / preview_ms, the figure the speed goal is stated in (at most 1.2)
// Generate the workloads first:
//   python3 ../shared/bench/gen.py /tmp/tarnex-bench
// The folder is taken from TARNEX_BENCH_DIR (default /tmp/tarnex-bench); the commented copies and
// the results are written beside the workloads. Run with --benchmark_repetitions=N on a busy
// machine and read the "min" rows.
#include "bench/default_machine.h"
#include "bench/silenced_stdout.h"
#include "core/host.h"
#include "core/run_state.h"
#include "core/safe_save.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "gcode/program_store.h"
#include "import/cam_import.h"
#include "motion/track_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tarnex;
using namespace tarnex::gcode;

std::string workload(const std::string& name) {
  const char* dir = std::getenv("TARNEX_BENCH_DIR");
  return std::string(dir && *dir ? dir : "/tmp/tarnex-bench") + "/" + name;
}

// The workload with " (block N)" after every line that holds code.
bool writeCommented(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  std::string line;
  long n = 0;
  while (std::getline(in, line)) {
    ++n;
    out << line;
    if (line.find_first_not_of(" \t\r") != std::string::npos && line[0] != '(') out << " (block " << n << ")";
    out << '\n';
  }
  return saveFileAtomically(to, out.str());
}

bool preview(const std::string& path) { return tarnex::bench::previewProgram(path); }

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void importAgainstPreview(benchmark::State& state, const char* name) {
  const std::string source = workload(name);
  const std::string commented = workload(std::string("commented-") + name);
  const std::string result = workload(std::string("imported-") + name);
  if (!writeCommented(source, commented)) {
    state.SkipWithError(("missing " + source + ": run python3 ../shared/bench/gen.py first").c_str());
    return;
  }
  tarnex::bench::useDefaultMachine();
  std::size_t commentedBytes = 0;
  if (std::FILE* f = std::fopen(commented.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    commentedBytes = static_cast<std::size_t>(std::ftell(f));
    std::fclose(f);
  }
  QuietHost host;
  setHost(&host);
  double bestImport = std::numeric_limits<double>::infinity();
  double bestPreview = bestImport;
  bool ok = true;
  std::size_t changes = 0;
  {
    tarnex::bench::SilencedStdout quiet;
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      std::string text;
      text.reserve(commentedBytes * 5 / 4);  // as tarnex-check does
      const camimport::Result r =
          camimport::importFile(commented, {}, [&](std::string_view piece) { text.append(piece); });
      const double importMs = msSince(t0);
      ok = !r.refused() && ok;
      changes = r.changes.size();
      // The result is written outside the timing, once per iteration, for the preview.
      ok = saveFileAtomically(result, text) && ok;
      t0 = std::chrono::steady_clock::now();
      ok = preview(result) && ok;
      const double previewMs = msSince(t0);
      state.SetIterationTime(importMs / 1000.0);
      bestImport = std::min(bestImport, importMs);
      bestPreview = std::min(bestPreview, previewMs);
    }
  }
  setHost(nullptr);
  store.clearStore();
  if (!ok) {
    state.SkipWithError("the import refused the file or its result does not preview");
    return;
  }
  state.counters["import_ms"] = bestImport;
  state.counters["preview_ms"] = bestPreview;
  state.counters["ratio"] = bestImport / bestPreview;
  state.counters["changes"] = static_cast<double>(changes);
}

void BM_ImportEngrave(benchmark::State& state) { importAgainstPreview(state, "engrave.nc"); }
void BM_ImportArcs(benchmark::State& state) { importAgainstPreview(state, "arcs.nc"); }
void BM_ImportLines(benchmark::State& state) { importAgainstPreview(state, "lines.nc"); }

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_ImportEngrave)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ImportArcs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ImportLines)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->ComputeStatistics("min", fastest);

}  // namespace
