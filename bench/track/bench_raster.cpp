// The track rasterisers in pixels per second, each next to its floor: the same walk writing the
// same points without the depth test (no read, no comparison). The goal is at most 1.5 times the
// floor's time. Lines: 2 000 random strokes of 1-400 pixels with a changing index; arcs: 200
// random arcs and circles of radius 5-300 pixels, some with a helix, in the XY plane, unrotated
// and rotated. All are drawn again and again into one 1280 x 800 picture, so that after the first
// pass the depth test meets pixels already set, as it does when a path crosses itself.
#include "motion/arc_count.h"
#include "track/depth_raster.h"
#include "track/track_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace tarnex;

constexpr int kW = 1280, kH = 800;

struct Line {
  int x0, y0, c0, dx, dy, dc;
};

const std::vector<Line>& lines() {
  static const std::vector<Line> l = [] {
    std::mt19937 rng(15);
    std::uniform_int_distribution<int> px(0, kW - 1), py(0, kH - 1), len(1, 400), c(1, 250),
        dc(-20, 20);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    std::vector<Line> v;
    for (int i = 0; i < 2000; ++i) {
      const double a = angle(rng);
      const int n = len(rng);
      v.push_back({px(rng), py(rng), c(rng), static_cast<int>(n * std::cos(a)),
                   static_cast<int>(n * std::sin(a)), dc(rng)});
    }
    return v;
  }();
  return l;
}

std::int64_t linePixels() {
  std::int64_t n = 0;
  for (const Line& l : lines()) {
    n += 1 + std::max({std::abs(l.dx), std::abs(l.dy), std::abs(l.dc)});
  }
  return n;
}

template <void (*Draw)(DepthImage&, int, int, int, int, int, int)>
void runLines(benchmark::State& state) {
  DepthImage img;
  img.create(kW, kH);
  for (auto _ : state) {
    for (const Line& l : lines()) Draw(img, l.x0, l.y0, l.c0, l.dx, l.dy, l.dc);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(
      static_cast<double>(linePixels() * state.iterations()), benchmark::Counter::kIsRate);
}
void BM_DepthLine(benchmark::State& s) { runLines<drawDepthLine>(s); }
void BM_LineFloor(benchmark::State& s) { runLines<drawPlainLine>(s); }
BENCHMARK(BM_DepthLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineFloor)->Unit(benchmark::kMicrosecond);

struct Arc {
  int x0, y0;
  ArcDrawArgs args;
  std::int64_t points;
};

std::vector<Arc> makeArcs(bool rotate) {
  std::mt19937 rng(16);
  std::uniform_int_distribution<int> radius(5, 300), px(0, kW - 1), py(0, kH - 1), helix(-30, 30);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI);
  float m[9];
  rotationMatrix(0.4f, -0.3f, 0.2f, m);
  std::vector<Arc> v;
  for (int i = 0; i < 200; ++i) {
    const int r = radius(rng);
    const double a0 = angle(rng), a1 = i % 4 == 0 ? a0 : angle(rng);  // every fourth a circle
    Arc arc{px(rng), py(rng), {}, 0};
    ArcDrawArgs& a = arc.args;
    a.startFirst = static_cast<int>(r * std::cos(a0));
    a.startSecond = static_cast<int>(r * std::sin(a0));
    a.endFirst = static_cast<int>(r * std::cos(a1));
    a.endSecond = static_cast<int>(r * std::sin(a1));
    a.helixSteps = i % 3 == 0 ? helix(rng) : 0;
    a.direction = i % 2;
    a.zeroArcFlag = a.startFirst != a.endFirst || a.startSecond != a.endSecond;
    a.baseDepth = 100;
    a.scaledZmin = 0;
    a.scaledTop = 250;
    a.rotate = rotate;
    for (int k = 0; k < 9; ++k) a.matrix[k] = m[k];
    int x1 = a.endFirst, y1 = a.endSecond;
    ArcCount count;
    if (!arcStepCount(a.startFirst, a.startSecond, x1, y1, a.direction, a.zeroArcFlag != 0, &count,
                      nullptr))
      continue;
    arc.points = std::max(count.step, std::abs(a.helixSteps));
    v.push_back(arc);
  }
  return v;
}

template <void (*Draw)(DepthImage&, int, int, const ArcDrawArgs&)>
void runArcs(benchmark::State& state) {
  const std::vector<Arc> arcs = makeArcs(state.range(0) != 0);
  std::int64_t points = 0;
  for (const Arc& a : arcs) points += a.points;
  DepthImage img;
  img.create(kW, kH);
  for (auto _ : state) {
    for (const Arc& a : arcs) Draw(img, a.x0, a.y0, a.args);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(points * state.iterations()), benchmark::Counter::kIsRate);
}
void BM_DepthArc(benchmark::State& s) { runArcs<drawDepthArc>(s); }
void BM_ArcFloor(benchmark::State& s) { runArcs<drawPlainArc>(s); }
BENCHMARK(BM_DepthArc)->ArgName("rotated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArcFloor)->ArgName("rotated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
