// The run part of `tarnex-check --run`: after a successful preview, the program runs on the
// simulated machine in virtual time through the window's feeder and monitor, and these lines
// report it:
//   run records SENT EXECUTED   records written to the controller / its done count
//   run end X Y Z A             the controller's counters (steps) when the last record executed,
//                               before the return after M2/M30
//   run time S                  machine seconds from the stream's start to that moment
//   run dry N                   times the controller's queue ran empty with records still to send
//   run peak X Y Z A            per axis SPEED/ACC: the highest speed (mm/min) and acceleration
//                               (mm/s²) the machine gave it over the run, the return included,
//                               over a 20 ms window (sim_machine.cpp: Speed and acceleration peaks)
// Before them, one line per pause the run took:
//   run pause T LINE X Y Z A    T the script's clock (seconds), LINE the line the run goes on
//                               from, X Y Z A the counters where the machine came to rest
// Single-threaded caller; the run's parse and feeder threads come and go inside.
#pragma once

#include "tools/operator_script.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/headless_run.h"

namespace tarnex {

struct CheckRunOptions {
  // Resume from break file `breakSlot` (0..5) of the data directory instead of running from the
  // top: the tool first goes to the break point (its recorded counters), then the job runs from the
  // recorded segment. The record must belong to `programFile` and match its size.
  int breakSlot = -1;
  std::string programFile;
  // Keep break point 6 of the data directory current while the program runs, as the window does.
  bool journal = false;
  // The operator script, its times counted from the first stream the controller opened.
  std::vector<OperatorAction> script;
  // The preview has reached this start line (above 1): the run starts there, the tool carried
  // from the program origin to the start of that block first.
  int fromLine = 0;
  // Where the machine's trace goes (tools/headless_run.h); empty: nowhere.
  std::string traceFile;
  // The run is stopped (exit 3) after this much wall-clock time.
  double maxWallSeconds = 86400;
  // Print "eta T REMAINING" every this many seconds of machine time (0: never).
  double etaEverySeconds = 0;
  // A pause records break point 6 in the data directory, as the window does; false where the
  // data directory is the shipped files (the fallback without --data-dir), which are not the
  // operator's to write.
  bool recordsBreakPoints = true;
  // The controller's work zero the preview ran with (steps from machine zero): the run's frame
  // has the same, with machine zero set so that the tool, at the counters' 0, stands at work
  // zero. A run with another work zero than its preview's would shift every work-system switch
  // and every move in machine coordinates against what the preview said.
  std::int32_t workOffset[3] = {0, 0, 0};
};

// Runs the previewed program (the parse runs' selected program) and prints the lines to
// `report` ("run end" only when the run reached the program's end). 0 when the run reached the
// program's end or the program has nothing to run, 3 when it ended otherwise (the reason on
// standard error), 2 when the break point cannot be used or the trace file cannot be written
// (the reason on standard error).
int checkRun(std::FILE* report, const CheckRunOptions& options = {});

// Why a run did not end cleanly (exit 3), or nullptr: a changed program file, a limit trip, a
// controller error, the time bound, a stop, or the program's end not reached.
const char* runEndReason(const HeadlessResult& r);

}  // namespace tarnex
