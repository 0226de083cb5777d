// The limit alarm: the state the machine is kept in after a limit report ("limit protected!"),
// until the operator has moved off the switch and confirmed.
//
//            a limit report                the report goes away
//   Clear ──────────────────> Pressed ─────────────────────────> Released
//     ▲                          ▲          a new report             │
//     │                          └───────────────────────────────────┤
//     └──────────────────── the operator confirms ───────────────────┘
//
// While the alarm is on, the commands that would move the machine without the operator steering
// it off the switch are refused with a text naming the tripped side: Start (and a break-point
// resume), MDI, the returns to machine and work zero, the move to a break point and tool
// setting. A jog towards the tripped side is refused too; a jog away from it is allowed - that is
// how the operator gets off the switch.
//
// The controller reports only the side of a limit (status bit 0 for +, bit 1 for -), not its
// axis. The axis is found from the counters: an axis standing on its soft limit on that side;
// else the axes that moved towards that side since the last poll (the one that ran into the
// switch); else those that last moved that way within the few polls before; else - nothing
// moved, a switch pressed at rest - X, Y and Z alike, so that none of them is jogged into it.
//
// A plain value: each poll is handed the status and the counters and the alarm says what
// changed; it never touches the device.
//
// Threads: the thread of the run monitor (GUI thread, or a headless run in its place).
//
// Units: counters in steps; axes 0 X, 1 Y, 2 Z.
#pragma once

#include "motion/machine_settings.h"

#include <cstdint>
#include <string>

namespace tarnex {

// Texts (catalogue keys); %1 is the tripped side, "X+" or "X+/Y+".
inline constexpr const char* kLimitAlarmPressedText = "limit alarm: %1 limit switch pressed";
inline constexpr const char* kLimitAlarmReleasedText =
    "limit alarm: %1 limit switch released, waiting for confirmation";
inline constexpr const char* kLimitAlarmRefusedText =
    "limit alarm: %1 limit switch pressed.\nonly a jog away from it is possible.\n";
inline constexpr const char* kLimitAlarmQuestion =
    "the %1 limit switch is released.\nend the limit alarm?";
inline constexpr const char* kLimitAlarmEndedText = "limit alarm ended";

class LimitAlarm {
 public:
  enum class State { Clear, Pressed, Released };

  // What one poll changed.
  struct Change {
    bool tripped = false;   // a new limit report: the alarm is (again) Pressed
    bool released = false;  // the report went away: Released, waiting for the operator
  };

  // Every poll (40 ms): the status and the counters X, Y, Z, A read now, and the committed
  // settings (their soft limits). `ignoreReport`: a limit report that does not count now (an
  // MDI line run with limits turned off); the motion is still followed.
  Change observe(std::uint16_t status, const std::int32_t counters[4], const MachineSettings& s,
                 bool ignoreReport = false);

  State state() const { return state_; }
  bool active() const { return state_ != State::Clear; }
  // The tripped sides, "X+", "Y-" or several joined by "/" ("X+/Y+").
  std::string sidesText() const;
  // The alarm refuses a jog of `axis` (0..2) in `direction` (1 plus, 0 minus): it runs towards a
  // tripped side.
  bool refusesJog(int axis, int direction) const;
  // Whether the side `plus` of `axis` tripped.
  bool tripped(int axis, bool plus) const { return (sides_ >> bit(axis, plus)) & 1u; }

  // The switch is released and the machine at rest, and the operator has not been asked since
  // (or said no since): time to ask for the confirmation.
  bool confirmationDue() const { return state_ == State::Released && atRest_ && !declined_; }
  // The operator confirmed: a released alarm ends (true); while the switch is pressed nothing
  // changes (false).
  bool confirm();
  // The operator did not confirm: not asked again by itself until the next release.
  void decline() { declined_ = true; }

 private:
  static int bit(int axis, bool plus) { return 2 * axis + (plus ? 0 : 1); }
  void findAxes(bool plus, const std::int32_t counters[4], const MachineSettings& s);

  State state_ = State::Clear;
  std::uint8_t sides_ = 0;      // bit 2 * axis (+) and 2 * axis + 1 (-)
  std::uint16_t reported_ = 0;  // limit bits of the last poll
  bool atRest_ = true;
  bool declined_ = false;
  // The motion seen by the polls: the last counters, each axis' last direction of travel and
  // how many polls ago it last moved.
  bool havePrevious_ = false;
  std::int32_t previous_[4] = {};
  int lastDirection_[3] = {};
  int pollsSinceMove_[3] = {};
  int movedNow_[3] = {};  // direction of travel since the last poll, 0 none
};

}  // namespace tarnex
