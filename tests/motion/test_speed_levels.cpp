// Levels read from speeds: against the period and its level (periodTicks, speedLevel) at and
// next to every threshold and over spread and random speeds, for S and T shaped tables, own
// and shared blocks and several steps per millimetre; and the blocks that have no thresholds.
#include "motion/speed_levels.h"

#include "motion/segments.h"
#include "motion/track_list.h"
#include "tests/motion/ramp_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarnex {
namespace {

int levelOfPeriod(const UpDownTable& t, int axis, std::uint32_t spm, float speed) {
  return speedLevel(t, periodTicks(spm, speed), axis);
}

UpDownTable confirmedTable(const MachineSettings& s) {
  UpDownTable t = computeUpDownTable(s);
  confirmUpDownTable(t);
  return t;
}

TEST(SpeedLevels, AgreeWithThePeriodsLevel) {
  for (const MachineSettings& s : test::rampShapes()) {
    const UpDownTable t = confirmedTable(s);
    for (int axis = 0; axis < 4; ++axis) {
      // The table's own steps per millimetre and others (a shared block serves every axis).
      for (std::uint32_t spm : {s.stepPulse[axis], 1u, 37u, 2500u}) {
        SCOPED_TRACE(testing::Message() << "style " << s.updownStyle << " shared " << s.shareUdList
                                        << " axis " << axis << " spm " << spm);
        const SpeedLevels levels(t, axis, spm);
        ASSERT_TRUE(levels.usable());
        auto checkSquare = [&](double sq) {
          ASSERT_EQ(levels.levelOfSquare(sq), levelOfPeriod(t, axis, spm, static_cast<float>(std::sqrt(sq)))) << sq;
        };
        auto checkSpeed = [&](float v) {
          ASSERT_EQ(levels.levelOfSpeed(v), levelOfPeriod(t, axis, spm, v)) << v;
        };
        // Around the speed of every entry's period: every float there, and the squares at and
        // next to the squares of those floats and of the midpoints between them.
        const int base = t.blockBase(axis), n = t.blockSize(axis);
        for (int j = 1; j < n; ++j) {
          const float v = 1.5e9f / (static_cast<float>(spm) * static_cast<float>(t.confirmedEntry(base + j)));
          float f = v;
          for (int k = 0; k < 4; ++k) f = std::nextafter(f, 0.0f);
          for (int k = 0; k < 9; ++k, f = std::nextafter(f, std::numeric_limits<float>::infinity())) {
            checkSpeed(f);
            const double g = f, h = std::nextafter(f, std::numeric_limits<float>::infinity());
            for (double sq : {g * g, (g + h) / 2 * ((g + h) / 2)}) {
              checkSquare(sq);
              checkSquare(std::nextafter(sq, 0.0));
              checkSquare(std::nextafter(sq, std::numeric_limits<double>::infinity()));
            }
          }
        }
        // Spread over the block's speeds and beyond, and the ends.
        std::uint64_t seed = 0x9E3779B97F4A7C15ull + spm;
        const double top = 4.0 * 1.5e9 / (static_cast<double>(spm) * t.confirmedEntry(base + n - 1));
        for (int i = 0; i < 20000; ++i) {
          seed = seed * 6364136223846793005ull + 1442695040888963407ull;
          const double v = top * static_cast<double>(seed >> 11) / 9007199254740992.0;
          checkSquare(v * v);
          checkSpeed(static_cast<float>(v));
        }
        for (float v : {0.0f, -0.0f, -5.0f, std::numeric_limits<float>::denorm_min(),
                        std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()})
          checkSpeed(v);
        for (double sq : {0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()})
          checkSquare(sq);
      }
    }
  }
}

TEST(SpeedLevels, OnlyConfirmedOrderedBlocksInsideTheTableHaveThresholds) {
  UpDownTable unconfirmed = computeUpDownTable(MachineSettings{});
  EXPECT_FALSE(SpeedLevels(unconfirmed, 0, 400).usable());
  const UpDownTable t = confirmedTable(MachineSettings{});
  EXPECT_TRUE(SpeedLevels(t, 0, 400).usable());
  EXPECT_FALSE(SpeedLevels(t, 0, 0).usable());  // no steps per millimetre: no speed has a period
  EXPECT_FALSE(SpeedLevels(UpDownTable{}, 0, 400).usable());

  UpDownTable odd;  // periods that increase
  odd.udBlockSizes[0] = 4;
  odd.udConfirmedTable = {5, 4, 100, 300, 50};
  EXPECT_FALSE(SpeedLevels(odd, 0, 400).usable());
  UpDownTable cut;  // a block running past the end of the table
  cut.udBlockSizes[0] = 7;
  cut.udConfirmedTable = {8, 7, 1000, 800, 500};
  cut.ordered[0] = true;
  EXPECT_FALSE(SpeedLevels(cut, 0, 400).usable());

  // One entry, and runs of equal entries, with the definition at every speed near them.
  for (int entries = 1; entries <= 5; ++entries) {
    const UpDownTable small = test::smallPairedBlock(entries, 1000, 100);
    const SpeedLevels levels(small, 0, 400);
    ASSERT_TRUE(levels.usable());
    for (float v = 3.0f; v < 5.0f; v += 0.001f) {
      ASSERT_EQ(levels.levelOfSpeed(v), levelOfPeriod(small, 0, 400, v)) << entries << " entries, " << v;
      const double sq = static_cast<double>(v) * v;
      ASSERT_EQ(levels.levelOfSquare(sq), levelOfPeriod(small, 0, 400, static_cast<float>(std::sqrt(sq))));
    }
  }
}

TEST(SpeedLevels, ConfirmedTablesCarryThemForTheirStepsPerMillimetre) {
  MachineSettings s;
  s.stepPulse[2] = 800;  // Z's block differs from X's and Y's
  UpDownTable t = computeUpDownTable(s);
  for (int a = 0; a < 4; ++a) EXPECT_EQ(t.speedLevels[a], nullptr) << a;  // nothing confirmed yet
  confirmUpDownTable(t);
  for (int a = 0; a < 4; ++a) ASSERT_NE(t.speedLevels[a], nullptr) << a;
  EXPECT_EQ(t.speedLevels[0], t.speedLevels[1]);  // the same periods at the same steps
  EXPECT_NE(t.speedLevels[0], t.speedLevels[2]);
  EXPECT_EQ(speedLevelsOf(t, 2, 800), t.speedLevels[2].get());
  EXPECT_EQ(speedLevelsOf(t, 2, 400), nullptr);
  EXPECT_EQ(speedLevelsOf(t, 4, 400), nullptr);
  const UpDownTable shared = confirmedTable(withSharedRamp([] {
    MachineSettings one;
    one.shareUdList = 1;
    one.stepPulse[1] = 250;
    return one;
  }()));
  EXPECT_EQ(shared.blockSpm[1], shared.blockSpm[0]);  // one block, built for X's steps
  EXPECT_EQ(shared.speedLevels[1], shared.speedLevels[0]);

  // With thresholds or without (other steps per millimetre), the level of the speed's period.
  std::uint64_t seed = 77;
  const UpDownTable* const tables[] = {&t, &shared};
  for (const UpDownTable* table : tables) {
    for (int a = 0; a < 4; ++a) {
      for (std::uint32_t spm : {400u, 800u, 250u, 3u}) {
        for (int i = 0; i < 3000; ++i) {
          seed = seed * 6364136223846793005ull + 1442695040888963407ull;
          const float v = static_cast<float>(seed >> 40) / 4096.0f;  // 0 .. 4096 mm/min
          ASSERT_EQ(speedLevelOfSpeed(*table, spm, v, a), levelOfPeriod(*table, a, spm, v)) << a << " " << spm << " " << v;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarnex
