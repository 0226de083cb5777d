// The range of step counts and positions the host lets a program produce. The controller's
// counters are 32 bits; the host keeps every position, every move's step count and every arc
// coordinate within ±kMaxStepCount, half of that range, so that the difference or the sum of any
// two of them (a move between two positions, an offset added to a position, a compensated path
// next to the programmed one, the extents of a whole program) still fits a 32-bit count. At 400
// steps per millimetre that is ±2684 m of travel, far beyond any machine.
//
// Threads: constants and pure functions.
#pragma once

#include <cmath>
#include <cstdint>

namespace tarnex {

inline constexpr std::int32_t kMaxStepCount = (1 << 30) - 1;

inline constexpr bool fitsStepRange(std::int64_t v) { return v >= -kMaxStepCount && v <= kMaxStepCount; }

// A step count still held as a real number (before truncation): finite and within the range.
inline bool fitsStepRange(double v) {
  return std::isfinite(v) && v >= -static_cast<double>(kMaxStepCount) &&
         v <= static_cast<double>(kMaxStepCount);
}

// The same test of a count held in single precision, without widening it first: floats just
// below 2^30 are 64 apart, so none lies strictly between kMaxStepCount and 2^30, and within the
// range means strictly between -2^30 and 2^30. NaN fails both comparisons, infinities one.
inline bool fitsStepRange(float v) {
  constexpr float kLimit = 1073741824.0f;  // 2^30 = kMaxStepCount + 1
  return v > -kLimit && v < kLimit;
}

}  // namespace tarnex
