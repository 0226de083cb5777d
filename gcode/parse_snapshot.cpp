/*
 * Copies the global parse records into a ParseSnapshot, puts selected groups of them back, and
 * brings them to the state a pass begins from. take and restore are a pair around a stretch of
 * parsing that may have to be undone. In resetForPass the order counts: scanner and context first,
 * where an index pass ends, then the interpreter, its offsets, the block words, the units and the
 * emptied track lists.
 */
#include "gcode/parse_snapshot.h"

#include "core/run_state.h"
#include "gcode/errors.h"
#include "gcode/parse_runs.h"
#include "motion/compensation.h"
#include "motion/segments.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace tarnex::gcode {

namespace {

bool has(Records set, Records one) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(one)) != 0;
}

// Every record of a process that has not parsed yet (Pass::StartUp).
void resetForStartUp() {
  // Closed before lexer is overwritten, because the assignment would lose the input handle while
  // the file was still open.
  closeInput();
  lexer = LexerState{};
  tokenValue = TokenValue{};
  parseContext = ParseContext{};
  singlePass = SinglePass{};
  interp = InterpreterState{};
  block = modal = previousModal = emptyBlock();
  initGroupTables();
  resumeState = ResumeState{};
  store.clearStore();

  PassPlanning& p = passPlanning;
  p.lastPlanned[0] = p.lastPlanned[1] = nullptr;
  p.table.reset();
  p.timer = RecordTimer();
  p.seconds = 0.0;
  p.flowResumeSaved = false;
  p.spreadFrom = nullptr;
  p.recordPlan.reset();
  {
    std::lock_guard lock(p.committedLock);
    p.committedPlan.reset();
  }
  resetCompensation();

  startLine = -1;
  programFlowFlag = false;
  resumeUnitsLeftOut = 0;
  errorCount = 0;
  firstErrorLine = -1;
  selectedProgram = 0;
  indexOnly = false;
  runAfterIndex = false;
  paintAfterPreview = false;
  mdiCreatedMain = false;
  dumpStoreAfterPreview = true;
  watchedInputChanged = false;
  // Stays outside the locked scope below: the name it sets is guarded by the same nameMutex, and
  // one thread must not lock a std::mutex twice.
  setProgramFileName({});
  setShownFileName({});
  {
    std::lock_guard lock(parseRun.nameMutex);
    parseRun.parsedPath.clear();
    parseRun.parsedStamp = FileStamp{};
  }
  const std::int32_t zero[4] = {0, 0, 0, 0};
  setControllerWorkOffset(zero);
  setRunOriginShift(zero);
  setMdiStart(zero, 0);
  parseRun.singlePassAllowed = true;
  parseRun.singlePassRunning = false;

  for (TrackList* list : {&previewTrack, &runTrack}) {
    clearTrack(*list);
    list->extents = ProgramExtents{};
    list->estimatedTime = 0.0f;
  }
}

}  // namespace

// The initializer follows the member order of ParseSnapshot. block, modal and previousModal share
// one type, so swapping them in the struct would still compile and mix them up. activeProgram
// stays null when no record is active.
ParseSnapshot take() {
  ParseSnapshot s{lexer, parseContext, interp, block, modal, previousModal, resumeState,
                  store.tail(), nullptr};
  for (ProgramRecord* r = store.head(); r && !s.activeProgram; r = r->next) {
    if (r->active) s.activeProgram = r;
  }
  return s;
}

std::shared_ptr<const ParseSnapshot> takeShared() { return std::make_shared<const ParseSnapshot>(take()); }

void restore(const ParseSnapshot& saved, Records which) {
  if (has(which, Records::Scanner)) {
    // Set aside because the whole-record assignment below would bring back the snapshot's handle,
    // which may have been closed since.
    std::FILE* const input = lexer.input;
    std::string inputFileName = std::move(lexer.inputFileName);
    lexer = saved.lexer;
    lexer.input = input;
    lexer.inputFileName = std::move(inputFileName);
  }
  if (has(which, Records::Context)) {
    const BlockInterpreter installed = parseContext.interpreter;
    parseContext = saved.context;
    parseContext.interpreter = installed;
  }
  if (has(which, Records::Interpreter)) interp = saved.interp;
  if (has(which, Records::Words)) {
    block = saved.block;
    modal = saved.modal;
    previousModal = saved.previousModal;
  }
  if (has(which, Records::Resume)) resumeState = saved.resume;
  if (has(which, Records::Store)) {
    store.removeRecordsAfter(saved.storeTail);
    if (saved.activeProgram) store.markActive(saved.activeProgram);
  }
}

void resetForPass(Pass pass, const std::string& mainFileName) {
  if (pass == Pass::StartUp) {
    resetForStartUp();
    return;
  }
  resetLexerCounters();
  if (pass == Pass::Index) lexer.flowFlag = false;
  resetParseContext(pass == Pass::Index ? 0 : 1, mainFileName);
  startBlockReached = false;
  if (pass == Pass::Index) return;

  // A preview ignores a valid resume state and starts fresh; only the run parse may continue from
  // one.
  const bool resumeValid = pass == Pass::Run && resumeState.valid;
  startRunPass(pass == Pass::Run ? 1 : 0, resumeValid);
  if (!resumeValid) {
    for (int k = 0; k < 3; ++k) interp.runStartWorkOffset[k] = parseRun.controllerWorkOffset[k];
    // The size is the destination's, so the settings table must hold at least that many bytes in
    // the same layout.
    std::memcpy(interp.workOffsetTable, previewTrack.settings.workOffsets, sizeof interp.workOffsetTable);
  }
  // A run (or its resume: the origin is the run's) has the shift the run was started with.
  if (pass == Pass::Run && !mdiMode.load()) {
    for (int k = 0; k < 3; ++k) interp.runOriginShift[k] = parseRun.runOriginShift[k];
  }
  initGroupTables();
  // A resume of a program with flow control takes the else branch: it gets the run defaults,
  // although the copy of the offsets above was skipped for it.
  if (resumeValid && !programFlowFlag) {
    for (int k = 0; k < 4; ++k) {
      interp.programPos[k] = resumeState.programPos[k];
      interp.travelPos[k] = resumeState.travelPos[k];
      interp.remainder[k] = resumeState.remainder[k];
    }
    for (int k = 0; k < 3; ++k) interp.appliedOffset[k] = resumeState.appliedOffset[k];
    interp.workSystemIndex = resumeState.workSystemIndex;
    interp.g92Active = resumeState.g92Active;
    std::memcpy(&block, resumeState.savedBlock, sizeof block);
  } else {
    commitBlock();
    loadRunDefaults(selectedWorkSystem.load(), static_cast<float>(previewTrack.settings.defProcessSpeed));
  }
  if (!resumeValid && mdiMode.load()) {
    // An MDI line moves from where the tool stands: its records are relative to that point, and
    // its positions are the tool's work coordinates in the system in force, already selected (so
    // that the first move neither shifts by a table offset nor sends axes it does not name to 0).
    for (int k = 0; k < 4; ++k) {
      interp.programPos[k] = parseRun.mdiStartPosition[k];
      interp.travelPos[k] = parseRun.mdiStartPosition[k];
    }
    // mdiWorkSystem counts from 0, workSystemIndex here from 1: for G55 it is 1, giving index 2
    // and code 55.
    interp.workSystemIndex = parseRun.mdiWorkSystem + 1;
    block.gCode[12] = 54 + parseRun.mdiWorkSystem;
  }
  commitBlock();
  setUnits(modal.gCode[6]);
  if (resumeValid && !programFlowFlag) resumeSpindle();
  // The lists are emptied last, after the work offsets and the default speed have been read from
  // previewTrack.
  clearTrack(previewTrack);
  clearTrack(runTrack);
}

}  // namespace tarnex::gcode
