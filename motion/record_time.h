// The running time of a motion record: the time the controller takes to execute it, counted the
// way the controller runs it - step period by step period along its ramp through the uploaded
// table, then its dwell. The preview adds these up into the program's estimated time, so the
// estimate is the machine's time (the simulated machine, which shares no code with this, is the
// judge: tests/motion/test_crosscheck.cpp holds every record class to the tick).
//
// Threads: a RecordTimer is built and used by one thread (the parse thread for the preview);
// it copies what it needs of the table, so the table may be replaced meanwhile.
//
// Units: ticks of the controller's 25 MHz clock; seconds.
#pragma once

#include "motion/motion_record.h"
#include "motion/updown_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnex {

class RecordTimer {
 public:
  // Times records against `table` (the table the controller was given; may be null: every
  // step then runs at the record's start period).
  explicit RecordTimer(const UpDownTable* table = nullptr);

  // The ticks of the record's motion, without its dwell.
  std::uint64_t motionTicks(const MotionRecord& r) const;
  // Motion and dwell, in seconds.
  double seconds(const MotionRecord& r) const { return seconds(r, motionTicks(r)); }
  // The same from the record's motion ticks already counted (motionTicks(r)), so that a caller
  // that keeps both walks the ramp once.
  static double seconds(const MotionRecord& r, std::uint64_t motionTicks);

 private:
  struct Block {
    int lo = 0, hi = 0;    // level-0 entry and last entry
    bool ordered = false;  // periods never get longer from lo to hi
  };
  const Block* blockOf(int entry) const;
  std::uint64_t period(long index) const { return range(index, index + 1); }
  // Sum of the periods of entries [from, to).
  std::uint64_t range(long from, long to) const {
    return prefix_[static_cast<std::size_t>(to)] - prefix_[static_cast<std::size_t>(from)];
  }
  std::uint64_t walkTicks(const MotionRecord& r, const Block& b, std::int64_t steps) const;

  // prefix_[i]: the sum of the table's entries 0 .. i-1, a period of 0 counted as 1 tick. An
  // entry's own period is the difference of two neighbours (one array instead of two keeps
  // more of the table in the cache).
  std::vector<std::uint64_t> prefix_;
  std::vector<Block> blocks_;
};

// The class a record's time is reported under in the timing cross-checks: its kind (line,
// rapid, arc, shallow or steep helix), its ramp (none, accelerating, decelerating, trapezoid, or
// ramps that meet), whether it starts at speed, and a dwell.
std::string timeClass(const MotionRecord& r, bool startsAtSpeed);

// One record's motion and dwell in seconds (builds a RecordTimer for the one call: for many
// records keep a RecordTimer).
double segmentSeconds(const MotionRecord& r, const UpDownTable* table);

}  // namespace tarnex
