// The axis lock toggles of TarnexForm: "zlock" and "machlock". The rules (snapshot, exclusion,
// busy controller) are in machine/axis_locks.h; each slot runs after its toggle changed and sets
// the toggle and its caption to the state the lock is really in.
//
// The four spindle and coolant buttons beside them act as the MDI lines M3 (spindle CW, "mainaxis
// z"), M4 (CCW, "mainaxis f"), M5 (stop, "mainaxis s") and M9 (coolant off): the line goes into
// the MDI edit and runs as MDI, so the spindle's run-up applies as it does to a typed line. They
// are refused while a job runs or is paused, during MDI, a parse or while the machine moves. The
// CW and CCW buttons show, checked, which way the spindle was last switched on (by a button, by
// a record of a program that ran, or by the run-up a positioning move sent before its descent).
//
// Threads: GUI thread.
#include "app/tarnex_form.h"

#include "app/prompter.h"
#include "core/run_state.h"
#include "device/motion_device.h"
#include "machine/axis_locks.h"
#include "machine/direct_moves.h"
#include "motion/motion_record.h"

#include <QLineEdit>
#include <QToolButton>

namespace tarnex {

void TarnexForm::setUpSpindleButtons() {
  for (QToolButton* b : {mainAxisZButton, mainAxisFButton}) b->setCheckable(true);
  connect(mainAxisZButton, &QToolButton::clicked, this, [this] { machineCommand("M3"); });
  connect(mainAxisFButton, &QToolButton::clicked, this, [this] { machineCommand("M4"); });
  connect(mainAxisStopButton, &QToolButton::clicked, this, [this] { machineCommand("M5"); });
  connect(floodButton, &QToolButton::clicked, this, [this] { machineCommand("M9"); });
  spindleRunUpsShown_ = lastSpindleRunUpSent().count;  // only run-ups sent from now on are shown
  showSpindleState();
}

void TarnexForm::machineCommand(const char* line) {
  const bool jobUnderWay = runActive.load() || pauseButton->isChecked() || mdiMode.load() ||
                           !parseDone.load() || isBusy();
  if (jobUnderWay) {
    showSpindleState();  // a click toggled the button; it shows the state, not the click
    prompter().warn(this, formText("linux Tarnex"),
                    formText("spindle and coolant: refused while a job runs or the machine moves!\n"),
                    formText("OK"));
    return;
  }
  MDIEdit->setText(QString::fromLatin1(line));
  MDI_slot();
  if (mdiMode.load()) {  // the line runs
    const std::string l = line;
    if (l == "M3") spindleShown_ = 3;
    if (l == "M4") spindleShown_ = 4;
    if (l == "M5") spindleShown_ = 5;
  }
  showSpindleState();
}

void TarnexForm::noteSpindleRecord(std::uint32_t recordCtl) {
  if (!(recordCtl & ctl::kSpindleCmd)) return;
  spindleShown_ = !(recordCtl & ctl::kSpindleOn) ? 5 : (recordCtl & ctl::kSpindleReverse) ? 4 : 3;
  showSpindleState();
}

void TarnexForm::showSpindleState() {
  mainAxisZButton->setChecked(spindleShown_ == 3);
  mainAxisFButton->setChecked(spindleShown_ == 4);
}

void TarnexForm::applyLockToggle(int lock, QAbstractButton* own, const QAbstractButton* other) {
  const LockButton shown = toggleLock(static_cast<AxisLock>(lock), own->isChecked(),
                                      other->isChecked(), position, lockSnapshot);
  own->setChecked(shown.on);
  own->setText(formText(shown.caption));
}

void TarnexForm::lockZAxis_slot() {
  applyLockToggle(static_cast<int>(AxisLock::Z), lockZAxisButton, lockMachButton);
}

void TarnexForm::lockMach_slot() {
  applyLockToggle(static_cast<int>(AxisLock::Machine), lockMachButton, lockZAxisButton);
}

}  // namespace tarnex
