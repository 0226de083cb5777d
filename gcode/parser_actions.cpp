#include "gcode/parser_actions.h"

#include "core/data_dir.h"

#include "core/run_state.h"
#include "gcode/block_words.h"
#include "gcode/errors.h"
#include "gcode/lexer.h"
#include "gcode/parse_snapshot.h"
#include "gcode/parser.h"
#include "gcode/program_store.h"
#include "gcode/refusals.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace tarnex::gcode {

ParseContext parseContext;
SinglePass singlePass;

namespace {

bool indexPass() { return parseContext.parseMode == 0; }

// The line being parsed, for the errors of expressions, words and statements.
int lineBeingParsed() { return lexer.tokenLine; }

// Where a line starts: the newline that ended it moved `lineStartPos` there; a line ended by the
// end of the input never saw a newline, so its start is still `nextLinePos`.
int lineStart(bool atEnd) { return atEnd ? lexer.nextLinePos : lexer.lineStartPos; }

// Where the line after the current one starts.
int afterLine(bool atEnd) {
  return atEnd ? static_cast<std::int32_t>(lexer.offset) : lexer.nextLinePos;
}

// The single pass created program 0 before its first line, so that the words of that line are
// executed: the line gives it the offset and line number that the index pass creates it with.
// Once per pass: kept out of recordLine, which every line goes through.
[[gnu::noinline]] void placeMainProgram(int pos) {
  if (ProgramRecord* r = store.findProgram(0)) {
    r->pos = pos;
    r->line = lexer.errorLine;
    r->fileName = lexer.inputFileName;
    singlePass.mainPlaced = true;
  }
}

void recordLine(std::int32_t label, bool atEnd) {
  if (singlePass.on) {
    // Every line of a single pass is program 0's: once it is placed, only labels add to it.
    if (label < 0 && singlePass.mainPlaced) return;
    if (!singlePass.mainPlaced) placeMainProgram(lineStart(atEnd));
  } else if (!indexPass() || singlePass.gaveWay) {
    return;
  }
  const int pos = lineStart(atEnd);
  if (label >= 0 && !numberInRange(label)) {
    // Beyond the range every label would be the same one.
    reportError(kInvalidValueError, lexer.errorLine);
    stopParse();
    return;
  }
  if (label >= 0) {
    store.addCode(parseContext.currentProgram, label, pos, lexer.errorLine, lexer.inputFileName);
  } else {
    store.ensureProgram(parseContext.currentProgram, pos, lexer.errorLine, lexer.inputFileName);
  }
}

// The run part of a single pass stops at the end of a line: the rest of the file is still to
// be indexed from where the scanner stands now.
SinglePass::LinePoint linePoint(std::int64_t offset) {
  SinglePass::LinePoint p;
  p.offset = offset;
  p.line = lexer.line;
  p.errorLine = lexer.errorLine;
  p.physicalLine = lexer.physicalLine;
  p.lineStartPos = lexer.lineStartPos;
  p.nextLinePos = lexer.nextLinePos;
  return p;
}

void noteRestOfFile() {
  SinglePass::RestOfFile& r = singlePass.rest;
  r.pending = true;
  r.atCleanLineStart = lexer.atLineStart && lexer.startCondition == StartCondition::Normal &&
                       lexer.countLines && !lexer.failed && !lexer.stopped;
  r.at = linePoint(lexer.offset);
  r.blockCount = parseContext.blockCount;
}

// Every line of a run pass ends here: progress, and the stop request, so that a parse that loops
// without any motion can still be stopped.
void finishLine() {
  parseContext.qWord = false;
  parseContext.g64Word = false;
  // A looping program counts on for ever: wrap rather than overflow.
  parseContext.blockCount =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(parseContext.blockCount) + 1u);
  if (indexPass()) return;
  if (abortRun.load()) stopParse();
  if (parseContext.runLineLimit > 0 && ++parseContext.runLines > parseContext.runLineLimit &&
      !parseContext.runLimitReached) {
    parseContext.runLimitReached = true;
    stopParse();
  }
}

double radians(float degrees) { return static_cast<double>(degrees) * std::numbers::pi / 180.0; }

float degrees(double radians) { return static_cast<float>(radians * 180.0 / std::numbers::pi); }

// The cycle programs of the system library, whose M99 restores the caller's modal G codes.
bool isCycleProgram(int n) {
  return n == 9012 || n == 9013 || (n >= 9080 && n <= 9089) || n >= 9100;
}

void jumpToLabel(std::int32_t label) {
  const CodeRecord* c = store.findCode(parseContext.currentProgram, label);
  if (!c) {
    reportError(33, lexer.errorLine);
    stopParse();
    return;
  }
  setLineCounters(c->line - 1);
  seekInput(c->pos);
  resetStartCondition();
}

void leaveLoop(std::int32_t whileLabel) {
  const CodeRecord* c = store.findCode(parseContext.currentProgram, whileLabel + 1);
  if (!c) {
    reportError(34, lexer.errorLine);
    stopParse();
    return;
  }
  // An END label carries the line counter as it stood after the END line's newline, so the line
  // after it is counted right even when blank lines follow END.
  setLineCounters(c->line);
  seekInput(c->pos);
  resetStartCondition();
}

void loopBack(std::int32_t endLabel) {
  const CodeRecord* c = store.findCode(parseContext.currentProgram, endLabel - 1);
  if (!c) {
    reportError(34, lexer.errorLine);
    stopParse();
    return;
  }
  setLineCounters(c->line - 1);
  seekInput(c->pos);
  resetStartCondition();
}

void callProgram(std::int32_t n, bool atEnd) {
  store.setReturnPoint(n, parseContext.currentProgram, afterLine(atEnd), lexer.line + 1,
                       lexer.inputFileName);
  const ProgramRecord* r = store.findProgram(n);
  if (!r) {
    reportError(24, lexer.errorLine);
    stopParse();
    return;
  }
  parseContext.currentProgram = n;
  parseContext.inSubprogram = 1;
  parseContext.targetFileName = r->fileName;
  const int pos = r->pos;
  const int line = r->line;
  switchInput(parseContext.targetFileName, pos);
  setLineCounters(line - 1);
}

void returnFromProgram() {
  const int n = parseContext.currentProgram;
  const ProgramRecord* r = n == 0 ? nullptr : store.findProgram(n);
  // A record that was never called has no return point to go back to.
  if (!r || r->returnPos < 0) {
    reportError(35, lexer.errorLine);
    stopParse();
    return;
  }
  if (isCycleProgram(n)) {
    std::memcpy(modal.gCode, parseContext.savedCycleModal, sizeof modal.gCode);
  }
  const int pos = r->returnPos;
  const int line = r->returnLine;
  const int caller = r->returnCaller;
  parseContext.targetFileName = r->returnFile;
  switchInput(parseContext.targetFileName, pos);
  setLineCounters(line - 1);
  parseContext.currentProgram = caller;
  if (store.isActive(caller)) parseContext.inSubprogram = 0;
}

void defaultInterpreter() { commitBlock(); }

}  // namespace

void setBlockInterpreter(BlockInterpreter interpreter) { parseContext.interpreter = interpreter; }

BlockInterpreter blockInterpreter() { return parseContext.interpreter; }

void executeBlock() {
  if (parseContext.refuseBlock) {
    // Nothing of a refused line acts: its words are cleared, the modal state stays as it was,
    // and the parse ends here (the line itself was read to its end, as any other).
    parseContext.refuseBlock = false;
    parseContext.pathToleranceBlock = false;
    dropBlockWords();
    stopParse();
    return;
  }
  if (parseContext.pathToleranceBlock) {
    parseContext.pathToleranceBlock = false;
    if (block.gCode[0] != 4) {  // a dwell's P stays its time
      block.present[kP] = 0;
      block.value[kP] = 0.0f;
    }
  }
  if (parseContext.interpreter) {
    parseContext.interpreter();
  } else {
    defaultInterpreter();
  }
}

void resetParseContext(int parseMode, const std::string& mainFileName) {
  ParseContext fresh;
  std::memcpy(fresh.globalVars, parseContext.globalVars, sizeof fresh.globalVars);
  fresh.interpreter = parseContext.interpreter;
  fresh.runLineLimit = parseContext.runLineLimit;
  fresh.runLines = parseContext.runLines;
  fresh.runLimitReached = parseContext.runLimitReached;
  fresh.parseMode = parseMode;
  fresh.mainFileName = mainFileName;
  parseContext = fresh;
}

void stopParse() {
  if (singlePass.on && !indexPass() && !singlePass.rest.pending) noteRestOfFile();
  parseContext.suppressErrors = true;
  seekInput(-1);
  resetStartCondition();
}

void setRunLineLimit(std::int64_t lines) {
  parseContext.runLineLimit = lines > 0 ? lines : 0;
  parseContext.runLines = 0;
  parseContext.runLimitReached = false;
}

bool runLineLimitReached() { return parseContext.runLimitReached; }

void beginSinglePass() {
  singlePass = SinglePass{};
  singlePass.on = true;
}

void endSinglePass() { singlePass = SinglePass{}; }

void singlePassSawFlow(std::int64_t tokenStart) {
  if (!singlePass.on) return;
  // The first token of a line (the line end before it moved nextLinePos to where it begins) in
  // the run part of the main file, outside MDI (whose program 0 the store may already hold).
  if (!indexPass() && !singlePass.rest.pending && singlePass.mainPlaced && !mdiMode.load() &&
      lexer.countLines && tokenStart == lexer.nextLinePos) {
    singlePass.flowLine.pending = true;
    singlePass.flowLine.at = linePoint(tokenStart);
    singlePass.flowLine.parse = takeShared();
  }
  singlePassGivesWay();
}

bool singlePassGivesWay() {
  if (singlePass.gaveWay) return true;
  if (!singlePass.on && !singlePass.flowIndex) return false;
  singlePass.on = false;
  singlePass.gaveWay = true;
  // No program is current any more: no word or line of what is still parsed is executed.
  parseContext.currentProgram = -1;
  parseContext.inSubprogram = 0;
  // The input reads as ended from the next token on (a seek is not safe inside a match).
  parseContext.suppressErrors = true;
  lexer.stopped = true;
  return true;
}

bool executing() {
  if (parseContext.programEnded) return false;
  return parseContext.inSubprogram == 1 || store.isActive(parseContext.currentProgram) != 0;
}

void setLineCounters(int line) {
  if (lexer.inputFileName == parseContext.mainFileName) {
    lexer.line = line;
    lexer.errorLine = line;
    lexer.countLines = true;
  } else {
    lexer.countLines = false;
  }
}

namespace actions {

std::int32_t truncInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

float divide(float a, float b) {
  if (b == 0.0f) {
    reportError(32, lineBeingParsed());
    return 0.0f;
  }
  return a / b;
}

float readVar(std::int32_t n) {
  if (n >= kVariables) {
    reportError(31, lineBeingParsed());
    return 0.0f;
  }
  if (n >= kFirstGlobalVar) return parseContext.globalVars[n - kFirstGlobalVar];
  return store.getLocal(parseContext.currentProgram, n);
}

float readVarAt(float index) {
  // Below 0 there is no variable either: the same error as above 499.
  if (std::isnan(index) || index >= 500.0f || index <= -1.0f) {
    reportError(31, lineBeingParsed());
    return 0.0f;
  }
  return readVar(truncInt(index));
}

float assign(std::int32_t n, float v) {
  if (n >= kVariables) {
    reportError(31, lineBeingParsed());
    return 0.0f;
  }
  if (indexPass() || executing()) {
    if (n >= kFirstGlobalVar) {
      parseContext.globalVars[n - kFirstGlobalVar] = v;
    } else {
      store.setLocal(parseContext.currentProgram, n, v);
    }
  }
  return v;
}

float sinDeg(float v) { return static_cast<float>(std::sin(radians(v))); }
float cosDeg(float v) { return static_cast<float>(std::cos(radians(v))); }
float tanDeg(float v) { return static_cast<float>(std::tan(radians(v))); }
float squareRoot(float v) { return std::sqrt(v); }

float atanDeg(float y, float x) {
  return degrees(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// Up, away from zero, and an integral value moves too: FUP[2] = 3, FUP[0] = 1, FUP[-2] = -3.
float fup(float v) {
  if (v < 0.0f) return -(std::trunc(-v) + 1.0f);
  return std::trunc(v) + 1.0f;
}

float fix(float v) { return std::trunc(v); }

namespace {
std::int32_t jumpTarget(float target) {
  if (!(target > -2147483648.0f && target < 2147483648.0f)) return kBadJumpTarget;
  return truncInt(target);
}
}  // namespace

std::int32_t jumpIf(float condition, float target) {
  return truncInt(condition) != 0 ? jumpTarget(target) : -1;
}

std::int32_t jumpTo(float target) { return jumpTarget(target); }

std::int32_t loopHead(float condition, std::int32_t n) {
  if (n >= kMaxLoopNumber) {
    reportError(36, lineBeingParsed());
    return -1;
  }
  if (indexPass() || truncInt(condition) == 0) return kLoopLabelBase + 2 * n;
  return -1;
}

std::int32_t loopEnd(std::int32_t n) {
  if (n >= kMaxLoopNumber) {
    reportError(36, lineBeingParsed());
    return -1;
  }
  return kLoopLabelBase + 1 + 2 * n;
}

namespace {

// The word actions of a line that is executed (a run pass, in a program that runs). The words of
// one line cannot change whether it is executed, so a plain line asks once for all its words.
void takeLetter(std::int32_t code, float v) {
  block.present[code] = 1;
  block.value[code] = v;
}

void takeF(float v) {
  block.fPresent = 1;
  block.fValue = v;
}

void takeS(float v) {
  if (v > 99999.0f) {
    reportError(9, lineBeingParsed());
    return;
  }
  block.sPresent = 1;
  block.sValue = truncInt(v);
}

// A G or M word the dialect refuses: reported at its line; the line's block is dropped and the
// parse stopped when the line has been read (executeBlock).
void refuseWord(int code) {
  reportError(code, lineBeingParsed());
  parseContext.refuseBlock = true;
}

bool hasFraction(float v) { return std::trunc(v) != v; }

void takeM(float v) {
  if (v > 99.0f) {
    reportError(3, lineBeingParsed());
    return;
  }
  if (!(v > -1.0f)) return;  // a negative code (or NaN) has no group
  // M3.5 would otherwise act as M3.
  if (hasFraction(v)) {
    refuseWord(kUnknownMCodeError);
    return;
  }
  const int m = static_cast<int>(v);
  const int group = mGroup[m];
  if (group < 0) return;
  if (block.mCode[group] == kUnset) {
    block.mCode[group] = m;
  } else {
    reportError(11, lineBeingParsed());
  }
}

// G codes without a group that change no position, accepted and ignored: G80 (cancel a canned
// cycle: cycles here are calls that end by themselves), G61 (exact stop) and G64 (path
// tolerance, with its P).
bool acceptedWithoutGroup(int g) { return g == 80 || g == 61 || g == 64; }

// True when the word stopped the parse (error 10).
bool takeG(float v) {
  if (v >= 200.0f) {  // truncates to a code above 199
    reportError(2, lineBeingParsed());
    return false;
  }
  // G91.1 (arc centres relative to the start) is what the dialect does anyway.
  if (v == 91.1f) return false;
  // A code the dialect does not act on never runs as a move: the axis words of G10, G28, G30,
  // G93, ... would move in the motion mode in force, and a fraction would truncate into another
  // code (G90.1 into G90, G43.1 into G43). G53 is a code of group 0 like G4 and G92: its block
  // moves in machine coordinates (interpreter).
  if (!(v > -1.0f) || hasFraction(v)) {
    refuseWord(kUnknownGCodeError);
    return false;
  }
  const int g = static_cast<int>(v);
  const int group = gGroup[g];
  if (group < 0) {
    if (!acceptedWithoutGroup(g)) {
      refuseWord(kUnknownGCodeError);
      return false;
    }
    if (g == 64) parseContext.pathToleranceBlock = true;
    return false;
  }
  // The feed-mode group holds G94 (units per minute), the one feed mode the dialect runs. G95
  // (per revolution) would read F as mm/min, and the tool would move at a speed nobody meant:
  // refused like G93 (inverse time), which has no group at all.
  if (group == kFeedModeGroup && g != 94) {
    refuseWord(kUnknownGCodeError);
    return false;
  }
  // G53 is no code of its own but says how its block's axis words are read: it stands with the
  // motion code and any other modal code (G53 G0 Z0, G90 G53 G1 X5), which G4 and G92 may not.
  if (group > 0) {
    if (block.gCode[0] != kUnset && block.gCode[0] != 53) {
      reportError(18, lineBeingParsed());
    } else if (block.gCode[group] == kUnset) {
      block.gCode[group] = g;
    } else {
      reportError(10, lineBeingParsed());
      stopParse();
      return true;
    }
    return false;
  }
  for (int k = 1; k < kGGroups && g != 53; ++k) {
    if (block.gCode[k] != kUnset) {
      reportError(18, lineBeingParsed());
      return false;
    }
  }
  if (block.gCode[0] == kUnset) {
    block.gCode[0] = g;
  } else {
    reportError(19, lineBeingParsed());
  }
  return false;
}

// The index pass acts on one word only: G41 and G42 make the program one with flow control.
void indexG(float v) {
  if (v == 41.0f || v == 42.0f) lexer.flowFlag = true;
}

}  // namespace

void wordLetter(std::int32_t code, float v) {
  if (indexPass() || !executing()) return;
  takeLetter(code, v);
}

bool wordG(float v) {
  if (v == 64.0f) parseContext.g64Word = true;
  if (indexPass()) {
    indexG(v);
    return false;
  }
  if (singlePass.on) indexG(v);
  if (!executing()) return false;
  return takeG(v);
}

void wordM(float v) {
  if (indexPass() || !executing()) return;
  takeM(v);
}

void wordF(float v) {
  if (indexPass() || !executing()) return;
  takeF(v);
}

void wordS(float v) {
  if (indexPass() || !executing()) return;
  takeS(v);
}

void lineProgramNumber(std::int32_t n) {
  // A "% n" line: the lines after it belong to program n.
  if (singlePass.on && singlePassGivesWay()) return;
  if (!numberInRange(n)) {
    // Beyond the range every number would be the same program.
    reportError(kInvalidValueError, lexer.errorLine);
    stopParse();
    finishLine();
    return;
  }
  parseContext.currentProgram = n;
  if (indexPass()) {
    // The first record of a number is the one that runs: a program of the file numbered like a
    // library program would never run, the library's running in its place.
    const ProgramRecord* r = store.findProgram(n);
    if (r && r->fileName != lexer.inputFileName && r->fileName == datadir::systemLibraryFile()) {
      reportErrorNumber(kLibraryNumberError, lexer.errorLine, n);
    }
    store.ensureProgram(n, lexer.lineStartPos, lexer.errorLine, lexer.inputFileName);
  }
  finishLine();
}

void lineReturn(bool /*atEnd*/) {
  if (singlePass.gaveWay) return;  // "M99" and the end of the input after a flow token
  if (!indexPass() && parseContext.inSubprogram == 1) {
    returnFromProgram();
  } else {
    parseContext.currentProgram = store.activeProgram();
  }
  finishLine();
}

// G64 P.. Q..: the path tolerances, which change no position, are ignored. A Q in any other line
// is refused as the unrecognised character it is there: reported where the line is read for
// the first time (the index pass or a single pass), and at its execution, where the line is
// dropped and the parse stops.
static void checkQWord() {
  if (!parseContext.qWord || parseContext.g64Word) return;
  const bool acting = !indexPass() && executing();
  if (indexPass() || singlePass.on || acting) reportError(6, parseContext.qWordLine);
  if (acting) parseContext.refuseBlock = true;
}

void wordQ() {
  if (parseContext.qWord) return;
  parseContext.qWord = true;
  parseContext.qWordLine = lineBeingParsed();
}

void lineWords(std::int32_t label, bool atEnd) {
  checkQWord();
  if (indexPass()) {
    recordLine(label, atEnd);
  } else {
    if (singlePass.on) recordLine(label, atEnd);
    if (executing()) executeBlock();
  }
  finishLine();
}

void lineExpression(std::int32_t label, bool atEnd) {
  recordLine(label, atEnd);
  finishLine();
}

void lineJump(std::int32_t label, std::int32_t value, bool atEnd) {
  if (indexPass()) {
    recordLine(label, atEnd);
  } else if (executing() && value == kBadJumpTarget) {
    reportError(kInvalidValueError, lexer.errorLine);
    stopParse();
  } else if (executing() && value != -1) {
    jumpToLabel(value);
  }
  finishLine();
}

void lineWhile(std::int32_t label, std::int32_t value, bool atEnd) {
  if (indexPass()) {
    if (value != -1) {
      store.addCode(parseContext.currentProgram, value, lineStart(atEnd), lexer.errorLine,
                    lexer.inputFileName);
    }
    recordLine(label, atEnd);
  } else if (executing() && value != -1) {
    leaveLoop(value);
  }
  finishLine();
}

void lineEnd(std::int32_t label, std::int32_t value, bool atEnd) {
  if (indexPass()) {
    if (value != -1) {
      // The offset and the line counter of the line after END: where a finished loop goes on.
      store.addCode(parseContext.currentProgram, value, afterLine(atEnd), lexer.line,
                    lexer.inputFileName);
    }
    recordLine(label, atEnd);
  } else if (executing()) {
    loopBack(value);
  }
  finishLine();
}

void lineCall(std::int32_t label, std::int32_t program, bool atEnd) {
  if (indexPass()) {
    recordLine(label, atEnd);
  } else if (executing()) {
    callProgram(program, atEnd);
  }
  finishLine();
}

bool plainLine(const PlainLine& line) {
  const bool index = indexPass() || singlePass.on;  // the single pass does both
  const bool acting = !indexPass() && executing();
  for (int i = 0; i < line.count; ++i) {
    const PlainWord& w = line.words[i];
    if (acting) {
      switch (w.token) {
        case kTokLetter:
        case kTokP: takeLetter(w.code, w.value); break;
        case kTokF: takeF(w.value); break;
        case kTokS: takeS(w.value); break;
        case kTokM: takeM(w.value); break;
        case kTokG:
          if (takeG(w.value) && i + 1 < line.count) {
            abandonPlainLine();
            return false;
          }
          break;
        default: break;  // T: read, not used
      }
    }
    if (index && w.token == kTokG) indexG(w.value);
    // The reporter stopped the parse at this word (too many errors): as after error 10, the
    // separate tokens would have read only the next word and then the end of the input. An S
    // word is one token there, acted on before anything after it is read: that line ends at the
    // end of the input right after it and is executed with the words so far.
    if (lexer.stopped && i + 1 < line.count) {
      abandonPlainLine();
      if (w.token != kTokS) return false;
      lineWords(line.label, true);
      return true;
    }
  }
  if (index) recordLine(line.label, false);
  if (acting && !singlePass.gaveWay) executeBlock();
  finishLine();
  return true;
}

void lineEmpty() { finishLine(); }

void syntaxError(const char* message) {
  // After a stop, or once the scanner gave up (error 37), the end of the input is not a fault of
  // the program.
  if (parseContext.suppressErrors || lexer.failed) return;
  if (std::strcmp(message, "syntax error") == 0) {
    reportError(22, lineBeingParsed());
  } else if (std::strcmp(message, "yacc stack overflow") == 0 ||
             std::strcmp(message, "memory exhausted") == 0) {
    reportError(23, lineBeingParsed());
  }
}

}  // namespace actions
}  // namespace tarnex::gcode
