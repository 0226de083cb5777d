// The tool-setting sequence as a state machine fed with controller states, the touch-off
// without a gauge and the shift of every stored Z reference.
#include "machine/tool_setting.h"

#include "core/data_dir.h"
#include "device/motion_device.h"
#include "machine/break_file.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnex {
namespace {

using Kind = ToolSetCommand::Kind;

// No status bit set, which the sequence takes as the controller at rest. Ticks in the steps that
// don't wait are always given this value by runToEnd.
constexpr std::uint16_t kIdle = 0;
constexpr std::uint16_t kMoving = kStatusDirectMotion | kStatusBusy;

// At 400 steps/mm the gauge lies at X 4000, Y 8200, the approach height is 12000 and the gauge
// height 2400 steps. The expected moves and offsets below are built from these counts. The speed
// has a fraction so that its truncation shows.
MachineSettings gaugeSettings() {
  MachineSettings s;  // 400 steps/mm on every axis
  s.graSignalValid = 1;
  s.graX = 10.0f;
  s.graY = 20.5f;
  s.graZUp = 30.0f;
  s.graSpeed = 50.9f;
  s.graHeight = 6.0f;
  return s;
}

// Position only: machine zero and work offset keep their defaults, so a test that needs them
// non-zero sets them on the returned frame.
MachineFrame frameAt(std::int32_t x, std::int32_t y, std::int32_t z) {
  MachineFrame f;
  f.position[0] = x;
  f.position[1] = y;
  f.position[2] = z;
  return f;
}

// Runs the sequence to its end with the controller busy for one tick after each command;
// returns every tick's outcome.
std::vector<ToolSetTick> runToEnd(ToolSetSequence& seq, const MachineFrame& f,
                                  const MachineSettings& s, std::int32_t probeZ) {
  std::vector<ToolSetTick> ticks;
  std::uint16_t status = kIdle;
  // The bound of 20 ticks keeps a sequence that never finishes from hanging the test; the callers'
  // checks on the collected ticks then fail instead.
  for (int i = 0; i < 20 && seq.running(); ++i) {
    // Steps 2 and 4 wait for the approach and for the seek, so only they see the simulated status.
    // A command sent in step 1 makes the next tick busy; that tick sends nothing, so the one after
    // it is idle and the sequence moves on.
    const bool waiting = seq.toolSetStep == 2 || seq.toolSetStep == 4;
    // The probe position is handed over only when the sequence asks for it. Any other tick gets 0,
    // so a value read at the wrong moment would spoil the result.
    ticks.push_back(seq.tick(waiting ? status : kIdle, f, s, seq.needsProbePosition() ? probeZ : 0));
    status = ticks.back().commands.empty() ? kIdle : kMoving;
  }
  return ticks;
}

// Joins the rows in tick order; which tick a row came from is lost.
std::vector<std::string> allRows(const std::vector<ToolSetTick>& ticks) {
  std::vector<std::string> rows;
  for (const auto& t : ticks) rows.insert(rows.end(), t.rows.begin(), t.rows.end());
  return rows;
}

TEST(ToolSetting, FirstMethodMeasuresTheGaugeHeight) {
  // The tool rests on the work at Z 4000; the gauge switches at 6400 on 400 steps/mm.
  ToolSetSequence seq;
  EXPECT_EQ(seq.begin(false, 4000), kToolSetOnceText);
  EXPECT_EQ(seq.toolSetStep, 1);
  MachineFrame f = frameAt(800, -400, 4000);
  f.machineZero[0] = 400;
  const MachineSettings s = gaugeSettings();
  const auto ticks = runToEnd(seq, f, s, 6400);

  // Fatal on a mismatch, because the checks below index ticks 0 and 3 directly.
  ASSERT_EQ(ticks.size(), 7u);  // approach, busy, idle, probe, busy, found, evaluate
  ASSERT_EQ(ticks[0].commands.size(), 2u);
  EXPECT_EQ(ticks[0].commands[0].kind, Kind::MotionControl);
  EXPECT_EQ(ticks[0].commands[0].controlWord, kMotionIgnoreLimits);
  const ToolSetCommand& approach = ticks[0].commands[1];
  EXPECT_EQ(approach.kind, Kind::MoveRelative);
  // Gauge at X 10 mm = 4000 steps from machine zero; the tool is at machine X 400.
  const int expectMove[5] = {4000 - 400, 8200 - (-400), 12000 - 4000, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(approach.move[i], expectMove[i]) << i;
  ASSERT_EQ(ticks[3].commands.size(), 1u);
  EXPECT_EQ(ticks[3].commands[0].kind, Kind::SeekAxis);
  EXPECT_EQ(ticks[3].commands[0].axis, 2);
  // 50.9 mm/min is cut to 50, not rounded to 51.
  EXPECT_EQ(ticks[3].commands[0].speedMmMin, 50);
  EXPECT_EQ(ticks[3].commands[0].controlWord, kMotionSeekGauge);

  ASSERT_TRUE(ticks.back().graHeight.has_value());
  // (6400 - 4000) / 400 = 6.0 mm: the switching point less the work surface given to begin().
  EXPECT_EQ(*ticks.back().graHeight, 6.0f);
  EXPECT_FALSE(ticks.back().shiftZ.has_value());
  EXPECT_FALSE(ticks.back().workOffsetZ.has_value());
  EXPECT_EQ(allRows(ticks), (std::vector<std::string>{kToolSetApproachText, kToolSetProbeText,
                                                       kToolSetFoundText, kToolSetHeightText,
                                                       kToolSetLiftText}));
  // The evaluation lets go of the gauge: back up to the approach height (Z 30 mm = 12000 from
  // the tool's machine Z 4000 as this frame shows it).
  ASSERT_EQ(ticks.back().commands.size(), 2u);
  EXPECT_EQ(ticks.back().commands[0].controlWord, kMotionIgnoreLimits);
  const int expectLift[5] = {0, 0, 12000 - 4000, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ticks.back().commands[1].move[i], expectLift[i]) << i;
  // The tick that sends the lift also ends the sequence, so nothing waits for the lift to finish.
  EXPECT_EQ(seq.toolSetStep, 0);
}

TEST(ToolSetting, SecondMethodSetsTheZZeroAndShiftsByTheChange) {
  // Gauge 6.0 mm, 400 steps/mm, machine zero 0, probe at 6400, old Z work offset 1000.
  ToolSetSequence seq;
  // The second method takes no work surface from begin(): the 123 appears nowhere in the results.
  EXPECT_EQ(seq.begin(true, 123), kToolSetTwiceText);
  MachineFrame f = frameAt(0, 0, 9000);
  f.workOffset[2] = 1000;
  const auto ticks = runToEnd(seq, f, gaugeSettings(), 6400);
  ASSERT_FALSE(ticks.empty());
  // 6400 - 2400 = 4000 is the work surface below the gauge, and the shift is its change from the
  // old offset, 4000 - 1000 = 3000. The frame's own Z of 9000 plays no part. Comparing the
  // optional with a number also fails when it is empty.
  EXPECT_EQ(ticks.back().workOffsetZ, 4000);
  EXPECT_EQ(ticks.back().shiftZ, 3000);
  EXPECT_FALSE(ticks.back().graHeight.has_value());
  EXPECT_EQ(ticks.back().rows, (std::vector<std::string>{kToolSetZeroText, kToolSetLiftText}));
}

TEST(ToolSetting, ProbePositionCountsFromMachineZero) {
  ToolSetSequence seq;
  seq.begin(true, 0);
  MachineFrame f = frameAt(0, 0, 0);
  f.machineZero[2] = -500;
  f.workOffset[2] = 1000;
  const auto ticks = runToEnd(seq, f, gaugeSettings(), 6400);
  // A machine zero of -500 puts the probe at 6900 machine steps; less the 2400 of the gauge this
  // gives 4500, and a shift of 3500 from the old 1000.
  EXPECT_EQ(ticks.back().workOffsetZ, 6400 + 500 - 2400);
  EXPECT_EQ(ticks.back().shiftZ, 6400 + 500 - 2400 - 1000);
}

// With a floating gauge X and Y stay where they are. Z still goes to the approach height in both
// cases: 12000 - (-400) = 12400 steps.
TEST(ToolSetting, FloatingGaugeApproachMovesZOnly) {
  for (int floating : {0, 1}) {
    SCOPED_TRACE(floating);
    MachineSettings s = gaugeSettings();
    s.floatGra = floating;
    ToolSetSequence seq;
    seq.begin(false, 0);
    MachineFrame f = frameAt(1234, 5678, -400);
    const ToolSetTick t = seq.tick(kIdle, f, s);
    ASSERT_EQ(t.commands.size(), 2u);
    const ToolSetCommand& m = t.commands[1];
    EXPECT_EQ(m.move[0], floating ? 0 : 4000 - 1234);
    EXPECT_EQ(m.move[1], floating ? 0 : 8200 - 5678);
    EXPECT_EQ(m.move[2], 12000 + 400);
    EXPECT_EQ(m.move[3], 0);
    EXPECT_EQ(m.move[4], 0);
  }
}

TEST(ToolSetting, SeekWithoutItsEventEndsTheSequenceSilently) {
  for (int failAt : {2, 4}) {
    SCOPED_TRACE(failAt);
    ToolSetSequence seq;
    seq.begin(true, 0);
    const MachineFrame f = frameAt(0, 0, 0);
    const MachineSettings s = gaugeSettings();
    std::vector<ToolSetTick> ticks;
    while (seq.running() && seq.toolSetStep != failAt) ticks.push_back(seq.tick(kIdle, f, s));
    // The failure bit ends the sequence even while the busy bit is still set, in the approach as
    // well as in the seek.
    const ToolSetTick t = seq.tick(kStatusSeekFailed | kStatusBusy, f, s);
    EXPECT_EQ(seq.toolSetStep, 0);
    EXPECT_TRUE(t.rows.empty());
    EXPECT_TRUE(t.commands.empty());
    // Tests whether the optionals hold anything, so even a shift of 0 would fail here.
    EXPECT_FALSE(t.shiftZ || t.workOffsetZ || t.graHeight);
  }
}

TEST(ToolSetting, ALimitReportEndsTheSequenceWithARowAndProbesNothing) {
  for (int failAt : {2, 4}) {
    for (std::uint16_t side : {kStatusLimitPlus, kStatusLimitMinus}) {
      SCOPED_TRACE(failAt);
      ToolSetSequence seq;
      seq.begin(true, 0);
      const MachineFrame f = frameAt(0, 0, 0);
      const MachineSettings s = gaugeSettings();
      while (seq.running() && seq.toolSetStep != failAt) seq.tick(kIdle, f, s);
      // Without the busy bit this looks like an arrival, so the limit bit has to be looked at
      // first; otherwise a cut-short approach would lead on to the probe.
      const ToolSetTick t = seq.tick(side, f, s);  // stopped: at rest with the limit bit
      EXPECT_FALSE(seq.running());
      EXPECT_EQ(t.rows, std::vector<std::string>{kToolSetLimitText});
      EXPECT_TRUE(t.commands.empty());
      EXPECT_FALSE(t.shiftZ || t.workOffsetZ || t.graHeight);
      // A later idle status must not revive the ended sequence.
      EXPECT_TRUE(seq.tick(kIdle, f, s).commands.empty());
    }
  }
}

TEST(ToolSetting, StopEndsTheSequenceWithARow) {
  ToolSetSequence seq;
  EXPECT_FALSE(seq.stop().has_value());  // nothing running: nothing to say
  seq.begin(false, 0);
  const MachineFrame f = frameAt(0, 0, 0);
  seq.tick(kIdle, f, gaugeSettings());  // the approach is under way
  ASSERT_EQ(seq.toolSetStep, 2);
  // stop() returns the row itself and sets the step back to 0, so the idle status that follows the
  // halt can't be taken for the end of the approach.
  EXPECT_EQ(seq.stop(), std::string(kToolSetStoppedText));
  EXPECT_FALSE(seq.running());
  // The machine comes to rest: nothing more is sent.
  const ToolSetTick t = seq.tick(kIdle, f, gaugeSettings());
  EXPECT_TRUE(t.commands.empty());
  EXPECT_TRUE(t.rows.empty());
}

TEST(ToolSetting, TouchOffWithoutGaugeSetsTheZZeroWhateverTheAnswer) {
  MachineFrame f = frameAt(0, 0, 5000);
  f.machineZero[2] = 1000;
  f.workOffset[2] = 2500;
  const TouchOff no = touchOffWithoutGauge(f, false);
  // 5000 - 1000 = 4000, the tool's machine Z, becomes the offset for both answers. The answer only
  // decides whether the stored references shift too, here by 4000 - 2500 = 1500.
  EXPECT_EQ(no.workOffsetZ, 4000);
  EXPECT_FALSE(no.shiftZ.has_value());
  const TouchOff yes = touchOffWithoutGauge(f, true);
  EXPECT_EQ(yes.workOffsetZ, 4000);
  EXPECT_EQ(yes.shiftZ, 1500);  // the work Z the tool was at
}

TEST(ToolSetting, ShiftMovesResumePointBreakFilesAndOffsets) {
  test::TempDataDir dir;
  BreakRecord r;
  r.position[2] = -100;
  r.path = "/p.nc";
  ASSERT_TRUE(writeBreakFile(0, r));
  ASSERT_TRUE(writeBreakFile(5, r));
  // Slot 3 holds a file that can't be read as a record: it must be skipped, left as it is and not
  // listed among the moved slots.
  test::TempDataDir::write(datadir::breakFile(3), "damaged");

  MachineSettings s;
  s.workOffsets[0][2] = 1.25f;
  s.workOffsets[5][2] = -2.0f;
  std::int32_t resume[4] = {1, 2, 3, 4};
  // 3000 steps at 400 steps/mm are 7.5 mm. The resume point and the break files move in steps, the
  // work offsets in millimetres, such as 1.25 + 7.5 = 8.75.
  const ZShift z = shiftStoredZ(3000, resume, s);
  const float expectZ[6] = {8.75f, 7.5f, 7.5f, 7.5f, 7.5f, 5.5f};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(z.workOffsetZ[k], expectZ[k]) << k;
  // Slots count from 0 here, while the row shown to the operator counts from 1: slots 0 and 5 read
  // as break points 1 and 6.
  EXPECT_EQ(z.breakSlots, (std::vector<int>{0, 5}));
  EXPECT_EQ(zShiftRow(3000, 400, z.breakSlots),
            "Z references moved by +7.500 mm: work offsets G54-G59, break points 1, 6");
  EXPECT_EQ(zShiftRow(-1, 400, {}), "Z references moved by -0.003 mm: work offsets G54-G59, no break point");
  EXPECT_EQ(zShiftRow(4, 400, {2}), "Z references moved by +0.010 mm: work offsets G54-G59, break point 3");
  EXPECT_EQ(resume[2], 3003);
  EXPECT_EQ(resume[0], 1);
  for (int slot : {0, 5}) {
    BreakRecord back;
    ASSERT_EQ(readBreakFile(slot, &back), BreakFileState::Ok);
    EXPECT_EQ(back.position[2], 2900);
  }
  EXPECT_EQ(test::TempDataDir::read(datadir::breakFile(3)), "damaged");
  BreakRecord none;
  // A slot without a file stays without one; the shift creates none.
  EXPECT_EQ(readBreakFile(1, &none), BreakFileState::Missing);
}

TEST(ToolSetting, GaugeLengthsTruncateInSinglePrecision) {
  EXPECT_EQ(truncatedSteps(6.0f, 400), 2400);
  // 0.0049 * 400 = 1.96 becomes 1, and the negative length becomes -1: the cut goes towards zero
  // on both sides.
  EXPECT_EQ(truncatedSteps(0.0049f, 400), 1);
  EXPECT_EQ(truncatedSteps(-0.0049f, 400), -1);
  // 4e32 steps don't fit in 32 bits, so the result is held at the largest value; a plain
  // conversion from float would be undefined.
  EXPECT_EQ(truncatedSteps(1e30f, 400), 2147483647);
}

}  // namespace
}  // namespace tarnex
