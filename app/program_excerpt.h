// A read-only excerpt of a program too large for the editor (large-program mode): the lines
// around the one that matters now (the start line, the line running), so the operator still sees
// the program text there. The file is indexed once, one offset per 256 lines, so that an excerpt
// anywhere in a file of millions of lines costs one seek and a few kilobytes of reading.
//
// Threads: GUI thread (the window's large-program mode); no shared state.
//
// Units: lines counted from 1; offsets in bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnex::programfiles {

class ProgramExcerpt {
 public:
  // Indexes `path`; false when it cannot be read (the excerpt is then empty).
  bool open(const std::string& path);
  void close();
  bool isOpen() const { return !path_.empty(); }
  std::int64_t lineCount() const { return lines_; }

  struct Text {
    std::string text;        // the lines, each ending in '\n'
    std::int64_t first = 0;  // the number of its first line (0 when empty)
    std::int64_t count = 0;
  };
  // Lines `line - before` .. `line + after` (cut at the file's ends).
  Text around(std::int64_t line, int before, int after) const;

 private:
  static constexpr std::int64_t kStride = 256;
  std::string path_;
  std::vector<std::int64_t> offsets_;  // offsets_[k]: where line k * kStride + 1 starts
  std::int64_t lines_ = 0;
};

}  // namespace tarnex::programfiles
