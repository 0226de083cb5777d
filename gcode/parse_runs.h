// The parse runs: the system library index (a plain call at start-up), the file index, the
// preview (index pass "Preview1" and a run pass in preview mode "Preview2") and the run parse,
// which feeds runTrack for the feeder. They leave their results for the window: the program
// store, the result rows, the extents and running time of previewTrack, the resume state and,
// during a run, the nodes of runTrack. Also here: the texts the window shows for them (progress
// rows, program list, extents and time), as plain functions so that the window, the command-line
// checker and the tests share them.
//
// Threads: indexFile, previewParse and runParse run in a worker thread of their own, started
// detached by startParse (gcode/parse_start.h) and never joined; the start clears `parseDone`,
// the thread sets it as its last action, and nothing else is waited on. Only one parse may run
// at a time (lexer, parser and interpreter state are global); the window's enable states
// guarantee that. The setters below are called by startParse before a parse starts; the row and text
// functions on the GUI thread after `parseDone` is seen (or for progress while it is clear).
//
// Units: extents in steps (texts in mm), time in seconds.
#pragma once

#include "gcode/file_stamp.h"
#include "motion/track_list.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tarnex::gcode {

// Program number to run (0 main program, -1 none). GUI thread before a start.
extern std::atomic<std::int32_t> selectedProgram;
// The last started parse was a file index (no "Preview2").
extern std::atomic<bool> indexOnly;
// Start the run as soon as the file index succeeds (break-point resume).
extern std::atomic<bool> runAfterIndex;
// After a preview to a start line, start the track paint instead of the run.
extern std::atomic<bool> paintAfterPreview;
// The MDI preview created program 0 (removed again by releaseMdiProgram).
extern std::atomic<bool> mdiCreatedMain;
// Write the store's debug dump ("jl.txt" in the working directory) after each preview. The
// command-line checker turns it off: it must leave no files behind.
extern std::atomic<bool> dumpStoreAfterPreview;

// What the parse runs keep between parses besides the scanner, parser and interpreter records:
// what startParse named (the program file, the controller's work zero, the start of an MDI
// line), the program file as the last preview or file index read it, and the single pass's
// switch and mark. The two file names and the stamp are guarded by `nameMutex`: the parse thread
// writes the stamp before parseDone, the GUI thread and the run monitor read them at any time.
// The rest is written before a parse starts (GUI thread) or by the parse thread.
struct ParseRunState {
  std::mutex nameMutex;
  std::string fileName;  // setProgramFileName
  std::string parsedPath;
  FileStamp parsedStamp;
  std::int32_t controllerWorkOffset[3] = {0, 0, 0};  // steps (setControllerWorkOffset)
  std::int32_t runOriginShift[3] = {0, 0, 0};        // steps (setRunOriginShift)
  std::int32_t mdiStartPosition[4] = {0, 0, 0, 0};   // steps (setMdiStart)
  int mdiWorkSystem = 0;
  std::atomic<bool> singlePassAllowed{true};  // setSinglePass
  // A single pass is reading the file: the progress rows are the index pass's.
  std::atomic<bool> singlePassRunning{false};
};
extern ParseRunState parseRun;

// The text of the window's file label: the program file the parse runs read (outside MDI).
void setProgramFileName(const std::string& path);
std::string programFileName();
// The MDI file in MDI mode, else the program file name.
std::string programFilePath();

// The controller's work zero in steps, copied into the interpreter at the start of a run pass.
void setControllerWorkOffset(const std::int32_t offset[3]);

// Where the program's origin lies from work zero in the next run (steps): the tool's position
// when the operator starts there, a break point's shift, 0 from work zero. Moves in machine
// coordinates are refused in a run so shifted (its preview did not move that way). GUI thread,
// before a run starts; a resume of the same run keeps it.
void setRunOriginShift(const std::int32_t offset[3]);

// Where the passes of an MDI line start: the tool's work position X, Y, Z, A (steps) in the work
// system in force, `workSystem` 0..5 for G54..G59. The line's G90 words are then absolute in
// that system and its G91 words relative to the tool; a G54..G59 of its own switches as in a
// program. GUI thread, before the MDI preview; the MDI run parse starts the same way.
void setMdiStart(const std::int32_t workPosition[4], int workSystem);

// The program file is the one the last preview or file index read from start to end: the same
// file under its name, of the same size and modification time (true in MDI mode). A run refuses
// to start otherwise; the run parse checks the file it reads against the same stamp
// (gcode/lexer.h) and the run monitor this function on every tick.
bool programUnchangedSinceParse();

// The parse runs themselves (blocking). indexSystemLibrary is the start-up call.
void indexSystemLibrary();
void indexFile();
// The preview: the index pass, then the run pass in preview mode. A preview of the main program
// first tries to read the file once - the run pass recording every line in the store as the
// index pass does. At a line that begins with flow control the index pass reads the rest of the
// file from there and the run goes on at that line; anything else that the two passes would
// treat differently (flow control inside a line, a program number, a cycle call, an error)
// makes it give way to the two passes, without a trace. Every result is the same either way.
void previewParse();
void runParse();

// The single pass is tried unless switched off (the tests compare both ways).
void setSinglePass(bool on);

// After an MDI run or a failed MDI preview: removes program 0 when the MDI preview created it.
void releaseMdiProgram();

// ---- Texts for the window ----

// The program number in "[...]" of a program-list row, -1 when there is none; prints
// "sel code index:%d\n".
int selectedProgramNumber(const std::string& rowText);

// The program list: one row "No. [%1] SubProgram" (translated, %1 the number) per store record
// not of the system library, program 0 first; `currentRow` the row of `selected` (0 when it is
// not listed).
std::vector<std::string> programListRows(int selected, int* currentRow);

// Extents (X min, X max, Y min, Y max, Z min, Z max in "%.1f" mm) and the time "%2d:%2d:%2d";
// false (nothing to show) unless the list's estimated time is above 0.
struct FileMessage {
  std::string xMin, xMax, yMin, yMax, zMin, zMax, time;
};
bool fileMessage(const TrackList& list, FileMessage* out);

// The number between the first "(" and the first ")" of a result row, or -1.
int errorRowLine(const std::string& row);

// What parseTimer does next.
enum class ParseOutcome {
  Running,           // progress rows updated; keep polling
  Failed,            // errors: idle state
  IndexFailedRun,    // errors of a run pass after a file index only: idle state
  RunAfterIndex,     // start the break-point resume run
  StartLineRun,      // start the run from the start line
  StartLinePaint,    // start the track paint from the start line
  Succeeded,         // success: show the file message and the program list, idle state
};

// The progress rows of the result list, rows 1 and 2 (row 0 holds the file name), updated as the
// parse timer does; `tr` translates a key. Returns what the timer does next; on an end it also
// sets programFlowFlag, clears paintAfterPreview, runAfterIndex and previewRunning, and
// clears programParsed and previewTrack on errors, or sets programParsed on success.
ParseOutcome updateParseRows(std::vector<std::string>& rows,
                             const std::function<std::string(const std::string&)>& tr);

// "%1" of a translated text replaced by n.
std::string withArg(const std::string& text, long n);

}  // namespace tarnex::gcode
