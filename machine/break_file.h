// Break files: where an interrupted job stopped, kept in ".break0" .. ".break5" of the data
// directory so that the job can be finished later, also after a restart or a power cut. Slot k
// belongs to the break-point radio button k + 1; slot 5 (".break5") is the automatic one, which
// the run keeps current by itself.
//
// This file is the one reader and the one writer of the format; every use (record, summary,
// move, resume, load, Z shift) goes through it. A file is 332 bytes of little-endian 32-bit
// words followed by the program's path and a line feed:
//
//   offset  words  content
//     0      1     blockNo of the resume segment
//     4      1     lineNo of the resume segment
//     8      1     program number of the run
//    12      1     steps of the resume segment already executed (breakStep)
//    16      4     break position X, Y, Z, A in machine coordinates (steps)
//    32      1     filePos of the resume segment
//    36      4     programPos X, Y, Z, A of the segment (the program's coordinates)
//    52      4     start position X, Y, Z, A of the segment (steps)
//    68      3     appliedOffset X, Y, Z of the segment
//    80      1     work system index of the segment
//    84      1     G92 flag of the segment
//    88    212 B   the segment's saved block (interpreter state of the previous block)
//   300      1     size in bytes of the program file when the record was made
//   304      3     program extents, maximum X, Y, Z (steps)
//   316      3     program extents, minimum X, Y, Z (steps)
//   328      1     estimated program time, IEEE single precision (seconds)
//   332    text    path of the program file, then '\n'
//
// After the path's line feed come four optional lines: "tarnex-remainder X Y Z A" (a G91
// chain's fraction of a step, when not all 0), "tarnex-spindle M" (the spindle code 3, 4 or 5
// of the segment's own block), "tarnex-finished" (the job ran to its end after the record
// was made: nothing is left to resume from it) and "tarnex-xz-arcs" (written by every record
// this release makes: its G2 in G18 turns clockwise seen from +Y, where earlier releases turned
// it the other way, so that only an unmarked record can lie on a mirrored XZ arc). Then the
// writer adds a check line, "tarnex-break-2 " and the CRC-32 of
// every byte before it in eight lower-case hex digits, then '\n'. Files of earlier releases end
// with the path's line feed; they are read when their fields pass the checks below.
//
// Files are written whole through the atomic save (a power cut leaves the old record or the new
// one, never half of one). A file is damaged when it is shorter than 332 bytes, has no line feed
// after its path, has anything after that line feed but its own check line, or holds a field no
// real record can hold (breakRecordPlausible). A damaged file is summarised as such and never
// resumed, moved to or shifted.
//
// Threads: GUI thread, or a headless caller in its place; no shared state.
//
// Units: positions and extents in steps, time in seconds.
#pragma once

#include "motion/track_control.h"
#include "motion/track_list.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnex {

inline constexpr int kBreakSlotCount = 6;
inline constexpr int kAutoBreakSlot = 5;  // ".break5", recorded by the run itself
inline constexpr std::size_t kBreakPathOffset = 332;

inline constexpr const char* kNoRecordText = "no record";
inline constexpr const char* kBreakLineText = "line";
inline constexpr const char* kFileNoPipeiText = "file no pipei";
inline constexpr const char* kFileLengthNoPipeiText = "file length no pipei\n";
inline constexpr const char* kBreakFileDamagedText = "break record damaged";
inline constexpr const char* kBreakJobFinishedText = "job finished";
inline constexpr const char* kBreakNothingToResumeText =
    "the job of this break point ran to its end: nothing is left to resume";

struct BreakRecord {
  // A record of nothing yet: every field 0, the saved block one without codes or words.
  BreakRecord();

  std::int32_t blockNo = 0;
  std::int32_t lineNo = 0;
  std::int32_t program = 0;    // savedProgram
  std::int32_t breakStep = 0;  // steps of the resume segment already executed
  std::int32_t position[4] = {0, 0, 0, 0};  // break position, machine coordinates
  std::int32_t filePos = 0;
  std::int32_t programPos[4] = {0, 0, 0, 0};
  std::int32_t start[4] = {0, 0, 0, 0};
  std::int32_t appliedOffset[3] = {0, 0, 0};
  std::int32_t workSystemIndex = 0;
  std::int32_t g92Active = 0;
  unsigned char savedBlock[kSavedBlockBytes] = {};
  std::int32_t fileSize = 0;
  ProgramExtents extents;
  float estimatedTime = 0.0f;
  std::string path;
  // The segment's fraction of a step past programPos (a G91 chain's remainder, ResumeWords):
  // on a line of its own after the path, written only when not all 0 (files without it read 0).
  double remainder[4] = {0, 0, 0, 0};
  // The spindle code (3, 4 or 5) the segment's own block gave (M3 on the move into the cut),
  // which its saved block, the block before it, does not hold; 0 none. On a line of its own
  // after the remainder's, written only when not 0 (files without it read 0).
  std::int32_t segmentSpindle = 0;
  // The job ran to its end after this record (the journal of a run that finished): it is still
  // shown, and its program can be loaded, but no resume or move to it takes the tool back into
  // the finished work.
  bool finished = false;
  // Made by a release whose XZ-plane arcs turn as they are cut now (makeBreakRecord sets it; a
  // file without its line reads false). A record without it whose break point lies inside an
  // XZ arc was made on the mirrored arc and is not resumed (unmarkedXzArcBreak).
  bool xzArcsCurrent = false;

  bool operator==(const BreakRecord&) const = default;
};

enum class BreakFileState { Ok, Missing, Damaged };

inline constexpr const char* kBreakCheckTag = "tarnex-break-2 ";
inline constexpr const char* kBreakRemainderTag = "tarnex-remainder ";
inline constexpr const char* kBreakFinishedLine = "tarnex-finished\n";
inline constexpr const char* kBreakSpindleTag = "tarnex-spindle ";
inline constexpr const char* kBreakXzArcsLine = "tarnex-xz-arcs\n";

// Every field of `r` is one a recorded break point can hold: block, line, program and file
// position not negative and the file position inside the recorded size; the executed steps, the
// positions, starts, offsets and extents within the host's step range (motion/step_range.h); a
// work system 0..6 (the interpreter's 1..6 for G54..G59, 0 before the first selection), a G92
// flag 0/1, a saved block the interpreter can have made (gcode::blockWordsValid), a finite time
// not below 0 and a path without control characters.
// What depends on the program file or the machine (lines of the file, the segment's step count,
// the soft limits) is checked where the record is used.
bool breakRecordPlausible(const BreakRecord& r);

// The bytes of a break file.
std::string encodeBreakFile(const BreakRecord& r);
// Reads `bytes` into `out`: Damaged (out unchanged) when they are shorter than the layout, the
// path has no line feed, a check line does not match or a field is implausible.
BreakFileState decodeBreakFile(std::string_view bytes, BreakRecord* out);

// The file of `slot` (0..5) in the data directory; Damaged while the slot is marked unusable.
BreakFileState readBreakFile(int slot, BreakRecord* out);
// The record of `slot` could not be kept current (a failed journal write): the stale file is
// removed where the disk allows it, and the slot reads as damaged in this process until it is
// written again.
void markBreakFileUnusable(int slot);
// Writes the file of `slot` through the atomic save; false (the old file kept) on failure.
bool writeBreakFile(int slot, const BreakRecord& r);

// The size of the file at `path` in bytes, -1 when there is none.
std::int64_t currentFileSize(const std::string& path);
// The program file still has the size it had when the record was made.
bool programFileMatches(const BreakRecord& r);

// A record of the segment `node` (savedNode): its bookkeeping, `program` and `breakStep`, the
// break position `breakPosition` (resumePoint - machineZero), the program file `path` with its
// current size, and the program's extents and estimated time.
BreakRecord makeBreakRecord(const TrackControl& node, std::int32_t program, std::int32_t breakStep,
                            const std::int32_t breakPosition[4], const std::string& path,
                            const ProgramExtents& extents, float estimatedTime);
// Puts the segment bookkeeping of `r` back into `node` - exactly the fields makeBreakRecord took
// from it - so that a resume from the file restarts the parse as a resume after a pause does.
void restoreSavedNode(const BreakRecord& r, TrackControl& node);

// The counter values of the break point: machineZero + the stored position, per axis.
void breakTargetOf(const BreakRecord& r, const std::int32_t machineZero[4], std::int32_t target[4]);

// What the break-point tab shows for one slot: the summary line and the X, Y, Z of the break
// position in millimetres ("%.3f"; empty unless the file reads), in machine coordinates and in
// the work system of the record.
struct BreakSummary {
  BreakFileState state = BreakFileState::Missing;
  bool finished = false;  // the record's job ran to its end
  std::string text;  // translated
  std::string x, y, z;
  int workSystem = -1;  // 0..5 for G54..G59, -1 unless the file reads
  std::string workX, workY, workZ;
};
// The work offsets of G54..G59 (X, Y, Z in mm, the committed coordinate table) and the system
// selected in the window, for the work coordinates of a summary.
struct BreakWorkTable {
  const float (*offsetsMm)[3] = nullptr;  // [6][3]
  int selected = 0;                       // 0..5
};
// "no record"; "<path>--><blockNo>line" while the program file has its recorded size, else
// "<path> file no pipei", either followed by ", job finished" for a finished job's record; or the
// damaged-record text. Texts are translated through the host.
// With `work`, also the break position in work coordinates (breakWorkSteps).
BreakSummary breakSummary(int slot, const std::uint32_t stepPulse[3],
                          const BreakWorkTable* work = nullptr);

// The work system of a record, 0..5 for G54..G59: the one its segment ran in (the record keeps
// 1..6), or `selected` for a record made before the run selected one (0).
int breakWorkSystem(const BreakRecord& r, int selected);
// The break position X, Y, Z of `r` in work system `system` (0..5), in steps, by the read-out's
// rule: machine coordinate minus that system's work offset, the offset converted from the table
// as the window applies it (workOffsetSteps, rounded to the step).
void breakWorkSteps(const BreakRecord& r, const std::uint32_t stepPulse[3], const float offsetsMm[6][3],
                    int system, std::int64_t out[3]);

// "%.3f" of a length in millimetres, independent of the process locale.
std::string millimetreText(double mm);

// Adds `dz` to the stored break position Z of `slot` and rewrites the file. Missing and damaged
// files are left alone (false).
bool shiftBreakFileZ(int slot, std::int32_t dz);

}  // namespace tarnex
