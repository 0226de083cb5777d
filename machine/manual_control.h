// Manual control: jogging with the six jog buttons - continuously at the low or high jog speed
// until the button is let go, or by a fixed step of 0.02, 0.1 or 1 mm - and the words of the
// controller's hand wheel (its axes and its steps per detent).
//
// A continuous jog is a seek of one axis with its run and direction bits; it ends when a word
// without run bits is sent (`endContinuousJog`). The window calls that on the button's release
// and also whenever the release may never come (focus lost, a box opening, the button disabled
// or hidden, the window closing), so that an axis never runs on into a limit.
//
// Threads: GUI thread. `jogActive` is the window's byte: set while a continuous jog runs.
//
// Units: speeds mm/min; distances steps.
#pragma once

#include "machine/machine_frame.h"
#include "motion/machine_settings.h"

#include <cstdint>

namespace tarnex {

// Jog modes, the field `jogMode` of the window.
enum JogMode : int {
  kJogLowSpeed = 0,   // continuous at `handLoSpeed`
  kJogHighSpeed = 1,  // continuous at `handHiSpeed`
  kJogStepFine = 2,   // steps of 0.02 mm
  kJogStepMedium = 3, // steps of 0.1 mm
  kJogStepCoarse = 4, // steps of 1 mm
};
inline constexpr int kJogModeCount = 5;

constexpr bool isContinuousJog(int mode) { return mode == kJogLowSpeed || mode == kJogHighSpeed; }

// The limit handling of a jog, an MDI run or a stop: bit 13 (ignore limits) exactly when the
// operator turned limits off.
constexpr std::uint16_t limitModeWord(bool ignoreLimits) { return ignoreLimits ? 0x2000 : 0; }

// The control word of a continuous jog of `axis` (0..2), `direction` 1 plus, 0 minus: the axis'
// run bit and direction bit with the limit mode ("Y-" alone is 0x0004, 0x2004 limits off).
std::uint16_t continuousJogWord(int axis, int direction, bool ignoreLimits);

// The distance of a jog step in steps: stepPulse x 0.02 (mode 2) or x 0.1 (mode 3) in double
// precision, truncated, or stepPulse itself (mode 4). 0 for a continuous mode.
std::int32_t jogStepSteps(std::uint32_t stepPulse, int mode);

// A jog press on `axis` (0..2) in `mode`, `direction` 1 plus, 0 minus. The device-free check
// first; a busy controller clears `jogActive` and nothing moves - a continuous jog still marked
// under way is ended then (its release was lost). A continuous mode sets
// `jogActive`, sends closeStream and seeks the axis at its jog speed; a step mode sets the limit
// mode and sends a positioning move of one step on the axis.
CommandOutcome jog(int axis, int mode, int direction, bool ignoreLimits, const MachineSettings& s,
                   std::uint8_t& jogActive);

// Ends a continuous jog under way: in a continuous `mode` with `jogActive` set, sends the limit
// mode word without run bits and clears `jogActive`. Nothing otherwise (a step jog runs its
// step out). The caller has passed the device-free check. True when the word was sent.
bool endContinuousJog(int mode, bool ignoreLimits, std::uint8_t& jogActive);

// The hand-wheel word: 0 while the wheel is off; otherwise bit 0 and one bit per selected axis
// (bit 1 X, bit 2 Y, bit 3 Z), so Y alone is 5 and X, Y, Z together 15.
std::uint16_t handWheelWord(bool on, bool x, bool y, bool z);

// Steps per detent of the three hand-wheel ratio buttons "X1", "X2", "X5" (0..2): 2, 4, 10 -
// the multiples 1, 2 and 5 of the base ratio 2.
std::uint16_t handWheelRatio(int button);

}  // namespace tarnex
