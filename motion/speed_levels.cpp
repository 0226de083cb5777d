#include "motion/speed_levels.h"

#include "motion/segments.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tarnex {

namespace {

// The smallest x in [lo, hi] with pred(x), where pred is false and then true over [lo, hi] and
// pred(hi) holds. The search starts at `guess` and widens by doubling steps before it halves,
// so a close guess costs a few evaluations.
template <class Pred>
std::uint64_t firstTrue(std::uint64_t lo, std::uint64_t hi, std::uint64_t guess, Pred pred) {
  guess = std::clamp(guess, lo, hi);
  if (pred(guess)) {
    hi = guess;
    for (std::uint64_t step = 1; step <= hi - lo; step *= 2) {
      if (!pred(hi - step)) {
        lo = hi - step + 1;
        break;
      }
      hi -= step;
    }
  } else {
    lo = guess + 1;
    for (std::uint64_t step = 1; guess + step < hi; step *= 2) {
      if (pred(guess + step)) {
        hi = guess + step;
        break;
      }
      lo = guess + step + 1;
    }
  }
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (pred(mid)) hi = mid;
    else lo = mid + 1;
  }
  return hi;
}

// Positive floats and doubles compare as their bit patterns do, +0 lowest and +infinity highest.
constexpr std::uint32_t kFloatInfinity = 0x7F800000u;
constexpr std::uint64_t kDoubleInfinity = 0x7FF0000000000000ull;

// The lowest float speed whose period on `spm` is shorter than `entry` (> 0): the period of an
// infinite speed is 0.
float lowestSpeedBelow(std::uint32_t spm, std::uint32_t entry) {
  const float guess = 1.5e9f / (static_cast<float>(spm) * static_cast<float>(entry));
  const std::uint64_t bits = firstTrue(0, kFloatInfinity, std::bit_cast<std::uint32_t>(guess), [&](std::uint64_t b) {
    return periodTicks(spm, std::bit_cast<float>(static_cast<std::uint32_t>(b))) < entry;
  });
  return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
}

// The lowest squared speed whose square root, in single precision, is at least `speed` (>= 0).
// The root rounds to `speed` from about half way up from the float below it: the search starts
// at the square of that midpoint.
double lowestSquareReaching(float speed) {
  const double below = std::nextafter(speed, 0.0f);
  const double mid = (below + static_cast<double>(speed)) / 2;
  const std::uint64_t bits = firstTrue(0, kDoubleInfinity, std::bit_cast<std::uint64_t>(mid * mid), [&](std::uint64_t b) {
    return static_cast<float>(std::sqrt(std::bit_cast<double>(b))) >= speed;
  });
  return std::bit_cast<double>(bits);
}

}  // namespace

SpeedLevels::SpeedLevels(const UpDownTable& t, int axis, std::uint32_t spm) {
  const int a = t.shared || axis < 0 || axis >= kAxisCount ? 0 : axis;
  const int base = t.blockBase(axis);
  const int m = t.blockSize(axis) - 1;
  if (spm == 0 || !t.ordered[a] || m < 1 || m > std::numeric_limits<std::uint16_t>::max() ||
      static_cast<std::size_t>(base) + 1 + static_cast<std::size_t>(m) > t.udConfirmedTable.size())
    return;
  const std::uint32_t* entries = t.udConfirmedTable.data() + base + 1;
  if (entries[m - 1] == 0) return;  // not confirmed (or a period of 0, which no speed beats)
  std::vector<double> squares(static_cast<std::size_t>(m)), speedSquares(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) {
    // Entries repeat where the ramp holds a period; so do their thresholds.
    if (j > 0 && entries[j] == entries[j - 1]) {
      squares[j] = squares[j - 1];
      speedSquares[j] = speedSquares[j - 1];
      continue;
    }
    const float speed = lowestSpeedBelow(spm, entries[j]);
    speedSquares[j] = static_cast<double>(speed) * static_cast<double>(speed);
    squares[j] = lowestSquareReaching(speed);
  }
  squares_.assign(std::move(squares));
  speedSquares_.assign(std::move(speedSquares));
}

int speedLevelOfSpeed(const UpDownTable& t, std::uint32_t spm, float speed, int axis) {
  if (const SpeedLevels* levels = speedLevelsOf(t, axis, spm)) return levels->levelOfSpeed(speed);
  return speedLevel(t, periodTicks(spm, speed), axis);
}

void SpeedLevels::Thresholds::assign(std::vector<double> keys) {
  keys_ = std::move(keys);
  buckets_.build(static_cast<int>(keys_.size()), [&](int i) { return keys_[static_cast<std::size_t>(i)]; });
}

int SpeedLevels::Thresholds::count(double x) const {
  const int m = static_cast<int>(keys_.size());
  if (!(x >= keys_.front())) return 0;
  if (x >= keys_.back()) return m;
  const auto atMost = [&](std::size_t j) { return keys_[j] <= x; };
  return static_cast<int>(buckets_.empty() ? EvenBuckets::countFrom(0, keys_.size(), atMost)
                                           : buckets_.count(x, atMost));
}

}  // namespace tarnex
