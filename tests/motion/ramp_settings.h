// Settings whose ramp tables cover the shapes a table takes: the default S-shaped own blocks, T
// shaped own blocks of unequal steps, accelerations and speeds, and one shared T-shaped block.
#pragma once

#include "motion/machine_settings.h"
#include "motion/updown_table.h"

#include <cstdint>
#include <vector>

namespace tarnex::test {

inline std::vector<MachineSettings> rampShapes() {
  MachineSettings tShape;
  tShape.updownStyle = 0;
  tShape.stepPulse[1] = 1000;
  tShape.acc[1] = 80.0f;
  tShape.mv[2] = 900.0f;
  MachineSettings shared = tShape;
  shared.shareUdList = 1;
  return {MachineSettings{}, tShape, withSharedRamp(shared)};
}

// A table of one ordered block of `entries` confirmed periods that fall from `first` by `fall`
// every second entry, so that every period is held for two entries.
inline UpDownTable smallPairedBlock(int entries, std::uint32_t first, std::uint32_t fall) {
  UpDownTable t;
  t.udBlockSizes[0] = entries + 1;
  t.udConfirmedTable = {static_cast<std::uint32_t>(entries + 2), static_cast<std::uint32_t>(entries + 1)};
  for (int j = 0; j < entries; ++j) t.udConfirmedTable.push_back(first - fall * static_cast<std::uint32_t>(j / 2));
  t.ordered[0] = true;
  return t;
}

}  // namespace tarnex::test
