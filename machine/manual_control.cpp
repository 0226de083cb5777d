#include "machine/manual_control.h"

#include "device/motion_device.h"
#include "machine/direct_moves.h"

#include <cmath>

namespace tarnex {

std::uint16_t continuousJogWord(int axis, int direction, bool ignoreLimits) {
  const std::uint16_t plus = direction == 1 ? motionPlusBit(axis) : 0;
  return static_cast<std::uint16_t>(limitModeWord(ignoreLimits) | motionRunBit(axis) | plus);
}

std::int32_t jogStepSteps(std::uint32_t stepPulse, int mode) {
  switch (mode) {
    case kJogStepFine: return static_cast<std::int32_t>(std::trunc(stepPulse * 0.02));
    case kJogStepMedium: return static_cast<std::int32_t>(std::trunc(stepPulse * 0.1));
    case kJogStepCoarse: return static_cast<std::int32_t>(stepPulse);
    default: return 0;
  }
}

CommandOutcome jog(int axis, int mode, int direction, bool ignoreLimits, const MachineSettings& s,
                   std::uint8_t& jogActive) {
  if (openDevice(true) != 0) return CommandOutcome::Refused;
  if (isBusy()) {
    // A press while our continuous jog still runs means its release was lost (a touch panel
    // drops it, and the next touch lands on the button again): the press must not forget the
    // jog and leave the axis running with nothing left to stop it, so it ends the jog.
    if (jogActive != 0) setMotionControl(limitModeWord(ignoreLimits));
    jogActive = 0;
    return CommandOutcome::Busy;
  }
  if (isContinuousJog(mode)) {
    jogActive = 1;
    closeStream();
    const std::uint32_t speed = mode == kJogLowSpeed ? s.handLoSpeed[axis] : s.handHiSpeed[axis];
    seekAxis(axis, static_cast<int>(speed), continuousJogWord(axis, direction, ignoreLimits));
  } else {
    setMotionControl(limitModeWord(ignoreLimits));
    const std::int32_t step = jogStepSteps(s.stepPulse[axis], mode);
    std::int32_t d[4] = {0, 0, 0, 0};
    d[axis] = direction == 1 ? step : -step;
    moveRelative(d[0], d[1], d[2], d[3], 0);
  }
  return CommandOutcome::Sent;
}

bool endContinuousJog(int mode, bool ignoreLimits, std::uint8_t& jogActive) {
  if (!isContinuousJog(mode) || jogActive == 0) return false;
  // Cleared with the word: a later release, focus loss or box must not stop a seek that is
  // not this jog's (a homing search, the gauge probe).
  jogActive = 0;
  setMotionControl(limitModeWord(ignoreLimits));
  return true;
}

std::uint16_t handWheelWord(bool on, bool x, bool y, bool z) {
  if (!on) return kHandWheelOff;
  return static_cast<std::uint16_t>(1u | (x ? 2u : 0u) | (y ? 4u : 0u) | (z ? 8u : 0u));
}

std::uint16_t handWheelRatio(int button) {
  static constexpr std::uint16_t kRatios[3] = {2, 4, 10};
  return kRatios[button];
}

}  // namespace tarnex
