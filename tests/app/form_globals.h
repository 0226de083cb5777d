// What a window test leaves behind in the parse side's global state, put back in one place:
// everything a parse owns as at start-up (gcode/parse_snapshot.h: both track lists empty with
// no extents or time, an empty program store whose dump after a preview is on again) and the
// run state at its start-up values. Window fixtures call it last in their TearDown, after the
// form is gone and no worker runs any more.
#pragma once

#include "core/run_state.h"
#include "gcode/parse_snapshot.h"

namespace tarnex::test {

inline void resetParseGlobals() {
  gcode::resetForPass(gcode::Pass::StartUp);
  resetRunState();
}

}  // namespace tarnex::test
