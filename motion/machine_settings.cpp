/*
 * Both functions work by copying: one returns a changed copy and leaves its argument alone, the
 * other overwrites part of the caller's record in place.
 */
#include "motion/machine_settings.h"

#include <algorithm>
#include <iterator>

namespace tarnex {

MachineSettings withSharedRamp(const MachineSettings& s) {
  MachineSettings out = s;
  // Besides 0, this keeps k a valid index: 5 would give 4, one past the last axis.
  if (s.shareUdList < 1 || s.shareUdList > kAxisCount) return out;
  const int k = s.shareUdList - 1;
  for (int a = 0; a < kAxisCount; ++a) {
    out.acc[a] = s.acc[k];
    out.mv[a] = s.mv[k];
    out.tv[a] = s.tv[k];
    out.stepPulse[a] = s.stepPulse[k];
  }
  return out;
}

void copyCoordinateFields(const MachineSettings& from, MachineSettings& to) {
  std::copy(std::begin(from.workspaceLimitPlus), std::end(from.workspaceLimitPlus),
            std::begin(to.workspaceLimitPlus));
  std::copy(std::begin(from.workspaceLimitMinus), std::end(from.workspaceLimitMinus),
            std::begin(to.workspaceLimitMinus));
  to.graHeight = from.graHeight;
  std::copy(std::begin(from.programScale), std::end(from.programScale),
            std::begin(to.programScale));
  // Each row is itself an array and cannot be assigned, so the offsets go over element by element.
  for (int k = 0; k < kWorkSystemCount; ++k)
    for (int a = 0; a < 3; ++a) to.workOffsets[k][a] = from.workOffsets[k][a];
}

}  // namespace tarnex
