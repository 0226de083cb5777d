#include "gcode/parse_runs.h"
#include "gcode/record_plan.h"

#include "core/data_dir.h"
#include "core/host.h"
#include "core/run_state.h"
#include "gcode/block_words.h"
#include "gcode/errors.h"
#include "gcode/file_stamp.h"
#include "gcode/interpreter.h"
#include "gcode/lexer.h"
#include "gcode/parse_snapshot.h"
#include "gcode/parser.h"
#include "gcode/program_store.h"
#include "motion/compensation.h"
#include "motion/segments.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tarnex::gcode {

std::atomic<std::int32_t> selectedProgram{0};
std::atomic<bool> indexOnly{false};
std::atomic<bool> runAfterIndex{false};
std::atomic<bool> paintAfterPreview{false};
std::atomic<bool> mdiCreatedMain{false};
std::atomic<bool> dumpStoreAfterPreview{true};

ParseRunState parseRun;

void setSinglePass(bool on) { parseRun.singlePassAllowed = on; }

namespace {

void setParsedStamp(const std::string& path, const FileStamp& stamp) {
  std::lock_guard lock(parseRun.nameMutex);
  parseRun.parsedPath = path;
  parseRun.parsedStamp = stamp;
}

std::pair<std::string, FileStamp> parsedProgram() {
  std::lock_guard lock(parseRun.nameMutex);
  return {parseRun.parsedPath, parseRun.parsedStamp};
}

// Common end of a pass: the parser keeps no look-ahead between calls of parse().
void endPass() {
  seekInput(0);
  closeInput();
}

// Opens the program file of a parse run; a path that is no regular file (a FIFO would block
// the parse for ever) is said so in the result list.
bool openProgram(const std::string& path) {
  bool notRegular = false;
  if (openInput(path, &notRegular)) return true;
  if (notRegular) reportError(kNotRegularFileError, 1);
  return false;
}

void deleteUnusedLastNode(TrackList& list, SpeedPlanner& planner) {
  if (interp.lastNodeBuilt == 0 && list.last) {
    planner.forgetNode(list.last);
    removeNode(list, list.last);
  }
}

std::string format(const char* fmt, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

}  // namespace

void setProgramFileName(const std::string& path) {
  std::lock_guard lock(parseRun.nameMutex);
  parseRun.fileName = path;
}

std::string programFileName() {
  std::lock_guard lock(parseRun.nameMutex);
  return parseRun.fileName;
}

std::string programFilePath() { return mdiMode.load() ? datadir::mdiFile() : programFileName(); }

void setControllerWorkOffset(const std::int32_t offset[3]) {
  for (int k = 0; k < 3; ++k) parseRun.controllerWorkOffset[k] = offset[k];
}

void setRunOriginShift(const std::int32_t offset[3]) {
  for (int k = 0; k < 3; ++k) parseRun.runOriginShift[k] = offset[k];
}

void setMdiStart(const std::int32_t workPosition[4], int workSystem) {
  for (int k = 0; k < 4; ++k) parseRun.mdiStartPosition[k] = workPosition[k];
  parseRun.mdiWorkSystem = workSystem >= 0 && workSystem < 6 ? workSystem : 0;
}

void indexSystemLibrary() {
  const std::string path = datadir::systemLibraryFile();
  if (!openInput(path)) return;  // the program runs without a library
  resetForPass(Pass::Index, path);
  startLine = -1;
  parse();
  endPass();
  parseDone = true;
}

void indexFile() {
  const std::string path = programFilePath();
  const bool mdi = mdiMode.load();
  if (!mdi) setParsedStamp(path, {});
  if (!openProgram(path)) {
    parseDone = true;
    return;
  }
  const FileStamp opened = stampOfDescriptor(::fileno(lexer.input));
  resetForPass(Pass::Index, path);
  startLine = -1;
  keepSystemLibrary();
  parse();
  endPass();
  // A run straight after the index (a break-point resume) must read what the index read.
  if (!mdi && stampOf(path) == opened) setParsedStamp(path, opened);
  parseDone = true;
}

bool programUnchangedSinceParse() {
  if (mdiMode.load()) return true;
  const auto [path, stamp] = parsedProgram();
  return stamp.valid() && path == programFilePath() && stampOf(path) == stamp;
}

namespace {

// What the run pass of a preview keeps to restore: a preview that stops early (at a start line,
// on a stop request) or an MDI preview changes neither the extents nor the time.
struct PreviewTotals {
  float time;
  ProgramExtents extents;
};

// Prepares the run pass of a preview ("Preview2").
PreviewTotals startPreviewRun(const std::string& path) {
  resetForPass(Pass::Preview, path);
  seekInput(0);
  const PreviewTotals saved{previewTrack.estimatedTime, previewTrack.extents};
  previewTrack.extents = ProgramExtents{};
  if (!mdiMode.load()) {
    previewTrack.estimatedTime = 0.0f;
    beginRecordPlan();
  }
  return saved;
}

// After the run pass of a preview: the resume state of a preview to a start line, the last
// nodes planned and timed, the extents and time kept or restored.
void finishPreviewRun(const PreviewTotals& saved) {
  if (startBlockReached.load() && !mdiMode.load() && !programFlowFlag && previewTrack.last) {
    resumeState = resumeStateOf(*previewTrack.last);
  }
  if (!mdiMode.load()) sendClosingCodes();
  deleteUnusedLastNode(previewTrack, previewPlanner());
  finishPlanning(previewTrack, !mdiMode.load());
  clearTrack(previewTrack);
  // The records' times stand for the program only when the pass went through all of it.
  endRecordPlan(!startBlockReached.load() && !mdiMode.load() && !abortRun.load() && errorCount.load() == 0);
  if (startBlockReached.load() || mdiMode.load() || abortRun.load()) {
    previewTrack.estimatedTime = saved.time;
    previewTrack.extents = saved.extents;
  }
}

// The scanner restarted at the start of a line, with its counters as they stood there.
void restartAt(const SinglePass::LinePoint& at) {
  resetLexerCounters();
  lexer.line = at.line;
  lexer.errorLine = at.errorLine;
  lexer.physicalLine = at.physicalLine;
  lexer.lineStartPos = at.lineStartPos;
  lexer.nextLinePos = at.nextLinePos;
  seekInput(at.offset);
}

// The parse set up as an index pass of program 0 from a line on.
void indexFrom(const SinglePass::LinePoint& at, std::int32_t blockCount) {
  restartAt(at);
  parseContext.parseMode = 0;
  parseContext.blockCount = blockCount;
  parseContext.currentProgram = 0;
  parseContext.inSubprogram = 0;
  parseContext.suppressErrors = false;
}

// [Rest of the file] The run part of a single pass stopped at a line: the rest of the file is
// indexed, as the index pass would have indexed it, and the parse then stands as the run pass
// left it. A stop in the middle of a comment or after a line that did not end in a line feed
// gives way (the scanner cannot be restarted there exactly).
void indexRestOfFile() {
  const SinglePass::RestOfFile rest = singlePass.rest;
  if (!rest.atCleanLineStart) {
    singlePassGivesWay();
    return;
  }
  const ParseSnapshot runEnd = take();
  indexFrom(rest.at, rest.blockCount);
  parse();
  const bool flow = lexer.flowFlag;  // a G41 or G42 of the rest counts
  restore(runEnd, Records::Scanner | Records::Context);
  lexer.flowFlag = flow;
}

// [From a flow line] The run part came to a line that begins with flow control (parser.h,
// SinglePass::flowLine): up to there it did what the run pass of two passes does, and nothing
// before that line used what the index pass builds for flow control. So the index pass reads
// the rest of the file from that line (with the variables as the preview found them, as the
// index pass of two passes has them there), and the run goes on at that line with what the
// index pass left: the store, the variables, the flow mark. The variables the run part itself
// set (the interpreter's #449 to #454) keep the run's values, as they would after the index
// pass; when the index pass set one of them too, or the run part any other, it gives way.
// False when it gave way (also when the file changed before the run went on: the two passes
// then say so after their index pass); true once the run has gone on to the end of the file or
// its stop. `startVars`: the global variables as they stood when the single pass began.
bool indexFromFlowLineThenRun(const std::function<bool()>& fileUnchanged, const float* startVars) {
  constexpr int kFirstRunVar = 449 - kFirstGlobalVar, kRunVars = 6;
  constexpr std::size_t kVarsBytes = sizeof parseContext.globalVars;
  const SinglePass::FlowLine flowLine = singlePass.flowLine;
  const ParseContext& atFlowLine = flowLine.parse->context;
  float runVars[kVariables - kFirstGlobalVar];
  std::memcpy(runVars, atFlowLine.globalVars, kVarsBytes);
  auto sameOutsideRunVars = [&](const float* a, const float* b) {
    return std::memcmp(a, b, kFirstRunVar * sizeof(float)) == 0 &&
           std::memcmp(a + kFirstRunVar + kRunVars, b + kFirstRunVar + kRunVars,
                       kVarsBytes - (kFirstRunVar + kRunVars) * sizeof(float)) == 0;
  };
  if (!sameOutsideRunVars(runVars, startVars)) return false;

  singlePass.gaveWay = false;
  singlePass.flowIndex = true;
  indexFrom(flowLine.at, atFlowLine.blockCount);
  std::memcpy(parseContext.globalVars, startVars, kVarsBytes);
  parse();
  if (singlePass.gaveWay || !fileUnchanged()) return false;
  float* vars = parseContext.globalVars;
  if (std::memcmp(vars + kFirstRunVar, startVars + kFirstRunVar, kRunVars * sizeof(float)) != 0) {
    singlePassGivesWay();
    return false;
  }
  std::memcpy(vars + kFirstRunVar, runVars + kFirstRunVar, kRunVars * sizeof(float));
  float indexedVars[kVariables - kFirstGlobalVar];
  std::memcpy(indexedVars, vars, kVarsBytes);

  // The run pass from the flow line on, as of now an ordinary one.
  const bool flow = lexer.flowFlag;
  singlePass.flowIndex = false;
  parseRun.singlePassRunning = false;
  restartAt(flowLine.at);
  lexer.flowFlag = flow;
  restore(*flowLine.parse, Records::Context);
  std::memcpy(parseContext.globalVars, indexedVars, kVarsBytes);
  parse();
  return true;
}

// Whether the preview may try a single pass: of the main program, with no program 0 in the
// store yet (the pass creates it) and no error counted before it.
bool singlePassFits() {
  return parseRun.singlePassAllowed.load() && errorCount.load() == 0 && selectedProgram.load() == 0 &&
         !store.findProgram(0);
}

// [Single pass] The preview's run pass, recording every line as the index pass does (parser.h,
// SinglePass), on a file that may then be read only once. True when it stands as the run pass
// of two passes would have left it, with `saved` for finishPreviewRun; false when it gave way,
// after everything it changed was put back, so that the two passes follow as if it had never
// run.
bool runSinglePass(const std::string& path, const FileStamp& opened, PreviewTotals* saved) {
  // What a single pass that gives way puts back: every record it touched (the store's records
  // after this are its own), so that the two passes start as if it had never run.
  const ParseSnapshot before = take();
  // Program 0 exists (and is the one run) from the start, so that the words of its first line
  // are executed; that line gives it its offset and line number.
  if (!store.ensureProgram(0, 0, 0, path)) return false;  // no memory: nothing changed yet
  *saved = startPreviewRun(path);
  store.activate(0);
  beginSinglePass();
  parse();
  if (singlePass.rest.pending && !singlePass.gaveWay) indexRestOfFile();
  auto fileUnchanged = [&] { return stampOf(path) == opened; };
  bool gaveWay = singlePass.gaveWay, resumed = false;
  if (gaveWay && singlePass.flowLine.pending) {
    resumed = indexFromFlowLineThenRun(fileUnchanged, before.context.globalVars);
    gaveWay = !resumed;
  }
  // Once the run went on, it is the run pass of two passes: a change of the file from then on
  // is said after it (previewParse).
  const bool kept = !gaveWay && singlePass.mainPlaced && (resumed || fileUnchanged());
  endSinglePass();
  if (kept) return true;
  resetPlanning();
  clearTrack(previewTrack);
  clearTrack(runTrack);
  previewTrack.estimatedTime = saved->time;
  previewTrack.extents = saved->extents;
  restore(before);
  return false;
}

}  // namespace

void previewParse() {
  const std::string path = programFilePath();
  const bool mdi = mdiMode.load();
  if (!mdi) setParsedStamp(path, {});
  if (!openProgram(path)) {
    parseDone = true;
    return;
  }
  // Both passes must read the same file: one cut, rewritten or replaced between them (or while
  // the second runs) would give the extents and time of a program that is not there. The file
  // the passes read is the one a run must find again.
  const FileStamp opened = stampOfDescriptor(::fileno(lexer.input));
  bool changeSeen = false;
  auto changed = [&] {
    if (stampOf(path) == opened) return false;
    if (!changeSeen) reportError(kProgramChangedError, 1);
    changeSeen = true;
    return true;
  };
  struct KeepStamp {
    const std::string& path;
    const FileStamp& opened;
    bool mdi;
    bool& changeSeen;
    ~KeepStamp() {
      if (!mdi && !changeSeen && stampOf(path) == opened) setParsedStamp(path, opened);
    }
  } keepStamp{path, opened, mdi, changeSeen};
  auto startIndexPass = [&] {
    resetForPass(Pass::Index, path);
    resetCompensation();
  };
  startIndexPass();
  if (mdiMode.load()) {
    if (!store.findProgram(0)) mdiCreatedMain = true;
  } else {
    keepSystemLibrary();
  }
  PreviewTotals saved{};
  bool onePass = false;
  if (singlePassFits()) {
    parseRun.singlePassRunning = true;
    onePass = runSinglePass(path, opened, &saved);
    if (!onePass) {  // it gave way: the two passes start afresh
      startIndexPass();
      seekInput(0);
    }
    parseRun.singlePassRunning = false;
  }
  if (onePass) {
    changed();
    finishPreviewRun(saved);
  } else {
    parse();  // "Preview1"
    if (errorCount.load() == 0 && !changed()) {
      if (store.activate(selectedProgram.load()) != 0) {
        endPass();
        if (dumpStoreAfterPreview.load()) dumpStore();
        parseDone = true;
        return;
      }
      saved = startPreviewRun(path);
      parse();  // "Preview2"
      changed();
      finishPreviewRun(saved);
    }
  }
  endPass();
  if (dumpStoreAfterPreview.load()) dumpStore();
  parseDone = true;
}

void runParse() {
  startLine = resumeState.physicalLine;
  resumeUnitsLeftOut = 0;
  cornerBeforeStartSet = false;
  const std::string path = programFilePath();
  resetForPass(Pass::Run, path);
  unwatchInput();
  if (!openProgram(path)) {
    parseDone = true;
    mdiMode = false;
    return;
  }
  if (!mdiMode.load()) {
    // [Same file] only the file the preview read is run; the scanner checks every read of it.
    const auto [parsed, stamp] = parsedProgram();
    watchInput(path, parsed == path ? stamp : FileStamp{});
  }
  if (!programFlowFlag) {
    // A program without flow control resumes at the saved line, with its counters; one with
    // flow control is parsed from the top, its blocks counting from the saved line on.
    const std::int32_t startPos = resumeState.filePos;
    if (startPos != 0) seekInput(startPos);
    lexer.physicalLine = resumeState.physicalLine;
    lexer.line = lexer.errorLine = resumeState.lineNo - 1;
    lexer.lineStartPos = lexer.nextLinePos = startPos;
  }
  if (store.activate(selectedProgram.load()) != 0) {
    // The program to run is not in the file (a break point of another program): said, not run.
    reportError(24, 1);
    endPass();
    unwatchInput();
    parseDone = true;
    mdiMode = false;
    return;
  }
  parse();
  if (!mdiMode.load()) sendClosingCodes();
  unwatchInput();
  endPass();
  deleteUnusedLastNode(runTrack, runPlanner());
  if (startBlockReached.load() || (programFlowFlag && !mdiMode.load() && startAtSavedSegment())) {
    finishPlanning(runTrack);
  } else {
    // The start line was never passed: nothing of this run may reach the machine.
    clearTrack(runTrack);
  }
  clearTrack(previewTrack);
  parseDone = true;
}

void releaseMdiProgram() {
  if (mdiCreatedMain.exchange(false)) store.removeProgram(0);
}

int selectedProgramNumber(const std::string& rowText) {
  int n = -1;
  const auto open = rowText.find('[');
  if (open != std::string::npos) {
    const auto close = rowText.find(']', open + 1);
    if (close != std::string::npos) n = std::atoi(rowText.substr(open + 1, close - open - 1).c_str());
  }
  std::printf("sel code index:%d\n", n);
  return n;
}

std::vector<std::string> programListRows(int selected, int* currentRow) {
  std::vector<std::string> rows;
  std::vector<int> numbers;
  const std::string library = datadir::systemLibraryFile();
  const std::string text = host().translate("No. [%1] SubProgram");
  for (const ProgramRecord* r = store.head(); r; r = r->next) {
    if (r->fileName == library) continue;
    if (r->number == 0) {
      rows.insert(rows.begin(), withArg(text, 0));
      numbers.insert(numbers.begin(), 0);
    } else {
      rows.push_back(withArg(text, r->number));
      numbers.push_back(r->number);
    }
  }
  if (currentRow) {
    *currentRow = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (numbers[i] == selected) {
        *currentRow = static_cast<int>(i);
        break;
      }
    }
  }
  return rows;
}

bool fileMessage(const TrackList& list, FileMessage* out) {
  if (!(list.estimatedTime > 0.0f)) return false;
  auto mm = [&](std::int32_t steps, int axis) {
    const float v = static_cast<float>(static_cast<double>(steps) / list.settings.stepPulse[axis]);
    return format("%.1f", static_cast<double>(v));
  };
  out->xMin = mm(list.extents.min[0], 0);
  out->xMax = mm(list.extents.max[0], 0);
  out->yMin = mm(list.extents.min[1], 1);
  out->yMax = mm(list.extents.max[1], 1);
  out->zMin = mm(list.extents.min[2], 2);
  out->zMax = mm(list.extents.max[2], 2);
  const float t = list.estimatedTime;
  const int hours = static_cast<int>(t / 3600.0f);
  const int whole = static_cast<int>(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%2d:%2d:%2d", hours, (whole % 3600) / 60, whole % 60);
  out->time = buf;
  return true;
}

int errorRowLine(const std::string& row) {
  const auto open = row.find('(');
  const auto close = row.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return -1;
  return std::atoi(row.substr(open + 1, close - open - 1).c_str());
}

std::string withArg(const std::string& text, long n) {
  std::string out = text;
  const auto at = out.find("%1");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
  return out;
}

ParseOutcome updateParseRows(std::vector<std::string>& rows,
                             const std::function<std::string(const std::string&)>& tr) {
  while (rows.size() < 2) rows.emplace_back();
  auto setRow = [&](std::size_t i, const std::string& text) {
    if (rows.size() <= i) rows.resize(i + 1);
    rows[i] = text;
  };
  const std::string preview2 = tr("Preview2");
  auto replaceRow2 = [&](const std::string& text) {
    if (rows.size() > 2 && rows[2].find(preview2) != std::string::npos) rows.erase(rows.begin() + 2);
    rows.insert(rows.begin() + std::min<std::size_t>(2, rows.size()), text);
  };
  const long blocks = parseContext.blockCount;
  if (!parseDone.load()) {
    if (parseContext.parseMode == 1 && !parseRun.singlePassRunning.load()) {
      if (indexOnly.load()) return ParseOutcome::Running;
      setRow(1, tr("Preview1 Success!"));
      replaceRow2(withArg(tr("Preview2 %1 line..."), blocks));
    } else {
      setRow(1, withArg(tr("Preview1 %1 line..."), blocks));
    }
    return ParseOutcome::Running;
  }
  ParseOutcome outcome;
  const long errors = errorCount.load();
  if (errors > 0) {
    programParsed = false;
    clearTrack(previewTrack);
    outcome = ParseOutcome::Failed;
    if (parseContext.parseMode == 1) {
      if (indexOnly.load()) {
        outcome = ParseOutcome::IndexFailedRun;
      } else {
        setRow(1, tr("Preview1 Success!"));
        replaceRow2(withArg(tr("Preview2 found %1 error!"), errors));
      }
    } else {
      setRow(1, withArg(tr("Preview1 found %1 error!"), errors));
    }
  } else if (runAfterIndex.load()) {
    setRow(1, tr("Preview1 Success!"));
    outcome = ParseOutcome::RunAfterIndex;
  } else if (startBlockReached.load()) {
    setRow(1, tr("Preview1 Success!"));
    setRow(2, tr("Preview2 Success!"));
    outcome = paintAfterPreview.load() ? ParseOutcome::StartLinePaint : ParseOutcome::StartLineRun;
  } else {
    setRow(1, tr("Preview1 Success!"));
    if (!indexOnly.load()) {
      setRow(2, tr("Preview2 Success!"));
      if (previewTrack.estimatedTime > 0.0f) programParsed = true;
    }
    outcome = ParseOutcome::Succeeded;
  }
  programFlowFlag = lexer.flowFlag;
  paintAfterPreview = false;
  runAfterIndex = false;
  previewRunning = false;
  return outcome;
}

}  // namespace tarnex::gcode
