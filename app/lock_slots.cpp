// The axis lock toggles of TarnexForm: "zlock" and "machlock". The rules (snapshot, exclusion,
// busy controller) are in machine/axis_locks.h; each slot runs after its toggle changed and sets
// the toggle and its caption to the state the lock is really in.
//
// The four spindle and coolant buttons beside them have no function: spindle and coolant are
// switched by the program's M codes.
//
// Threads: GUI thread.
#include "app/tarnex_form.h"

#include "machine/axis_locks.h"

#include <QToolButton>

namespace tarnex {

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
