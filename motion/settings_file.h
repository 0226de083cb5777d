// The settings file ".curveSetting" of the data directory: the machine settings that are not in
// the coordinate file, as 65 lines of text, one value per line, integers written "%d", reals
// "%f" (six decimals), in eleven groups that are read back group by group.
//
// Threads: GUI thread (start-up and settings commits); no shared state.
#pragma once

#include "motion/machine_settings.h"

#include <string>

namespace tarnex {

inline constexpr int kSettingsFileLines = 65;

// The 65 lines of the file for `s`, exactly as written.
std::string formatSettingsFile(const MachineSettings& s);

// Reads the values of `text` into `s` group by group; a value that is missing or does not convert
// ends its group, and the next group goes on from the same place (the behaviour of reading each
// group with one scanf). Values not supplied keep what `s` held. Returns how many values were
// read (65 for a complete file).
int parseSettingsFile(const std::string& text, MachineSettings& s);

// Reads the file at `path` into `s` (see parseSettingsFile). Returns -1 when the file cannot be
// opened (then `s` is unchanged), else the number of values read.
int readSettingsFile(const std::string& path, MachineSettings& s);

// Defaults overlaid with the data directory's settings file; a missing or short file leaves the
// defaults silently.
MachineSettings loadSettingsFile();

// Writes the data directory's settings file through the safe save. False when it cannot be
// written (the old file then stays as it was).
bool saveSettingsFile(const MachineSettings& s);

}  // namespace tarnex
