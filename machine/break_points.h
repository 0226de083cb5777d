// The operator's break-point commands without the window: record a break point from the
// resume segment of a paused run, move the tool back to a recorded break point, and load a
// record for resuming the job. The window's slots (app/break_slots.cpp), `tarnex-check --run
// --break K` and the tests call these; the file format itself is machine/break_file.h.
//
// Threads: GUI thread, or a headless caller in its place.
//
// Units: positions in steps, X, Y, Z, A.
#pragma once

#include "machine/break_file.h"
#include "machine/machine_frame.h"
#include "motion/track_control.h"
#include "motion/track_list.h"

#include <cstdint>
#include <string>

namespace tarnex {

// What a paused run leaves for a break point: the resume segment, the program number, the steps
// of it already executed and where the machine stopped (resumePoint, counters).
struct PausedRun {
  const TrackControl* savedNode = nullptr;
  std::int32_t savedProgram = 0;
  std::int32_t breakStep = 0;
  const std::int32_t* resumePoint = nullptr;  // [4]
};

// Writes break file `slot` for `run` of the program file `path` with its current size and the
// program's extents and time (previewTrack's record); the break position is resumePoint -
// machineZero. False when the file could not be written (the old one stays).
bool recordBreakPoint(int slot, const PausedRun& run, const std::int32_t machineZero[4],
                      const std::string& path, const ProgramExtents& extents, float estimatedTime);

// The lift of moves back to a work position: returnZeroZHigh x stepPulse of Z, steps.
std::int32_t safeLiftSteps();

enum class BreakUse { Done, NoFile, Damaged, Refused };

// Moves the tool to the break point of `slot`: the device-free check (with its message), the
// file, a busy controller (silently refused), then setMotionControl (0x2000 when `ignoreLimits`,
// else 0) and a positioning move to machineZero + the stored position in X, Y and Z, rising by
// the safe height on the way. A damaged file is refused with a warning.
BreakUse moveToBreakPoint(int slot, const MachineFrame& frame, bool ignoreLimits);

// The move of a resume that starts at the break point: setMotionControl(0x2000), then a
// positioning move from `position` to `target` in X, Y and Z, rising by the safe height on the
// way. A stays where it is.
void moveToBreakTarget(const std::int32_t target[4], const std::int32_t position[4]);

// A break point loaded for resuming the job: the resume segment's bookkeeping back in
// `savedNode`, the program number and the executed steps, and the break target
// machineZero + the stored position.
struct BreakResume {
  BreakRecord record;
  std::int32_t savedProgram = 0;
  std::int32_t breakStep = 0;
  std::int32_t breakTarget[4] = {0, 0, 0, 0};
  bool programMatches = false;  // the program file still has its recorded size
};
// Reads `slot` into `out` and puts the segment into `savedNode`. NoFile and Damaged leave
// everything unchanged (Damaged warns).
BreakUse loadBreakResume(int slot, const std::int32_t machineZero[4], TrackControl& savedNode,
                         BreakResume* out);

}  // namespace tarnex
