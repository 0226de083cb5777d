// arcStepCount on a full circle of radius 100 000 steps, reported per interpolation move, next
// to two bare midpoint walks of the same circle: BM_MidpointFloor, the textbook one-octant loop
// run for all eight octants (the floor: the least any stepping of this circle can cost), and
// BM_ThreeMoveWalk, the same walk as the count's (three candidate moves, both midpoint tests per
// move) without any of its bookkeeping.
#include "motion/arc_count.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kRadius = 100000;

void BM_ArcStepCount(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  std::int64_t moves = 0;
  for (auto _ : state) {
    int x1 = kRadius, y1 = 0;
    tarnex::ArcCount count;
    tarnex::ArcExtent extent;
    int x0 = kRadius;
    benchmark::DoNotOptimize(x0);
    const int ok = tarnex::arcStepCount(x0, 0, x1, y1, d, false, &count, &extent);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(extent);
    moves += count.step - 1;
  }
  state.counters["ns_per_move"] = benchmark::Counter(
      static_cast<double>(moves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["moves"] = static_cast<double>(moves) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ArcStepCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Midpoint stepping of the same counter-clockwise circle and nothing else. Per move
// the two midpoint tests choose among the inward move A, the diagonal B = A + C and the outward
// move C (constants of the quadrant), with the tests carried from move to move by additions,
// and the quadrant changes where A's axis reaches 0: no octant switches, no extent, no end test.
template <int AX, int AY, int CX, int CY>
int floorQuadrant(std::int64_t& x, std::int64_t& y, std::int64_t& f) {
  std::int64_t e1 = f + 1 + (2 * AX + CX) * x + (2 * AY + CY) * y;
  std::int64_t e2 = f + 1 + (AX + 2 * CX) * x + (AY + 2 * CY) * y;
  std::int64_t ua = 2 * (AX * x + AY * y) + 1, uc = 2 * (CX * x + CY * y) + 1;
  std::int64_t toZero = AX != 0 ? AX * -x : AY * -y;  // distance of A's coordinate from 0
  int n = 0;
  std::int64_t movesA = 0, movesC = 0;
  while (toZero > 0) {
    const std::int64_t useA = (e1 >= 0) | (e2 >= 0), useC = e1 < 0;
    const std::int64_t df = (ua & -useA) + (uc & -useC);
    e1 += df + 2 * useA + useC;
    e2 += df + useA + 2 * useC;
    ua += 2 * useA;
    uc += 2 * useC;
    movesA += useA;
    movesC += useC;
    toZero -= useA;
    ++n;
  }
  x += movesA * AX + movesC * CX;
  y += movesA * AY + movesC * CY;
  f = e1 - 1 - (2 * AX + CX) * x - (2 * AY + CY) * y;
  return n;
}

void BM_ThreeMoveWalk(benchmark::State& state) {
  std::int64_t moves = 0;
  for (auto _ : state) {
    int r = kRadius;
    benchmark::DoNotOptimize(r);
    std::int64_t x = r, y = 0, f = 0;
    int n = 0;
    n += floorQuadrant<-1, 0, 0, +1>(x, y, f);
    n += floorQuadrant<0, -1, -1, 0>(x, y, f);
    n += floorQuadrant<+1, 0, 0, -1>(x, y, f);
    n += floorQuadrant<0, +1, +1, 0>(x, y, f);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    moves += n;
  }
  state.counters["ns_per_move"] = benchmark::Counter(
      static_cast<double>(moves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["moves"] = static_cast<double>(moves) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThreeMoveWalk)->Unit(benchmark::kMillisecond);

// The floor: the textbook midpoint loop for one octant (y steps every move, x when the midpoint
// falls outside), run eight times for the eight octants of the circle - the barest circle
// stepping there is, without even the choice among three moves.
void BM_MidpointFloor(benchmark::State& state) {
  std::int64_t moves = 0;
  for (auto _ : state) {
    int n = 0;
    for (int octant = 0; octant < 8; ++octant) {
      int r = kRadius;
      benchmark::DoNotOptimize(r);
      int x = r, y = 0, e = 1 - r;
      while (y < x) {
        ++y;
        if (e < 0) {
          e += 2 * y + 1;
        } else {
          --x;
          e += 2 * (y - x) + 1;
        }
        ++n;
      }
      benchmark::DoNotOptimize(x);
    }
    moves += n;
  }
  state.counters["ns_per_move"] = benchmark::Counter(
      static_cast<double>(moves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["moves"] = static_cast<double>(moves) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MidpointFloor)->Unit(benchmark::kMillisecond);

}  // namespace
