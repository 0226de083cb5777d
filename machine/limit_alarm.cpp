#include "machine/limit_alarm.h"

#include "device/motion_device.h"
#include "machine/soft_limits.h"

namespace tarnex {
namespace {

// Polls (40 ms each) within which an axis' last travel still counts as the one that tripped.
constexpr int kRecentPolls = 3;

}  // namespace

LimitAlarm::Change LimitAlarm::observe(std::uint16_t status, const std::int32_t counters[4],
                                       const MachineSettings& s, bool ignoreReport) {
  // [Motion] which way each axis travelled since the last poll.
  for (int a = 0; a < 3; ++a) {
    const std::int64_t d = havePrevious_ ? std::int64_t{counters[a]} - previous_[a] : 0;
    movedNow_[a] = d > 0 ? 1 : d < 0 ? -1 : 0;
    if (movedNow_[a] != 0) {
      lastDirection_[a] = movedNow_[a];
      pollsSinceMove_[a] = 0;
    } else if (pollsSinceMove_[a] < 1000) {
      ++pollsSinceMove_[a];
    }
  }
  for (int a = 0; a < 4; ++a) previous_[a] = counters[a];
  havePrevious_ = true;
  atRest_ = (status & kStatusMovingMask) == 0;

  Change change;
  const std::uint16_t bits = ignoreReport ? reported_ : (status & kStatusLimitMask);
  const std::uint16_t fresh = bits & static_cast<std::uint16_t>(~reported_);
  reported_ = bits;
  if (fresh) {
    // [Trip] a side newly reported: the alarm is on, with the axes that ran into it.
    if (state_ != State::Pressed) sides_ = 0;
    if (fresh & kStatusLimitPlus) findAxes(true, counters, s);
    if (fresh & kStatusLimitMinus) findAxes(false, counters, s);
    state_ = State::Pressed;
    declined_ = false;
    change.tripped = true;
  } else if (state_ == State::Pressed && bits == 0) {
    // [Release] nothing reported any more: the operator confirms before the alarm ends.
    state_ = State::Released;
    declined_ = false;
    change.released = true;
  }
  return change;
}

void LimitAlarm::findAxes(bool plus, const std::int32_t counters[4], const MachineSettings& s) {
  const int towards = plus ? 1 : -1;
  std::uint8_t found = 0;
  // An axis standing exactly on its soft limit on that side stopped there (the controller
  // refuses the step beyond it; an axis taken past it with limits turned off is not the one).
  for (int a = 0; a < 3; ++a) {
    const float limitMm = plus ? s.workspaceLimitPlus[a] : s.workspaceLimitMinus[a];
    if (counters[a] == limitSteps(s.stepPulse[a], limitMm)) found |= 1u << bit(a, plus);
  }
  // The axes travelling that way when it tripped.
  if (!found) {
    for (int a = 0; a < 3; ++a)
      if (movedNow_[a] == towards) found |= 1u << bit(a, plus);
  }
  if (!found) {
    for (int a = 0; a < 3; ++a)
      if (lastDirection_[a] == towards && pollsSinceMove_[a] <= kRecentPolls) found |= 1u << bit(a, plus);
  }
  // Nothing moved that way: any of them may stand on it.
  if (!found) {
    for (int a = 0; a < 3; ++a) found |= 1u << bit(a, plus);
  }
  sides_ |= found;
}

std::string LimitAlarm::sidesText() const {
  std::string text;
  for (int a = 0; a < 3; ++a) {
    for (bool plus : {true, false}) {
      if (!tripped(a, plus)) continue;
      if (!text.empty()) text += '/';
      text += "XYZ"[a];
      text += plus ? '+' : '-';
    }
  }
  return text;
}

bool LimitAlarm::refusesJog(int axis, int direction) const {
  if (!active() || axis < 0 || axis > 2) return false;
  return tripped(axis, direction == 1);
}

bool LimitAlarm::confirm() {
  if (state_ != State::Released) return false;
  state_ = State::Clear;
  sides_ = 0;
  declined_ = false;
  return true;
}

}  // namespace tarnex
