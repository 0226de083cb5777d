// Break points and tool setting on the simulated machine in virtual time: the move back to a
// break point, and both gauge methods carried out step by step as the paint timer does.
#include "machine/break_points.h"
#include "machine/tool_setting.h"

#include "core/data_dir.h"
#include "device/motion_device.h"
#include "tests/machine/sim_bench.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnex {
namespace {

constexpr std::uint64_t kTickTicks = sim::kTicksPerSecond / 25;  // 40 ms

class BreakToolSim : public test::SimBench {
 protected:
  MachineFrame frameNow() const {
    MachineFrame f = frame;
    const auto c = counters();
    for (int a = 0; a < 4; ++a) f.position[a] = c[a];
    return f;
  }
  // The paint timer's part of a tool-setting run: status, positions, one step, its commands.
  std::vector<std::string> runSequence(ToolSetSequence& seq, ToolSetTick* last) {
    std::vector<std::string> rows;
    for (int tick = 0; tick < 5000 && seq.running(); ++tick) {
      machine->advance(kTickTicks);
      const std::uint16_t status = readStatus();
      const std::int32_t probe = seq.needsProbePosition() ? readProbePosition() : 0;
      ToolSetTick t = seq.tick(status, frameNow(), previewTrack.settings, probe);
      sendToolSetCommands(t.commands);
      rows.insert(rows.end(), t.rows.begin(), t.rows.end());
      if (t.shiftZ || t.workOffsetZ || t.graHeight) *last = t;
    }
    machine->runUntilIdle();  // the lift off the gauge
    return rows;
  }

  test::TempDataDir dir;
  test::RecordingHost host;
  MachineFrame frame;
};

TEST_F(BreakToolSim, MoveToBreakPointAimsAtMachineZeroPlusTheStoredPosition) {
  BreakRecord r;
  r.position[0] = 1000;
  r.position[1] = -600;
  r.position[2] = -200;
  r.path = "/job.nc";
  ASSERT_TRUE(writeBreakFile(2, r));
  frame.machineZero[0] = 500;
  frame.machineZero[1] = 100;
  frame.machineZero[2] = 40;
  EXPECT_EQ(moveToBreakPoint(2, frameNow(), false), BreakUse::Done);
  ASSERT_TRUE(machine->runUntilIdle());
  const auto c = counters();
  EXPECT_EQ(c[0], 1500);
  EXPECT_EQ(c[1], -500);
  EXPECT_EQ(c[2], -160);
  EXPECT_EQ(c[3], 0);

  EXPECT_EQ(moveToBreakPoint(1, frameNow(), false), BreakUse::NoFile);
  test::TempDataDir::write(datadir::breakFile(1), "short");
  EXPECT_EQ(moveToBreakPoint(1, frameNow(), false), BreakUse::Damaged);
  EXPECT_EQ(host.warnings, std::vector<std::string>{kBreakFileDamagedText});
  // A run owns the device: refused with the device's message, nothing moves.
  runActive = true;
  EXPECT_EQ(moveToBreakPoint(2, frameNow(), false), BreakUse::Refused);
  runActive = false;
  EXPECT_EQ(host.warnings.back(), kDeviceBusyText);
}

MachineSettings gauge(int floating) {
  MachineSettings s;
  s.graSignalValid = 1;
  s.floatGra = floating;
  s.graX = 5.0f;
  s.graY = 2.5f;
  s.graZUp = 10.0f;
  s.graSpeed = 300.0f;
  s.graHeight = 6.0f;
  return s;
}

TEST_F(BreakToolSim, FirstMethodMeasuresTheSimulatedGauge) {
  commit(gauge(0));
  machine->setGaugeZ(2400);  // 6 mm above the work surface the tool rests on
  ToolSetSequence seq;
  seq.begin(false, counters()[2]);
  ToolSetTick last;
  const auto rows = runSequence(seq, &last);
  EXPECT_EQ(rows, (std::vector<std::string>{kToolSetApproachText, kToolSetProbeText,
                                             kToolSetFoundText, kToolSetHeightText,
                                             kToolSetLiftText}));
  ASSERT_TRUE(last.graHeight.has_value());
  EXPECT_EQ(*last.graHeight, 6.0f);
  const auto c = counters();
  EXPECT_EQ(c[0], 2000);  // over the gauge
  EXPECT_EQ(c[1], 1000);
  EXPECT_EQ(c[2], 4000) << "lifted back to the approach height (Z 10 mm), off the gauge";
}

TEST_F(BreakToolSim, SecondMethodOnAFloatingGaugeSetsTheZZero) {
  commit(gauge(1));
  machine->setGaugeZ(-1600);
  frame.workOffset[2] = 1000;
  ToolSetSequence seq;
  seq.begin(true, counters()[2]);
  ToolSetTick last;
  const auto rows = runSequence(seq, &last);
  EXPECT_EQ(rows.back(), kToolSetLiftText);
  EXPECT_EQ(last.workOffsetZ, -1600 - 2400);
  EXPECT_EQ(last.shiftZ, -1600 - 2400 - 1000);
  const auto c = counters();
  EXPECT_EQ(c[0], 0);  // a floating gauge lies where the tool is: no travel in X and Y
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[2], 4000) << "lifted back to the approach height";
}

TEST_F(BreakToolSim, GaugeNeverReachedEndsTheSequenceSilently) {
  commit(gauge(1));
  machine->setGaugeZ(-250'000);  // below the end of the Z travel: the seek runs into it
  ToolSetSequence seq;
  seq.begin(true, 0);
  ToolSetTick last;
  const auto rows = runSequence(seq, &last);
  EXPECT_FALSE(seq.running());
  EXPECT_EQ(rows, (std::vector<std::string>{kToolSetApproachText, kToolSetProbeText}));
  EXPECT_FALSE(last.workOffsetZ.has_value());
}

// A limit switch stops the approach over the gauge (5 mm, 2.5 mm): the sequence ends with a row,
// probes nothing and sets nothing.
TEST_F(BreakToolSim, ALimitStoppingTheApproachEndsTheSequenceWithARow) {
  std::vector<std::string> rows;
  commit(gauge(0));
  machine->setGaugeZ(2400);
  ToolSetSequence approach;
  approach.begin(true, 0);
  for (int tick = 0; tick < 500 && approach.running(); ++tick) {
    machine->advance(kTickTicks);
    if (tick == 3) machine->tripLimitSwitch(true);
    const std::uint16_t status = readStatus();
    const std::int32_t probe = approach.needsProbePosition() ? readProbePosition() : 0;
    const ToolSetTick t = approach.tick(status, frameNow(), previewTrack.settings, probe);
    sendToolSetCommands(t.commands);
    rows.insert(rows.end(), t.rows.begin(), t.rows.end());
    EXPECT_FALSE(t.shiftZ || t.workOffsetZ || t.graHeight);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{kToolSetApproachText, kToolSetLimitText}));
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_LT(counters()[0], 2000) << "stopped short of the gauge";
  EXPECT_EQ(machine->snapshot().status & kStatusDirectMotion, 0) << "no probe started";
}

}  // namespace
}  // namespace tarnex
