/*
 * Loads a slot into the run session, then hands the restored segment to the parser start and the
 * record to the journal.
 */
#include "machine/break_resume.h"

#include "core/run_state.h"
#include "machine/auto_break.h"
#include "machine/run_engine.h"

namespace tarnex {

BreakUse prepareBreakResume(RunSession& run, int slot, BreakResume* out) {
  BreakResume b;
  const BreakUse use = loadBreakResume(slot, run.frame.machineZero, run.savedNode, &b);
  if (use != BreakUse::Done) return use;
  run.savedProgram = b.savedProgram;
  run.program = b.savedProgram;
  breakStep = b.breakStep;
  for (int k = 0; k < 4; ++k) run.breakTarget[k] = b.breakTarget[k];
  setParseStart(run.savedNode, run.savedProgram);
  journalResumeFrom(run, b.record);
  // Moved out last, because the steps above still read b.
  if (out) *out = std::move(b);
  return BreakUse::Done;
}

}  // namespace tarnex
