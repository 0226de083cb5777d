// Jogging, the hand-wheel words and the axis locks, executed by the simulated machine in virtual
// time.
#include "machine/axis_locks.h"
#include "machine/manual_control.h"

#include "core/run_state.h"
#include "machine/direct_moves.h"
#include "tests/machine/device_tap.h"
#include "tests/machine/sim_bench.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarnex {
namespace {

using Jog = test::SimBench;
using Locks = test::SimBench;

// Each case sets the steps per millimetre of Y, jogs once and compares the change of the counter.
// The expected values correspond to 0.02, 0.1 and 1 mm: at 333 steps/mm the fine step is 6.66 and
// becomes 6, the medium one 33.3 and becomes 33. The cut is toward zero for both signs, so
// direction 0 gives -33 and not -34.
TEST_F(Jog, StepsAreTheTruncatedStepSizes) {
  struct Case {
    std::uint32_t stepPulse;
    int mode;
    int direction;
    std::int32_t expected;
  };
  const Case cases[] = {
      {400, kJogStepFine, 1, 8},   {400, kJogStepMedium, 1, 40}, {400, kJogStepCoarse, 1, 400},
      {333, kJogStepFine, 1, 6},   {333, kJogStepMedium, 0, -33}, {400, kJogStepCoarse, 0, -400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stepPulse << " steps/mm, mode " << c.mode);
    MachineSettings s;
    s.stepPulse[kAxisY] = c.stepPulse;
    commit(s);
    // The cases share one machine whose counters carry on from case to case, so only the
    // difference is meaningful.
    const auto before = counters();
    // With the flag already at 1 a step press is still sent, whereas a continuous press that finds
    // it set ends the running jog.
    std::uint8_t jogActive = 1;
    ASSERT_EQ(jog(kAxisY, c.mode, c.direction, false, previewTrack.settings, jogActive),
              CommandOutcome::Sent);
    ASSERT_TRUE(machine->runUntilIdle());
    EXPECT_EQ(counters()[1] - before[1], c.expected);
    EXPECT_EQ(counters()[0], before[0]);
    // A release in a step mode sends nothing.
    test::DeviceTap tap(*machine);
    EXPECT_FALSE(endContinuousJog(c.mode, false, jogActive));
    EXPECT_TRUE(tap.requests.empty());
  }
}

// The caller owns jogActive, and it ties the two calls together: jog() sets it, endContinuousJog()
// clears it, and a release that finds it at 0 returns false without a request to the device.
TEST_F(Jog, ContinuousJogRunsUntilItsRelease) {
  for (const bool ignoreLimits : {false, true}) {
    SCOPED_TRACE(ignoreLimits ? "limits off" : "limits on");
    std::uint8_t jogActive = 0;
    test::DeviceTap tap(*machine);
    // "Y-" in the high-speed mode.
    ASSERT_EQ(jog(kAxisY, kJogHighSpeed, 0, ignoreLimits, previewTrack.settings, jogActive),
              CommandOutcome::Sent);
    EXPECT_EQ(jogActive, 1);
    EXPECT_EQ(tap.commands()[0].number, request::closeStream);
    // Bit 0x2000 follows ignoreLimits, while 0x0004 is there from the press to the release. That
    // gives 0x0004 or 0x2004 here and 0x0000 or 0x2000 after the release.
    EXPECT_EQ(tap.wordsOf(request::setMotionControl),
              (std::vector<std::uint16_t>{std::uint16_t(ignoreLimits ? 0x2004 : 0x0004)}));
    const std::int32_t start = counters()[1];
    // A continuous jog has no target to reach, so time is advanced by a fixed amount; waiting for
    // idle makes sense only after the release.
    machine->advance(2 * sim::kTicksPerSecond);
    EXPECT_LT(counters()[1], start - 1000) << "still running after two seconds";
    EXPECT_TRUE(endContinuousJog(kJogHighSpeed, ignoreLimits, jogActive));
    EXPECT_EQ(jogActive, 0);
    // The release drops the jog bit but must keep the limit bit, or ending a jog would also change
    // the limit setting it ran with.
    EXPECT_EQ(tap.wordsOf(request::setMotionControl).back(), ignoreLimits ? 0x2000 : 0x0000);
    ASSERT_TRUE(machine->runUntilIdle(sim::kTicksPerSecond));
    const std::int32_t stopped = counters()[1];
    // Another second passes after the machine reports idle, to show that no late steps follow.
    machine->advance(sim::kTicksPerSecond);
    EXPECT_EQ(counters()[1], stopped);
    // The jog is over: a second release (a late one, a focus loss) sends nothing.
    tap.clear();
    EXPECT_FALSE(endContinuousJog(kJogHighSpeed, ignoreLimits, jogActive));
    EXPECT_TRUE(tap.requests.empty());
  }
  // The low speed is `handLoSpeed`: 500 mm/min on X is 3333 steps/s.
  machine->resetLog();
  std::uint8_t jogActive = 0;
  jog(kAxisX, kJogLowSpeed, 1, false, previewTrack.settings, jogActive);
  machine->advance(2 * sim::kTicksPerSecond);
  endContinuousJog(kJogLowSpeed, false, jogActive);
  ASSERT_TRUE(machine->runUntilIdle());
  // 500 mm/min is 8.33 mm/s, and at 400 steps/mm that makes 3333.3 steps/s. The log holds the
  // highest rate seen, hence the reset before this jog.
  EXPECT_NEAR(machine->log().axes[0].maxRateHz, 3333.3, 100.0);
}

// The flag left at 1 makes jog() act as the missing release: it sends the control word without the
// jog bit, clears the flag and answers Busy. No new motion starts, so the operator has to press
// once more to jog again.
TEST_F(Jog, ASecondPressWithoutAReleaseEndsTheJog) {
  // The release of the first press was lost; the next touch lands on the button again.
  std::uint8_t jogActive = 0;
  jog(kAxisX, kJogHighSpeed, 1, true, previewTrack.settings, jogActive);
  machine->advance(sim::kTicksPerSecond);
  // Attached after the first press, so the list below holds only what the second press sends.
  test::DeviceTap tap(*machine);
  EXPECT_EQ(jog(kAxisX, kJogHighSpeed, 1, true, previewTrack.settings, jogActive),
            CommandOutcome::Busy);
  EXPECT_EQ(tap.wordsOf(request::setMotionControl), (std::vector<std::uint16_t>{0x2000}));
  EXPECT_EQ(jogActive, 0);
  ASSERT_TRUE(machine->runUntilIdle(sim::kTicksPerSecond));
}

TEST_F(Jog, APressWhileBusyOrDuringARunMovesNothing) {
  test::RecordingHost host;
  std::uint8_t jogActive = 0;
  // A long X move, 20 mm at 400 steps/mm, keeps the machine busy while Z is pressed.
  moveRelative(8000, 0, 0, 0, 0);
  test::DeviceTap tap(*machine);
  EXPECT_EQ(jog(kAxisZ, kJogLowSpeed, 1, false, previewTrack.settings, jogActive),
            CommandOutcome::Busy);
  // The flag must stay 0 after a refused press, otherwise its release would count as the end of a
  // jog that never started.
  EXPECT_EQ(jogActive, 0);
  EXPECT_TRUE(tap.commands().empty());
  ASSERT_TRUE(machine->runUntilIdle());
  // The machine is idle again by now, so the refusal below comes from the run flag alone.
  runActive = true;
  EXPECT_EQ(jog(kAxisZ, kJogStepCoarse, 1, false, previewTrack.settings, jogActive),
            CommandOutcome::Refused);
  EXPECT_EQ(host.warnings, (std::vector<std::string>{kDeviceBusyText}));
  EXPECT_TRUE(tap.commands().empty());
}

// The word is a sum of bits: 1 for on, 2 for X, 4 for Y and 8 for Z, so on with Y gives 5 and on
// with Z gives 9. With the wheel off the word is 0 whatever axes are chosen.
TEST(HandWheel, WordsAndRatios) {
  struct Case {
    bool on, x, y, z;
    std::uint16_t word;
  };
  const Case cases[] = {
      {false, true, true, true, 0}, {true, false, true, false, 5}, {true, true, true, true, 15},
      {true, true, false, false, 3}, {true, false, false, true, 9}, {true, false, false, false, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(handWheelWord(c.on, c.x, c.y, c.z), c.word);
  EXPECT_EQ(handWheelRatio(0), 2);
  EXPECT_EQ(handWheelRatio(1), 4);
  EXPECT_EQ(handWheelRatio(2), 10);
}

// A locked axis goes on counting while its tool stands still, so counter and tool drift apart
// until the unlock loads the saved value back.
TEST_F(Locks, UnlockingLoadsTheLockedCountersFromTheSnapshot) {
  // Z locked at 1000: a move of Z by -3000 and of X by 400 counts, Z's tool stays; unlocking
  // takes Z back to 1000 while X, Y and A keep theirs.
  moveRelative(0, 0, 1000, 0, 0);
  ASSERT_TRUE(machine->runUntilIdle());
  // Both arrays belong to the caller. The snapshot must survive from the locking call to the
  // unlocking one, because the counters are restored from it.
  std::int32_t position[4] = {}, snapshot[4] = {};
  LockButton b = toggleLock(AxisLock::Z, true, false, position, snapshot);
  EXPECT_TRUE(b.on);
  EXPECT_STREQ(b.caption, "zlock");
  EXPECT_EQ(machine->snapshot().lockMask, kLockZ);
  EXPECT_EQ(snapshot[2], 1000);
  moveRelative(400, 0, -3000, 5, 0);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{400, 0, -2000, 5}));
  // The counter went from 1000 to -2000, but the tool made no step on Z.
  EXPECT_EQ(machine->log().toolSteps[2], 1000);
  b = toggleLock(AxisLock::Z, false, false, position, snapshot);
  EXPECT_FALSE(b.on);
  EXPECT_STREQ(b.caption, "zunlock");
  EXPECT_EQ(machine->snapshot().lockMask, kLockNone);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{400, 0, 1000, 5}));

  // The machine lock: a jog of X by 400 steps, then every counter back to the snapshot.
  b = toggleLock(AxisLock::Machine, true, false, position, snapshot);
  EXPECT_TRUE(b.on);
  EXPECT_STREQ(b.caption, "machlock");
  EXPECT_EQ(machine->snapshot().lockMask, kLockAll);
  std::uint8_t jogActive = 0;
  jog(kAxisX, kJogStepCoarse, 1, false, previewTrack.settings, jogActive);
  ASSERT_TRUE(machine->runUntilIdle());
  // The coarse step adds 400 to the 400 already there, although the tool stays at 400.
  EXPECT_EQ(counters()[0], 800);
  b = toggleLock(AxisLock::Machine, false, false, position, snapshot);
  EXPECT_STREQ(b.caption, "machunlock");
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{400, 0, 1000, 5}));
  // Counters and tool positions agree again on all four axes, which is what restoring the snapshot
  // is for.
  EXPECT_EQ(machine->log().toolSteps, (std::array<std::int64_t, 4>{400, 0, 1000, 5}));
}

// A refused toggle returns the state the lock still has, with the matching caption, so the button
// can be set straight from the result.
TEST_F(Locks, TheLocksExcludeEachOtherAndABusyControllerRefusesThem) {
  std::int32_t position[4] = {}, snapshot[4] = {7, 7, 7, 7};
  toggleLock(AxisLock::Machine, true, false, position, snapshot);
  {
    // Z pressed while the machine lock is on: refused, nothing sent.
    test::DeviceTap tap(*machine);
    // The third argument tells toggleLock() that the other lock is on. The refusal rests on it
    // alone: not even a status request reaches the device.
    const LockButton b = toggleLock(AxisLock::Z, true, true, position, snapshot);
    EXPECT_FALSE(b.on);
    EXPECT_STREQ(b.caption, "zunlock");
    EXPECT_TRUE(tap.requests.empty());
    EXPECT_EQ(machine->snapshot().lockMask, kLockAll);
  }
  toggleLock(AxisLock::Machine, false, false, position, snapshot);

  // Busy: engaging is refused (the toggle goes back off), releasing keeps the lock.
  toggleLock(AxisLock::Z, true, false, position, snapshot);
  // Z stays locked through both refusals below, so its snapshot must stay intact for the later
  // unlock; the copy is compared at the end.
  const std::int32_t kept[4] = {snapshot[0], snapshot[1], snapshot[2], snapshot[3]};
  moveRelative(4000, 0, 0, 0, 0);
  test::DeviceTap tap(*machine);
  LockButton b = toggleLock(AxisLock::Z, false, false, position, snapshot);
  EXPECT_TRUE(b.on);
  EXPECT_STREQ(b.caption, "zlock");
  // The third argument is false here although Z is locked, so it is the moving machine that causes
  // this refusal.
  b = toggleLock(AxisLock::Machine, true, false, position, snapshot);
  EXPECT_FALSE(b.on);
  EXPECT_STREQ(b.caption, "machunlock");
  EXPECT_TRUE(tap.commands().empty());
  EXPECT_EQ(machine->snapshot().lockMask, kLockZ);
  EXPECT_EQ(std::memcmp(snapshot, kept, sizeof kept), 0);
}

}  // namespace
}  // namespace tarnex
