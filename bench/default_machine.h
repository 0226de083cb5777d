// The machine of an empty data directory, for the programs in bench/ that preview without a
// window: default settings with their confirmed ramp table in force, the controller's work zero
// at 0, and no store dump after a preview; and one preview as the window starts it.
#pragma once

#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "gcode/parse_start.h"
#include "gcode/program_store.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tarnex::bench {

inline void useDefaultMachine() {
  storeSettings(MachineSettings{});
  auto table = std::make_shared<UpDownTable>(computeUpDownTable(previewTrack.settings));
  confirmUpDownTable(*table);
  setCurrentUpDownTable(table);
  gcode::dumpStoreAfterPreview = false;
}

// The same machine behind an opened controller (the simulated one, in the benchmarks that run
// jobs): the run state reset, the device opened on `backend`, and the ramp table uploaded to it
// before it is confirmed and put in force.
inline void openDefaultMachine(DeviceBackend& backend) {
  resetRunState();
  setDeviceBackend(&backend);
  openDevice(false);
  storeSettings(MachineSettings{});
  auto table = std::make_shared<UpDownTable>(computeUpDownTable(previewTrack.settings));
  downloadUpDownTable(table->udUploadBuffer.data(), static_cast<std::uint32_t>(table->udUploadBuffer.size()));
  confirmUpDownTable(*table);
  setCurrentUpDownTable(table);
  gcode::dumpStoreAfterPreview = false;
}

// One preview of program 0 of `path`, as the window starts it; false on errors or without a
// running time.
inline bool previewProgram(const std::string& path) {
  gcode::store.clearStore();
  gcode::ParseRequest request;
  request.path = path;
  request.nullRun = false;
  request.inCallerThread = true;
  gcode::startParse(request);
  return gcode::errorCount.load() == 0 && previewTrack.estimatedTime > 0.0f;
}

}  // namespace tarnex::bench
