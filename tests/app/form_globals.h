// What a window test leaves behind in the parse side's global state, put back in one place:
// both track lists empty with no extents or time, an empty program store whose dump after a
// preview is on again, and the run state at its start-up values. Window fixtures call it last
// in their TearDown, after the form is gone and no worker runs any more.
#pragma once

#include "core/run_state.h"
#include "gcode/parse_runs.h"
#include "gcode/program_store.h"
#include "motion/segments.h"
#include "motion/track_list.h"

namespace tarnex::test {

inline void resetParseGlobals() {
  clearTrack(previewTrack);
  clearTrack(runTrack);
  previewTrack.extents = runTrack.extents = ProgramExtents{};
  previewTrack.estimatedTime = runTrack.estimatedTime = 0.0f;
  gcode::store.clearStore();
  gcode::dumpStoreAfterPreview = true;
  resetRunState();
}

}  // namespace tarnex::test
