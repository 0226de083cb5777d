// Seeks and positioning moves, executed by the simulated machine in virtual time.
#include "machine/direct_moves.h"

#include "motion/step_range.h"
#include "tests/machine/sim_bench.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarnex {
namespace {

using test::SimBench;
using DirectMoves = SimBench;

// Z steps a record moves, signed (a line record along Z alone: major axis 2).
int zStepsOf(const MotionRecord& r) {
  if (r.ctl & ctl::kEmpty) return 0;
  if (ctl::axisField(r.ctl) != 2) return 0;
  return (r.ctl & ctl::kMajorPlus) ? r.step : -r.step;
}

TEST_F(DirectMoves, PositioningMovesEndWhereTheyWereSentAndClimbBeforeCrossing) {
  struct Case {
    const char* name;
    int dx, dy, dz, da, lift;
    bool planeFirst;     // A, B, C rather than B, A, C
    int zFirst, zLast;   // Z steps of B and of C (0 when C is empty)
  };
  const Case cases[] = {
      {"climb, cross, return", 4000, -2500, 0, 0, 1200, false, 1200, -1200},
      {"cross with Z ending higher", 800, 0, 400, 100, 1200, false, 1600, -1200},
      {"descent larger than the lift: cross first", 3000, 3000, -2000, 0, 1200, true, -800, -1200},
      {"Z alone ignores the lift, C empty", 0, 0, -1500, 0, 300, true, -1500, 0},
      {"Z up alone", 0, 0, 900, 0, 300, false, 900, 0},
      {"jog step without lift", 0, 640, 0, 0, 0, false, 0, 0},
      {"nothing at all", 0, 0, 0, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto recs = positioningRecords(c.dx, c.dy, c.dz, c.da, c.lift);
    const MotionRecord& b = c.planeFirst ? recs[1] : recs[0];
    const MotionRecord& plane = c.planeFirst ? recs[0] : recs[1];
    EXPECT_EQ(zStepsOf(b), c.zFirst);
    EXPECT_EQ(zStepsOf(recs[2]), c.zLast);
    EXPECT_EQ(zStepsOf(plane), 0);
    for (const MotionRecord& r : recs) EXPECT_EQ(r.ctl & ctl::kFeed, 0u) << "rapid records only";
    if (c.dx == 0 && c.dy == 0 && c.da == 0) {
      EXPECT_NE(recs[2].ctl & ctl::kEmpty, 0u);
    }

    const auto before = counters();
    moveRelative(c.dx, c.dy, c.dz, c.da, c.lift);
    ASSERT_TRUE(machine->runUntilIdle());
    const auto after = counters();
    EXPECT_EQ(after[0] - before[0], c.dx);
    EXPECT_EQ(after[1] - before[1], c.dy);
    EXPECT_EQ(after[2] - before[2], c.dz);
    EXPECT_EQ(after[3] - before[3], c.da);
    EXPECT_EQ(machine->snapshot().status & kStatusBusyMask, 0);
  }
  // One block of 16 per move: three records and thirteen empty slots, all executed.
  EXPECT_EQ(machine->log().recordsExecuted, 16u * std::size(cases));
}

TEST_F(DirectMoves, TheToolIsAboveTheWorkWhileItCrosses) {
  // Half-way through the plane move the tool must be up by the whole lift.
  moveRelative(40000, 0, 0, 0, 1200);
  bool sawCrossing = false;
  for (int i = 0; i < 4000 && !sawCrossing; ++i) {
    machine->advance(sim::kTicksPerSecond / 1000);
    const auto c = counters();
    if (c[0] > 10000 && c[0] < 30000) {
      sawCrossing = true;
      EXPECT_EQ(c[2], 1200);
    }
  }
  EXPECT_TRUE(sawCrossing);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(counters()[2], 0);
}

TEST_F(DirectMoves, SeekWordsFollowTheTableAndTheOutputType) {
  MachineSettings s;
  commit(s);
  const SeekWords own = seekWordsFor(2, 2000);
  const auto table = currentUpDownTable();
  EXPECT_EQ(own.rampAddress, std::uint32_t(2 * (table->blockBase(2) + 1)));
  EXPECT_GT(table->blockBase(2), 1);
  EXPECT_EQ(own.speedLevel & kSeekOutTypeBit, 0u) << "outType 0 keeps bit 31 clear";
  EXPECT_EQ(own.speedLevel, std::uint32_t(speedLevel(periodTicks(400, 2000.0f), 2)));
  EXPECT_EQ(own.dirDelayTicks, 25u * s.dirPulse);
  EXPECT_EQ(own.stepDelayTicks, 25u * (s.dirPulse + s.stepPer));
  // A slower speed gives a lower level; speed 0 the start level.
  EXPECT_LT(seekWordsFor(2, 500).speedLevel, own.speedLevel);
  EXPECT_EQ(seekWordsFor(2, 0).speedLevel, 0u);

  s.outType = 1;
  s.shareUdList = 1;
  commit(s);
  for (int axis = 0; axis < 4; ++axis) {
    const SeekWords w = seekWordsFor(axis, 1000);
    EXPECT_EQ(w.rampAddress, 4u) << "a shared table gives every axis 2 x (1 + 1)";
    EXPECT_NE(w.speedLevel & kSeekOutTypeBit, 0u);
  }
}

TEST_F(DirectMoves, AJogRunsTheAxisUntilItIsReleased) {
  seekAxis(1, 1000, motionRunBit(1) | kMotionIgnoreLimits);  // Y-, limits ignored
  machine->advance(sim::kTicksPerSecond / 2);
  EXPECT_NE(machine->snapshot().status & kStatusDirectMotion, 0);
  const std::int32_t y = counters()[1];
  EXPECT_LT(y, -1000);
  seekAxis(1, 1000, 0);  // a word without run bits ends it
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_LE(counters()[1], y);
  EXPECT_EQ(counters()[0], 0);
  seekAxis(0, 1000, motionRunBit(0) | motionPlusBit(0));
  machine->advance(sim::kTicksPerSecond / 4);
  setMotionControl(0);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_GT(counters()[0], 0);
}

// A positioning move beyond the step range (a delta of INT_MIN from a damaged frame, a lift
// that overflows the Z move) is never sent: nothing reaches the controller and the tool stays.
// The edges of the range still move.
TEST_F(DirectMoves, MovesBeyondTheStepRangeAreNotSent) {
  const struct {
    const char* name;
    int dx, dy, dz, da, lift;
    bool sent;
  } cases[] = {
      {"X of INT_MIN", INT32_MIN, 0, 0, 0, 0, false},
      {"Y of INT_MAX", 0, INT32_MAX, 0, 0, 0, false},
      {"A one past the range", 0, 0, 0, kMaxStepCount + 1, 0, false},
      {"Z one below the range", 0, 0, -kMaxStepCount - 1, 0, 0, false},
      {"a lift past the range", 10, 0, 0, 0, kMaxStepCount + 1, false},
      {"Z plus the lift past the range", 10, 0, kMaxStepCount, 0, 1, false},
      {"Z plus the lift overflowing 32 bits", 10, 0, INT32_MAX, 0, INT32_MAX, false},
      {"Z alone at the edge, the lift unused", 0, 0, kMaxStepCount, 0, 5, true},
      {"a plain move", 400, -400, 40, 0, 120, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(directMoveFits(c.dx, c.dy, c.dz, c.da, c.lift), c.sent);
    const auto before = counters();
    const auto opened = machine->snapshot().streamsOpened;
    EXPECT_EQ(moveRelative(c.dx, c.dy, c.dz, c.da, c.lift), c.sent);
    EXPECT_EQ(machine->snapshot().streamsOpened, opened + (c.sent ? 1 : 0));
    if (c.sent) stopMotion();  // the edge of the range would take years
    machine->runUntilIdle();
    if (!c.sent) {
      EXPECT_EQ(counters(), before);
    }
  }
}

}  // namespace
}  // namespace tarnex
