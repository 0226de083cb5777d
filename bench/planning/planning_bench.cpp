// Nodes built and planned per second: every node is appended to a track list, its record is
// built and it goes through the planning step, as the run parse does for each motion block.
// The ramp table is the one the default machine settings produce.
//
// Two synthetic paths always run. The team's shared workloads (lines.nc, arcs.nc written by
// shared/bench/gen.py) run as well when TARNEX_WORKLOAD_DIR names the folder holding them; their
// moves are read by a small reader that knows just the words those files use.
#include "motion/planner.h"
#include "motion/segments.h"
#include "motion/updown_table.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <memory>
#include <vector>

namespace tarnex {
namespace {

std::shared_ptr<const UpDownTable> defaultTable(const MachineSettings& s) {
  auto t = std::make_shared<UpDownTable>(computeUpDownTable(s));
  confirmUpDownTable(*t);
  return t;
}

struct Geometry {
  bool arc = false;
  bool ccw = false;
  int w[4] = {0, 0, 0, 0};
};

// 100 000 short lines of 0.25 mm turning 3 degrees at every junction: a chain of gentle corners
// (a many-sided polygon, walked round again and again).
std::vector<Geometry> gentleLines(int count, int stepsPerMm) {
  std::vector<Geometry> g(static_cast<std::size_t>(count));
  const double lengthSteps = 0.25 * stepsPerMm;
  for (int i = 0; i < count; ++i) {
    const double a = (3.0 * i) * 3.141592653589793 / 180.0;
    g[static_cast<std::size_t>(i)].w[0] = static_cast<int>(std::lround(lengthSteps * std::cos(a)));
    g[static_cast<std::size_t>(i)].w[1] = static_cast<int>(std::lround(lengthSteps * std::sin(a)));
  }
  return g;
}

// Quarter arcs of radius 2 mm, alternately counter-clockwise and clockwise, each tangent to the
// one before (an S-shaped wave).
std::vector<Geometry> tangentArcs(int count, int stepsPerMm) {
  const int r = 2 * stepsPerMm;
  std::vector<Geometry> g(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Geometry& a = g[static_cast<std::size_t>(i)];
    a.arc = true;
    if (i % 2 == 0) {
      a.ccw = true;
      a.w[0] = r, a.w[1] = 0, a.w[2] = 0, a.w[3] = r;
    } else {
      a.ccw = false;
      a.w[0] = 0, a.w[1] = -r, a.w[2] = -r, a.w[3] = 0;
    }
  }
  return g;
}

void removeReleased(TrackList& list, const ReleasedNodes& r) {
  for (TrackControl* q = r.first; q != r.end;) {
    TrackControl* next = q->next;
    removeNode(list, q);
    q = next;
  }
}

// As the preview parse does it: each released node is handed on (here: dropped) at once, so the
// list holds only the chain still being planned.
void buildAndPlan(benchmark::State& state, const std::vector<Geometry>& path) {
  static TrackList list;
  list.settings = MachineSettings{};
  const auto table = defaultTable(list.settings);
  SpeedPlanner planner(list);
  std::int64_t nodes = 0;
  for (auto _ : state) {
    planner.reset(table);
    for (const Geometry& g : path) {
      TrackControl* n = appendNode(list);
      if (g.arc) {
        n->kind = kind::make(Motion::Circular, g.ccw, kPlaneXY);
      } else {
        n->kind = kind::make(Motion::Linear);
      }
      n->dx = g.w[0];
      n->dy = g.w[1];
      n->dz = g.w[2];
      n->da = g.w[3];
      n->mv = 1500;
      buildMotionRecord(list.settings, table.get(), *n, nullptr);
      removeReleased(list, planner.planStep(n));
    }
    removeReleased(list, planner.finish());
    nodes += static_cast<std::int64_t>(path.size());
  }
  state.counters["nodes_per_s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

// The moves of a generated workload file: G0/G1/G2/G3 with X, Y, Z, I, J in absolute
// millimetres, converted to steps at `stepsPerMm`.
std::vector<Geometry> readWorkload(const std::string& path, int stepsPerMm) {
  std::vector<Geometry> out;
  std::ifstream in(path);
  std::string text;
  int motion = 0;
  long pos[3] = {0, 0, 0};  // steps
  auto steps = [&](double mm) { return std::lround(mm * stepsPerMm); };
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '(') continue;
    std::istringstream words(text);
    std::string w;
    bool hasAxis = false, hasMotion = false;
    long target[3] = {pos[0], pos[1], pos[2]};
    double i = 0, j = 0;
    while (words >> w) {
      const char letter = w[0];
      const double value = std::atof(w.c_str() + 1);
      switch (letter) {
        case 'G':
          if (value <= 3) motion = static_cast<int>(value), hasMotion = true;
          break;
        case 'X': target[0] = steps(value), hasAxis = true; break;
        case 'Y': target[1] = steps(value), hasAxis = true; break;
        case 'Z': target[2] = steps(value), hasAxis = true; break;
        case 'I': i = value; break;
        case 'J': j = value; break;
        default: break;
      }
    }
    if (!hasAxis && !hasMotion) continue;
    if (!hasAxis) continue;
    Geometry g;
    if (motion >= 2) {
      const long cx = pos[0] + steps(i), cy = pos[1] + steps(j);
      g.arc = true;
      g.ccw = motion == 3;
      g.w[0] = static_cast<int>(pos[0] - cx);
      g.w[1] = static_cast<int>(pos[1] - cy);
      g.w[2] = static_cast<int>(target[0] - cx);
      g.w[3] = static_cast<int>(target[1] - cy);
    } else {
      for (int a = 0; a < 3; ++a) g.w[a] = static_cast<int>(target[a] - pos[a]);
    }
    for (int a = 0; a < 3; ++a) pos[a] = target[a];
    out.push_back(g);
  }
  return out;
}

void workload(benchmark::State& state, const char* file) {
  const char* dir = std::getenv("TARNEX_WORKLOAD_DIR");
  if (!dir) {
    state.SkipWithError("TARNEX_WORKLOAD_DIR not set");
    return;
  }
  const auto path = readWorkload(std::string(dir) + "/" + file, 400);
  if (path.empty()) {
    state.SkipWithError("workload file missing or empty");
    return;
  }
  buildAndPlan(state, path);
}

void BM_WorkloadLines(benchmark::State& state) { workload(state, "lines.nc"); }
BENCHMARK(BM_WorkloadLines)->Unit(benchmark::kMillisecond);

void BM_WorkloadArcs(benchmark::State& state) { workload(state, "arcs.nc"); }
BENCHMARK(BM_WorkloadArcs)->Unit(benchmark::kMillisecond);

void BM_GentleLines(benchmark::State& state) {
  static const auto path = gentleLines(100000, 400);
  buildAndPlan(state, path);
}
BENCHMARK(BM_GentleLines)->Unit(benchmark::kMillisecond);

void BM_TangentArcs(benchmark::State& state) {
  static const auto path = tangentArcs(20000, 400);
  buildAndPlan(state, path);
}
BENCHMARK(BM_TangentArcs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnex
