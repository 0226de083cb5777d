// Tool setting: fixing the Z work zero after a tool change.
//
// With a gauge (a switch block of known height) the sequence below measures automatically, one
// step per 40 ms tick of the paint timer:
//
//   1 approach   raise Z to the approach height (and travel over the gauge unless it floats)
//   2 wait       until the approach has ended
//   3 probe      seek Z down onto the gauge
//   4 wait       until the gauge switched
//   5 evaluate   first method: the gauge height = probe Z - Z at the start (the tool rested on
//                the work surface when it began); second method: Z work zero = probe Z - gauge
//                height, and every stored Z reference is shifted by the change; either way the
//                tool lifts back to the approach height, off the gauge
//
// A seek that ends without its event (status bit 4) in step 2 or 4 abandons the sequence
// silently. A limit report in step 2 or 4 abandons it with a row: the approach or the probe was
// stopped short of the gauge, so probing from there would set Z from the wrong place. The
// operator's Stop abandons it too, with a row: without that the machine would start the probe
// by itself once the stopped approach had come to rest.
//
// Without a gauge the operator touches off by hand and the current Z becomes the Z work zero.
//
// The sequence is a plain state machine: each tick it is given the controller status and the
// frame and returns what to send and what to show; it never touches the device itself.
//
// Threads: GUI thread (paint timer), or a headless caller in its place.
//
// Units: positions in steps; gauge position, approach height and height in mm; speed mm/min.
#pragma once

#include "machine/machine_frame.h"
#include "motion/machine_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnex {

inline constexpr const char* kToolSetMethodQuestion = "duidao fangshi xuanzhe\n";
inline constexpr const char* kToolSetOnceButton = "one duidao";
inline constexpr const char* kToolSetTwiceButton = "tow duidao";
inline constexpr const char* kTouchOffQuestion = "shi fuo gen xin dui dao xin xi?\n";
inline constexpr const char* kToolSetOnceText = "start to one times knife...";
inline constexpr const char* kToolSetTwiceText = "start to tow times knife...";
inline constexpr const char* kToolSetApproachText = "move to knife position,wait...";
inline constexpr const char* kToolSetProbeText = "run to knife op...wait";
inline constexpr const char* kToolSetFoundText = "found knife signal.";
inline constexpr const char* kToolSetZeroText = "adjust Z zero,kinfe end";
inline constexpr const char* kToolSetHeightText = "jilu duidaokuai houdu,kinfe end";
inline constexpr const char* kToolSetStoppedText = "knife op stopped";
inline constexpr const char* kToolSetLiftText = "tool lifted to the approach height";
inline constexpr const char* kToolSetLimitText = "limit switch: knife op stopped";

// One request of the sequence to the controller.
struct ToolSetCommand {
  enum class Kind { MotionControl, MoveRelative, SeekAxis };
  Kind kind = Kind::MotionControl;
  std::uint16_t controlWord = 0;  // MotionControl, SeekAxis
  int move[5] = {0, 0, 0, 0, 0};  // MoveRelative: dx, dy, dz, da, lift
  int axis = 0;                   // SeekAxis
  int speedMmMin = 0;             // SeekAxis

  bool operator==(const ToolSetCommand&) const = default;
};

// What one tick asks for, in this order: send `commands`, apply the results, add `rows`
// (catalogue keys, untranslated) to the result list.
struct ToolSetTick {
  std::vector<ToolSetCommand> commands;
  std::optional<std::int32_t> shiftZ;       // shiftZOffsets(dz)
  std::optional<std::int32_t> workOffsetZ;  // the new workOffset.z
  std::optional<float> graHeight;           // the measured gauge height, mm; then save it
  std::vector<std::string> rows;
};

class ToolSetSequence {
 public:
  // 0 idle, 1..5 the step to perform on the next tick.
  int toolSetStep = 0;
  // The second method was chosen.
  bool toolSetTwice = false;
  // Z counter when the first method started.
  std::int32_t toolSetStartZ = 0;

  bool running() const { return toolSetStep != 0; }
  // Step 5 needs the Z counter the controller latched at the gauge signal (readProbePosition).
  bool needsProbePosition() const { return toolSetStep == 5; }

  // The operator chose a method; returns the row to show.
  std::string begin(bool twice, std::int32_t positionZ);
  // One tick: `status` as read this tick, `frame` with the positions as read this tick, the
  // committed settings, and (step 5 only) the latched probe Z.
  ToolSetTick tick(std::uint16_t status, const MachineFrame& frame, const MachineSettings& s,
                   std::int32_t probeZ = 0);
  // The operator's Stop: a running sequence ends with a row; an idle one gives nothing.
  std::optional<std::string> stop();
};

// Sends `commands` to the controller in order (setMotionControl, the positioning move, the seek).
void sendToolSetCommands(const std::vector<ToolSetCommand>& commands);

// Touch-off without a gauge: the current Z becomes the Z work zero. When the operator wants the
// stored Z references shifted with it, the shift is the current work Z.
struct TouchOff {
  std::optional<std::int32_t> shiftZ;
  std::int32_t workOffsetZ = 0;
};
TouchOff touchOffWithoutGauge(const MachineFrame& frame, bool shiftStored);

// `lengthMm` x `stepsPerMm` in single precision, truncated (saturating) to steps.
std::int32_t truncatedSteps(float lengthMm, std::uint32_t stepsPerMm);

// The part of shiftZOffsets without widgets: the resume point's Z and the Z of every readable
// break file move by `dz`; the result holds the six Z entries of G54..G59 moved by dz (mm, each
// exactly its old step count plus dz) and the break slots (0..5) that were moved.
struct ZShift {
  float workOffsetZ[6] = {};
  std::vector<int> breakSlots;
};
ZShift shiftStoredZ(std::int32_t dz, std::int32_t resumePoint[4], const MachineSettings& s);

// The result row of a shift: by how much and which references moved, for example
// "Z references moved by +7.500 mm: work offsets G54-G59, break points 1, 6".
std::string zShiftRow(std::int32_t dz, std::uint32_t stepPulseZ, const std::vector<int>& breakSlots);

}  // namespace tarnex
