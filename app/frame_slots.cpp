// The machine frame side of TarnexForm: return to machine zero and to work zero, setting the two
// zero points, choosing the work system G54 .. G59, saving the coordinate page and the limit
// toggle. What each command sends is decided in machine/homing.h; these slots read the buttons
// and show the result.
//
// Threads: GUI thread.
#include "app/tarnex_form.h"

#include "app/prompter.h"

#include "core/run_state.h"
#include "machine/homing.h"
#include "machine/machine_frame.h"
#include "motion/track_list.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QToolButton>

namespace tarnex {

// ---------------------------------------------------------------------------------------------
// Return to machine zero and to work zero

void TarnexForm::moveToZero(bool machineZero, bool all, int axis) {
  if (limitAlarmRefuses()) return;
  MachineFrame frame = machineFrame();
  if (machineZero) homing.start(all, axis, frame, previewTrack.settings);
  else tarnex::returnWorkZero(all, axis, frame, previewTrack.settings);
  setMachineFrame(frame);  // the counters the move started from
}

void TarnexForm::homingStep(std::uint16_t status) {
  if (!homing.running()) return;
  // A job or an MDI line started between two phases owns the machine now: the rest of the
  // homing must not follow it.
  if (runActive.load() || mdiMode.load()) {
    homing.stop();
    return;
  }
  MachineFrame frame = machineFrame();
  const std::optional<std::string> stopped = homing.tick(status, frame, previewTrack.settings);
  setMachineFrame(frame);
  if (!stopped) return;
  const QString text = formText(stopped->c_str());
  parseResultList->addItem(text);
  // Shown once this tick is over: the box's own event loop runs the timers meanwhile.
  QMetaObject::invokeMethod(
      this, [this, text] { prompter().warn(this, formText("linux Tarnex"), text, formText("OK")); },
      Qt::QueuedConnection);
}

void TarnexForm::returnMachZero_slot() { moveToZero(true, true, kAxisX); }
void TarnexForm::xReturnMachZero_slot() { moveToZero(true, false, kAxisX); }
void TarnexForm::yReturnMachZero_slot() { moveToZero(true, false, kAxisY); }
void TarnexForm::zReturnMachZero_slot() { moveToZero(true, false, kAxisZ); }
void TarnexForm::returnWorkZero_slot() { moveToZero(false, true, kAxisX); }
void TarnexForm::xReturnWorkZero_slot() { moveToZero(false, false, kAxisX); }
void TarnexForm::yReturnWorkZero_slot() { moveToZero(false, false, kAxisY); }
void TarnexForm::zReturnWorkZero_slot() { moveToZero(false, false, kAxisZ); }

// ---------------------------------------------------------------------------------------------
// Zero points

// The machine zero lives in the position file, written when the window closes.
void TarnexForm::setMachZero_slot() {
  MachineFrame frame = machineFrame();
  setMachineZero(frame);
  setMachineFrame(frame);
}

// The new work zero goes into the selected system's table entry, which is the offset in force.
void TarnexForm::setWorkZero_slot() {
  // Reached past its disabled button (a shortcut): the frame stays as it is under way.
  if (frameBusy(lastStatus_)) return;
  MachineFrame frame = machineFrame();
  setWorkZero(frame);
  workOffset[3] = frame.workOffset[3];  // A is not in the table
  const bool axes[3] = {true, true, true};
  commitWorkZero(frame.workOffset, axes);
}

// ---------------------------------------------------------------------------------------------
// Work systems

void TarnexForm::selectWorkSystemButton(int k) {
  if (!workSystemButtons[k]->isChecked()) return;
  selectedWorkSystem = k;
  // The save commits what the edits show and applies the selected entry as the offset in force.
  saveCoordinates();
}

void TarnexForm::selG54_slot() { selectWorkSystemButton(0); }
void TarnexForm::selG55_slot() { selectWorkSystemButton(1); }
void TarnexForm::selG56_slot() { selectWorkSystemButton(2); }
void TarnexForm::selG57_slot() { selectWorkSystemButton(3); }
void TarnexForm::selG58_slot() { selectWorkSystemButton(4); }
void TarnexForm::selG59_slot() { selectWorkSystemButton(5); }

void TarnexForm::saveCoordinateMsg_slot() {
  if (frameBusy(lastStatus_)) return;
  saveCoordinates();
}

// ---------------------------------------------------------------------------------------------
// Limits

// The caption names the state: on means the controller ignores the limits for jogs, MDI runs
// and stops.
void TarnexForm::limit_slot() {
  limitValidButton->setText(formText(limitValidButton->isChecked() ? "limitInvalid" : "limitvalid"));
}

}  // namespace tarnex
