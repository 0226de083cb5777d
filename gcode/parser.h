// The G-code parser: reads the scanner's tokens line by line, evaluates expressions and
// variables, collects the words of each line into `block`, records every line in the program
// store (index pass) and carries out the flow control of the language (run pass) by moving the
// scanner to recorded offsets: jumps, WHILE loops, M98 calls and M99 returns.
//
// Threads: the parse thread only; `parseContext` belongs to it while a parse runs. The stop
// request `abortRun` (core/run_state.h) is read at every line of a run pass.
//
// Units: variables and expression values are floats in program units; angles in degrees.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tarnex::gcode {

struct ParseSnapshot;  // parse_snapshot.h

inline constexpr int kFirstGlobalVar = 50;
inline constexpr int kVariables = 500;  // #0 .. #499

// Hidden labels of loop n: its WHILE line and (the line after) its END line.
inline constexpr int kLoopLabelBase = 100000;
inline constexpr int kMaxLoopNumber = 1000;  // loop numbers 0 .. 999

// A 32-bit value one thread writes and another only samples: relaxed atomic loads and stores,
// and copyable like the plain integer it stands for, so the context can still be reset whole.
class ProgressValue {
 public:
  ProgressValue(std::int32_t v = 0) : value_(v) {}  // NOLINT: stands in for a plain int32
  ProgressValue(const ProgressValue& o) : value_(o) {}
  ProgressValue& operator=(const ProgressValue& o) { return *this = static_cast<std::int32_t>(o); }
  ProgressValue& operator=(std::int32_t v) {
    value_.store(v, std::memory_order_relaxed);
    return *this;
  }
  operator std::int32_t() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int32_t> value_;
};

// The block interpreter called for every executed word line of a run pass, with the line's
// words in `block`. The interpreter (`interpretBlock`) installs itself here before a run pass;
// without one, the block is just committed, so that the words of one line never leak into the
// next. A cycle call made by the interpreter saves the caller's modal G codes in
// `parseContext.savedCycleModal`; the cycle program's M99 restores them.
using BlockInterpreter = void (*)();

struct ParseContext {
  // Written by the parse thread, read by the GUI thread's progress rows while the parse runs.
  ProgressValue parseMode{0};   // 0 index pass, 1 run pass
  ProgressValue blockCount{0};  // lines reduced so far (progress)
  std::int32_t currentProgram = 0;  // program of the current line; 0 the main program
  std::int32_t inSubprogram = 0;    // 1 while executing a program entered by M98 or a cycle
  std::string mainFileName;         // the file the parse run opened
  std::string targetFileName;       // the last call or return target
  float globalVars[kVariables - kFirstGlobalVar] = {};  // #50 .. #499, never reset
  // Modal G codes saved by a cycle call; a cycle program's M99 restores them into `modal`.
  std::int32_t savedCycleModal[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Silences the syntax-error hook for the rest of the parse (set at M2, M30, stop requests and
  // by the parser's own stops).
  bool suppressErrors = false;
  // A preview passed M2 or M30: the program has ended, and the rest of the file is read (and
  // indexed by a single pass) without executing anything, as a run stops there.
  bool programEnded = false;
  // The line being read holds a code the dialect refuses (errors 7 and 8): its block is
  // dropped instead of executed, so that none of its words moves the machine.
  bool refuseBlock = false;
  // The line being read holds G64: its P (and only its P) is the path tolerance, not a word the
  // block acts on.
  bool pathToleranceBlock = false;
  // The line being read has a Q word (at `qWordLine`) or a G64 word, in any pass: Q is taken
  // only as G64's second tolerance (and ignored with it); anywhere else the line is refused.
  bool qWord = false;
  std::int32_t qWordLine = 0;
  bool g64Word = false;

  // Kept from pass to pass, like the global variables: the block interpreter installed
  // (setBlockInterpreter), and the guard of setRunLineLimit with the run-pass lines it counted.
  BlockInterpreter interpreter = nullptr;
  std::int64_t runLineLimit = 0;
  std::int64_t runLines = 0;
  bool runLimitReached = false;
};

extern ParseContext parseContext;

// Start of a pass: every field of the context as a new parse has it, except the global
// variables, the interpreter and the run-line guard, which keep their values across parses;
// then `parseMode` and `mainFileName`.
void resetParseContext(int parseMode, const std::string& mainFileName);

void setBlockInterpreter(BlockInterpreter interpreter);
BlockInterpreter blockInterpreter();
// Hands `block` to the installed interpreter.
void executeBlock();

// Parses from the scanner's position to the end of the input: 0 when the input was accepted,
// 1 when the parse was abandoned (syntax error, stack overflow).
int parse();

// Ends the parse at the next token: the scanner moves to the end of the input, and the
// syntax-error hook is silenced for the rest of the parse.
void stopParse();

// A guard against programs that never end, for the command-line checker (the window has its
// stop button): a run pass that has gone through `lines` lines is stopped, and
// runLineLimitReached says so. 0 is no limit (the default). Setting it clears the count and the
// mark; every run pass counts on from there.
void setRunLineLimit(std::int64_t lines);
bool runLineLimitReached();

// True when the current line is executed in the run pass: the record of `currentProgram` is
// active, or a subprogram runs.
bool executing();

// The single pass of a preview (parse_runs.cpp). A run pass that also records every line in the
// store as the index pass does, so that a program which needs nothing the index pass builds for
// jumps, loops and calls is read once instead of twice. The moment anything appears that the two
// passes would treat differently, the single pass gives way: a token of the flow language (O, #,
// the flow keywords, M98, M99), a program number line, a cycle call, any error about to be
// reported. From then on nothing is executed, recorded or reported, the input reads as ended,
// and the parse run puts back what the pass changed and reads the file twice - unless the flow
// token began a line (flowLine), where the run part can be kept.
struct SinglePass {
  bool on = false;          // lines are recorded as the index pass records them
  bool gaveWay = false;     // the results of this pass are to be dropped
  bool mainPlaced = false;  // program 0 has the offset and line of its first line
  // The index pass reads the rest of the file from a flow line on (see flowLine): flow control
  // is expected there, and only an error gives way.
  bool flowIndex = false;
  // Where a line starts, as the scanner stood there.
  struct LinePoint {
    std::int64_t offset = 0;
    std::int32_t line = 0, errorLine = 0, physicalLine = 0, lineStartPos = 0, nextLinePos = 0;
  };
  // The run part stopped at a line (the start line, a stop request, the line limit) while the
  // rest of the file still has to be indexed: where that rest begins.
  struct RestOfFile {
    bool pending = false;
    bool atCleanLineStart = false;  // after a line feed, outside comments, in the main file
    LinePoint at;
    std::int32_t blockCount = 0;
  } rest;
  // The run part came to a line that begins with a token of the flow language, after program
  // 0 had its first line: the run part so far is what the run pass of two passes does up to
  // there. Where that line begins and the parse as it stood there, so that the run can go on
  // from it once the index pass has read the rest of the file.
  struct FlowLine {
    bool pending = false;
    LinePoint at;
    std::shared_ptr<const ParseSnapshot> parse;
  } flowLine;
};
extern SinglePass singlePass;

// For the scanner: a token of the flow language begins at `tokenStart`. A single pass gives way
// (noting a flow line, see SinglePass::flowLine).
void singlePassSawFlow(std::int64_t tokenStart);

// Starts a single pass (its hooks on) and ends it (off again). What a pass that gives way must
// put back is the parse run's to save (parse_snapshot.h).
void beginSinglePass();
void endSinglePass();

// The single pass gives way now (see SinglePass). True when a single pass is running or has
// given way: the caller then does nothing more of what it was about to do.
bool singlePassGivesWay();

// Sets the scanner's counted line to `line` when the input is the main file; otherwise lines
// are no longer counted (a subprogram in another file).
void setLineCounters(int line);

}  // namespace tarnex::gcode
