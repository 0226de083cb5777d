// Resume checks: a program run once without interruption on the simulated machine, then again
// with pauses placed at chosen machine times - inside records of every class, with the
// controller's queue run dry, during the positioning move before the stream opens, during a
// resume's own return move - each resumed at once, or recorded as break point 6, stopped and
// resumed from that record as `tarnex-check --run --break 5` does. An interrupted run is exact
// when the machine finished the same program records with the same end counters, in the same
// order, with the same step pulses per axis, made the same dwells (every one a pause dropped or
// cut short made again, none twice), and ended on the same counters with the spindle and coolant
// as the uninterrupted run left them.
//
// The sweep test (tests/machine/test_resume_sweep.cpp) runs a few points of a few programs;
// bench/resume_sweep runs every point of many and prints the figures.
//
// Threads: the calling thread plays the GUI thread (tools/headless_run.h). One bench at a time
// per process: the parse, run and device state are global. Units: steps; milliseconds of the
// script's clock (0 when the controller opened the run's first stream).
#pragma once

#include "motion/machine_settings.h"
#include "tools/headless_run.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnex::sweep {

struct Job {
  std::string name;
  std::string program;
  int fromLine = 0;  // above 1: the run starts at that line, the tool carried there first
  // Where the tool stands before the run, in steps from work zero. Not at the origin, the
  // window asks "start at current?", and the job answers "No": the tool returns to work zero
  // first (a positioning move before the stream).
  std::array<std::int32_t, 3> toolAt{};
};

// What a run did, as the machine's trace tells it.
struct Picture {
  bool reachedEnd = false;
  std::vector<TracedRecord> program;  // the program records finished, all runs, in order
  std::array<std::int64_t, 4> programSteps{};
  std::array<std::int32_t, 4> end{};  // the counters when the last program record ended
  std::vector<TracedRecord> records;  // of the last run (a break resume: of the resumed one)
  std::vector<PauseTaken> pauses;
  std::vector<std::string> trace;     // the trace lines, all runs, in order
  std::vector<MadeDwell> dwells;      // made in full by the program's streams, all runs, in order
  int spindleAtEnd = 0;               // the machine's spindle and coolant after the last run
  bool coolantAtEnd = false;
};

enum class Way { Resume, BreakFile };

struct Point {
  std::string where;             // what the point is inside (a record class, "start move", ...)
  std::vector<double> pausesMs;  // the operator's pauses, each resumed at once but the last with
                                 // BreakFile; the last one is `dry` when set
  bool dry = false;              // the last pause waits until the controller's queue ran dry
  Way way = Way::Resume;
};

// The class of a program record, for the figures: line, rapid, arc, helix, dwell.
std::string recordClass(const TracedRecord& r);

class Bench {
 public:
  // The data directory must be set (datadir::setRoot); the program files go into it. A small
  // controller queue (records) lets the queue run dry inside small programs too.
  explicit Bench(const MachineSettings& settings = {}, std::size_t queueCapacity = 32);
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // The job run to its end without an operator. reachedEnd false: it did not (or had errors).
  Picture whole(const Job& job);
  // The job with the pauses of `point`.
  Picture interrupted(const Job& job, const Point& point, const Picture& whole);
  // The points of a job: in each program record at `fractions` of its time, with the queue dry
  // after a few of them, in the move before the stream at the same fractions, and in the
  // return move of a resume. `everyRecord` false takes at most two records of each class.
  std::vector<Point> points(const Job& job, const Picture& whole, const std::vector<double>& fractions,
                            bool everyRecord);

  // Empty when `other` ended exactly as `whole`, else the first difference.
  static std::string compare(const Picture& whole, const Picture& other);
  // Empty when `other` (a run from a start line) cut the last `count` program records of
  // `whole` alike, ended on its counters, and its move before the stream ended where `whole`
  // stood before those records; else the first difference.
  static std::string compareTail(const Picture& whole, const Picture& other, std::size_t count);

 private:
  struct Run;
  bool prepare(const Job& job, RunSession& session, HeadlessOptions& options);
  HeadlessResult runOnce(RunSession& session, HeadlessOptions options);
  HeadlessResult resumeFromBreak(const Job& job);
  void reset();
  void freshMachine();

  MachineSettings settings_;
  std::size_t queueCapacity_ = 32;
  double wholeMs_ = 0;  // machine time of the last uninterrupted run (its last record's end)
  std::unique_ptr<sim::SimMachine> machine_;
  std::string programPath_;
};

}  // namespace tarnex::sweep
