// Settings whose ramp tables cover the shapes a table takes: the default S-shaped own blocks, T
// shaped own blocks of unequal steps, accelerations and speeds, and one shared T-shaped block.
#pragma once

#include "motion/machine_settings.h"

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

}  // namespace tarnex::test
