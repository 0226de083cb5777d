#include "machine/machine_frame.h"

#include "device/motion_device.h"

#include <unistd.h>

namespace tarnex {

void sendPositions(const std::int32_t position[4]) {
  setPositions(position);
  // The controller takes the new counters over only after a short settling time.
  ::usleep(1000);
  closeStream();
}

bool needsRebase(const MachineSettings& before, const MachineSettings& after) {
  if (before.machZeroValid != after.machZeroValid) return true;
  for (int a = 0; a < kAxisCount; ++a)
    if (before.stepPulse[a] != after.stepPulse[a]) return true;
  return false;
}

void rebaseFrame(MachineFrame& frame, std::int32_t countersToSend[4]) {
  for (int a = 0; a < kAxisCount; ++a) {
    // Wrapping 32-bit arithmetic, as the controller's counters wrap.
    const auto p = static_cast<std::uint32_t>(frame.position[a]);
    const auto m = static_cast<std::uint32_t>(frame.machineZero[a]);
    const auto w = static_cast<std::uint32_t>(frame.workOffset[a]);
    countersToSend[a] = static_cast<std::int32_t>(p - m - w + (w - m));
    frame.workOffset[a] = static_cast<std::int32_t>(w - m);
    frame.machineZero[a] = 0;
  }
}

}  // namespace tarnex
