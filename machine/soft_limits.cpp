/*
 * Converts a program's extents from steps into per-axis limits in millimetres, and sends
 * millimetre limits to the controller as whole steps.
 */
#include "machine/soft_limits.h"

#include "device/motion_device.h"

namespace tarnex {

void programLimits(const ProgramExtents& extents, const std::uint32_t stepPulse[3],
                   const MachineFrame& frame, float marginMm, float plusMm[3], float minusMm[3]) {
  for (int a = 0; a < 3; ++a) {
    const auto spm = static_cast<float>(stepPulse[a]);
    // Adding in 64 bits keeps two large offsets from overflowing before the division.
    const float origin =
        static_cast<float>(std::int64_t(frame.machineZero[a]) + frame.workOffset[a]) / spm;
    // At 400 steps/mm, a minimum of -800, margin 5 and origin 10 give -2 - 5 + 10 = 3.
    minusMm[a] = static_cast<float>(extents.min[a]) / spm - marginMm + origin;
    plusMm[a] = static_cast<float>(extents.max[a]) / spm + marginMm + origin;
  }
}

std::int32_t limitSteps(std::uint32_t stepPulse, float limitMm) {
  return truncatedSteps(stepPulse, limitMm);
}

void sendLimits(const MachineSettings& s) {
  for (int a = 0; a < 3; ++a) {
    setLimit(a, true, limitSteps(s.stepPulse[a], s.workspaceLimitPlus[a]));
    setLimit(a, false, limitSteps(s.stepPulse[a], s.workspaceLimitMinus[a]));
  }
}

}  // namespace tarnex
