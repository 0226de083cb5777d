/*
 * Measures tool length against a gauge with a step machine: each tick reads the status and frame,
 * returns commands and text rows, and may move on one step. The order is approach, wait, probe,
 * wait, evaluate. Ticks only build commands; sendToolSetCommands passes them to the device. A
 * gauge pass or a gaugeless touch-off yields a new Z work offset and the shift from the old one,
 * which shiftStoredZ applies to the resume point, break files and stored work offsets. Positions
 * are in steps, settings lengths in millimetres.
 */
#include "machine/tool_setting.h"

#include "device/motion_device.h"
#include "machine/break_file.h"
#include "machine/direct_moves.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tarnex {
namespace {


ToolSetCommand motionControl(std::uint16_t word) {
  ToolSetCommand c;
  c.kind = ToolSetCommand::Kind::MotionControl;
  c.controlWord = word;
  return c;
}

// Adds as unsigned so that overflow wraps round; signed overflow would be undefined behaviour.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

std::int32_t machineCoordinate(const MachineFrame& f, int axis) {
  return wrapSub(f.position[axis], f.machineZero[axis]);
}

}  // namespace

// Rounds toward zero: 12.5 mm at 400 steps per mm gives 5000, and a product of -1.9 gives -1.
// Out-of-range products are clamped and NaN becomes 0, since casting either to an integer is
// undefined.
std::int32_t truncatedSteps(float lengthMm, std::uint32_t stepsPerMm) {
  const float product = lengthMm * static_cast<float>(stepsPerMm);
  if (std::isnan(product)) return 0;
  // As a float, 2147483647 rounds up to 2147483648, so >= already catches the first value that
  // does not fit.
  if (product >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (product <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(product);
}

std::string ToolSetSequence::begin(bool twice, std::int32_t positionZ) {
  toolSetTwice = twice;
  // The single pass later subtracts this from probeZ, so both must count from the same zero. Start
  // 10000 and probe 18000 at 400 steps per mm give a gauge height of 20 mm.
  if (!twice) toolSetStartZ = positionZ;
  toolSetStep = 1;
  return twice ? kToolSetTwiceText : kToolSetOnceText;
}

ToolSetTick ToolSetSequence::tick(std::uint16_t status, const MachineFrame& frame,
                                  const MachineSettings& s, std::int32_t probeZ) {
  ToolSetTick out;
  // [Limit] the approach or the probe was stopped short of the gauge: nothing is probed from
  // there.
  if ((toolSetStep == 2 || toolSetStep == 4) && (status & kStatusLimitMask)) {
    out.rows.push_back(kToolSetLimitText);
    toolSetStep = 0;
    return out;
  }
  switch (toolSetStep) {
    case 1: {  // [Approach] up to the approach height, over the gauge unless it floats
      out.commands.push_back(motionControl(kMotionIgnoreLimits));
      ToolSetCommand move;
      move.kind = ToolSetCommand::Kind::MoveRelative;
      // A relative move is target minus present coordinate: a height of 20000 steps seen from
      // 23000 gives -3000.
      move.move[2] = wrapSub(truncatedSteps(s.graZUp, s.stepPulse[kAxisZ]),
                             machineCoordinate(frame, kAxisZ));
      if (!s.floatGra) {
        move.move[0] = wrapSub(truncatedSteps(s.graX, s.stepPulse[0]), machineCoordinate(frame, 0));
        move.move[1] = wrapSub(truncatedSteps(s.graY, s.stepPulse[1]), machineCoordinate(frame, 1));
      }
      out.commands.push_back(move);
      out.rows.push_back(kToolSetApproachText);
      toolSetStep = 2;
      break;
    }
    case 2:  // [Wait for the approach]
      // A failure is tested before idleness, so a failed move that has also come to rest does not
      // lead on to the probe.
      if (status & kStatusSeekFailed)
        toolSetStep = 0;
      else if (!(status & kStatusBusyMask))
        toolSetStep = 3;
      break;
    case 3: {  // [Probe] Z down onto the gauge
      out.rows.push_back(kToolSetProbeText);
      ToolSetCommand seek;
      seek.kind = ToolSetCommand::Kind::SeekAxis;
      seek.axis = kAxisZ;
      const float speed = s.graSpeed;
      // The fraction is dropped, so 120.7 becomes 120 and anything below 1 becomes 0.
      seek.speedMmMin = std::isnan(speed) || speed <= 0.0f ? 0
                        : speed >= 2147483647.0f         ? std::numeric_limits<int>::max()
                                                         : static_cast<int>(speed);
      seek.controlWord = kMotionSeekGauge;
      out.commands.push_back(seek);
      toolSetStep = 4;
      break;
    }
    case 4:  // [Wait for the gauge]
      if (status & kStatusSeekFailed) {
        toolSetStep = 0;
      } else if (!(status & kStatusBusyMask)) {
        out.rows.push_back(kToolSetFoundText);
        toolSetStep = 5;
      }
      break;
    case 5: {  // [Evaluate]
      const std::int32_t probeMachineZ = wrapSub(probeZ, frame.machineZero[kAxisZ]);
      if (toolSetTwice) {
        // The gauge top is at the probe Z; the work surface lies one gauge height below it.
        const std::int32_t h = truncatedSteps(s.graHeight, s.stepPulse[kAxisZ]);
        // With the probe at 12000 and a gauge of 8000 steps the new offset is 4000; if the old one
        // was 3500, the shift is 500.
        const std::int32_t newOffset = wrapSub(probeMachineZ, h);
        out.shiftZ = wrapSub(newOffset, frame.workOffset[kAxisZ]);
        out.workOffsetZ = newOffset;
        out.rows.push_back(kToolSetZeroText);
      } else {
        // The tool started resting on the work surface, so the climb to the gauge top is the
        // gauge height.
        out.graHeight = static_cast<float>(wrapSub(probeZ, toolSetStartZ)) /
                        static_cast<float>(s.stepPulse[kAxisZ]);
        out.rows.push_back(kToolSetHeightText);
      }
      // [Lift] the tool must not stay pressed on the gauge: back up to the approach height.
      out.commands.push_back(motionControl(kMotionIgnoreLimits));
      ToolSetCommand lift;
      lift.kind = ToolSetCommand::Kind::MoveRelative;
      // Measured from this tick's frame, so the caller must pass the position reached after the
      // probe.
      lift.move[2] = wrapSub(truncatedSteps(s.graZUp, s.stepPulse[kAxisZ]), machineCoordinate(frame, kAxisZ));
      out.commands.push_back(lift);
      out.rows.push_back(kToolSetLiftText);
      // The sequence ends as the lift is handed out; no step waits for it to finish.
      toolSetStep = 0;
      break;
    }
    default:
      toolSetStep = 0;
      break;
  }
  return out;
}

std::optional<std::string> ToolSetSequence::stop() {
  if (toolSetStep == 0) return std::nullopt;
  toolSetStep = 0;
  return std::string(kToolSetStoppedText);
}

// Vector order is kept, because a control word has to reach the device before the move it
// precedes.
void sendToolSetCommands(const std::vector<ToolSetCommand>& commands) {
  for (const ToolSetCommand& c : commands) {
    switch (c.kind) {
      case ToolSetCommand::Kind::MotionControl:
        setMotionControl(c.controlWord);
        break;
      case ToolSetCommand::Kind::MoveRelative:
        moveRelative(c.move[0], c.move[1], c.move[2], c.move[3], c.move[4]);
        break;
      case ToolSetCommand::Kind::SeekAxis:
        seekAxis(c.axis, c.speedMmMin, c.controlWord);
        break;
    }
  }
}

// The tool's present Z becomes the work zero itself, with no gauge height taken off.
TouchOff touchOffWithoutGauge(const MachineFrame& frame, bool shiftStored) {
  TouchOff t;
  const std::int32_t machineZ = machineCoordinate(frame, kAxisZ);
  if (shiftStored) t.shiftZ = wrapSub(machineZ, frame.workOffset[kAxisZ]);
  t.workOffsetZ = machineZ;
  return t;
}

// The resume point is changed in place, but the settings are not: the new offsets are returned in
// millimetres for the caller to store.
ZShift shiftStoredZ(std::int32_t dz, std::int32_t resumePoint[4], const MachineSettings& s) {
  ZShift out;
  resumePoint[kAxisZ] = wrapAdd(resumePoint[kAxisZ], dz);
  for (int slot = 0; slot < kBreakSlotCount; ++slot)
    if (shiftBreakFileZ(slot, dz)) out.breakSlots.push_back(slot);
  const std::uint32_t spm = s.stepPulse[kAxisZ];
  // Adding in whole steps moves each offset by the same dz as the resume point.
  for (int k = 0; k < kWorkSystemCount; ++k)
    out.workOffsetZ[k] = workOffsetMm(spm, wrapAdd(workOffsetSteps(spm, s.workOffsets[k][kAxisZ]), dz));
  return out;
}

// Slots count from 0 but are shown from 1: dz 500 at 400 steps per mm with slots 0 and 2 reads
// "+1.250 mm" and "break points 1, 3".
std::string zShiftRow(std::int32_t dz, std::uint32_t stepPulseZ, const std::vector<int>& breakSlots) {
  const double mm = stepPulseZ ? static_cast<double>(dz) / stepPulseZ : 0.0;
  char head[96];
  std::snprintf(head, sizeof head, "Z references moved by %+.3f mm: work offsets G54-G59, ", mm);
  std::string row = head;
  if (breakSlots.empty()) return row + "no break point";
  row += breakSlots.size() == 1 ? "break point " : "break points ";
  for (std::size_t i = 0; i < breakSlots.size(); ++i) {
    if (i) row += ", ";
    row += std::to_string(breakSlots[i] + 1);
  }
  return row;
}

}  // namespace tarnex
