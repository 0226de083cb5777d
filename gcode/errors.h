// The one error reporter of the G-code language: scanner, parser, interpreter and cutter
// compensation report every program error here by number. Each report becomes one row of the
// parse result list (through the host, core/host.h) and counts in `errorCount`.
//
// Threads: `reportError` is called on the parse thread and, for the MDI line, on the GUI thread;
// rows reach the host in the order reported. `errorCount` is an atomic counter that is complete
// when `reportError` returns, so it is final before the parse thread sets `parseDone`.
// `setShownFileName` is called on the GUI thread before a parse starts.
//
// Line numbers are program lines counted from 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace tarnex::gcode {

// Number of error codes; codes run from 0 to kErrorCodes - 1.
inline constexpr int kErrorCodes = 56;

// A G word the dialect does not act on: a code without a group (other than the few accepted and
// ignored), or a code with a fraction; the block is dropped and the parse stops.
inline constexpr int kUnknownGCodeError = 7;
// An M word with a fraction; the block is dropped and the parse stops.
inline constexpr int kUnknownMCodeError = 8;

// Free code used when the scanner cannot read its input or runs out of buffer memory.
inline constexpr int kScannerFailureError = 37;

// A move whose target, position or step count does not fit the machine's step counters (a
// coordinate, a G92 shift or a work offset too large); the parse stops.
inline constexpr int kOutOfRangeError = 42;
// A word value that is not a number or infinite, or a jump target beyond the label range; the
// parse stops.
inline constexpr int kInvalidValueError = 43;
// A feed move (G1, G2, G3) with a feed of 0 or below; the parse stops.
inline constexpr int kFeedNotPositiveError = 44;
// The last row of a parse that reported kMaxErrorRows errors: the rest were left out and the
// parse stopped.
inline constexpr int kErrorsLeftOutError = 45;
// The program file changed (size or modification time) between the passes of a preview.
inline constexpr int kProgramChangedError = 46;
// The program file, or a file a program calls, is not a regular file (a FIFO, a device, a
// folder).
inline constexpr int kNotRegularFileError = 47;
// The program file is not the one the last preview read (another file, size or modification
// time), at the start of a run or while the run reads it: nothing of it is run.
inline constexpr int kProgramChangedInRunError = 48;
// A program of the file takes a number the system library's programs use (O9012, O9081, ...):
// the library's would run in its place. Reported at the program's O line, naming the number.
inline constexpr int kLibraryNumberError = 49;
// Values the machine cannot carry out as written (gcode/refusals.h); the parse stops.
inline constexpr int kArcRadiusTooSmallError = 50;  // R below half the chord
inline constexpr int kDwellRangeError = 51;         // G4 P below 0 or above 32.767 s
inline constexpr int kFeedTooSlowError = 52;        // a feed slower than the controller steps
// A G53 block that cannot move in machine coordinates as written: with a motion other than G0
// or G1, in G91, under cutter compensation (G41/G42, or its cancel move), naming A, or in a run
// whose origin is not work zero. The block is dropped and the parse stops; it never moves in
// the program's coordinates.
inline constexpr int kMachineMoveError = 53;
// A start line inside a running cutter-compensated contour at a block that compensation does
// not offset (G0, a move of Z or A alone): where its move begins is not known before the next
// offset corner, so no run starts there. Reported at that line; the start-line preview stops.
inline constexpr int kStartInsideContourError = 54;
// An arc given by its centre whose end is farther from the circle than kArcEndOffCircleMm: the
// end and the centre do not describe one arc (an absolute centre, a wrong plane, a typo), and
// no end on the circle is the one the program means. The block is dropped and the parse stops.
inline constexpr int kArcEndOffCircleError = 55;
// How far (mm, along the radius) an arc's end may lie off the circle through its start: the
// interpolation stops at the point of the circle nearest to such an end. Rounded CAM output is
// off by about a thousandth of a millimetre; a fiftieth still leaves room for coarse posts.
inline constexpr double kArcEndOffCircleMm = 0.02;
// The same in an inch program: two thousandths of an inch. A post that writes three decimals of
// an inch rounds the end and the centre by up to 0.0005 in each, so a true arc can read up to
// about 0.0014 in (0.036 mm) off its circle, more than the millimetre bound allows.
inline constexpr double kArcEndOffCircleInchMm = 0.002 * 25.4;
inline constexpr double arcEndOffCircleMm(bool inch) { return inch ? kArcEndOffCircleInchMm : kArcEndOffCircleMm; }

// At most this many error rows per parse run; the next error adds the kErrorsLeftOutError row
// and stops the parse, so that a file of garbage costs a bounded list and bounded memory.
inline constexpr int kMaxErrorRows = 100;

// Errors reported since a starter last cleared it (preview, file loading, MDI).
extern std::atomic<std::int32_t> errorCount;
// The program line of the first of those errors (set with the first count; meaningful while
// errorCount is above 0).
extern std::atomic<std::int32_t> firstErrorLine;

// The catalogue key of `code` ("err0" .. "err41", three codes with their own texts). Codes out
// of the table get "err<code>" so that nothing is ever lost.
std::string errorKey(int code);

// The program file name shown in the window's file label; the prefix of every non-MDI row.
void setShownFileName(const std::string& name);
std::string shownFileName();

// Appends "<file>(<line>):<message>" (or "MDI:<message>" while the MDI line is parsed) to the
// result list and increments `errorCount`. Once `errorCount` (cleared by every starter) holds
// kMaxErrorRows, the next report adds the kErrorsLeftOutError row instead (and counts, so the
// count stops at kMaxErrorRows + 1) and stops the parse; later reports are dropped.
void reportError(int code, int line);
// reportError with "%1" of the message replaced by `number`.
void reportErrorNumber(int code, int line, long number);

}  // namespace tarnex::gcode
