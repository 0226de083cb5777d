// What a parse owns, in one place: the records it reads and changes (the scanner `lexer`, the
// parse context `parseContext`, the interpreter `interp`, the block words `block`, `modal` and
// `previousModal`, the resume state `resumeState` and the program store's records), how they are
// saved and put back (take, restore), and how a pass starts them afresh (resetForPass). The
// records themselves stay plain globals at fixed addresses; this is only their owner.
//
// A new field of one of these records is saved, put back and reset with the rest, without a
// second edit anywhere. Only what cannot be put back is left out of restore: the input file
// (`lexer.input` and its name stay as they are: a file position is the scanner's to set, by the
// restart that follows) and the installed block interpreter (`parseContext.interpreter`).
//
// Threads: the parse thread while a parse runs; tests and tools between parses.
#pragma once

#include "gcode/block_words.h"
#include "gcode/interpreter.h"
#include "gcode/lexer.h"
#include "gcode/parser.h"
#include "gcode/program_store.h"

#include <memory>
#include <string>

namespace tarnex::gcode {

struct ParseSnapshot {
  LexerState lexer;
  ParseContext context;
  InterpreterState interp;
  BlockWords block, modal, previousModal;
  ResumeState resume;
  // The store as it stood: its last record (the ones after it are newer) and the active one.
  ProgramRecord* storeTail = nullptr;
  ProgramRecord* activeProgram = nullptr;
};

// Which records restore puts back.
enum class Records : unsigned {
  Scanner = 1u << 0,      // lexer, but its input file
  Context = 1u << 1,      // parseContext, but its installed block interpreter
  Interpreter = 1u << 2,  // interp
  Words = 1u << 3,        // block, modal, previousModal
  Resume = 1u << 4,       // resumeState
  // The records added since are removed, the active one marked again. Only for a store that
  // has gained records since the snapshot and lost none (a pass, not a whole parse run: the
  // next preview frees the program records the snapshot points at).
  Store = 1u << 5,
  All = (1u << 6) - 1,
};
constexpr Records operator|(Records a, Records b) {
  return static_cast<Records>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

ParseSnapshot take();
// The same, kept on the heap for a record that holds on to it (SinglePass::flowLine).
std::shared_ptr<const ParseSnapshot> takeShared();
void restore(const ParseSnapshot& saved, Records which = Records::All);

// How a pass starts (resetForPass), and the state of a process that has not parsed yet.
enum class Pass {
  Index,    // an index pass ("Preview1", the file index, the system library)
  Preview,  // the run pass of a preview ("Preview2")
  Run,      // the run parse: from the top, or from the saved resume state
  StartUp,  // no pass: every record, the parse-start state and both track lists as at start-up
};

// [Fresh state] Everything a pass reads that an earlier parse could have left behind is set
// here, in this one place, at the start of every pass, so that a parse gives the same result
// however many parses ran before it: the scanner's counters and start condition (and
// `flowFlag` before an index pass; the run passes after it rely on its value), the parse
// context except what lasts from pass to pass (the global variables, the installed
// interpreter, the run-line guard), and `startBlockReached`. A run pass also starts the
// interpreter afresh (positions, offsets, modes, plane, flags), cutter compensation, both
// planners, the group tables and the block words: the run defaults, or - a run parse with a
// valid resume state of a program without flow control - the saved block with its positions
// and offsets. The units factor then comes from the settings and the G20/G21 code in force, so
// that a G92 before the first move shifts by program units. A run parse with a valid resume
// state goes on with the work offset table and the controller's work zero of the run it
// resumes; every other run pass copies them from the settings and the controller.
// `mainFileName` is the file the pass reads.
//
// Pass::StartUp puts everything back as a process starts: the input closed, the records, the
// global variables, the planning state and the record plans, the store emptied, the parse-start
// state (parse_start.h) and the file names cleared, compensation off, both track lists empty
// with no extents or time, the scanner's settings at their defaults. Tests start from it.
void resetForPass(Pass pass, const std::string& mainFileName = {});

}  // namespace tarnex::gcode
