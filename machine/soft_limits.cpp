#include "machine/soft_limits.h"

#include "device/motion_device.h"

#include <cmath>

namespace tarnex {

void programLimits(const ProgramExtents& extents, const std::uint32_t stepPulse[3],
                   const MachineFrame& frame, float marginMm, float plusMm[3], float minusMm[3]) {
  for (int a = 0; a < 3; ++a) {
    const auto spm = static_cast<float>(stepPulse[a]);
    const float origin =
        static_cast<float>(std::int64_t(frame.machineZero[a]) + frame.workOffset[a]) / spm;
    minusMm[a] = static_cast<float>(extents.min[a]) / spm - marginMm + origin;
    plusMm[a] = static_cast<float>(extents.max[a]) / spm + marginMm + origin;
  }
}

std::int32_t limitSteps(std::uint32_t stepPulse, float limitMm) {
  const float steps = static_cast<float>(stepPulse) * limitMm;
  if (std::isnan(steps)) return 0;
  if (steps >= 2147483647.0f) return 2147483647;
  if (steps <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(steps);
}

void sendLimits(const MachineSettings& s) {
  for (int a = 0; a < 3; ++a) {
    setLimit(a, true, limitSteps(s.stepPulse[a], s.workspaceLimitPlus[a]));
    setLimit(a, false, limitSteps(s.stepPulse[a], s.workspaceLimitMinus[a]));
  }
}

}  // namespace tarnex
