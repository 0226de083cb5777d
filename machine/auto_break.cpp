#include "machine/auto_break.h"

#include "machine/run_engine.h"

namespace tarnex {

// LATER(break-points): write the break file of index 5 from the session's saved segment. Until
// the break-point files exist nothing is recorded; a pause is still resumed from savedNode.
void recordAutomaticBreak(RunSession&) {}

}  // namespace tarnex
