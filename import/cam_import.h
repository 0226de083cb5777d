// CAM import: rewrites a program written for another control (CAM posts for LinuxCNC, grbl,
// Mach3, Fanuc-style macro programs, hand-written files) into this machine's dialect, and lists
// every change it made. What it cannot rewrite exactly it refuses, line by line; a rewrite that
// changes where the machine goes (a dropped compensation, a dropped offset, a retract whose path
// differs) is refused too, unless the caller accepts such changes, and is then marked as one.
//
// Owns: nothing global; one Importer per file. Threads: any (tarnex-check, the GUI thread).
// Units: the program's own (mm after G21, inch after G20); line numbers count from 1 as the
// editor does.
//
// The rewrite is a single pass over the lines with a fixed amount of state, so memory stays
// bounded by the longest line (kMaxLineBytes) plus the change list; a file that is no program
// (binary data, text conflict markers, a line longer than that) is refused at its first such
// line without reading further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnex::camimport {

// A line longer than this is no program line: no CAM program writes one, and the dialect's
// scanner would take it as one token run.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

// At most this many refusals are listed; a file with more is refused as a whole anyway.
inline constexpr std::size_t kMaxRefusals = 200;

struct Change {
  int line = 0;         // input line
  std::string text;     // what was done
  bool movesMachine = false;  // the machine goes elsewhere than the original program says
};

struct Refusal {
  int line = 0;
  std::string reason;
};

struct Options {
  // Rewrites that change where the machine goes are made (and marked) instead of refused.
  bool acceptMotionChanges = false;
};

struct Result {
  std::vector<Change> changes;
  std::vector<Refusal> refusals;
  bool notAProgram = false;      // binary data, conflict markers or an over-long line
  bool readFailed = false;       // the input could not be read
  // A change mended something the dialect refuses: the original does not load as it is (when
  // false it may, and only its check can tell).
  bool originalFails = false;
  // For each output line (1-based, index 0 unused), the input line it came from.
  std::vector<std::int32_t> sourceLine;

  bool refused() const { return !refusals.empty() || readFailed; }
  bool changesMotion() const;
};

// The text of a change line, "line N: what was done" (with the mark of a motion change), and of
// a refusal, "line N: refused: why".
std::string changeRow(const Change& c);
std::string refusalRow(const Refusal& r);

// Receives the output text in pieces, in order.
using Sink = std::function<void(std::string_view)>;

// Rewrites `text`; the output goes to `out` (nothing useful when the result is refused).
Result importText(std::string_view text, const Options& options, const Sink& out);

// Rewrites the file at `path`, reading it in blocks (twice: a first look for jumps and for what
// marks a non-program, then the rewrite).
Result importFile(const std::string& path, const Options& options, const Sink& out);

// Same, into a string.
Result importTextToString(std::string_view text, const Options& options, std::string* out);

}  // namespace tarnex::camimport
