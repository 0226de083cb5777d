// Plain-text value files: one value per line, integers written as "%d", reals as "%f" (six
// decimals), each line ending in a line feed. The settings, coordinate and position files all
// use this shape. A file is described as groups of values; reading goes group by group the way
// one scanf call per group would: a value that is missing or does not convert ends its group,
// and the next group goes on from the same place.
//
// Numbers are written and read without the process locale, so a window program running under a
// locale with a decimal comma still writes and reads "12.500000".
//
// Threads: any thread; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tarnex::valuefile {

// One value of a file: a 32-bit integer (signed or unsigned, written "%d") or a float ("%f").
using Ref = std::variant<std::int32_t*, std::uint32_t*, float*>;
using Group = std::vector<Ref>;
using Layout = std::vector<Group>;

// The lines of every value of `layout`, in order.
std::string format(const Layout& layout);

// Reads `text` into the values of `layout`; values not supplied keep their contents. Returns
// the number of values read.
int parse(const std::string& text, const Layout& layout);

// The closed range a value must lie in to be taken; NaN lies in none. Unsigned fields compare
// as unsigned, signed ones as signed, reals as read.
struct Range {
  double min;
  double max;
};

// As parse, but the i-th value of the layout (counted in order over all groups) is taken only
// when it lies in ranges[i]: a value outside keeps what its field held (the default) and the
// line it stands on in `text` (from 1) is appended to `rejected`. Rejected values count as read.
int parseChecked(const std::string& text, const Layout& layout, const std::vector<Range>& ranges,
                 std::vector<int>* rejected);

// Total number of values of `layout`.
int count(const Layout& layout);

// Puts every value of `values` outside its range (ranges[i] for the i-th value, in layout order)
// back to the i-th value of `fallback`, a layout of the same shape; returns the indices (from 0)
// of the values put back.
std::vector<int> keepInRange(const Layout& values, const Layout& fallback, const std::vector<Range>& ranges);

// What reading a data file gave.
enum class ReadResult {
  Read,        // `text` holds the file
  Missing,     // no such file: defaults, silently
  NotRegular,  // a FIFO, a device or a folder in its place: not opened for reading
  Unreadable,  // it exists but cannot be opened or read (permissions, an I/O error)
};

// The whole file at `path` (a file far larger than any data file is cut at 1 MiB). Only a
// regular file is read: anything else is refused before a read could block.
ReadResult readFile(const std::string& path, std::string& text);

// The same, true only when the file was read.
bool readWhole(const std::string& path, std::string& text);

// A fault that loading a data file found, for the one message the start-up shows.
struct FileProblem {
  enum class Kind {
    ValueOutOfRange,  // `line` held a value outside its range; the default is used
    ValueRefused,     // a value to be saved on `line` was outside its range; the previous is kept
    NotRegular,       // the file is not a regular file; defaults are used
    Unreadable,       // the file cannot be read; defaults are used (or, for the position file,
                      // it is left alone)
  };
  Kind kind;
  std::string path;
  int line = 0;
};

// Appends a problem for a read that did not give the file (nothing for Read and Missing).
void noteReadResult(ReadResult result, const std::string& path, std::vector<FileProblem>* problems);

}  // namespace tarnex::valuefile
