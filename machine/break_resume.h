// A resume from a break file: the break point's segment becomes the run's resume segment and the
// parse start, its executed steps the run's breakStep, and machineZero + its position the break
// target. The window's "Curve Break", `tarnex-check --run --break K` and the tests share it; what
// follows (the question whether to go to the break point, the run itself) is the caller's.
//
// Threads: GUI thread, or a headless caller in its place, before the run starts.
#pragma once

#include "machine/break_points.h"

namespace tarnex {

struct RunSession;

// Loads break point `slot` into `run`: savedNode, savedProgram and program, breakStep,
// breakTarget, the parse-start variables, and the record the break journal holds while the
// resumed run has no exact origin. NoFile and Damaged change nothing (Damaged warns). `out`
// gets the record and whether the program file still has its recorded size.
BreakUse prepareBreakResume(RunSession& run, int slot, BreakResume* out);

}  // namespace tarnex
