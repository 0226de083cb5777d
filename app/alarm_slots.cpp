// The limit alarm in the window: the status line while it is on, the question that ends it once
// the switch is released, and the refusal of the commands it holds back. The alarm itself is
// machine/limit_alarm.h, followed by the run monitor's tick.
//
// Threads: GUI thread.
#include "app/prompter.h"
#include "app/tarnex_form.h"

#include <QLabel>
#include <QListWidget>

namespace tarnex {
namespace {

QString alarmText(const char* key, const LimitAlarm& a) {
  return formText(key).arg(QString::fromStdString(a.sidesText()));
}

}  // namespace

void TarnexForm::showLimitAlarm(const LimitAlarm::Change& change) {
  const LimitAlarm& a = runSession.limitAlarm;
  if (change.tripped) {
    gCodeMsgLabel->setText(alarmText(kLimitAlarmPressedText, a));
    parseResultList->addItem(alarmText(kLimitAlarmPressedText, a));
  }
  if (change.released) gCodeMsgLabel->setText(alarmText(kLimitAlarmReleasedText, a));
  if (a.confirmationDue()) askToEndLimitAlarm();
}

bool TarnexForm::askToEndLimitAlarm() {
  LimitAlarm& a = runSession.limitAlarm;
  // A box opened from a timer runs the event loop, and with it the timers: one question at a time.
  if (limitQuestionOpen_ || a.state() != LimitAlarm::State::Released) return false;
  limitQuestionOpen_ = true;
  const bool yes = prompter().ask(this, formText("linux Tarnex"), alarmText(kLimitAlarmQuestion, a),
                                  {formText("Yes"), formText("No")}) == 0;
  limitQuestionOpen_ = false;
  if (yes && a.confirm()) {
    gCodeMsgLabel->clear();
    parseResultList->addItem(formText(kLimitAlarmEndedText));
    return true;
  }
  a.decline();
  return false;
}

bool TarnexForm::limitAlarmRefuses() {
  const LimitAlarm& a = runSession.limitAlarm;
  if (!a.active()) return false;
  // Released: the operator may end the alarm now, and the command goes ahead.
  if (a.state() == LimitAlarm::State::Released) return !askToEndLimitAlarm();
  prompter().warn(this, formText("linux Tarnex"), alarmText(kLimitAlarmRefusedText, a), formText("OK"));
  return true;
}

bool TarnexForm::limitAlarmRefusesJog(int axis, int direction) {
  if (!runSession.limitAlarm.refusesJog(axis, direction)) return false;
  return limitAlarmRefuses();
}

}  // namespace tarnex
