/*
 * Stateless yes/no checks of single program values, where false means the machine cannot carry the
 * value out.
 */
#include "gcode/refusals.h"

#include "motion/segments.h"

#include <cmath>
#include <limits>

namespace tarnex::gcode {

bool radiusReachesEnd(double x0, double y0, double x1, double y1, double r) {
  const double halfChord = std::hypot(x1 - x0, y1 - y0) / 2.0;
  // An infinite R would pass the comparison below.
  if (!std::isfinite(r) || !std::isfinite(halfChord)) return false;
  return halfChord <= std::fabs(r) * (1.0 + 1e-6);
}

bool dwellRecordable(float seconds) { return seconds >= 0.0f && seconds <= kMaxDwellSeconds; }

bool numberInRange(std::int32_t n) { return n >= 0 && n < std::numeric_limits<std::int32_t>::max(); }

bool feedRunnable(float feedMmMin, const MachineSettings& s) {
  for (int a = 0; a < kAxisCount; ++a) {
    // One axis whose period saturates refuses the feed, even if the move leaves that axis still.
    if (periodTicks(s.stepPulse[a], feedMmMin) == UINT32_MAX) return false;
  }
  return true;
}

}  // namespace tarnex::gcode
