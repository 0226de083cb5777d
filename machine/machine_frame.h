// The machine frame: the controller's position counters, the machine zero and the work zero of
// the selected system, and the two operations that move the frame as a whole - sending the
// counters to the controller and the rebase after a settings commit that changes the step
// resolution or the reference-switch setting - and the gate every operator command that moves
// the machine passes first.
//
// Machine coordinate = position - machineZero; work coordinate = machine coordinate - workOffset.
//
// Threads: GUI thread.
//
// Units: steps, per axis X, Y, Z, A.
#pragma once

#include "motion/machine_settings.h"

#include <cstdint>

namespace tarnex {

struct MachineFrame {
  std::int32_t position[4] = {0, 0, 0, 0};     // the controller's counters
  std::int32_t machineZero[4] = {0, 0, 0, 0};  // counter values at machine zero
  std::int32_t workOffset[4] = {0, 0, 0, 0};   // work zero, measured from machine zero

  bool operator==(const MachineFrame&) const = default;
};

// Loads the four counters into the controller: setPositions, a 1000 µs pause, closeStream.
void sendPositions(const std::int32_t position[4]);

// A commit must rebase the frame when the reference-switch setting or the step resolution of
// any axis changes (compared on the committed copies, `before` and `after`).
bool needsRebase(const MachineSettings& before, const MachineSettings& after);

// The rebase of a settings commit, per axis: the counters to send are P - M, so that the machine
// zero becomes 0 and every machine coordinate (and with it each work zero, which is measured
// from machine zero) stays where it was. Returns the counters to send; `frame.position` itself
// is not changed (it is re-read from the controller).
void rebaseFrame(MachineFrame& frame, std::int32_t countersToSend[4]);

// A length in steps: stepPulse x lengthMm in single precision, truncated towards zero and
// clamped to the 32-bit range (NaN gives 0). Soft limits and work offsets convert this way.
std::int32_t truncatedSteps(std::uint32_t stepPulse, float lengthMm);

// A work offset in steps: stepPulse x offsetMm rounded to the nearest step (in double precision,
// clamped to the 32-bit range, NaN gives 0). Rounding, not truncation: an offset stored from a
// step count (s / stepPulse, in single precision or with six decimals in the coordinate file)
// comes back as exactly that count, where truncation would often give one step less and leave
// the offset in force one step away from the table entry it came from.
std::int32_t workOffsetSteps(std::uint32_t stepPulse, float offsetMm);

// The table entry that stands for a work offset of `steps`: steps / stepPulse in mm (0 for a
// step pulse of 0). workOffsetSteps gives `steps` back.
float workOffsetMm(std::uint32_t stepPulse, std::int32_t steps);

// What an operator command that moves the machine did.
enum class CommandOutcome {
  Sent,     // the command went to the controller
  Refused,  // the device-free check failed (its message was shown): nothing sent
  Busy,     // the controller was busy (status mask 0x002C): nothing sent, silently
};

// The gate of a moving command: the device-free check with the run refusal (which shows its own
// message), then the busy test. Sent means the command may go ahead.
CommandOutcome checkDeviceForMove();

// Reads the four counters from the controller into `position`. A moving command computes its
// distances from the counters as they are when it starts, not as the last 40 ms poll saw them:
// a move that ended since then would otherwise be missing from them.
void readCounters(std::int32_t position[4]);

}  // namespace tarnex
