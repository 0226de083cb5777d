// The settings file ".curveSetting" of the data directory: the machine settings that are not in
// the coordinate file, as 65 lines of text, one value per line, integers written "%d", reals
// "%f" (six decimals), in eleven groups that are read back group by group.
//
// Threads: GUI thread (start-up and settings commits); no shared state.
#pragma once

#include "motion/machine_settings.h"
#include "motion/value_file.h"

#include <string>
#include <vector>

namespace tarnex {

inline constexpr int kSettingsFileLines = 65;

// The largest step pulse a settings file may hold (steps per millimetre), and the longest length
// (gauge position, lift, soft limit, work offset) a settings or coordinate file may hold: at the
// largest step pulse it is still within the host's step range.
inline constexpr double kMaxStepPulse = 100000;
inline constexpr double kMaxLengthMm = 10000;

// The 65 lines of the file for `s`, exactly as written.
std::string formatSettingsFile(const MachineSettings& s);

// Reads the values of `text` into `s` group by group; a value that is missing or does not convert
// ends its group, and the next group goes on from the same place (the behaviour of reading each
// group with one scanf). Values not supplied keep what `s` held. Returns how many values were
// read (65 for a complete file).
int parseSettingsFile(const std::string& text, MachineSettings& s);

// As parseSettingsFile, and every value must lie in its field's range (a step pulse of 1 to
// 100 000, speeds of 1 to 1 000 000 mm/min, flags 0 or 1, lengths within ±kMaxLengthMm, ...): a
// value outside keeps what `s` held, and its line in `text` is appended to `rejectedLines`.
int parseSettingsFileChecked(const std::string& text, MachineSettings& s, std::vector<int>* rejectedLines);

// Before a commit is saved: every field of `s` outside its range takes the value of `fallback`
// (what was in force), so that the file always reads back as written. Returns the file lines of
// the fields put back.
std::vector<int> keepSettingsInRange(MachineSettings& s, const MachineSettings& fallback);

// Reads the file at `path` into `s` (see parseSettingsFile, no ranges). Returns -1 when the
// file cannot be opened or is not a regular file (then `s` is unchanged), else the number of
// values read.
int readSettingsFile(const std::string& path, MachineSettings& s);

// Defaults overlaid with the data directory's settings file, every value checked against its
// range; a missing or short file leaves the defaults silently. What is wrong with the file (a
// value out of range and its line, a file that is not a regular file or cannot be read) is
// appended to `problems` for the start-up's message.
MachineSettings loadSettingsFile(std::vector<valuefile::FileProblem>* problems = nullptr);

// Writes the data directory's settings file through the safe save. False when it cannot be
// written (the old file then stays as it was).
bool saveSettingsFile(const MachineSettings& s);
// The start-up found the file but could not read it (no permission, an I/O error, not a regular
// file): it is left as it is, and saveSettingsFile writes nothing until the next start.
bool settingsFileLeftAlone();

}  // namespace tarnex
