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

HomeSeek homeSeek(const MachineSettings& s, bool all, int axis) {
  HomeSeek seek;
  if (all) {
    seek.axis = kAxisX;
    for (int a = kAxisY; a <= kAxisZ; ++a)
      if (s.zeroSpeed[a] < s.zeroSpeed[seek.axis]) seek.axis = a;  // strictly less: a tie keeps the earlier
    seek.controlWord = 0;
    for (int a = kAxisX; a <= kAxisZ; ++a)
      seek.controlWord |= motionHomeBit(a) | homeDirectionBit(s, a);
  } else {
    seek.axis = axis;
    seek.controlWord = motionHomeBit(axis) | homeDirectionBit(s, axis);
  }
  seek.speedMmMin = static_cast<int>(s.zeroSpeed[seek.axis]);
  return seek;
}

CommandOutcome returnMachZero(bool all, int axis, MachineFrame& frame, const MachineSettings& s) {
  const CommandOutcome gate = checkDeviceForMove();
  if (gate != CommandOutcome::Sent) return gate;
  if (s.machZeroValid == 0) {
    // [No switches] the stored machine zero is where the counters say it is.
    readCounters(frame.position);
    setMotionControl(kMotionIgnoreLimits);
    std::int32_t d[4];
    for (int a = 0; a < kAxisCount; ++a) d[a] = difference(frame.machineZero[a], frame.position[a]);
    moveBy(d, all, axis, 0);
  } else {
    // [Switches] the controller searches them; where it stops is machine zero.
    closeStream();
    const HomeSeek seek = homeSeek(s, all, axis);
    seekAxis(seek.axis, seek.speedMmMin, seek.controlWord);
  }
  return CommandOutcome::Sent;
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
