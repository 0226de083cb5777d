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
#include "motion/value_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnex {

inline constexpr int kCoordinateFileLines = 29;

// The 29 lines for `selectedSystem` and the coordinate fields of `s`.
std::string formatCoordinateFile(std::int32_t selectedSystem, const MachineSettings& s);

// Reads `text` into `selectedSystem` and the coordinate fields of `s`; values not supplied keep
// what they held. Returns the number of values read.
int parseCoordinateFile(const std::string& text, std::int32_t& selectedSystem, MachineSettings& s);

// As parseCoordinateFile, and every value must lie in its range (work system 0 to 5, lengths
// within ±kMaxLengthMm, scales 0.001 to 1000): a value outside keeps what it held, and its line
// in `text` is appended to `rejectedLines`.
int parseCoordinateFileChecked(const std::string& text, std::int32_t& selectedSystem, MachineSettings& s,
                               std::vector<int>* rejectedLines);

// Sets the coordinate fields of `s` to their defaults, then reads the data directory's file over
// them with the ranges above; `selectedSystem` changes only when the file supplies it in range.
// Returns the number of values read, -1 when the file cannot be opened or is not a regular
// file. Lines out of range and a file that is not regular or cannot be read are appended to
// `problems`.
int loadCoordinateFile(std::int32_t& selectedSystem, MachineSettings& s,
                       std::vector<valuefile::FileProblem>* problems = nullptr);

// Before the coordinate fields of `s` are stored and saved: each one outside its range takes the
// value of `fallback` (what was in force), so that the file always reads back as written.
// Returns the file lines of the fields put back.
std::vector<int> keepCoordinatesInRange(MachineSettings& s, const MachineSettings& fallback);

// Writes the data directory's file through the safe save; false when it cannot be written.
bool saveCoordinateFile(std::int32_t selectedSystem, const MachineSettings& s);
// The start-up found the file but could not read it (no permission, an I/O error, not a regular
// file): it is left as it is, and saveCoordinateFile writes nothing until the next start.
bool coordinateFileLeftAlone();

}  // namespace tarnex
