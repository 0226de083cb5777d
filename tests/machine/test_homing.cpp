// Homing, the return to work zero and the work systems, executed by the simulated machine in
// virtual time.
#include "machine/homing.h"

#include "core/run_state.h"
#include "machine/direct_moves.h"
#include "tests/machine/device_tap.h"
#include "tests/machine/sim_bench.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnex {
namespace {

class Homing : public test::SimBench {
 protected:
  // The paint timer's part of a homing: start it, then one tick every 40 ms until all its
  // phases are done and the machine rests.
  CommandOutcome home(bool all, int axis, MachineFrame& frame) {
    HomingSequence seq;
    const CommandOutcome o = seq.start(all, axis, frame, previewTrack.settings);
    for (int tick = 0; tick < 100000 && seq.running(); ++tick) {
      machine->advance(sim::kTicksPerSecond / 25);
      EXPECT_FALSE(seq.tick(readStatus(), frame, previewTrack.settings).has_value());
    }
    EXPECT_FALSE(seq.running());
    EXPECT_TRUE(machine->runUntilIdle());
    return o;
  }
};

std::array<std::int64_t, 4> toolOf(const sim::SimMachine& m) { return m.log().toolSteps; }

TEST(HomeSeekRule, SmallestZeroSpeedWithTheEarlierAxisOnATie) {
  struct Case {
    std::uint32_t speed[3];
    int axis;
    int speedMmMin;
  };
  const Case cases[] = {
      {{300, 200, 200}, kAxisY, 200},  // tie of Y and Z: Y
      {{200, 200, 300}, kAxisX, 200},
      {{250, 250, 100}, kAxisZ, 100},
      {{250, 250, 250}, kAxisX, 250},
  };
  for (const Case& c : cases) {
    MachineSettings s;
    std::copy(c.speed, c.speed + 3, s.zeroSpeed);
    s.zeroSpeed[kAxisA] = 1;  // A never homes
    const HomeSeek seek = homeSeek(s, 0x7);
    EXPECT_EQ(seek.axis, c.axis);
    EXPECT_EQ(seek.speedMmMin, c.speedMmMin);
  }
  // Control words: home bits 8..10 with the direction bits of the positive searches.
  MachineSettings s;
  s.machZeroDir[kAxisX] = 1;
  s.machZeroDir[kAxisZ] = 1;
  EXPECT_EQ(homeSeek(s, 0x7).controlWord, 0x0700 + 2 + 32);
  EXPECT_EQ(homeSeek(s, 0x3).controlWord, 0x0300 + 2);  // X and Y together, after Z
  EXPECT_EQ(homeSeek(s, 0x1).controlWord, 0x0100 + 2);
  EXPECT_EQ(homeSeek(s, 0x2).controlWord, 0x0200);
  EXPECT_EQ(homeSeek(s, 0x4).controlWord, 0x0400 + 32);
  s.zeroSpeed[kAxisZ] = 90;
  EXPECT_EQ(homeSeek(s, 0x4).speedMmMin, 90);
  EXPECT_EQ(homeSeek(s, 0x4).axis, kAxisZ);
}

TEST_F(Homing, WithSwitchesTheSearchEndsOnTheSwitchesAtTheSlowestSpeed) {
  MachineSettings s;
  s.machZeroValid = 1;
  s.zeroSpeed[kAxisX] = 300;
  s.zeroSpeed[kAxisY] = 200;
  s.zeroSpeed[kAxisZ] = 200;
  s.machZeroDir[kAxisZ] = 1;  // the Z switch is at the top
  commit(s);
  MachineFrame frame;
  frame.machineZero[0] = 777;  // not changed by a switch search
  test::DeviceTap tap(*machine);
  ASSERT_EQ(home(true, kAxisX, frame), CommandOutcome::Sent);
  // Z searches alone first (its switch is at the top), then X and Y at Y's slower speed.
  EXPECT_EQ(tap.commands().front().number, request::closeStream);
  EXPECT_EQ(tap.wordsOf(request::setMotionControl), (std::vector<std::uint16_t>{0x0420, 0x0300}));
  const auto tool = toolOf(*machine);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(tool[a], config.homeSwitchSteps[a]) << a;
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(frame.machineZero[0], 777);
  // X and Y ran at 200 mm/min (Y's speed; X's 300 would be 2000 steps/s): 1333 steps/s.
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(machine->log().axes[a].maxRateHz, 1333.3, 40.0) << a;

  // One axis searches alone, at its own speed.
  moveRelative(4000, 4000, -4000, 0, 0);
  ASSERT_TRUE(machine->runUntilIdle());
  machine->resetLog();
  ASSERT_EQ(home(false, kAxisX, frame), CommandOutcome::Sent);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{0, 4000, -4000, 0}));
  EXPECT_NEAR(machine->log().axes[0].maxRateHz, 2000.0, 60.0);
}

TEST_F(Homing, WithoutSwitchesThePositioningMoveGoesToTheStoredMachineZero) {
  MachineFrame frame;
  frame.machineZero[0] = 1500;
  frame.machineZero[1] = -800;
  frame.machineZero[2] = 400;
  frame.machineZero[3] = 90;
  moveRelative(-2000, 3000, -1000, 10, 0);
  ASSERT_TRUE(machine->runUntilIdle());
  // Y alone first: only its component moves.
  ASSERT_EQ(home(false, kAxisY, frame), CommandOutcome::Sent);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{-2000, -800, -1000, 10}));
  // Then every axis, A included: Z rises alone first, then X, Y and A.
  ASSERT_EQ(home(true, kAxisX, frame), CommandOutcome::Sent);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{1500, -800, 400, 90}));
  EXPECT_EQ(frame.position[0], -2000) << "the frame was refreshed before the second phase";

  // Already there: the two positioning moves of zero length are still sent, limits ignored.
  test::DeviceTap tap(*machine);
  ASSERT_EQ(home(true, kAxisX, frame), CommandOutcome::Sent);
  EXPECT_EQ(tap.wordsOf(request::setMotionControl), (std::vector<std::uint16_t>{0x2000, 0x2000}));
  EXPECT_EQ(tap.blocks, 2);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{1500, -800, 400, 90}));
}

TEST_F(Homing, ReturnToWorkZeroLiftsTravelsAndDescends) {
  MachineFrame frame;
  frame.machineZero[0] = 100;
  frame.workOffset[0] = 20000;  // work zero at X 20100
  frame.workOffset[2] = -3000;  // and Z -2900
  frame.machineZero[2] = 100;
  const int lift = static_cast<int>(previewTrack.settings.returnZeroZHigh * 400);  // 3 mm
  moveRelative(0, 0, -2900, 0, 0);  // the tool stands at the work's height, away from its zero
  ASSERT_TRUE(machine->runUntilIdle());
  ASSERT_EQ(returnWorkZero(true, kAxisX, frame, previewTrack.settings), CommandOutcome::Sent);
  std::int32_t highestZ = -1000000, zWhileCrossing = 0;
  bool crossed = false;
  for (int i = 0; i < 20000 && machine->snapshot().status & kStatusBusyMask; ++i) {
    machine->advance(sim::kTicksPerSecond / 1000);
    const auto c = counters();
    highestZ = std::max(highestZ, c[2]);
    if (c[0] > 5000 && c[0] < 15000) {
      crossed = true;
      zWhileCrossing = c[2];
    }
  }
  ASSERT_TRUE(crossed);
  EXPECT_EQ(zWhileCrossing, -2900 + lift) << "above the work zero by the safe height";
  EXPECT_EQ(highestZ, -2900 + lift);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{20100, 0, -2900, 0}));

  // One axis: only its component, no lift.
  moveRelative(0, 0, 5000, 0, 0);
  ASSERT_TRUE(machine->runUntilIdle());
  ASSERT_EQ(returnWorkZero(false, kAxisZ, frame, previewTrack.settings), CommandOutcome::Sent);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{20100, 0, -2900, 0}));
}

TEST_F(Homing, MovesAreRefusedDuringARunAndIgnoredWhileBusy) {
  test::RecordingHost host;
  MachineFrame frame;
  frame.machineZero[0] = 4000;
  runActive = true;
  HomingSequence seq;
  EXPECT_EQ(seq.start(true, kAxisX, frame, previewTrack.settings), CommandOutcome::Refused);
  EXPECT_FALSE(seq.running());
  EXPECT_EQ(returnWorkZero(true, kAxisX, frame, previewTrack.settings), CommandOutcome::Refused);
  EXPECT_EQ(host.warnings, (std::vector<std::string>(2, kDeviceBusyText)));
  runActive = false;
  moveRelative(8000, 0, 0, 0, 0);  // the controller is busy with it
  test::DeviceTap tap(*machine);
  EXPECT_EQ(seq.start(true, kAxisX, frame, previewTrack.settings), CommandOutcome::Busy);
  EXPECT_EQ(returnWorkZero(false, kAxisY, frame, previewTrack.settings), CommandOutcome::Busy);
  EXPECT_TRUE(tap.commands().empty());
  EXPECT_EQ(host.warnings.size(), 2u);
}

TEST(WorkFrame, ZeroPointsAndWorkSystems) {
  MachineFrame f;
  for (int a = 0; a < 4; ++a) {
    f.position[a] = 1000 * (a + 1);
    f.machineZero[a] = 100 * (a + 1);
  }
  setWorkZero(f);
  EXPECT_EQ(f.workOffset[0], 900);
  EXPECT_EQ(f.workOffset[3], 3600);
  setMachineZero(f);
  EXPECT_EQ(f.machineZero[2], 3000);
  EXPECT_EQ(f.workOffset[2], 2700) << "setting machine zero leaves the work offset";

  MachineSettings s;
  s.stepPulse[kAxisY] = 333;
  s.workOffsets[2][0] = 10.0f;      // G56 X 10 mm at 400 steps/mm
  s.workOffsets[2][1] = -0.0049f;   // -1.63 steps: rounded to the nearest step
  s.workOffsets[2][2] = -12.5f;
  applyWorkSystem(f, s, 2);
  EXPECT_EQ(f.workOffset[0], 4000);
  EXPECT_EQ(f.workOffset[1], -2);
  EXPECT_EQ(f.workOffset[2], -5000);
  // An entry stored from a step count gives that count back, where truncation lost a step.
  for (std::int32_t steps : {1, 3, -7, 12345, -99999, 4000001}) {
    for (std::uint32_t spm : {400u, 333u, 1600u}) {
      s.workOffsets[2][0] = workOffsetMm(spm, steps);
      s.stepPulse[0] = spm;
      applyWorkSystem(f, s, 2);
      EXPECT_EQ(f.workOffset[0], steps) << spm;
    }
  }
  EXPECT_EQ(f.workOffset[3], 3600) << "A keeps its offset";
}

}  // namespace
}  // namespace tarnex
