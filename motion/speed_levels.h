// Speed levels read from a speed instead of a period. The planner turns a speed into a level in
// two steps: the speed's step period (periodTicks, in single precision) and that period's level
// (speedLevel). Both steps only ever fall as the speed rises, so a block's levels are fixed by
// thresholds: for each entry of the block the lowest speed whose period is shorter than it. One
// look-up among those thresholds gives the level without the period's division, and for a speed
// known as its square without the square root either.
//
// A confirmed table carries the thresholds of its blocks (UpDownTable::speedLevels), worked out
// once when its periods are confirmed.
//
// Threads: built by one thread; afterwards only read. It copies what it needs of the table.
//
// Units: speeds mm/min, spm steps per millimetre.
#pragma once

#include "motion/even_buckets.h"
#include "motion/updown_table.h"

#include <cstdint>
#include <vector>

namespace tarnex {

class SpeedLevels {
 public:
  // No thresholds: usable() is false.
  SpeedLevels() = default;
  // The thresholds of `axis`' block of `t` at `spm` steps per millimetre. Only a block whose
  // confirmed periods never increase, are all above 0 and lie inside the table has them;
  // speedLevel decides any other block itself.
  SpeedLevels(const UpDownTable& t, int axis, std::uint32_t spm);

  bool usable() const { return !squares_.empty(); }

  // speedLevel(t, periodTicks(spm, static_cast<float>(std::sqrt(speedSq))), axis), for a
  // squared speed that is not negative and not NaN (the caller decides those itself).
  int levelOfSquare(double speedSq) const { return squares_.count(speedSq); }
  // speedLevel(t, periodTicks(spm, speed), axis), for any speed.
  int levelOfSpeed(float speed) const {
    if (!(speed > 0.0f)) return 0;  // no speed: no period fits, the start level
    const double v = speed;
    return speedSquares_.count(v * v);  // exact: a float's square fits in a double
  }

 private:
  // Ascending keys (squared speeds), and how many of them are at most a given value.
  class Thresholds {
   public:
    void assign(std::vector<double> keys);
    bool empty() const { return keys_.empty(); }
    int count(double x) const;

   private:
    std::vector<double> keys_;
    EvenBuckets buckets_;
  };
  Thresholds squares_;       // per entry: the lowest squared speed whose period is shorter
  Thresholds speedSquares_;  // per entry: the square of the lowest float speed doing so
};

// The thresholds `t` carries for `axis` at `spm` steps per millimetre; null when it has none for
// these steps.
inline const SpeedLevels* speedLevelsOf(const UpDownTable& t, int axis, std::uint32_t spm) {
  if (axis < 0 || axis >= kAxisCount || t.blockSpm[axis] != spm) return nullptr;
  return t.speedLevels[axis].get();
}

// speedLevel(t, periodTicks(spm, speed), axis), through the table's thresholds when it has them.
int speedLevelOfSpeed(const UpDownTable& t, std::uint32_t spm, float speed, int axis);

}  // namespace tarnex
