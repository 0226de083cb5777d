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

namespace tarnex {

// Runs the previewed program (the parse runs' selected program) and prints the four lines to
// `report`. 0 when the run reached the program's end, 3 when it ended otherwise.
int checkRun(std::FILE* report);

}  // namespace tarnex
