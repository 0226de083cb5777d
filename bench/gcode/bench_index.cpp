// Index pass throughput (MB/s) on the shared workloads: engrave.nc (2 MB of engraving strokes),
// arcs.nc and lines.nc. Generate them first:
//   python3 ../shared/bench/gen.py /tmp/tarnex-bench
// The folder is taken from TARNEX_BENCH_DIR (default /tmp/tarnex-bench).
#include "bench/bare_tokeniser.h"
#include "bench/silenced_stdout.h"
#include "core/host.h"
#include "tests/gcode/harness.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tarnex::gcode;

using tarnex::QuietHost;

std::string workload(const char* name) {
  const char* dir = std::getenv("TARNEX_BENCH_DIR");
  return std::string(dir && *dir ? dir : "/tmp/tarnex-bench") + "/" + name;
}

using tarnex::bench::SilencedStdout;

void indexPassOver(benchmark::State& state, const char* name) {
  const std::string path = workload(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    state.SkipWithError(("missing " + path + ": run python3 ../shared/bench/gen.py first").c_str());
    return;
  }
  QuietHost host;
  tarnex::setHost(&host);
  {
    SilencedStdout quiet;
    for (auto _ : state) {
      store.clearStore();
      benchmark::DoNotOptimize(test::indexPass(path));
    }
  }
  tarnex::setHost(nullptr);
  if (host.rows != 0) state.SkipWithError("the workload reported errors");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * st.st_size);
  state.counters["lines"] = static_cast<double>(lexer.physicalLine);
}

// For calibration on a busy machine: the bare tokeniser on the same file, and nothing else.
void BM_BareTokeniserEngrave(benchmark::State& state) {
  const std::string path = workload("engrave.nc");
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const tarnex::bench::TokenTally t = tarnex::bench::bareTokenise(path);
    if (t.bytes < 0) {
      state.SkipWithError("missing engrave.nc");
      return;
    }
    benchmark::DoNotOptimize(t.sum);
    bytes += t.bytes;
  }
  state.SetBytesProcessed(bytes);
}

void BM_IndexEngrave(benchmark::State& state) { indexPassOver(state, "engrave.nc"); }
void BM_IndexArcs(benchmark::State& state) { indexPassOver(state, "arcs.nc"); }
void BM_IndexLines(benchmark::State& state) { indexPassOver(state, "lines.nc"); }

// The machine is shared: with --benchmark_repetitions the fastest repetition ("min") is the
// figure least disturbed by other load.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_BareTokeniserEngrave)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_IndexEngrave)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_IndexArcs)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_IndexLines)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

}  // namespace
