/*
 * Defines the shared run-state values with their start-up settings, and can put them all back to
 * those settings in one call.
 */
#include "core/run_state.h"

namespace tarnex {

Flag mdiMode{false};
Counter selectedWorkSystem{0};
Flag programParsed{false};
Flag runActive{false};
Flag parseDone{true};
Flag abortRun{false};
Flag feedDone{false};
Flag startBlockReached{false};
Flag streamStarted{false};
Flag feederRunning{false};
Flag pausePending{false};
Flag limitTripped{false};
Flag autoBreakPending{false};
Counter breakStep{0};
Counter doneCount{0};
Counter lastDoneCount{0};
Counter retiredCount{0};
Flag singleBlock{false};
Flag nullRun{false};
Flag previewRunning{false};
Flag paintingTrack{false};
Counter paintTick{0};

// Each value is stored on its own, so a thread polling during the reset can see some values old
// and some new.
void resetRunState() {
  for (Flag* f : {&mdiMode, &programParsed, &runActive, &abortRun, &feedDone, &startBlockReached,
                  &streamStarted, &feederRunning, &pausePending, &limitTripped,
                  &autoBreakPending, &singleBlock, &nullRun, &previewRunning, &paintingTrack}) {
    f->store(false);
  }
  // The one flag whose start-up value is true, so it stays out of the loop.
  parseDone.store(true);
  for (Counter* c : {&selectedWorkSystem, &breakStep, &doneCount, &lastDoneCount, &retiredCount,
                     &paintTick}) {
    c->store(0);
  }
}

}  // namespace tarnex
