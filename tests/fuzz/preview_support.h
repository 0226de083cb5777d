// The whole preview for the fuzz targets: the machine settings in force with their ramp table,
// the system library indexed, and previewParse - both passes with the interpreter, compensation,
// arcs, records, planning and the running time - over the fuzz program file, ended by the
// watchdog when the program loops.
#pragma once

#include "core/run_state.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "gcode/parse_start.h"
#include "gcode/parser.h"
#include "gcode/program_store.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "tests/fuzz/fuzz_support.h"

#include <chrono>
#include <memory>

namespace tarnex::fuzz {

// Puts `s` in force: both track lists and a confirmed ramp table, as the start-up does.
inline void useSettings(const MachineSettings& s) {
  storeSettings(s);
  storeCoordinateSettings(s);
  auto table = std::make_shared<UpDownTable>(computeUpDownTable(previewTrack.settings));
  confirmUpDownTable(*table);
  setCurrentUpDownTable(table);
}

// For LLVMFuzzerInitialize, after setUpProgramFile and setUpDataDirectory.
inline void setUpPreview() {
  useSettings(MachineSettings{});
  gcode::dumpStoreAfterPreview = false;
  gcode::setProgramFileName(programPath());
  gcode::setShownFileName(programPath());
  gcode::indexSystemLibrary();
}

// One preview of the program file from a clean start, as preview_slot starts it.
inline void previewProgram() {
  using namespace tarnex::gcode;
  resetRunState();
  parseContext.suppressErrors = false;
  for (float& v : parseContext.globalVars) v = 0.0f;  // the same input gives the same run
  resetInterpreterState();
  previewTrack.estimatedTime = 0.0f;
  previewTrack.extents = ProgramExtents{};
  {
    Watchdog watchdog(std::chrono::milliseconds(100));
    ParseRequest request;
    request.path = programPath();
    request.inCallerThread = true;
    startParse(request);
  }
  abortRun = false;
  clearTrack(previewTrack);
  clearTrack(runTrack);
}

}  // namespace tarnex::fuzz
