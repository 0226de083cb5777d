/*
 * Conversions between lengths and steps, the device calls that load and read the counters, and the
 * gate for moving commands. The array rebaseFrame fills is in the form sendPositions takes; until
 * the counters are read again, frame.position still holds the old values. Nothing is stored here
 * between calls.
 */
#include "machine/machine_frame.h"

#include "device/motion_device.h"

#include <cmath>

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
    // Unsigned, because signed overflow would be undefined: -2147483648 minus 1 wraps to
    // 2147483647.
    countersToSend[a] = static_cast<std::int32_t>(p - m);
    // Cleared only after the subtraction has used it.
    frame.machineZero[a] = 0;
  }
}

std::int32_t truncatedSteps(std::uint32_t stepPulse, float lengthMm) {
  const float steps = static_cast<float>(stepPulse) * lengthMm;
  if (std::isnan(steps)) return 0;
  // The literal rounds to 2147483648 as a float, so every value that passes fits the cast below.
  if (steps >= 2147483647.0f) return 2147483647;
  if (steps <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(steps);
}

std::int32_t workOffsetSteps(std::uint32_t stepPulse, float offsetMm) {
  const double steps = static_cast<double>(stepPulse) * static_cast<double>(offsetMm);
  if (std::isnan(steps)) return 0;
  if (steps >= 2147483647.0) return 2147483647;
  if (steps <= -2147483648.0) return -2147483647 - 1;
  // At 100 steps per mm, 0.57f gives 56.9999993, which rounds to 57.
  return static_cast<std::int32_t>(std::llround(steps));
}

float workOffsetMm(std::uint32_t stepPulse, std::int32_t steps) {
  if (stepPulse == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(steps) / static_cast<double>(stepPulse));
}

CommandOutcome checkDeviceForMove() {
  // Must come first: the busy test needs an open device.
  if (openDevice(true) != 0) return CommandOutcome::Refused;
  if (isBusy()) return CommandOutcome::Busy;
  return CommandOutcome::Sent;
}

void readCounters(std::int32_t position[4]) {
  for (int a = 0; a < kAxisCount; ++a) position[a] = readPosition(a);
}

}  // namespace tarnex
