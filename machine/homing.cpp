#include "machine/homing.h"

#include "device/motion_device.h"
#include "machine/direct_moves.h"

namespace tarnex {
namespace {

// Wrapping 32-bit differences, as the controller's counters wrap.
std::int32_t difference(std::int32_t to, std::int32_t from) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
}

// The positioning move by `d`: every axis, or only `axis` with the others 0.
void moveBy(const std::int32_t d[4], bool all, int axis, int lift) {
  std::int32_t part[4] = {0, 0, 0, 0};
  for (int a = 0; a < kAxisCount; ++a)
    if (all || a == axis) part[a] = d[a];
  moveRelative(part[0], part[1], part[2], part[3], all ? lift : 0);
}

// The direction bit of a home search: set for a search in the positive direction.
std::uint16_t homeDirectionBit(const MachineSettings& s, int axis) {
  return s.machZeroDir[axis] == 1 ? motionPlusBit(axis) : 0;
}

}  // namespace

HomeSeek homeSeek(const MachineSettings& s, std::uint8_t axes) {
  HomeSeek seek;
  seek.axis = -1;
  for (int a = kAxisX; a <= kAxisZ; ++a) {
    if (!(axes & (1u << a))) continue;
    // Strictly less: a tie keeps the earlier axis.
    if (seek.axis < 0 || s.zeroSpeed[a] < s.zeroSpeed[seek.axis]) seek.axis = a;
    seek.controlWord |= motionHomeBit(a) | homeDirectionBit(s, a);
  }
  if (seek.axis < 0) seek.axis = kAxisX;
  seek.speedMmMin = static_cast<int>(s.zeroSpeed[seek.axis]);
  return seek;
}

CommandOutcome HomingSequence::start(bool all, int axis, MachineFrame& frame, const MachineSettings& s) {
  const CommandOutcome gate = checkDeviceForMove();
  if (gate != CommandOutcome::Sent) return gate;
  constexpr std::uint8_t kZ = 1u << kAxisZ;
  phases_.clear();
  next_ = 0;
  if (!all) {
    phases_.push_back(static_cast<std::uint8_t>(1u << axis));
  } else {
    // [Order] Z alone while it rises; X and Y (A too without switches) at the height Z has.
    bool zUp;
    std::uint8_t others;
    if (s.machZeroValid == 0) {
      readCounters(frame.position);
      zUp = difference(frame.machineZero[kAxisZ], frame.position[kAxisZ]) >= 0;
      others = (1u << kAxisX) | (1u << kAxisY) | (1u << kAxisA);
    } else {
      zUp = s.machZeroDir[kAxisZ] == 1;
      others = (1u << kAxisX) | (1u << kAxisY);
    }
    if (zUp) phases_ = {kZ, others};
    else phases_ = {others, kZ};
  }
  sendPhase(frame, s);
  return CommandOutcome::Sent;
}

void HomingSequence::sendPhase(MachineFrame& frame, const MachineSettings& s) {
  const std::uint8_t axes = phases_[next_++];
  for (int& d : direction_) d = 0;
  if (s.machZeroValid == 0) {
    // [No switches] a positioning move of the phase's axes to the stored machine zero.
    readCounters(frame.position);
    setMotionControl(kMotionIgnoreLimits);
    std::int32_t d[4] = {0, 0, 0, 0};
    for (int a = 0; a < kAxisCount; ++a) {
      if (!(axes & (1u << a))) continue;
      d[a] = difference(frame.machineZero[a], frame.position[a]);
      direction_[a] = d[a] > 0 ? 1 : d[a] < 0 ? -1 : 0;
    }
    moveRelative(d[0], d[1], d[2], d[3], 0);
  } else {
    // [Switches] one search of the phase's switches, at the slowest of their speeds.
    closeStream();
    for (int a = kAxisX; a <= kAxisZ; ++a)
      if (axes & (1u << a)) direction_[a] = s.machZeroDir[a] == 1 ? 1 : -1;
    const HomeSeek seek = homeSeek(s, axes);
    seekAxis(seek.axis, seek.speedMmMin, seek.controlWord);
  }
  waiting_ = true;
}

std::optional<std::string> HomingSequence::tick(std::uint16_t status, MachineFrame& frame,
                                                const MachineSettings& s) {
  if (!waiting_) return std::nullopt;
  if (status & kStatusLimitMask) {
    // [Limit] the side is in the status; the axis is the phase's one moving that way, the one
    // standing at its soft limit when two do.
    const bool plus = (status & kStatusLimitPlus) != 0;
    const int want = plus ? 1 : -1;
    readCounters(frame.position);
    int axis = -1;
    for (int a = 0; a < kAxisCount && axis < 0; ++a) {
      if (direction_[a] != want) continue;
      if (a < 3) {
        const std::int32_t limit = truncatedSteps(s.stepPulse[a], plus ? s.workspaceLimitPlus[a] : s.workspaceLimitMinus[a]);
        if (plus ? frame.position[a] >= limit : frame.position[a] <= limit) axis = a;
      }
    }
    for (int a = 0; a < kAxisCount && axis < 0; ++a)
      if (direction_[a] == want) axis = a;
    stop();
    static const char* const kNames[4] = {"X", "Y", "Z", "A"};
    std::string text = "Homing stopped: ";
    text += axis >= 0 ? kNames[axis] : "an axis";
    text += plus ? " reached its + limit.\n" : " reached its - limit.\n";
    text += "Move it back inside its travel and home again.";
    return text;
  }
  if (status & kStatusBusyMask) return std::nullopt;
  if (s.machZeroValid != 0 && (status & kStatusSeekFailed)) {
    std::string names;
    for (int a = kAxisX; a <= kAxisZ; ++a)
      if (direction_[a] != 0) names += names.empty() ? std::string(1, "XYZ"[a]) : std::string(" ") + "XYZ"[a];
    stop();
    return "Homing stopped: the reference switch of " + names + " was not found.";
  }
  if (next_ < phases_.size()) {
    sendPhase(frame, s);
  } else {
    waiting_ = false;
  }
  return std::nullopt;
}

CommandOutcome returnWorkZero(bool all, int axis, MachineFrame& frame, const MachineSettings& s) {
  const CommandOutcome gate = checkDeviceForMove();
  if (gate != CommandOutcome::Sent) return gate;
  readCounters(frame.position);
  setMotionControl(kMotionIgnoreLimits);
  std::int32_t d[4];
  for (int a = 0; a < kAxisCount; ++a) {
    const auto workZero = static_cast<std::int32_t>(static_cast<std::uint32_t>(frame.workOffset[a]) +
                                                    static_cast<std::uint32_t>(frame.machineZero[a]));
    d[a] = difference(workZero, frame.position[a]);
  }
  const auto lift = static_cast<int>(s.returnZeroZHigh * s.stepPulse[kAxisZ]);
  moveBy(d, all, axis, lift);
  return CommandOutcome::Sent;
}

void setMachineZero(MachineFrame& frame) {
  for (int a = 0; a < kAxisCount; ++a) frame.machineZero[a] = frame.position[a];
}

void setWorkZero(MachineFrame& frame) {
  for (int a = 0; a < kAxisCount; ++a)
    frame.workOffset[a] = difference(frame.position[a], frame.machineZero[a]);
}

void applyWorkSystem(MachineFrame& frame, const MachineSettings& s, int k) {
  for (int a = kAxisX; a <= kAxisZ; ++a) frame.workOffset[a] = workOffsetSteps(s.stepPulse[a], s.workOffsets[k][a]);
}

}  // namespace tarnex
