// Values a program may write that the machine cannot carry out as written. Each is refused with
// its own error instead of being run as something else: an R too small for its arc (it would
// become a half circle), a dwell the record cannot hold whole (it would be cut to 32.767 s, or a
// negative one to 0), an O or N number beyond the range (it would saturate and clash with
// another), a feed slower than the controller can step (10 mm would take a week).
//
// Threads: pure functions. Units: lengths in program units, seconds, mm/min.
#pragma once

#include "motion/machine_settings.h"

#include <cstdint>

namespace tarnex::gcode {

// An arc by radius from (x0, y0) to (x1, y1) exists: |r| is at least half the chord, up to the
// rounding of the single-precision words it was written with (a relative 1e-6), as peers accept
// it ("arc radius too small" otherwise).
bool radiusReachesEnd(double x0, double y0, double x1, double y1, double r);

// The longest dwell a record holds (its 16-bit count of milliseconds), seconds.
inline constexpr float kMaxDwellSeconds = 32.767f;
// 0 .. kMaxDwellSeconds, the value written (a NaN is no dwell at all).
bool dwellRecordable(float seconds);

// An O or N number the scanner read whole: the scanner holds numbers beyond 2147483646 at
// 2147483647, where every one of them would be the same program or label.
bool numberInRange(std::int32_t n);

// Every axis can step at `feedMmMin`: its step period fits the controller's 32-bit count.
bool feedRunnable(float feedMmMin, const MachineSettings& s);

}  // namespace tarnex::gcode
