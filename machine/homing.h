// Homing and the work zero: the return to machine zero (a search of the reference switches, or
// a positioning move to the stored machine zero on a machine without them), the return to the
// work zero of the selected system, setting machine and work zero, and selecting one of the six
// work systems G54 .. G59.
//
// Each command is computed from the frame and the committed settings (a track list's copy) and
// sent through the direct moves; the window only reads its buttons and shows the outcome.
//
// Threads: GUI thread.
//
// Units: frame and distances in steps; speeds in mm/min; work offsets of the settings in mm.
#pragma once

#include "machine/machine_frame.h"
#include "motion/machine_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnex {

// The switch search of a machine with reference switches: one seek, on one axis' speed. The
// controller's counters at the switches are the new machine positions; `machineZero` is not
// changed. Without switches the return is a positioning move (limits ignored, no lift) to the
// stored machine zero.
struct HomeSeek {
  int axis = kAxisX;          // whose `zeroSpeed` sets the pace (and whose ramp the seek uses)
  int speedMmMin = 0;
  std::uint16_t controlWord = 0;  // home bits with their direction bits
};

// The switch search of the axes in `axes` (bit k = axis k, X..Z): the smallest `zeroSpeed` among
// them (the earlier axis on a tie), their home bits with their directions.
HomeSeek homeSeek(const MachineSettings& s, std::uint8_t axes);

// The return to machine zero of all axes, in phases that never drive Z into the work: Z goes
// alone while it travels up (towards a switch in the positive direction, or to a stored zero
// above the tool), then X and Y (and A without switches) together; when Z's zero lies below the
// tool, X and Y travel first at the current height and Z comes down last, alone. One axis is a
// single phase. Each phase starts once the previous one has come to rest (the paint timer's
// tick); a limit or a switch search that ends without its switch stops the sequence and names
// the axis.
//
//   start ──> phase 1 sent ──(at rest)──> phase 2 sent ──(at rest)──> done
//                  └───────(limit, missed switch, Stop)───────────────> stopped
class HomingSequence {
 public:
  bool running() const { return waiting_; }
  // Checks the device (the gate of every moving command) and sends the first phase.
  CommandOutcome start(bool all, int axis, MachineFrame& frame, const MachineSettings& s);
  // One paint tick with the status read in it. Returns the message to show when a limit or a
  // missed switch stopped the sequence (plain text, to be translated), otherwise nothing.
  std::optional<std::string> tick(std::uint16_t status, MachineFrame& frame, const MachineSettings& s);
  // The operator's Stop: no further phase is sent.
  void stop() { waiting_ = false; phases_.clear(); }
  // The axes of each phase of the sequence under way (bit k = axis k), in order.
  const std::vector<std::uint8_t>& phases() const { return phases_; }

 private:
  void sendPhase(MachineFrame& frame, const MachineSettings& s);
  std::vector<std::uint8_t> phases_;
  std::size_t next_ = 0;
  bool waiting_ = false;
  int direction_[4] = {0, 0, 0, 0};  // of the phase under way: +1, -1, 0 per axis
};

// Return to the work zero (limits ignored). All axes travel above the work, Z raised by
// `returnZeroZHigh` mm; one axis moves alone, without lift. `frame.position` is refreshed first.
CommandOutcome returnWorkZero(bool all, int axis, MachineFrame& frame, const MachineSettings& s);

// The current position becomes machine zero (all four axes).
void setMachineZero(MachineFrame& frame);

// The current position becomes the work zero: workOffset = position - machineZero.
void setWorkZero(MachineFrame& frame);

// Work system `k` (0..5 for G54..G59) becomes the work zero: X, Y and Z of `workOffset` from
// the committed table entry (workOffsetSteps); A, which the table does not hold, keeps its value.
// This is the one way the offset in force is set: the read-out, both returns, the soft limits,
// the preview, the run, MDI and the break points all use `workOffset`, so after every change of
// the table or the selection the window applies it again.
void applyWorkSystem(MachineFrame& frame, const MachineSettings& s, int k);

}  // namespace tarnex
