// The planned time of every record of the last full preview, in program order: what the
// remaining-time display of a run (machine/run_eta.h) counts down from. A run from the top sends
// the preview's records in the same order, so the record the controller executes is found by
// counting; a run from a line or a break point starts at the first record of its line.
//
// Each record keeps its motion time at 100 % (which the controller stretches by the feed
// override for feed records, by the rapid override for rapid ones, step by step) and its dwell
// (never stretched). Suffix sums by class give the rest of the program from any record at once.
//
// Threads: the preview's parse thread records and commits the plan before it sets parseDone;
// the GUI thread (or a headless run) takes the committed plan once the parse is done. A plan
// once committed never changes: a new preview commits a new one. Its sums to the end are added
// up once, under a once flag, when the first run starts with it.
//
// Units: seconds of machine time at 100 % override.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarnex {

struct MotionRecord;

namespace gcode {

struct RecordPlan {
  std::string path;      // the program file previewed
  std::int32_t program = 0;  // and the program number in it
  std::vector<float> motionSeconds;  // at 100 %
  std::vector<float> dwellSeconds;
  std::vector<std::uint8_t> feed;    // 1 a feed record (G1/G2/G3), 0 a rapid one
  std::vector<std::int32_t> lineNo;  // the record's program line (0-based)
  // From record i to the end (n + 1 entries each, the last 0): feed motion, rapid motion, dwell.
  struct Rest {
    std::vector<double> feedAfter, rapidAfter, dwellAfter;
  };

  std::size_t size() const { return motionSeconds.size(); }
  // The sums from every record to the end, added up the first time a run asks for them (by
  // whichever thread asks first; a preview that no run follows never needs them). The plan must
  // be complete.
  const Rest& rest() const;
  // The record with its motion ticks (RecordTimer::motionTicks).
  void add(const MotionRecord& r, std::int32_t line, std::uint64_t motionTicks);
  // Makes room for `records` records before they are added.
  void reserve(std::size_t records);
  // The first record of line `line` or a later one (size() when none).
  std::size_t firstRecordFrom(std::int32_t line) const;

 private:
  mutable std::once_flag restOnce_;
  mutable Rest rest_;
};

// The preview's parse thread: a preview's run pass starts recording, adds each timed record,
// and commits the plan when the pass covered the whole program (else it is dropped).
void beginRecordPlan();
void recordPlanned(const MotionRecord& r, std::int32_t line, std::uint64_t motionTicks);
void endRecordPlan(bool commit);
// The plan of the last preview that covered the whole program; null before the first.
std::shared_ptr<const RecordPlan> plannedRecords();
// The same, when it is the plan of program `program` of the file `path`; else null (a plan of
// another program never stands for this one).
std::shared_ptr<const RecordPlan> plannedRecordsOf(const std::string& path, std::int32_t program);

}  // namespace gcode
}  // namespace tarnex
