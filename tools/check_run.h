// The run part of `tarnex-check --run`: after a successful preview, the program runs on the
// simulated machine in virtual time through the window's feeder and monitor, and four lines
// report it:
//   run records SENT EXECUTED   records written to the controller / its done count
//   run end X Y Z A             the controller's counters (steps) when the last record executed,
//                               before the return after M2/M30
//   run time S                  machine seconds from the stream's start to that moment
//   run dry N                   times the controller's queue ran empty with records still to send
// Single-threaded caller; the run's parse and feeder threads come and go inside.
#pragma once

#include <cstdio>
#include <string>

namespace tarnex {

struct CheckRunOptions {
  // Resume from break file `breakSlot` (0..5) of the data directory instead of running from the
  // top: the tool first goes to the break point (machine zero is 0), then the job runs from the
  // recorded segment. The record must belong to `programFile` and match its size.
  int breakSlot = -1;
  std::string programFile;
  // Keep break point 6 of the data directory current while the program runs, as the window does.
  bool journal = false;
};

// Runs the previewed program (the parse runs' selected program) and prints the four lines to
// `report`. 0 when the run reached the program's end, 3 when it ended otherwise, 2 when the
// break point cannot be used (the reason on standard error).
int checkRun(std::FILE* report, const CheckRunOptions& options = {});

}  // namespace tarnex
