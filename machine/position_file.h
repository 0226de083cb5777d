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
#include "motion/value_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnex {

inline constexpr int kPositionFileLines = 13;
inline constexpr const char* kAbnormalEndQuestion =
    "cnc fei zhenchang jiesu!\njuxu zairu weizhi xinxi?";

std::string formatPositionFile(std::int32_t firstLine, const MachineFrame& frame);

// Writes the data directory's file through the safe save; false when it cannot be written, or
// when the start-up left an unreadable file alone (positionFileLeftAlone).
bool savePositionFile(std::int32_t firstLine, const MachineFrame& frame);

// The start-up reading of the file. When it reads: a first line of 1 (orderly end) loads the
// three groups into `frame`; anything else asks kAbnormalEndQuestion through the host - "Yes"
// loads the three groups, "No" loads the work offset and the machine zero and sets
// position = workOffset - machineZero. Then the file is rewritten with first line 0 and the
// resulting frame; a missing file is written the same way, from `frame` as it is. A file that
// exists but cannot be read (no permission, an I/O error, not a regular file) is left alone:
// `frame` keeps its values, the problem is appended to `problems`, and savePositionFile writes
// nothing until the next start, so the machine zero and work offsets in it are not lost.
// Returns false when the file was not (re)written.
bool loadPositionFileAtStartup(MachineFrame& frame, std::vector<valuefile::FileProblem>* problems = nullptr);

// The start-up left the file alone (see above).
bool positionFileLeftAlone();

// The position file kept current while the program runs, so that a kill or a power cut never
// restores the counters of an earlier start: whenever the machine has come to rest (no direct
// motion, and no records queued unless it is paused) with a frame other than the one last
// written, the file is written with first line 0 through the safe save - at most once every
// kIntervalMs; a change within that time is written once it has passed.
class PositionJournal {
 public:
  static constexpr std::int64_t kIntervalMs = 1000;

  // The file holds `frame` (the start-up wrote it); nothing is written until the frame changes.
  void written(const MachineFrame& frame) { last_ = frame; }
  // Every poll: the status and the frame as read now, and a monotonic clock. True when the file
  // was written (or the write was tried and failed: it is tried again after kIntervalMs).
  bool tick(std::uint16_t status, const MachineFrame& frame, std::int64_t nowMs);

 private:
  std::optional<MachineFrame> last_;
  std::optional<std::int64_t> lastWriteMs_;
};

}  // namespace tarnex
