// The coordinate file ".coordinate" of the data directory: the selected work system, the soft
// limits, the program scale, the six work offsets and the gauge height, 29 lines:
//   1      "%d"  selected work system (0..5 for G54..G59)
//   2-4    "%f"  workspaceLimitPlus X, Y, Z
//   5-7    "%f"  workspaceLimitMinus X, Y, Z
//   8-10   "%f"  programScale X, Y, Z
//   11-28  "%f"  G54 .. G59, each X, Y, Z
//   29     "%f"  graHeight
// read back as one "%d\n" group, nine "%f\n%f\n%f\n" groups and one "%f\n" group.
//
// Threads: GUI thread; no shared state.
//
// Units: millimetres (scale factors have none).
#pragma once

#include "motion/machine_settings.h"

#include <cstdint>
#include <string>

namespace tarnex {

inline constexpr int kCoordinateFileLines = 29;

// The 29 lines for `selectedSystem` and the coordinate fields of `s`.
std::string formatCoordinateFile(std::int32_t selectedSystem, const MachineSettings& s);

// Reads `text` into `selectedSystem` and the coordinate fields of `s`; values not supplied keep
// what they held. Returns the number of values read.
int parseCoordinateFile(const std::string& text, std::int32_t& selectedSystem, MachineSettings& s);

// Sets the coordinate fields of `s` to their defaults, then reads the data directory's file over
// them; `selectedSystem` changes only when the file supplies it. Returns the number of values
// read, -1 when the file cannot be opened.
int loadCoordinateFile(std::int32_t& selectedSystem, MachineSettings& s);

// Writes the data directory's file through the safe save; false when it cannot be written.
bool saveCoordinateFile(std::int32_t selectedSystem, const MachineSettings& s);

}  // namespace tarnex
