// Slots of TarnexForm whose subsystems are not built yet. Each forwards to the form's
// placeholder, which prints "TarnexFromBase::<slot>(): Not implemented yet!", so the window
// works and says plainly what is missing. A subsystem that defines its slots in its own file
// deletes their lines here.
#include "app/tarnex_form.h"

#include <QtGlobal>

namespace tarnex {

#define TARNEX_PENDING(name) \
  void TarnexForm::name() { TarnexFromBase::name(); }

// Break points
TARNEX_PENDING(breakCurve_slot)

#undef TARNEX_PENDING

}  // namespace tarnex
