/*
 * Scans a file once for line starts, then cuts windows of lines out of it by number. open() fills
 * the offsets and the line count that around() relies on. The file is reopened for each excerpt,
 * so no handle is held between calls.
 */
#include "app/program_excerpt.h"

#include <algorithm>
#include <cstdio>

namespace tarnex::programfiles {

bool ProgramExcerpt::open(const std::string& path) {
  close();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  offsets_.push_back(0);
  std::int64_t pos = 0, lines = 0;
  bool open = false;  // bytes after the last line end
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
    for (std::size_t i = 0; i < n; ++i) {
      open = true;
      if (buf[i] != '\n') continue;
      open = false;
      ++lines;
      if (lines % kStride == 0) offsets_.push_back(pos + static_cast<std::int64_t>(i) + 1);
    }
    pos += static_cast<std::int64_t>(n);
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    close();
    return false;
  }
  // An unterminated last line counts too: "a\nb" has 2 lines, "a\n" has 1.
  lines_ = lines + (open ? 1 : 0);
  // Set last, so isOpen() turns true only once the index is complete.
  path_ = path;
  return true;
}

void ProgramExcerpt::close() {
  path_.clear();
  offsets_.clear();
  lines_ = 0;
}

ProgramExcerpt::Text ProgramExcerpt::around(std::int64_t line, int before, int after) const {
  Text t;
  if (!isOpen() || lines_ == 0) return t;
  line = std::clamp<std::int64_t>(line, 1, lines_);
  const std::int64_t first = std::max<std::int64_t>(1, line - before);
  const std::int64_t last = std::min<std::int64_t>(lines_, line + after);
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  if (!f) return t;
  const std::size_t block = static_cast<std::size_t>((first - 1) / kStride);
  std::int64_t at = static_cast<std::int64_t>(block) * kStride + 1;  // the line the seek lands on
  if (std::fseek(f, static_cast<long>(offsets_[block]), SEEK_SET) != 0) {
    std::fclose(f);
    return t;
  }
  std::string text;
  for (int c; at <= last && (c = std::fgetc(f)) != EOF;) {
    if (at >= first) text.push_back(static_cast<char>(c));
    if (c == '\n') ++at;
  }
  std::fclose(f);
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  t.text = std::move(text);
  t.first = first;
  t.count = last - first + 1;
  return t;
}

}  // namespace tarnex::programfiles
