// Slots of TarnexForm whose subsystems are not built yet. Each forwards to the form's
// placeholder, which prints "TarnexFromBase::<slot>(): Not implemented yet!", so the window
// works and says plainly what is missing. A subsystem that defines its slots in its own file
// deletes their lines here.
#include "app/tarnex_form.h"

#include <QtGlobal>

namespace tarnex {

#define TARNEX_PENDING(name) \
  void TarnexForm::name() { TarnexFromBase::name(); }

// Track view and track paint
TARNEX_PENDING(paintNcTrack_slot)
void TarnexForm::resetNcTrackScroll_slot(int h, int v) { TarnexFromBase::resetNcTrackScroll_slot(h, v); }

// Run control
void TarnexForm::startRun(int) { qWarning("TarnexForm::startRun(int): Not implemented yet!"); }
void TarnexForm::startTrackPaintFromStartLine() {
  qWarning("TarnexForm::startTrackPaintFromStartLine(): Not implemented yet!");
}
TARNEX_PENDING(curve_slot)
TARNEX_PENDING(pause_slot)
TARNEX_PENDING(rewind_slot)
TARNEX_PENDING(suddenlyStop_slot)
TARNEX_PENDING(modifyG0AdjustSpeed_slot)
TARNEX_PENDING(modifyG1AdjustSpeed_slot)

// Run monitor (runs every 40 ms; silent until it exists)
void TarnexForm::displayCurveProcess_slot() {}

// Homing, coordinate systems and limits
TARNEX_PENDING(limit_slot)
TARNEX_PENDING(saveCoordinateMsg_slot)
TARNEX_PENDING(selG54_slot)
TARNEX_PENDING(selG55_slot)
TARNEX_PENDING(selG56_slot)
TARNEX_PENDING(selG57_slot)
TARNEX_PENDING(selG58_slot)
TARNEX_PENDING(selG59_slot)
TARNEX_PENDING(setWorkZero_slot)
TARNEX_PENDING(setMachZero_slot)
TARNEX_PENDING(returnWorkZero_slot)
TARNEX_PENDING(xReturnWorkZero_slot)
TARNEX_PENDING(yReturnWorkZero_slot)
TARNEX_PENDING(zReturnWorkZero_slot)
TARNEX_PENDING(returnMachZero_slot)
TARNEX_PENDING(xReturnMachZero_slot)
TARNEX_PENDING(yReturnMachZero_slot)
TARNEX_PENDING(zReturnMachZero_slot)

// Manual control
TARNEX_PENDING(xHandUp_slot)
TARNEX_PENDING(xHandDown_slot)
TARNEX_PENDING(yHandUp_slot)
TARNEX_PENDING(yHandDown_slot)
TARNEX_PENDING(zHandUp_slot)
TARNEX_PENDING(zHandDown_slot)
TARNEX_PENDING(releaseHand_slot)
TARNEX_PENDING(handSet1_slot)
TARNEX_PENDING(handSet2_slot)
TARNEX_PENDING(handSet3_slot)
TARNEX_PENDING(handSet4_slot)
TARNEX_PENDING(handSet5_slot)
TARNEX_PENDING(handSet6_slot)
TARNEX_PENDING(handSet7_slot)
TARNEX_PENDING(xHdSel_slot)
TARNEX_PENDING(yHdSel_slot)
TARNEX_PENDING(zHdSel_slot)
TARNEX_PENDING(hdSpeed1_slot)
TARNEX_PENDING(hdSpeed2_slot)
TARNEX_PENDING(hdSpeed3_slot)
TARNEX_PENDING(MDI_slot)

// Spindle, coolant and axis locks
TARNEX_PENDING(lockMach_slot)
TARNEX_PENDING(lockZAxis_slot)

// Break points
TARNEX_PENDING(breakCurve_slot)

#undef TARNEX_PENDING

}  // namespace tarnex
