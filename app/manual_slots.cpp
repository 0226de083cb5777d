// Manual control in TarnexForm: the six jog buttons, the jog mode buttons, the hand wheel with
// its axis and ratio buttons - and the watch that ends a continuous jog when its release cannot
// be trusted to arrive. What each press sends is decided in machine/manual_control.h.
//
// A continuous jog runs from the press of its button until releaseHand_slot. The release is lost
// when a box opens (it goes to the box), when the window loses the focus, when an enable pattern
// disables the held button or a panel change hides it (no release is delivered then), and when
// a touch panel drops it; the jog also ends when the window closes. On a single-touch panel a new
// touch anywhere else means the finger left the jog button, so that ends the jog too.
//
// Threads: GUI thread.
#include "app/tarnex_form.h"

#include "app/prompter.h"
#include "core/run_state.h"
#include "device/motion_device.h"
#include "machine/manual_control.h"
#include "motion/track_list.h"

#include <QApplication>
#include <QAbstractSpinBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

#include <array>

namespace tarnex {
namespace {

std::array<QToolButton*, 6> jogButtons(const TarnexForm& f) {
  return {f.xzMoveButton, f.xfMoveButton, f.yzMoveButton, f.yfMoveButton, f.zzMoveButton, f.zfMoveButton};
}

}  // namespace

void TarnexForm::setUpManualControl() {
  // The modes in force at start-up: low-speed jogging and the base hand-wheel ratio 2.
  setJogMode(jogMode);
  for (QToolButton* b : {hdSpeedButton1, hdSpeedButton2, hdSpeedButton3}) b->setChecked(b == hdSpeedButton1);
  qApp->installEventFilter(this);
  setBeforePromptHook([] {
    if (mainForm) mainForm->endJogWithoutRelease();
  });
}

// ---------------------------------------------------------------------------------------------
// Jogging

void TarnexForm::jogButtonPressed(int axis, int direction) {
  if (runSession.limitAlarm.refusesJog(axis, direction)) {
    // The box takes the button's release: the button would stay down behind it.
    if (QAbstractButton* held = heldJogButton()) held->setDown(false);
    if (limitAlarmRefusesJog(axis, direction)) return;
  }
  jog(axis, jogMode, direction, limitValidButton->isChecked(), previewTrack.settings, jogActive);
}

void TarnexForm::xHandUp_slot() { jogButtonPressed(kAxisX, 1); }
void TarnexForm::xHandDown_slot() { jogButtonPressed(kAxisX, 0); }
void TarnexForm::yHandUp_slot() { jogButtonPressed(kAxisY, 1); }
void TarnexForm::yHandDown_slot() { jogButtonPressed(kAxisY, 0); }
void TarnexForm::zHandUp_slot() { jogButtonPressed(kAxisZ, 1); }
void TarnexForm::zHandDown_slot() { jogButtonPressed(kAxisZ, 0); }

void TarnexForm::releaseHand_slot() {
  heldJogKey_ = 0;
  if (openDevice(true) != 0) return;
  endContinuousJog(jogMode, limitValidButton->isChecked(), jogActive);
}

void TarnexForm::endJogWithoutRelease() {
  // A held key's release no longer belongs to a jog.
  heldJogKey_ = 0;
  // A run owns the device (and no jog can be under way then); no message either way.
  if (jogActive == 0 || runActive.load() || deviceFd.load() <= 0) return;
  endContinuousJog(jogMode, limitValidButton->isChecked(), jogActive);
}

QAbstractButton* TarnexForm::heldJogButton() const {
  for (QToolButton* b : jogButtons(*this))
    if (b->isDown()) return b;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Keyboard and keypad
//
// Escape stops as the Stop button does, wherever the focus is, also while a box is open (the box
// then closes with its safe answer as well). Space pauses and resumes as the Pause button does,
// unless the focus is in a text field (where it types a space). The arrows and Page Up/Down jog
// X, Y and Z while held, in the jog mode chosen, as a press and release of the jog button would:
// the press starts the jog (a step in the step modes), the key's release ends it, and every other
// end of a button's jog (focus loss, a box, the button disabled or hidden) ends it too. A key's
// repeats while held are taken and do nothing. The keys act only through controls that are on
// and shown, so no state lets the keyboard do what the window refuses.

namespace {

// The focus is where typed text goes: keys keep their meaning there. A read-only field (the
// editor while a job runs, a summary) takes no text.
bool typingInto(const QWidget* w) {
  if (!w) return false;
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
  if (const auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
  if (const auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
  if (const auto* e = qobject_cast<const QAbstractSpinBox*>(w)) return !e->isReadOnly();
  return false;
}

}  // namespace

void TarnexForm::takeKeyboardForJob() {
  // A box that has just closed gives the window its focus back only as the window is activated
  // again: what it gives back is the window's own focus widget, not the application's.
  QWidget* focus = focusWidget();
  if (focus && focus != this && typingInto(focus)) setFocus(Qt::OtherFocusReason);
  // Without a window manager nobody gives the window the keyboard back when the box is gone.
  if (isVisible() && !isActiveWindow()) activateWindow();
}

QToolButton* TarnexForm::jogButtonForKey(int key) const {
  switch (key) {
    case Qt::Key_Right: return xzMoveButton;
    case Qt::Key_Left: return xfMoveButton;
    case Qt::Key_Up: return yzMoveButton;
    case Qt::Key_Down: return yfMoveButton;
    case Qt::Key_PageUp: return zzMoveButton;
    case Qt::Key_PageDown: return zfMoveButton;
    default: return nullptr;
  }
}

bool TarnexForm::keyboardControl(QObject* watched, QEvent* event) {
  auto* key = static_cast<QKeyEvent*>(event);
  // A key event goes to the focus widget and, when not taken, on to its parents: it is acted
  // on once, at the first of them (with no focus widget, the window that has the keyboard).
  // While a box is open its keys go to it (to its focus button, or to the box itself).
  QWidget* modal = QApplication::activeModalWidget();
  QWidget* focus = QApplication::focusWidget();
  if (modal && focus && focus != modal && !modal->isAncestorOf(focus)) focus = nullptr;
  QWidget* target = focus ? focus : modal ? modal : QApplication::activeWindow();
  if (watched != target) return false;

  if (event->type() == QEvent::KeyRelease) {
    if (key->isAutoRepeat() || key->key() != heldJogKey_) return false;
    heldJogKey_ = 0;
    releaseHand_slot();
    return true;
  }
  // A box of this window is open: only the stop is the window's; the rest is the box's.
  const bool boxOpen = modal != nullptr;
  switch (key->key()) {
    case Qt::Key_Escape:
      if (!key->isAutoRepeat()) suddenlyStop_slot();
      return false;  // a box closes too, with its safe answer
    case Qt::Key_Space:
      if (boxOpen || typingInto(focus) || key->modifiers() != Qt::NoModifier) return false;
      if (!key->isAutoRepeat() && pauseButton->isEnabled() && pauseButton->isVisible()) pauseButton->click();
      return true;
    default:
      break;
  }
  QToolButton* jogButton = jogButtonForKey(key->key());
  if (!jogButton || boxOpen || typingInto(focus) || key->modifiers() & ~Qt::KeypadModifier) return false;
  if (key->isAutoRepeat() || heldJogKey_ != 0) return true;
  if (!jogButton->isEnabled() || !jogButton->isVisible()) return true;
  heldJogKey_ = key->key();
  jogButton->pressed();
  return true;
}

bool TarnexForm::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      keyboardControl(watched, event)) {
    return true;
  }
  if (jogActive == 0 || !isContinuousJog(jogMode)) return false;
  switch (event->type()) {
    case QEvent::ApplicationDeactivate:
      endJogWithoutRelease();
      break;
    case QEvent::WindowDeactivate:
      if (watched == this) endJogWithoutRelease();
      break;
    case QEvent::EnabledChange:
    case QEvent::Hide:
      for (QToolButton* b : jogButtons(*this))
        if (watched == b && (!b->isEnabled() || !b->isVisible())) endJogWithoutRelease();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
      // Widgets only: the window object sees every press before the widget under it does.
      if (watched->isWidgetType() && watched != heldJogButton()) endJogWithoutRelease();
      break;
    default:
      break;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Jog modes: exactly one of the five buttons is on

void TarnexForm::setJogMode(int mode) {
  jogMode = mode;
  QToolButton* buttons[kJogModeCount] = {lowButton, highButton, mvButton1, mvButton2, mvButton3};
  for (int m = 0; m < kJogModeCount; ++m) buttons[m]->setChecked(m == mode);
}

void TarnexForm::handSet1_slot() { setJogMode(kJogLowSpeed); }
void TarnexForm::handSet2_slot() { setJogMode(kJogHighSpeed); }
void TarnexForm::handSet3_slot() { setJogMode(kJogStepFine); }
void TarnexForm::handSet4_slot() { setJogMode(kJogStepMedium); }
void TarnexForm::handSet5_slot() { setJogMode(kJogStepCoarse); }
// No button calls it.
void TarnexForm::handSet6_slot() {}

// ---------------------------------------------------------------------------------------------
// Hand wheel

void TarnexForm::sendHandWheelWord() {
  setHandWheelAxes(handWheelWord(hdButton->isChecked(), xHdButton->isChecked(),
                                 yHdButton->isChecked(), zHdButton->isChecked()));
}

// While the wheel is on its panel takes the place of the jog buttons. The panel going away is
// hidden first, so the window never has to hold both.
void TarnexForm::handSet7_slot() {
  if (hdButton->isChecked()) {
    handCtrlFrame->hide();
    hdFrame->show();
  } else {
    hdFrame->hide();
    handCtrlFrame->show();
  }
  sendHandWheelWord();
}

void TarnexForm::xHdSel_slot() { sendHandWheelWord(); }
void TarnexForm::yHdSel_slot() { sendHandWheelWord(); }
void TarnexForm::zHdSel_slot() { sendHandWheelWord(); }

void TarnexForm::setHandWheelRatioButton(int button) {
  setHandWheelRatio(handWheelRatio(button));
  QToolButton* buttons[3] = {hdSpeedButton1, hdSpeedButton2, hdSpeedButton3};
  for (int i = 0; i < 3; ++i) buttons[i]->setChecked(i == button);
}

void TarnexForm::hdSpeed1_slot() { setHandWheelRatioButton(0); }
void TarnexForm::hdSpeed2_slot() { setHandWheelRatioButton(1); }
void TarnexForm::hdSpeed3_slot() { setHandWheelRatioButton(2); }

}  // namespace tarnex
