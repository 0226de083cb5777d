// arcStepCount on a full circle of radius 100 000 steps, reported per interpolation move, next
// to two bare midpoint walks of the same circle: BM_MidpointFloor, the textbook one-octant loop
// run for all eight octants (the floor: the least any stepping of this circle can cost), and
// BM_ThreeMoveWalk, the same walk as the count's (three candidate moves, both midpoint tests per
// move) without any of its bookkeeping. BM_ArcProgram counts a program of arcs like the team's
// arcs.nc (random arcs of radius 200-10 000 steps) and reports the time per arc. Since large
// arcs jump across their octants, BM_ArcStepCount's ns_per_move is the time of the whole circle
// spread over its moves, no longer the cost of one move; figures in README.md.
#include "motion/arc_count.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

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

// A program of large arcs: start and end on the circle at random angles, either direction,
// radius 200-10 000 steps (1-50 mm at 200 steps per mm), the same 4096 arcs every run.
struct ProgramArc {
  int x0, y0, x1, y1, d;
};
std::vector<ProgramArc> programArcs() {
  std::mt19937 random(4242);
  std::uniform_int_distribution<int> radius(200, 10000), direction(0, 1);
  std::uniform_real_distribution<double> angle(0.0, 2 * 3.14159265358979);
  std::vector<ProgramArc> arcs;
  for (int i = 0; i < 4096; ++i) {
    const double r = radius(random), a = angle(random), b = angle(random);
    arcs.push_back({static_cast<int>(std::lround(r * std::cos(a))),
                    static_cast<int>(std::lround(r * std::sin(a))),
                    static_cast<int>(std::lround(r * std::cos(b))),
                    static_cast<int>(std::lround(r * std::sin(b))), direction(random)});
  }
  return arcs;
}

void BM_ArcProgram(benchmark::State& state) {
  const std::vector<ProgramArc> arcs = programArcs();
  std::int64_t done = 0, moves = 0;
  for (auto _ : state) {
    for (const ProgramArc& a : arcs) {
      int x1 = a.x1, y1 = a.y1;
      tarnex::ArcCount count;
      tarnex::ArcExtent extent;
      const int ok = tarnex::arcStepCount(a.x0, a.y0, x1, y1, a.d, false, &count, &extent);
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(extent);
      moves += count.step - 1;
    }
    done += static_cast<std::int64_t>(arcs.size());
  }
  state.counters["ns_per_arc"] = benchmark::Counter(
      static_cast<double>(done), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["arcs_per_s"] =
      benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["moves_per_arc"] = static_cast<double>(moves) / static_cast<double>(done);
}
BENCHMARK(BM_ArcProgram)->Unit(benchmark::kMillisecond);

// The same arcs counted as the arc record is: the number of moves, the end and the extent, without
// the switch numbers.
void BM_ArcProgramMoves(benchmark::State& state) {
  const std::vector<ProgramArc> arcs = programArcs();
  std::int64_t done = 0;
  for (auto _ : state) {
    for (const ProgramArc& a : arcs) {
      int x1 = a.x1, y1 = a.y1;
      std::int32_t step = 0;
      tarnex::ArcExtent extent;
      const int ok = tarnex::arcStepCount(a.x0, a.y0, x1, y1, a.d, false, step, &extent);
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(step);
      benchmark::DoNotOptimize(extent);
    }
    done += static_cast<std::int64_t>(arcs.size());
  }
  state.counters["ns_per_arc"] = benchmark::Counter(
      static_cast<double>(done), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ArcProgramMoves)->Unit(benchmark::kMillisecond);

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
