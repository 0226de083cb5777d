// The break journal: while a program runs, break point 6 (".break5") is kept current so that a
// power cut or a crash never loses the job. At most every 2 seconds, and at every pause, it
// records the segment now executing with no steps done and that segment's start as the break
// position; a resume from it goes back to that start and re-cuts at most that one segment.
//
// The start of a segment in counters is the program origin (the counters at which the program's
// travel position is 0) plus the segment's start position. The origin is taken where it is
// exact: when the stream of a run begins with no steps of its first segment done, the tool rests
// at that segment's start. A resume after a pause keeps the origin of the run it continues. A
// resume from inside a segment of a break file (steps already done) has no exact origin; its
// journal then holds the break point it was resumed from until the run ends.
//
// Every record goes through the atomic save; a record equal to the last one written is not
// written again (the panel's flash is not worn by a job that stands still).
//
// Threads: the thread of the run monitor (GUI thread, or a headless run in its place).
//
// Units: positions in steps, X, Y, Z, A; times in milliseconds.
#pragma once

#include "machine/break_file.h"
#include "motion/track_control.h"
#include "motion/track_list.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarnex {

// The job a journal record belongs to.
struct JournalJob {
  std::string path;  // the program file
  std::int32_t program = 0;
  ProgramExtents extents;
  float estimatedTime = 0.0f;
};

class BreakJournal {
 public:
  static constexpr std::int64_t kIntervalMs = 2000;

  // A new run (or resume): the next update writes whatever it finds.
  void beginRun() {
    lastBytes_.clear();
    lastWritten_.reset();
    lastWriteMs_.reset();
  }
  // The stream of a run begins with the tool at rest at `counters`, in front of `first` with no
  // steps of it done: the program origin is counters - first.start.
  void setOriginAtStreamStart(const std::int32_t counters[4], const TrackControl& first);
  // No exact origin for this run (a resume from inside a segment of a break file).
  void forgetOrigin() { origin_.reset(); }
  bool originKnown() const { return origin_.has_value(); }

  // Writes break point 6 for `executing` (the first segment not yet executed) when `force` is
  // set or kIntervalMs have passed since the last write, and the record differs from the last
  // one. Returns true when a file was written.
  bool update(const TrackControl* executing, const std::int32_t machineZero[4],
              const JournalJob& job, std::int64_t nowMs, bool force);

  // Writes `record` as break point 6 (the journal of a run without an exact origin).
  bool hold(const BreakRecord& record, std::int64_t nowMs);

  // The run reached the program's end: the record this run wrote last is written again marked
  // finished (BreakRecord::finished), so that no resume takes the tool back into the finished
  // work. False when this run wrote none (break point 6 then belongs to another job).
  bool finish(std::int64_t nowMs);

  // The break record a resume from a break file started from (held while the origin is unknown).
  std::optional<BreakRecord> resumedFrom;

  // The record update() would write for `executing`.
  BreakRecord recordFor(const TrackControl& executing, const std::int32_t machineZero[4],
                        const JournalJob& job) const;

 private:
  bool writeIfNew(const BreakRecord& r, std::int64_t nowMs);

  std::optional<std::array<std::int32_t, 4>> origin_;
  std::string lastBytes_;
  std::optional<BreakRecord> lastWritten_;
  std::optional<std::int64_t> lastWriteMs_;
};

}  // namespace tarnex
