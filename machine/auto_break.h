// The automatic break record: once a paused run has come to rest, the run monitor records where
// it stopped as break point 6, so that the job can be resumed even after the program restarts.
//
// Threads: GUI thread (the run monitor's idle branch), or the headless run in its place.
#pragma once

namespace tarnex {

struct RunSession;

// Records break point 6 (index 5) from `run.savedNode`, `run.savedProgram`, `breakStep` and
// `run.resumePoint`. Called once per pause, when the pause button is toggled on, the controller
// is not busy and `autoBreakPending` is set; the monitor clears the flag afterwards.
void recordAutomaticBreak(RunSession& run);

}  // namespace tarnex
