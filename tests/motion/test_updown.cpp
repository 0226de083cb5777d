// Acceleration tables: ramp lengths and periods of both shapes, the table layout, the three
// upload outcomes with their messages, local confirmation without a device, and speed levels.
#include "motion/updown_table.h"

#include "motion/machine_settings.h"
#include "motion/track_list.h"
#include "tests/motion/ramp_settings.h"

#include "core/run_state.h"
#include "device/motion_device.h"
#include "tests/machine/recording_device.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnex {
namespace {

constexpr double kTicksPerSecond = 25e6;

std::vector<std::uint32_t> ramp(int count, int sCurve, unsigned spm, float vstart, float acc,
                                float jerk) {
  std::vector<std::uint32_t> block(static_cast<std::size_t>(count) + 1, 0xDEADBEEF);
  fillRamp(count, sCurve, spm, vstart, acc, jerk, block.data());
  return block;
}

TEST(RampLength, TShape) {
  // No ramp when the maximum does not exceed the start velocity: only the size word.
  EXPECT_EQ(rampLength(0, 400, 50.0f, 50.0f, 300.0f, 0.0f), 1);
  EXPECT_EQ(rampLength(0, 400, 40.0f, 50.0f, 300.0f, 0.0f), 1);

  // Worked by hand: spm 100, vstart 60 gives t0 = 0.01 s; acc·spm = 10 000, so t1 = t0/2 and
  // t2 = t1/1.25. vmax 156 needs T = 96/6000 = 0.016 s. Elapsed time before each period:
  // 0, 0.01, 0.015 are all short of T, so three periods are added: size 4 with the size word.
  EXPECT_EQ(rampLength(0, 100, 156.0f, 60.0f, 100.0f, 0.0f), 4);
  const auto b = ramp(4, 0, 100, 60.0f, 100.0f, 0.0f);
  EXPECT_EQ(b[0], 0xDEADBEEFu);  // the size word is the caller's
  EXPECT_EQ(b[1], 250000u);      // 0.01 s
  EXPECT_EQ(b[2], 125000u);      // 0.005 s
  EXPECT_NEAR(b[3], 100000.0, 1.0);  // 0.005 / 1.25
  EXPECT_EQ(b[4], 0xDEADBEEFu);      // nothing past the block

  // acc 100, spm 100, vstart 60, vmax 6000: T = 0.99 s. The periods of the block add up to at
  // least T, and without the last one they fall short of it.
  const int n = rampLength(0, 100, 6000.0f, 60.0f, 100.0f, 0.0f);
  const auto big = ramp(n, 0, 100, 60.0f, 100.0f, 0.0f);
  double sum = 0;
  for (int i = 1; i < n; ++i) sum += big[static_cast<std::size_t>(i)];
  const double last = big[static_cast<std::size_t>(n - 1)];
  EXPECT_GE((sum + n) / kTicksPerSecond, 0.99);  // + n: each entry was truncated
  EXPECT_LT((sum - last) / kTicksPerSecond, 0.99);
  for (int i = 2; i < n; ++i) EXPECT_LE(big[static_cast<std::size_t>(i)], big[static_cast<std::size_t>(i - 1)]);
}

TEST(RampLength, SShape) {
  // Worked by hand: spm 100, vstart 60 (t0 = 0.01 s), acc 100, jerk 1000, vmax 70 (tmin
  // 0.008571 s). Step 1: a = 0, t1 = t0. Step 2: a = 1000·0.01 = 10, t2 = t0/1.1 = 0.0090909.
  // Step 3: a = 19.09, t3 = 0.007852 < tmin: the count ends at 3.
  EXPECT_EQ(rampLength(1, 100, 70.0f, 60.0f, 100.0f, 1000.0f), 3);
  const auto b = ramp(3, 1, 100, 60.0f, 100.0f, 1000.0f);
  EXPECT_EQ(b[0], 250000u);  // start period, overwritten by the size later
  EXPECT_EQ(b[1], 250000u);  // the first step has no acceleration yet
  EXPECT_EQ(b[2], 227272u);  // 0.01/1.1 s
  EXPECT_EQ(b[3], 0xDEADBEEFu);

  // Defaults: every entry is no shorter than the period of vmax, and they never increase.
  const MachineSettings s;
  const int n = rampLength(1, s.stepPulse[0], s.mv[0], s.tv[0], s.acc[0], s.dda);
  const auto d = ramp(n, 1, s.stepPulse[0], s.tv[0], s.acc[0], s.dda);
  const double tmin = 60.0 / (400.0 * 2000.0) * kTicksPerSecond;
  EXPECT_GT(n, 2);
  for (int i = 1; i < n; ++i) {
    EXPECT_GE(d[static_cast<std::size_t>(i)], std::floor(tmin));
    if (i > 1) {
      EXPECT_LE(d[static_cast<std::size_t>(i)], d[static_cast<std::size_t>(i - 1)]);
    }
  }
}

TEST(RampLength, StartPeriodIsSixtyOverSpmTimesVstart) {
  // spm 200, vstart 60 mm/min: 60/(200·60) s = 5 ms = 125 000 ticks, in both shapes.
  EXPECT_EQ(ramp(3, 0, 200, 60.0f, 300.0f, 1200.0f)[1], 125000u);
  EXPECT_EQ(ramp(3, 1, 200, 60.0f, 300.0f, 1200.0f)[1], 125000u);
}

TEST(RampLength, RampsThatNeverEndStopAtTheUploadLimit) {
  // A zero acceleration (an edit left empty converts to 0) or a zero jerk never reaches vmax;
  // the count stops where no table could be uploaded anyway instead of running forever.
  EXPECT_EQ(rampLength(0, 400, 2000.0f, 50.0f, 0.0f, 1200.0f), kMaxRampLength);
  EXPECT_EQ(rampLength(1, 400, 2000.0f, 50.0f, 300.0f, 0.0f), kMaxRampLength);
  EXPECT_EQ(rampLength(0, 400, 2000.0f, -5.0f, 300.0f, 1200.0f), kMaxRampLength);
}

TEST(UpDownTable, LayoutOfOwnAndSharedBlocks) {
  MachineSettings s;
  s.updownStyle = 0;
  s.mv[1] = 3000.0f;
  s.tv[2] = 2000.0f;  // Z: no ramp, size 1
  const UpDownTable t = computeUpDownTable(s);
  int sizes[4];
  for (int a = 0; a < 4; ++a)
    sizes[a] = rampLength(0, s.stepPulse[a], s.mv[a], s.tv[a], s.acc[a], s.dda);
  EXPECT_EQ(sizes[2], 1);
  const int total = sizes[0] + sizes[1] + sizes[2] + sizes[3];
  ASSERT_EQ(t.udUploadBuffer.size(), static_cast<std::size_t>(total + 1));
  EXPECT_EQ(t.udUploadBuffer[0], static_cast<std::uint32_t>(total + 1));
  EXPECT_EQ(t.udConfirmedTable[0], static_cast<std::uint32_t>(total + 1));
  int base = 1;
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(t.blockBase(a), base);
    EXPECT_EQ(t.blockSize(a), sizes[a]);
    EXPECT_EQ(t.udUploadBuffer[static_cast<std::size_t>(base)], static_cast<std::uint32_t>(sizes[a]));
    EXPECT_EQ(t.udConfirmedTable[static_cast<std::size_t>(base)], static_cast<std::uint32_t>(sizes[a]));
    const auto expect = ramp(sizes[a], 0, s.stepPulse[a], s.tv[a], s.acc[a], s.dda);
    for (int j = 1; j < sizes[a]; ++j) {
      EXPECT_EQ(t.udUploadBuffer[static_cast<std::size_t>(base + j)], expect[static_cast<std::size_t>(j)]);
      EXPECT_EQ(t.udConfirmedTable[static_cast<std::size_t>(base + j)], 0u);  // not confirmed yet
    }
    base += sizes[a];
  }

  // Shared (the share rule already copied Y's ramp data into every axis): one block at base 1.
  MachineSettings sh = s;
  sh.shareUdList = 2;
  const UpDownTable shared = computeUpDownTable(withSharedRamp(sh));
  const int n = rampLength(0, s.stepPulse[1], s.mv[1], s.tv[1], s.acc[1], s.dda);
  ASSERT_EQ(shared.udUploadBuffer.size(), static_cast<std::size_t>(n + 1));
  EXPECT_EQ(shared.udUploadBuffer[1], static_cast<std::uint32_t>(n));
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(shared.blockBase(a), 1);
    EXPECT_EQ(shared.blockSize(a), n);
  }
  UpDownTable confirmed = shared;
  confirmUpDownTable(confirmed);
  EXPECT_EQ(confirmed.udConfirmedTable, shared.udUploadBuffer);
  for (std::uint32_t period : {0u, 50000u, confirmed.udConfirmedTable[5], 10000000u})
    for (int a = 1; a < 4; ++a) {
      EXPECT_EQ(speedLevel(confirmed, period, a), speedLevel(confirmed, period, 0));
    }
}

TEST(UpDownTable, ZeroSizeBlockTakesNoWords) {
  // An S ramp whose vmax lies below its start velocity has no steps at all: its block takes no
  // word (its size word would otherwise land on the next block or past the table).
  MachineSettings s;
  s.mv[3] = 10.0f;  // A: below tv 50
  s.mv[1] = 20.0f;
  const UpDownTable t = computeUpDownTable(s);
  EXPECT_EQ(t.udBlockSizes[1], 0);
  EXPECT_EQ(t.udBlockSizes[3], 0);
  ASSERT_EQ(t.udUploadBuffer.size(), static_cast<std::size_t>(1 + t.udBlockSizes[0] + t.udBlockSizes[2]));
  EXPECT_EQ(t.udUploadBuffer[static_cast<std::size_t>(t.blockBase(2))], static_cast<std::uint32_t>(t.udBlockSizes[2]));
  UpDownTable c = t;
  confirmUpDownTable(c);
  EXPECT_EQ(speedLevel(c, 1, 3), 0);
  EXPECT_EQ(speedLevel(c, 1, 1), 0);
}

// The definition of a speed level, searched linearly.
int linearLevel(const UpDownTable& t, std::uint32_t period, int axis) {
  const int n = t.blockSize(axis), base = t.blockBase(axis);
  for (int j = 1; j < n; ++j)
    if (t.confirmedEntry(base + j) <= period) return j - 1;
  return n - 1;
}

TEST(SpeedLevel, AtBetweenAboveAndBelowEntries) {
  UpDownTable t;
  t.udBlockSizes[0] = 5;
  t.udBlockSizes[1] = 3;
  t.udUploadBuffer = {9, 5, 1000, 800, 800, 500, 3, 2000, 1500};
  t.udConfirmedTable = {9, 5, 0, 0, 0, 0, 3, 0, 0};
  confirmUpDownTable(t);
  ASSERT_EQ(t.udConfirmedTable, t.udUploadBuffer);
  struct Case {
    std::uint32_t period;
    int axis;
    int level;
  } cases[] = {
      {5000, 0, 0}, {1000, 0, 0},  // at or above the start period: level 0
      {999, 0, 1},  {800, 0, 1},   // between: the level of the first entry not above it
      {799, 0, 3},  {500, 0, 3},   // equal entries: the first of them
      {499, 0, 4},  {0, 0, 4},     // shorter than every entry: the last level
      {2000, 1, 0}, {1999, 1, 1}, {1500, 1, 1}, {1, 1, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(speedLevel(t, c.period, c.axis), c.level) << c.period << " axis " << c.axis;
    EXPECT_EQ(linearLevel(t, c.period, c.axis), c.level);
  }

  // Real tables, S and T shaped, own blocks and one shared block: the level index agrees with
  // the definition everywhere - at, just above and just below every entry, and at periods
  // spread over the whole block and beyond it.
  for (const MachineSettings& s : test::rampShapes()) {
    UpDownTable real = computeUpDownTable(s);
    EXPECT_TRUE(real.levelIndex[0].buckets.empty());  // periods not confirmed yet
    confirmUpDownTable(real);
    ASSERT_FALSE(real.levelIndex[0].buckets.empty());
    for (int a = 0; a < 4; ++a) {
      SCOPED_TRACE(testing::Message() << "style " << s.updownStyle << " shared " << s.shareUdList << " axis " << a);
      const int base = real.blockBase(a), n = real.blockSize(a);
      for (int j = 1; j < n; ++j) {
        const std::uint32_t e = real.confirmedEntry(base + j);
        for (std::uint32_t p : {e - 1, e, e + 1})
          ASSERT_EQ(speedLevel(real, p, a), linearLevel(real, p, a)) << p;
      }
      std::uint32_t seed = 12345u + static_cast<std::uint32_t>(a);
      const std::uint32_t top = real.confirmedEntry(base + 1) + 1000;
      for (int i = 0; i < 5000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t p = seed % top;
        ASSERT_EQ(speedLevel(real, p, a), linearLevel(real, p, a)) << p;
      }
    }
  }

  // Small blocks, every length from one entry up, with runs of equal entries: every period
  // from above the first entry to below the last.
  for (int entries = 1; entries <= 9; ++entries) {
    const UpDownTable small = test::smallPairedBlock(entries, 100, 10);
    for (std::uint32_t p = 0; p <= 110; ++p)
      ASSERT_EQ(speedLevel(small, p, 0), linearLevel(small, p, 0)) << entries << " entries, period " << p;
  }

  // Entries that do increase (nonsense settings) are searched by the definition itself.
  UpDownTable odd;
  odd.udBlockSizes[0] = 4;
  odd.udConfirmedTable = {5, 4, 100, 300, 50};
  EXPECT_EQ(speedLevel(odd, 200, 0), 0);
  EXPECT_EQ(speedLevel(odd, 60, 0), 2);
  EXPECT_EQ(speedLevel(UpDownTable{}, 60, 0), 0);  // no table

  // A block that runs past the end of the table: the missing entries read as 0, in the
  // bisection as in the definition.
  UpDownTable cut;
  cut.udBlockSizes[0] = 7;
  cut.udConfirmedTable = {8, 7, 1000, 800, 500};
  cut.ordered[0] = true;
  for (std::uint32_t p : {2000u, 1000u, 900u, 800u, 600u, 500u, 400u, 0u})
    EXPECT_EQ(speedLevel(cut, p, 0), linearLevel(cut, p, 0)) << p;
  EXPECT_EQ(speedLevel(cut, 400, 0), 3);
}

// ------------------------------------------------------------------------------------------
// buildUpDownTable against a recording device

class BuildTable : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunState();
    setCurrentUpDownTable(nullptr);
  }
  void TearDown() override {
    closeDevice();
    setCurrentUpDownTable(nullptr);
    storeSettings(MachineSettings{});
  }
  // Settings whose shared T table has exactly `words` words (found by bisecting vmax).
  static MachineSettings settingsWithWords(int words) {
    MachineSettings s;
    s.updownStyle = 0;
    s.shareUdList = 1;
    s.stepPulse[0] = 100;
    s.tv[0] = 60.0f;
    s.acc[0] = 0.5f;
    float lo = 61.0f, hi = 1.0e6f;
    for (int i = 0; i < 200 && lo < hi; ++i) {
      const float mid = lo + (hi - lo) / 2;
      if (mid == lo || mid == hi) break;
      const int n = rampLength(0, 100, mid, 60.0f, 0.5f, 0.0f) + 1;
      if (n == words) {
        s.mv[0] = mid;
        return withSharedRamp(s);
      }
      (n < words ? lo : hi) = mid;
    }
    ADD_FAILURE() << "no vmax gives " << words << " words";
    return s;
  }
  test::RecordingHost host;
  test::RecordingDevice device;
};

TEST_F(BuildTable, UploadsConfirmsAndSendsTheConfigWord) {
  MachineSettings s;
  s.motorPolarity[1] = 1;
  s.machZeroValid = 1;
  s.zeroPolarity[2] = 1;
  s.psenPolarity = 1;
  storeSettings(s);
  buildUpDownTable();

  const auto t = currentUpDownTable();
  ASSERT_TRUE(t);
  const auto words = static_cast<std::uint32_t>(t->udUploadBuffer.size());
  const auto uploads = device.callsOf(request::downloadUpDownTable(words));
  ASSERT_EQ(uploads.size(), 1u);
  for (std::uint32_t i = 0; i < words; ++i) ASSERT_EQ(uploads[0].u32(i), t->udUploadBuffer[i]);
  EXPECT_EQ(t->udConfirmedTable, t->udUploadBuffer);
  const auto config = device.callsOf(request::setConfigWord);
  ASSERT_EQ(config.size(), 1u);
  EXPECT_EQ(config[0].u16(), 0x0002 | 0x0010 | 0x0100 | 0x0800);
  EXPECT_TRUE(host.warnings.empty());
  // The config word goes after the table.
  EXPECT_EQ(device.calls.back().request, request::setConfigWord);
  // The planner's levels come from the confirmed table.
  EXPECT_EQ(speedLevel(t->udConfirmedTable[2], 0), 0);
  EXPECT_GT(speedLevel(1, 0), 0);
}

TEST_F(BuildTable, LargestTableUploadsAndOneWordMoreIsRefused) {
  storeSettings(settingsWithWords(32767));
  buildUpDownTable();
  EXPECT_EQ(device.callsOf(request::downloadUpDownTable(32767)).size(), 1u);
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_NE(currentUpDownTable()->udConfirmedTable[2], 0u);

  device.calls.clear();
  storeSettings(settingsWithWords(32768));
  buildUpDownTable();
  EXPECT_TRUE(device.callsOf(request::downloadUpDownTableBase, true).empty());
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "updown size too big!(32768)\nplease adjust moter param.\n");
  const auto t = currentUpDownTable();
  EXPECT_EQ(t->udConfirmedTable[0], 32768u);  // sizes are there, periods stay 0
  EXPECT_EQ(t->udConfirmedTable[1], 32767u);
  EXPECT_EQ(t->udConfirmedTable[2], 0u);
  EXPECT_EQ(device.callsOf(request::setConfigWord).size(), 1u);
}

TEST_F(BuildTable, RefusedUploadIsReportedAndNotConfirmed) {
  device.refuse(0x6C06);
  storeSettings(MachineSettings{});
  buildUpDownTable();
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "download updown error!\nplease suddenlyStop.\n if error,lianxi changjia\n");
  const auto t = currentUpDownTable();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->udConfirmedTable[1], t->udUploadBuffer[1]);  // the size word
  EXPECT_EQ(t->udConfirmedTable[2], 0u);
  EXPECT_EQ(speedLevel(1, 0), 0);
  EXPECT_EQ(device.callsOf(request::setConfigWord).size(), 1u);
}

TEST_F(BuildTable, WithoutAUsableDeviceTheTableIsConfirmedLocally) {
  device.present = false;
  storeSettings(MachineSettings{});
  buildUpDownTable();
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], kDeviceMissingText);
  auto t = currentUpDownTable();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->udConfirmedTable, t->udUploadBuffer);
  EXPECT_TRUE(device.calls.empty());

  // A run owns the device: the same, with the device's own message.
  device.present = true;
  host.warnings.clear();
  runActive = true;
  buildUpDownTable();
  runActive = false;
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], kDeviceBusyText);
  t = currentUpDownTable();
  EXPECT_EQ(t->udConfirmedTable, t->udUploadBuffer);
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(BuildTable, ARampThatNeverEndsIsTooBigInsteadOfAHang) {
  MachineSettings s;
  s.acc[2] = 0.0f;
  storeSettings(s);
  buildUpDownTable();
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("updown size too big!("), std::string::npos);
  EXPECT_TRUE(device.callsOf(request::downloadUpDownTableBase, true).empty());
}

TEST_F(BuildTable, HeldTableStaysValidAcrossARebuild) {
  storeSettings(MachineSettings{});
  buildUpDownTable();
  const auto held = currentUpDownTable();
  const auto before = held->udConfirmedTable;
  MachineSettings s;
  s.mv[0] = 500.0f;
  storeSettings(s);
  buildUpDownTable();
  EXPECT_NE(currentUpDownTable(), held);
  EXPECT_EQ(held->udConfirmedTable, before);  // a reader's table is never changed under it
}

}  // namespace
}  // namespace tarnex
