// Slots of TarnexForm whose subsystems are not built yet. Each forwards to the form's
// placeholder, which prints "TarnexFromBase::<slot>(): Not implemented yet!", so the window
// works and says plainly what is missing. A subsystem that defines its slots in its own file
// deletes their lines here.
#include "app/tarnex_form.h"

#include <QtGlobal>

namespace tarnex {

#define TARNEX_PENDING(name) \
  void TarnexForm::name() { TarnexFromBase::name(); }

// Run control
void TarnexForm::startRun(int) { qWarning("TarnexForm::startRun(int): Not implemented yet!"); }
TARNEX_PENDING(curve_slot)
TARNEX_PENDING(pause_slot)
TARNEX_PENDING(rewind_slot)
TARNEX_PENDING(suddenlyStop_slot)
TARNEX_PENDING(modifyG0AdjustSpeed_slot)
TARNEX_PENDING(modifyG1AdjustSpeed_slot)

// Run monitor (runs every 40 ms; silent until it exists)
void TarnexForm::displayCurveProcess_slot() {}

// Manual control: the MDI line
TARNEX_PENDING(MDI_slot)

// Break points
TARNEX_PENDING(breakCurve_slot)

#undef TARNEX_PENDING

}  // namespace tarnex
