// The operator script of a headless run: what an operator does at given machine times - pause,
// resume, stop, the two override sliders, pressing and releasing a limit switch. Parsed from
// the `--at T:ACTION` words of `tarnex-check --run`; tools/headless_run.h plays it.
//
//   T        machine seconds, a plain decimal number (digits, at most one point): "2", "0.35"
//   ACTION   pause | resume | stop | feed=PCT | rapid=PCT | limit=AXIS+ | limit=AXIS- | release
//            PCT the slider's percentage: feed 10..150, rapid 10..100, in steps of 10
//            AXIS X, Y, Z or A (either case)
//
// No Qt, no device: plain values, safe to feed with any text. Units: milliseconds of machine
// time in the parsed action.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnex {

struct OperatorAction {
  enum Kind {
    Pause,
    Resume,
    Stop,
    LimitSwitch,   // a limit switch pressed and held (`axis`, `plusSide`)
    LimitRelease,  // every held limit switch let go
    FeedOverride,  // the G1 slider at `percent`
    RapidOverride  // the G0 slider at `percent`
  } kind = Pause;
  // Machine time of the script's clock. A resume waits, as the button does, until a pause has
  // been taken, the feeder has ended and the controller is at rest.
  double atMs = 0;
  int percent = 100;     // FeedOverride, RapidOverride: 10..150 (feed) or 10..100 (rapid)
  int axis = 0;          // LimitSwitch: 0 X, 1 Y, 2 Z, 3 A
  bool plusSide = true;  // LimitSwitch: the switch at the positive end

  // The slider value the controller takes for an override: percent / 10.
  int sliderValue() const { return percent / 10; }
};

// Parses one "T:ACTION"; an empty text on success, else what is wrong with it.
std::string parseOperatorAction(std::string_view text, OperatorAction* out);
// The "T:ACTION" text of an action (times in seconds, shortest exact form of the millisecond).
std::string formatOperatorAction(const OperatorAction& action);
// Puts the actions in time order; actions at the same time keep the order they were given in.
void sortScript(std::vector<OperatorAction>& script);

// A plain decimal number of seconds (as the script's times are written) into milliseconds.
bool parseMachineSeconds(std::string_view text, double* ms);

}  // namespace tarnex
