/*
 * Turns a request into the global state a parse reads, then runs the matching parse function. The
 * settings are written first, parseDone is cleared after them, and only then does the parse begin,
 * in a detached thread or in the calling one. The small functions beside startParse set or undo
 * parts of that state on their own.
 */
#include "gcode/parse_start.h"

#include "core/run_state.h"
#include "gcode/errors.h"
#include "gcode/parse_runs.h"

#include <thread>

namespace tarnex::gcode {

namespace {

// FileIndex counts as a preview although it runs indexFile; Mdi does not, so for it startParse
// neither sets previewRunning nor changes the file names.
bool isPreview(ParseKind kind) {
  return kind == ParseKind::Preview || kind == ParseKind::StartLinePreview ||
         kind == ParseKind::StartLinePaint || kind == ParseKind::FileIndex;
}

bool isRun(ParseKind kind) { return kind == ParseKind::Run || kind == ParseKind::PaintRun; }

}  // namespace

void announcePreview() {
  errorCount = 0;
  previewRunning = true;
}

void withdrawPreview() { previewRunning = false; }

void abandonMdiPreview() {
  mdiMode = false;
  releaseMdiProgram();
}

void setParseStartPoint(const ResumeState& state, int program) {
  resumeState = state;
  selectedProgram = program;
}

void startParse(const ParseRequest& r) {
  const ParseKind kind = r.kind;
  if (isPreview(kind)) announcePreview();
  if (kind == ParseKind::Mdi) errorCount = 0;

  switch (kind) {
    case ParseKind::FileIndex:
      startLine = -1;
      indexOnly = true;
      break;
    case ParseKind::Preview:
      startLine = -1;
      indexOnly = false;
      selectedProgram = r.program;
      break;
    case ParseKind::StartLinePreview:
    case ParseKind::StartLinePaint:
      startLine = r.startLine;
      indexOnly = false;
      selectedProgram = r.program;
      paintAfterPreview = kind == ParseKind::StartLinePaint;
      break;
    case ParseKind::Mdi:
      startLine = -1;
      selectedProgram = 0;
      mdiMode = true;
      paintAfterPreview = false;
      mdiCreatedMain = false;
      break;
    case ParseKind::Run:
      selectedProgram = r.program;
      break;
    case ParseKind::PaintRun:
      break;
  }
  if ((kind == ParseKind::Preview || kind == ParseKind::Run) && r.nullRun) nullRun = *r.nullRun;
  if (isPreview(kind)) {
    setProgramFileName(r.path);
    setShownFileName(r.shownName.empty() ? r.path : r.shownName);
  }
  if (kind != ParseKind::FileIndex) {
    abortRun = false;
    setControllerWorkOffset(r.workOffset.data());
  }
  // Cleared before the thread exists, so that a poll cannot take the previous parse's end for this
  // one's.
  parseDone = false;

  void (*parse)() = kind == ParseKind::FileIndex ? indexFile : isRun(kind) ? runParse : previewParse;
  if (r.inCallerThread || kind == ParseKind::Mdi) {
    parse();
    if (isPreview(kind)) previewRunning = false;
  } else {
    // Only the function pointer goes to the thread, so the request may be gone once startParse
    // returns.
    std::thread(parse).detach();
  }
}

}  // namespace tarnex::gcode
