// Arcs in the three planes on the simulated machine, against the path a standard control cuts
// for the same block: G2 turns clockwise seen from the positive end of the plane's normal axis
// (+Z for G17, +Y for G18, +X for G19). The expected figures are the canonical moves of LinuxCNC's
// rs274 for each program (its ARC_FEED end, centre and turn, taken once and written down here):
// the bounds the arc sweeps, where it ends and how far each axis travels along it.
#include "tests/machine/run_bench.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// A full circle from a start off a whole step, all round the circle: the start is where the
// tool stands, the end the same point relative to the centre, and the two used to fall a step
// apart, so that a step ahead of the start cut a one-step arc. In every plane, both directions,
// written in G90 with the end equal to the start and in G91 with X0 Y0, some with a helix turn:
// the machine cuts the whole circle and ends at its start (plus the helix), in the preview's time.
TEST_F(PlaneArcs, FullCircleFromAnyStartIsTheWholeCircle) {
  struct Plane {
    const char* code;
    char first, second, third;  // axis letters
    char i, j;                   // centre words
    int a, b, c;                 // axis indices
  };
  const Plane planes[] = {{"G17", 'X', 'Y', 'Z', 'I', 'J', 0, 1, 2},
                          {"G18", 'X', 'Z', 'Y', 'I', 'K', 0, 2, 1},
                          {"G19", 'Y', 'Z', 'X', 'J', 'K', 1, 2, 0}};
  const double r = 2.0, cu = -20.0, cv = -3.0;  // the circle's radius and centre, mm
  constexpr int kAngles = 12;
  int sweep = 0;
  for (const Plane& p : planes) {
    for (int n = 0; n < kAngles; ++n, ++sweep) {
      // Angles off the axes and off a whole step, written to six decimals as a CAM post would.
      const double t = (n + 0.37) * 2.0 * 3.14159265358979 / kAngles;
      const double su = cu + r * std::cos(t), sv = cv + r * std::sin(t);
      const bool incremental = sweep % 2 == 1, ccw = sweep % 3 != 0, helix = sweep % 4 == 0;
      char text[400];
      std::snprintf(text, sizeof text, "%c%.6f %c%.6f", p.first, su, p.second, sv);
      const std::string start = text;
      std::snprintf(text, sizeof text, "%s G%d %c%.6f %c%.6f %s%c%.6f %c%.6f F3000\n", p.code, ccw ? 3 : 2,
                    p.first, incremental ? 0.0 : su, p.second, incremental ? 0.0 : sv,
                    helix ? (std::string(1, p.third) + "-1 ").c_str() : "", p.i, cu - su, p.j, cv - sv);
      const std::string program =
          std::string(p.code) + " G90 G0 " + start + "\n" + (incremental ? "G91\n" : "") + text;
      SCOPED_TRACE(program);
      // Where the tool stands before the circle, as the host truncates the written start.
      const auto startSteps = [&](double mm) {
        char word[32];
        std::snprintf(word, sizeof word, "%.6f", mm);
        return static_cast<std::int32_t>(static_cast<float>(kStepsPerMm) * std::strtof(word, nullptr));
      };
      const std::int32_t s0 = startSteps(su), s1 = startSteps(sv);
      moveRelative(-counters()[0], -counters()[1], -counters()[2], 0, 0);
      ASSERT_TRUE(machine->runUntilIdle());
      machine->resetLog();
      const HeadlessResult run = runProgram(program);
      ASSERT_TRUE(run.reachedEnd);
      // The whole circle: its bounds reach the far side of the centre from the origin in both
      // plane axes (the near side is within the rapid from the origin).
      EXPECT_LE(std::abs(previewTrack.extents.min[p.a] - steps(cu - r)), 2);
      EXPECT_LE(std::abs(previewTrack.extents.min[p.b] - steps(cv - r)), 2);
      // It ends where it started, to the step; the helix goes down by its 1 mm.
      const sim::MachineLog log = machine->log();
      EXPECT_EQ(run.endCounters[p.a], s0);
      EXPECT_EQ(run.endCounters[p.b], s1);
      EXPECT_EQ(run.endCounters[p.c], helix ? -kStepsPerMm : 0);
      // Each plane axis travels to the start and then four radii round the circle.
      EXPECT_LE(std::llabs(log.axes[p.a].steps - std::abs(s0) - steps(4 * r)), 4);
      EXPECT_LE(std::llabs(log.axes[p.b].steps - std::abs(s1) - steps(4 * r)), 4);
      EXPECT_NEAR(previewTrack.estimatedTime, run.machineSeconds, 1e-3);
    }
  }
}

// Ends a little off the circle (CAM rounding, up to the limit of what is taken): the machine
// stops where the host's count said, to the step, in the preview's time, in every plane, in G20
// and G91 as well; the move after the arc goes on from the programmed end.
TEST_F(PlaneArcs, AnEndNearItsCircleEndsWhereTheHostSays) {
  const char* programs[] = {
      "G17 G1 F600\nG2 X10.015 Y0 I5 J0\nG1 X0 Y0\n",
      "G17 G1 F600\nG3 X9.988 Y0.004 I5 J0\nG1 X0 Y0\n",
      "G18 G1 F600\nG2 X5.012 Z-5.009 I5 K0\nG1 X0 Z0\n",
      "G19 G1 F600\nG3 Y1.46 Z3.544 J5 K0\nG1 Y0 Z0\n",
      "G20 G17 G1 F20\nG3 X0.4005 Y0 I0.2 J0\nG1 X0 Y0\n",
      "G91 G17 G1 F600\nG2 X10.01 Y0 I5 J5\nG90 G1 X0 Y0\n",
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    moveRelative(-counters()[0], -counters()[1], -counters()[2], 0, 0);
    ASSERT_TRUE(machine->runUntilIdle());
    const HeadlessResult r = runProgram(program);
    ASSERT_TRUE(r.reachedEnd);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.endCounters[k], 0) << "axis " << k;
    EXPECT_NEAR(previewTrack.estimatedTime, r.machineSeconds, 1e-3);
  }
}

}  // namespace
}  // namespace tarnex
