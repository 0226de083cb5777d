// The step range test of a single-precision count against the same test of its double value:
// every float near the range's ends, the special values and a sample spread over all bit
// patterns must give the same answer.
#include "motion/step_range.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>

namespace tarnex {
namespace {

bool sameAsWidened(std::uint32_t bits) {
  const float f = std::bit_cast<float>(bits);
  return fitsStepRange(f) == fitsStepRange(static_cast<double>(f));
}

TEST(StepRange, SingleTestAgreesWithTheWidenedOne) {
  // The ends first: 2^30 and the largest float below kMaxStepCount, each side, each sign.
  EXPECT_TRUE(fitsStepRange(1073741760.0f));
  EXPECT_FALSE(fitsStepRange(1073741824.0f));
  EXPECT_TRUE(fitsStepRange(-1073741760.0f));
  EXPECT_FALSE(fitsStepRange(-1073741824.0f));
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (float f : {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), kInf, -kInf,
                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN(),
                  std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()}) {
    EXPECT_EQ(fitsStepRange(f), fitsStepRange(static_cast<double>(f))) << f;
  }
  // Every float within 2^20 steps of the bit pattern of 2^30, both signs.
  const std::uint32_t limitBits = std::bit_cast<std::uint32_t>(1073741824.0f);
  int disagree = 0;
  for (std::uint32_t sign : {0u, 0x80000000u}) {
    for (std::uint32_t d = 0; d < (1u << 20); ++d) {
      disagree += !sameAsWidened(sign | (limitBits - d));
      disagree += !sameAsWidened(sign | (limitBits + d));
    }
  }
  // A stride through all bit patterns (NaNs and infinities among them) and random patterns.
  for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4093) disagree += !sameAsWidened(static_cast<std::uint32_t>(bits));
  std::mt19937 rng(20261225);
  for (int i = 0; i < 1000000; ++i) disagree += !sameAsWidened(static_cast<std::uint32_t>(rng()));
  EXPECT_EQ(disagree, 0);
}

}  // namespace
}  // namespace tarnex
