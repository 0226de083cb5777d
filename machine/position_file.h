// The position file ".position" of the data directory: a journal of the machine frame, 13 lines
// of "%d":
//   1      1 after an orderly end (window closed, shutdown request), 0 while the program runs
//   2-5    workOffset X, Y, Z, A
//   6-9    machineZero X, Y, Z, A
//   10-13  position X, Y, Z, A
// read back as one "%d\n" group and three "%d\n%d\n%d\n%d\n" groups.
//
// Threads: GUI thread; no shared state.
//
// Units: steps.
#pragma once

#include "machine/machine_frame.h"

#include <cstdint>
#include <string>

namespace tarnex {

inline constexpr int kPositionFileLines = 13;
inline constexpr const char* kAbnormalEndQuestion =
    "cnc fei zhenchang jiesu!\njuxu zairu weizhi xinxi?";

std::string formatPositionFile(std::int32_t firstLine, const MachineFrame& frame);

// Writes the data directory's file through the safe save; false when it cannot be written.
bool savePositionFile(std::int32_t firstLine, const MachineFrame& frame);

// The start-up reading of the file. When it opens: a first line of 1 (orderly end) loads the
// three groups into `frame`; anything else asks kAbnormalEndQuestion through the host - "Yes"
// loads the three groups, "No" loads the work offset and the machine zero and sets
// position = workOffset - machineZero. Then, whether or not the file existed, the file is
// rewritten with first line 0 and the resulting frame. Returns false when that rewrite failed.
bool loadPositionFileAtStartup(MachineFrame& frame);

}  // namespace tarnex
