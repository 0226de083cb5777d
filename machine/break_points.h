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

// Finished: the record's job ran to its end (BreakRecord::finished); refused with a row.
// OldXzArc: an earlier release recorded it inside an XZ arc (unmarkedXzArcBreak); refused with
// a row.
enum class BreakUse { Done, NoFile, Damaged, Refused, Finished, OldXzArc };

inline constexpr const char* kBreakOldXzArcText =
    "break point recorded by an earlier version inside an XZ arc (G18), which it turned the other "
    "way round: not used; start again from a line before the arc";

// `r` was made by an earlier release (no BreakRecord::xzArcsCurrent) part way into a segment
// (breakStep > 0) that is, or may be, an arc in the XZ plane: G2 or G3 under G18, taken from
// the segment's own line in the program file at the record's file position over the modes of
// its saved block. Those releases turned such arcs the other way round, so the break position
// lies on the mirrored arc and a resume would carry the offset into the rest of the job. When
// the line cannot be read, or holds a G word whose code is not written out, the saved block's
// plane alone decides. At the segment's start the two arcs meet, so breakStep 0 is not refused.
bool unmarkedXzArcBreak(const BreakRecord& r);

inline constexpr const char* kBreakOutsideLimitsText = "break point outside the soft limits";

// Where the break point of `r` lies for machine zero `machineZero`: `target` the counter values
// (set unless OutOfRange), OutOfRange when they leave the host's step range (no real record
// does: the record is damaged), OutsideLimits when X, Y or Z is not strictly inside the soft
// limits of the settings.
enum class BreakTargetCheck { Inside, OutsideLimits, OutOfRange };
BreakTargetCheck checkBreakTarget(const BreakRecord& r, const std::int32_t machineZero[4],
                                  std::int32_t target[4]);

// Moves the tool to the break point of `slot`: the device-free check (with its message), the
// file, the target (checkBreakTarget: out of the step range is damaged; outside the soft limits
// refused with kBreakOutsideLimitsText unless `ignoreLimits`), a busy controller (silently
// refused), then setMotionControl (0x2000 when `ignoreLimits`, else 0) and a positioning move
// to machineZero + the stored position in X, Y, Z and A, rising by the safe height on the way;
// when the record's spindle runs, the move commands it and runs it up over the break point
// before it goes down (a resume started right after it does not wait again). A damaged file
// is refused with a warning.
BreakUse moveToBreakPoint(int slot, const MachineFrame& frame, bool ignoreLimits);

// The move of a resume that starts at the break point: setMotionControl(0), the soft limits on,
// then a positioning move from `position` to `target` in X, Y, Z and A, rising by the safe
// height on the way. When the spindle runs at the parse start (gcode::resumeState), its run-up
// goes in front of the record that takes the tool down, and the resume does not wait again.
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
// Reads `slot` into `out` and puts the segment into `savedNode`. NoFile, Damaged (also a target
// out of the step range, or a line or file position outside a program file of the recorded
// size) and Refused (a target outside the soft limits) leave everything unchanged and warn.
BreakUse loadBreakResume(int slot, const std::int32_t machineZero[4], TrackControl& savedNode,
                         BreakResume* out);

}  // namespace tarnex
