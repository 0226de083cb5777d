// Arcs in the three planes on the simulated machine, against the path a standard control cuts
// for the same block: G2 turns clockwise seen from the positive end of the plane's normal axis
// (+Z for G17, +Y for G18, +X for G19). The expected figures are the canonical moves of LinuxCNC's
// rs274 for each program (its ARC_FEED end, centre and turn, taken once and written down here):
// the bounds the arc sweeps, where it ends and how far each axis travels along it.
#include "tests/machine/run_bench.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace tarnex {
namespace {

using test::RunBench;
using PlaneArcs = RunBench;

constexpr int kStepsPerMm = 400;  // the default settings

std::int32_t steps(double mm) { return static_cast<std::int32_t>(mm * kStepsPerMm); }

TEST_F(PlaneArcs, ArcsTurnAsOnAStandardControlInEveryPlane) {
  struct Case {
    const char* program;
    std::array<double, 3> min, max;  // X, Y, Z in mm, over the whole path
    std::array<double, 3> end;
    std::array<double, 3> travel;    // along the path, per axis
  };
  // Every program starts at the origin. The half circles from X0 to X10 only differ in their
  // bounds, the quarter and three-quarter arcs and the R arcs in their length as well.
  const Case cases[] = {
      {"G18 G1 F600\nG2 X10 Z0 I5 K0\n", {0, 0, -5}, {10, 0, 0}, {10, 0, 0}, {10, 0, 10}},
      {"G18 G1 F600\nG3 X10 Z0 I5 K0\n", {0, 0, 0}, {10, 0, 5}, {10, 0, 0}, {10, 0, 10}},
      {"G18 G1 F600\nG2 X5 Z-5 I5 K0\n", {0, 0, -5}, {5, 0, 0}, {5, 0, -5}, {5, 0, 5}},
      {"G18 G1 F600\nG3 X5 Z-5 I5 K0\n", {0, 0, -5}, {10, 0, 5}, {5, 0, -5}, {15, 0, 15}},
      // By radius: the centre is the one on the side the arc really turns to.
      {"G18 G1 F600\nG2 X4 Z4 R4\n", {0, 0, 0}, {4, 0, 4}, {4, 0, 4}, {4, 0, 4}},
      {"G18 G1 F600\nG2 X4 Z4 R-4\n", {0, 0, -4}, {8, 0, 4}, {4, 0, 4}, {12, 0, 12}},
      {"G18 G1 F600\nG3 X4 Z4 R4\n", {0, 0, 0}, {4, 0, 4}, {4, 0, 4}, {4, 0, 4}},
      {"G18 G1 F600\nG3 X4 Z4 R-4\n", {-4, 0, 0}, {4, 0, 8}, {4, 0, 4}, {12, 0, 12}},
      // A helix along Y, and increments.
      {"G18 G1 F600\nG2 X10 Z0 Y-2 I5 K0\n", {0, -2, -5}, {10, 0, 0}, {10, -2, 0}, {10, 2, 10}},
      {"G18 G91 G1 F600\nG3 X3 Z3 I0 K3\nG2 X3 Z3 I3 K0\n", {-3, 0, 0}, {9, 0, 6}, {6, 0, 6}, {18, 0, 18}},
      // The other two planes, which always turned this way.
      {"G17 G1 F600\nG2 X10 Y0 I5 J0\n", {0, 0, 0}, {10, 5, 0}, {10, 0, 0}, {10, 10, 0}},
      {"G19 G1 F600\nG2 Y10 Z0 J5 K0\n", {0, 0, 0}, {0, 10, 5}, {0, 10, 0}, {0, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    moveRelative(-counters()[0], -counters()[1], -counters()[2], 0, 0);
    ASSERT_TRUE(machine->runUntilIdle());
    machine->resetLog();
    const HeadlessResult r = runProgram(c.program);
    ASSERT_TRUE(r.reachedEnd);
    // The host's bounds of the path.
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(previewTrack.extents.min[k], steps(c.min[k])) << "axis " << k;
      EXPECT_EQ(previewTrack.extents.max[k], steps(c.max[k])) << "axis " << k;
    }
    // The machine ends where the program does, to the step, in the time the preview gave, and
    // its axes ran the arc's length: the same arc, not its mirror.
    const sim::MachineLog log = machine->log();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.endCounters[k], steps(c.end[k])) << "axis " << k;
      EXPECT_LE(std::llabs(log.axes[k].steps - steps(c.travel[k])), 4) << "axis " << k;
    }
    EXPECT_NEAR(previewTrack.estimatedTime, r.machineSeconds, 1e-3);
  }
}

}  // namespace
}  // namespace tarnex
