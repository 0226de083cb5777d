// RunEta: the remaining time, the share done and the elapsed machine time of a job, for the
// window's status line and overlay and for `tarnex-check --run --eta-every`.
//
// The remaining time is the planned time of what is still to run (gcode/record_plan.h): the
// records after the one executing, each stretched by the override in force for its class (feed
// or rapid; a dwell is never stretched), and what is left of the executing record. How far the
// executing record has got is counted in its own terms - machine time multiplied by the
// override it ran at - so a change of override halfway through a record is taken exactly.
// Records retired by the monitor move the count on; whatever a tick ran past a record's end goes
// to the next one.
//
// Paused time is neither elapsed nor spent: between the pause and the next stream the values
// stand still (a resume opens a new stream that starts with the interrupted record, whose part
// already cut stays counted).
//
//   start(plan, first) ─> tick(...) each monitor tick ─> remaining / elapsed / fraction
//
// Threads: the thread that runs the monitor (GUI thread or a headless run). Units: seconds.
#pragma once

#include "gcode/record_plan.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarnex {

class RunEta {
 public:
  // A job starts at record `first` of `plan` (0 from the top); a null plan shows nothing.
  void start(std::shared_ptr<const gcode::RecordPlan> plan, std::size_t first);
  // Nothing to show (an MDI line, no plan).
  void clear();
  // A resume is starting. `withinRecord`: it goes on inside the record the pause interrupted
  // (which the monitor retired at the pause), so that record is executing again with the part
  // already cut counted; otherwise it goes on with the next record.
  void resume(bool withinRecord);
  // One monitor tick at `nowSeconds` (a monotonic clock: machine time in a headless run).
  // `streaming`: a program stream runs (not paused, not ended); `retired`: the records the
  // monitor has retired in this stream; `ended`: the program's last record has run. The
  // sliders are 1..15 (10 = 100 %). `executingLine`: the program line of the record the
  // controller works on now (-1 not known); when the count has drifted from the plan (a resumed
  // stream re-planned from its first segment may hold a record more or less than the preview
  // had there), the count is set back on the nearest record of that line.
  void tick(double nowSeconds, bool streaming, std::int32_t retired, int feedSlider, int rapidSlider,
            bool ended, std::int32_t executingLine = -1);

  bool active() const { return plan_ != nullptr; }
  // With the overrides of the last tick.
  double remainingSeconds() const;
  double elapsedSeconds() const { return elapsed_; }
  // elapsed / (elapsed + remaining), 0..1.
  double fractionDone() const;
  std::size_t executingRecord() const { return current_; }

 private:
  double factor(std::size_t record) const;  // the override of the record's class, 1 = 100 %
  void advance(std::int32_t records);        // past `records` finished records

  std::shared_ptr<const gcode::RecordPlan> plan_;
  std::size_t current_ = 0;   // the record executing
  double progress_ = 0;       // of it, seconds at 100 %
  double elapsed_ = 0;        // machine time of streams of this job
  double lastNow_ = 0;
  std::int32_t lastRetired_ = 0;
  std::int32_t pending_ = 0;  // retired in the tick that ended a stream, not yet counted
  bool wasStreaming_ = false;
  bool streamSeen_ = false;  // the retired count is this stream's
  bool ended_ = false;
  double feed_ = 1, rapid_ = 1;
};

}  // namespace tarnex
