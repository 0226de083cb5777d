// The machine of an empty data directory, for the programs in bench/ that preview without a
// window: default settings with their confirmed ramp table in force, the controller's work zero
// at 0, and no store dump after a preview.
#pragma once

#include "gcode/parse_runs.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"

#include <cstdint>
#include <memory>

namespace tarnex::bench {

inline void useDefaultMachine() {
  storeSettings(MachineSettings{});
  auto table = std::make_shared<UpDownTable>(computeUpDownTable(previewTrack.settings));
  confirmUpDownTable(*table);
  setCurrentUpDownTable(table);
  const std::int32_t zero[3] = {0, 0, 0};
  gcode::setControllerWorkOffset(zero);
  gcode::dumpStoreAfterPreview = false;
}

}  // namespace tarnex::bench
