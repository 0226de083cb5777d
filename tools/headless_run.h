// A run without a window: the run engine (machine/run_engine.h) drives the simulated machine,
// with this thread standing in for the GUI thread and its 40 ms monitor timer. The program must
// have been previewed (previewTrack holds its extents, the parse-start variables are set).
//
// Time: in virtual time (timeScale 0) the machine's clock moves by 40 ms per monitor tick, and
// only while the host side waits - the run parse has ended or waits for the feeder (3000 queued
// nodes), and the feeder is blocked on a full queue, sleeping in one of its waits, or gone. So
// the host is infinitely fast against the machine and the outcome does not depend on the load
// of the computer. With a time scale of 1 or more the machine runs on its own real-time thread
// and the monitor ticks every 40 ms of wall time, as in the window.
//
// An operator script can pause, resume, stop or trip a limit switch at given machine times.
//
// Threads: the calling thread plays the GUI thread; the run parse and the feeder run on their
// own threads as in the window. Units: steps, ticks of 25 MHz, milliseconds of machine time.
#pragma once

#include "machine/run_engine.h"
#include "sim/sim_machine.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnex {

struct OperatorAction {
  enum Kind { Pause, Resume, Stop, LimitSwitch } kind = Pause;
  // Machine time after the run's start. Resume waits, as the button does, until the pause is
  // confirmed, the feeder has ended and the controller is at rest.
  double atMs = 0;
};

struct HeadlessOptions {
  RunMode mode = RunMode::FromTop;
  RunOptions run;
  int timeScale = 0;  // 0 virtual time; 1..100 real time x scale
  std::vector<OperatorAction> script;
  // The script's times count from the first block written to the controller instead of the
  // run's start. Until then the machine's clock may run ahead while the feeder sleeps, so only
  // this places an action at a given point of the job, whatever the load of the computer.
  bool scriptFromStream = false;
  // Give up after this much machine time (a program that never ends).
  double maxMachineSeconds = 30 * 24 * 3600.0;
};

struct HeadlessResult {
  bool reachedEnd = false;   // the program's last record executed
  bool limitTripped = false;
  bool controllerError = false;  // a done count of -1, or a failed write
  bool stopped = false;
  std::int32_t recordsSent = 0;       // records written in the last stream
  std::int32_t recordsExecuted = 0;   // the controller's done count of that stream
  std::int32_t executedAtPause = 0;   // the done count when the last pause was confirmed
  std::array<std::int32_t, 4> endCounters{};  // when the last record executed
  double machineSeconds = 0;          // stream start to the last record's end
  std::uint64_t queueRanDry = 0;      // empty queue while records were still to be sent
  std::vector<std::string> rows;      // the result rows the window would show, in order
  std::vector<MonitorOutcome> ticks;  // every monitor outcome, when `keepTicks`
};

// Runs the previewed program on `machine` (installed as the device backend and opened by the
// caller) to its end, a stop or a limit trip, including the return after M2/M30, and waits until
// the feeder has ended and the machine is at rest.
HeadlessResult runHeadless(sim::SimMachine& machine, RunSession& run, const HeadlessOptions& options,
                           bool keepTicks = false);

}  // namespace tarnex
