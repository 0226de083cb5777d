// The run state shared by the GUI thread and the workers (parse threads, segment feeder, track
// paint thread). Every flag is one atomic byte (0 or 1), every counter one atomic 32-bit word.
// Each value has one writer per phase, named at its declaration; the readers poll it in their
// sleep loops. No lock guards these values, and none is needed: they carry no data that must be
// seen together, except where a writer stores with release and its reader loads with acquire
// (the default sequentially consistent operations are used throughout).
#pragma once

#include <atomic>
#include <cstdint>

namespace tarnex {

using Flag = std::atomic<bool>;
using Counter = std::atomic<std::int32_t>;

// The current run executes the MDI line. Writer: the MDI start and end (GUI thread).
extern Flag mdiMode;
// 0 to 5 for G54 to G59. Writer: the work-system selection (GUI thread).
extern Counter selectedWorkSystem;
// The program extents are valid. Writers: the parse runs, the program loader.
extern Flag programParsed;
// A run owns the device; other device commands are refused. Writers: run and MDI start (set,
// GUI thread), the feeder at its end (clear).
extern Flag runActive;
// No further segments will be produced. Writers: parse threads at their end (set); run, MDI and
// preview starts (clear, GUI thread). Starts at 1.
extern Flag parseDone;
// Every worker loop stops at its next check. Writers: stop, pause confirmation, the feeder's
// pause before streaming, the track paint thread when it ends before drawing.
extern Flag abortRun;
// The run has ended (program end, error, stop or nothing to send). Writers: run control, feeder,
// run monitor.
extern Flag feedDone;
// The run parse has reached the block from which it emits segments. Writer: the run parse.
extern Flag startBlockReached;
// The feeder has started the controller; the run monitor works only while it is set.
// Writer: the feeder.
extern Flag streamStarted;
// The feeder thread is alive. Writer: the feeder.
extern Flag feederRunning;
// A pause was requested and waits for the controller's confirmation. Writers: pause request,
// run monitor, feeder.
extern Flag pausePending;
// The limit report of this run was handled. Writers: run monitor (set), run start (clear).
extern Flag limitTripped;
// Record break point 6 once the machine is idle after a pause. Writers: pause request (set),
// run monitor (clear).
extern Flag autoBreakPending;
// Steps of the interrupted segment already executed. Writers: run monitor (pause confirmation),
// run start (clear), break-point loading.
extern Counter breakStep;
// Segments executed according to the device, and the previous reading. Writer: run monitor.
extern Counter doneCount;
extern Counter lastDoneCount;
// Segments retired from the run queue. Writers: run monitor (increment), feeder (reset).
extern Counter retiredCount;
// Copies of the single-block and null-run check boxes taken at the start of a run.
// Writer: run start (GUI thread).
extern Flag singleBlock;
extern Flag nullRun;
// A preview parse / a track paint is in progress. Writers: the parse runs / the paint thread.
extern Flag previewRunning;
extern Flag paintingTrack;
// Paint-timer ticks since start-up. Writer: the paint timer (GUI thread).
extern Counter paintTick;

// Puts every value back to its initial state (start-up state; used by tests).
void resetRunState();

}  // namespace tarnex
