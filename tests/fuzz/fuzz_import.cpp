// libFuzzer target: arbitrary bytes as a program of another control, through the CAM import with
// motion changes allowed. Besides crashes and sanitizer reports: every output line knows the input
// line it came from, a refusal names a line of the input, and no output line is longer than the
// longest line the import takes in (plus what one rewritten block can add).
#include "import/cam_import.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnex::camimport;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Options options;
  options.acceptMotionChanges = true;
  std::string out;
  const Result r = importTextToString(text, options, &out);
  std::size_t lines = 1, inputLines = 1, longest = 0, current = 0;
  for (char c : text) {
    if (c == '\n') ++inputLines;
  }
  for (char c : out) {
    if (c == '\n') {
      ++lines;
      longest = std::max(longest, current);
      current = 0;
    } else {
      ++current;
    }
  }
  for (const auto& f : r.refusals) {
    if (f.line < 1 || static_cast<std::size_t>(f.line) > inputLines) {
      std::fprintf(stderr, "refusal at line %d of %zu\n", f.line, inputLines);
      std::abort();
    }
  }
  if (!r.refused()) {
    if (r.sourceLine.size() != lines) {
      std::fprintf(stderr, "%zu source lines for %zu output lines\n", r.sourceLine.size(), lines);
      std::abort();
    }
    if (longest > 2 * kMaxLineBytes + 256) {
      std::fprintf(stderr, "an output line of %zu bytes\n", longest);
      std::abort();
    }
  }
  return 0;
}
