// The floor the parse benchmarks are measured against: a bare tokeniser that reads a program
// file whole and then its words and numbers - a letter starts a word, a digit, '-' or '.' starts
// a number converted with std::from_chars - and does nothing else with them. Shared by the
// benchmark programs so that every ratio is taken against the same floor.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace tarnex::bench {

struct TokenTally {
  std::int64_t bytes = 0;
  std::int64_t words = 0;
  double sum = 0;  // of every number, so that none of the work can be left out
};

// The file's tally; bytes is -1 when it cannot be opened.
inline TokenTally bareTokenise(const std::string& path) {
  TokenTally t;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    t.bytes = -1;
    return t;
  }
  std::string text;
  std::vector<char> buffer(1 << 16);
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) text.append(buffer.data(), n);
  std::fclose(f);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char c = *p;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      float v = 0;
      const auto r = std::from_chars(p, end, v);
      t.sum += v;
      p = r.ptr == p ? p + 1 : r.ptr;
    } else {
      if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ++t.words;
      ++p;
    }
  }
  t.bytes = static_cast<std::int64_t>(text.size());
  return t;
}

}  // namespace tarnex::bench
