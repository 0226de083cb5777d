// The start of every parse: one request value says what kind of parse starts, on which file,
// for which program and from which line, and startParse is the only code that sets the state a
// parse reads at its start - the window's slots, the run engine, tarnex-check, the sweep tool,
// the benchmarks and the tests all start through it. The parse runs themselves are in
// parse_runs.h; this header only says how they are started.
//
// What each kind writes (- leaves the value as it is):
//
//   kind              parseDone abortRun previewRunning errorCount startLine indexOnly program
//   FileIndex         clear     -  (a)   set            0          -1        set       -   (b)
//   Preview           clear     clear    set            0          -1        clear     request
//   StartLinePreview  clear     clear    set            0          request   clear     request
//   StartLinePaint    clear     clear    set            0          request   clear     request
//   Mdi               clear     clear    -   (c)        0          -1        -   (d)   0
//   Run               clear     clear    -              -   (e)    -   (f)   -         request
//   PaintRun          clear     clear    -              -   (e)    -   (f)   -         -   (b)
//
//   kind              paintAfterPreview nullRun      mdiMode       file names  work zero  parse
//   FileIndex         -                 -            -             request     -          indexFile
//   Preview           -   (g)           request      -             request     request    previewParse
//   StartLinePreview  clear             -   (h)      -             request     request    previewParse
//   StartLinePaint    set               -   (h)      -             request     request    previewParse
//   Mdi               clear             -   (i)      set (j)       -   (k)     request    previewParse
//   Run               -                 request (l)  -             -   (m)     request    runParse
//   PaintRun          -                 -            -             -   (m)     request    runParse
//
// Why the kinds differ:
//   (a) an index pass never reads the stop request; a run that an index starts (a break-point
//       resume) clears it itself.
//   (b) a file index reads every program; the paint run parses the program its preview (or the
//       paint's own check) selected.
//   (c) the MDI preview runs on the calling thread, to its end, before anything polls.
//   (d) nothing of an MDI line reads it: no parse timer follows an MDI preview.
//   (e) a run starts only after a preview or file index without errors, which left it at 0.
//   (f) the run parse takes its start line from the parse start point (setParseStartPoint).
//   (g) cleared by the end of every parse (updateParseRows); a preview from the top never
//       reaches a start line.
//   (h) a start-line preview stops before anything is timed; the run (or paint) after it sets
//       its own.
//   (i) an MDI line always runs at its programmed feeds.
//   (j) also clears the mark that the MDI preview created program 0 (releaseMdiProgram).
//   (k) while mdiMode is set the parse reads the MDI file, not the named program file.
//   (l) optional: an MDI run (nullopt) leaves it, and a resume keeps the interrupted run's.
//   (m) the run reads the file its preview or file index named; the window's file label
//       changes only with a load, which names the file then.
//
// Threads: GUI thread (or the only thread of a tool or test), before a parse starts and with no
// parse running (`parseDone` set). The parse then runs in a detached thread of its own, or in
// the calling thread when the request says so (always for the MDI preview).
#pragma once

#include "gcode/interpreter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarnex::gcode {

enum class ParseKind {
  FileIndex,         // the program file indexed after loading it (no "Preview2")
  Preview,           // both passes of the program from the top
  StartLinePreview,  // a preview to a start line, after which the run starts there
  StartLinePaint,    // a preview to a start line, after which the track paint starts there
  Mdi,               // the preview of the MDI line (always in the calling thread)
  Run,               // the run parse feeding runTrack for the feeder
  PaintRun,          // the run parse feeding the track paint
};

struct ParseRequest {
  ParseKind kind = ParseKind::Preview;
  // The program file (its name for the parse runs and for the error rows). Kinds that take no
  // file name leave the one named.
  std::string path;
  // The name the error rows give the file; empty: `path` (tests give a short one).
  std::string shownName;
  // The program number to run (0 the main program).
  std::int32_t program = 0;
  // Start-line kinds: the physical line after which segments count (the operator's line - 1).
  std::int32_t startLine = -1;
  // The dry-run box: every move at the highest feed. Preview and Run only; nullopt leaves it.
  std::optional<bool> nullRun;
  // The controller's work zero, steps.
  std::array<std::int32_t, 3> workOffset{0, 0, 0};
  // Parse in the calling thread and return at its end (tools, benchmarks, tests); a preview
  // kind then also clears previewRunning at the end, as the parse timer does when it sees it.
  bool inCallerThread = false;
};

// Sets what `request.kind` writes (table above) and starts the parse.
void startParse(const ParseRequest& request);

// A preview or file index about to start once the window has settled what it reads (unsaved
// edits, the editor's contents): the preview is marked running and the error count cleared,
// as the start itself does, so that nothing else starts meanwhile. withdrawPreview takes the
// mark back when it does not start after all.
void announcePreview();
void withdrawPreview();

// An MDI preview that found errors: the MDI mark cleared and program 0 removed again when the
// preview created it.
void abandonMdiPreview();

// Where the next run parse starts: `state` (a start line's, a pause's or a break point's; a
// default ResumeState is the top of the file) and the program it runs.
void setParseStartPoint(const ResumeState& state, int program);

}  // namespace tarnex::gcode
