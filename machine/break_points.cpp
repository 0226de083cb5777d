/*
 * Carries a break position between the machine's counters and a slot's file, and moves the tool
 * back to it. Recording subtracts machineZero, and breakTargetOf() adds the current one again, so
 * a stored point follows a changed zero. Both reading commands go through readUsable(), and both
 * moves end in positionTo().
 */
#include "machine/break_points.h"

#include "core/host.h"
#include "device/motion_device.h"
#include "machine/direct_moves.h"

namespace tarnex {

bool recordBreakPoint(int slot, const PausedRun& run, const std::int32_t machineZero[4],
                      const std::string& path, const ProgramExtents& extents, float estimatedTime) {
  if (!run.savedNode || !run.resumePoint || slot < 0 || slot >= kBreakSlotCount) return false;
  std::int32_t at[4];
  for (int a = 0; a < 4; ++a)
    at[a] = static_cast<std::int32_t>(static_cast<std::uint32_t>(run.resumePoint[a]) -
                                      static_cast<std::uint32_t>(machineZero[a]));
  return writeBreakFile(slot, makeBreakRecord(*run.savedNode, run.savedProgram, run.breakStep, at,
                                              path, extents, estimatedTime));
}

std::int32_t safeLiftSteps() {
  const MachineSettings& s = previewTrack.settings;
  // The cast drops the fraction: a height of 2.5 at 400.3 steps per unit is 1000.75 and gives 1000
  // steps.
  return static_cast<std::int32_t>(s.returnZeroZHigh * s.stepPulse[kAxisZ]);
}

namespace {

// Done means only that the record was read. A missing file is reported to the caller without a
// message, a damaged one also warns the operator.
BreakUse readUsable(int slot, BreakRecord* r) {
  switch (readBreakFile(slot, r)) {
    case BreakFileState::Ok:
      return BreakUse::Done;
    case BreakFileState::Missing:
      return BreakUse::NoFile;
    case BreakFileState::Damaged:
      break;
  }
  host().warn(kBreakFileDamagedText);
  return BreakUse::Damaged;
}

}  // namespace

namespace {

void positionTo(const std::int32_t target[4], const std::int32_t position[4]) {
  auto delta = [&](int a) {
    return static_cast<int>(static_cast<std::uint32_t>(target[a]) -
                            static_cast<std::uint32_t>(position[a]));
  };
  // The fourth delta is a fixed 0, so A is never turned, even when the stored A differs from the
  // present one.
  moveRelative(delta(0), delta(1), delta(2), 0, safeLiftSteps());
}

}  // namespace

BreakUse moveToBreakPoint(int slot, const MachineFrame& frame, bool ignoreLimits) {
  if (openDevice(true) != 0) return BreakUse::Refused;
  BreakRecord r;
  if (const BreakUse use = readUsable(slot, &r); use != BreakUse::Done) return use;
  // Checked after the file is read, so a missing or damaged record is reported even while the
  // controller is busy.
  if (isBusy()) return BreakUse::Refused;
  setMotionControl(ignoreLimits ? kMotionIgnoreLimits : 0);
  std::int32_t target[4];
  breakTargetOf(r, frame.machineZero, target);
  positionTo(target, frame.position);
  return BreakUse::Done;
}

void moveToBreakTarget(const std::int32_t target[4], const std::int32_t position[4]) {
  setMotionControl(kMotionIgnoreLimits);
  positionTo(target, position);
}

BreakUse loadBreakResume(int slot, const std::int32_t machineZero[4], TrackControl& savedNode,
                         BreakResume* out) {
  // Filled locally first: a failed read returns before savedNode or out is touched.
  BreakResume b;
  if (const BreakUse use = readUsable(slot, &b.record); use != BreakUse::Done) return use;
  restoreSavedNode(b.record, savedNode);
  b.savedProgram = b.record.program;
  b.breakStep = b.record.breakStep;
  breakTargetOf(b.record, machineZero, b.breakTarget);
  // A changed program file does not stop the load; the caller gets the flag and decides.
  b.programMatches = programFileMatches(b.record);
  if (out) *out = std::move(b);
  return BreakUse::Done;
}

}  // namespace tarnex
