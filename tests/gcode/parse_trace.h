// A trace of both parser passes over a program file, for comparing two ways of reading it: the
// result and the scanner counters after each pass, the store the index pass built, the result
// rows, and for every block that reached the interpreter its words together with every scanner
// counter and offset at that moment. Installs its own block interpreter while it runs.
#pragma once

#include "core/host.h"
#include "tests/gcode/harness.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tarnex::gcode::test {

inline std::string lexerState() {
  char s[200];
  std::snprintf(s, sizeof s, "line %d err %d phys %d start %d next %d off %lld tok %d bol %d",
                lexer.line, lexer.errorLine, lexer.physicalLine, lexer.lineStartPos,
                lexer.nextLinePos, static_cast<long long>(lexer.offset), lexer.tokenLine,
                lexer.atLineStart ? 1 : 0);
  return s + std::string(" cnt ") + std::to_string(static_cast<int>(parseContext.blockCount));
}

inline std::vector<std::string>*& traceLines() {
  static std::vector<std::string>* lines = nullptr;
  return lines;
}

// The block interpreter of a trace: the block as it reached the interpreter, where the scanner
// stood, then the commit.
inline void traceBlock() {
  std::string s = "block " + lexerState() + " prog " + std::to_string(parseContext.currentProgram);
  char w[64];
  for (int g : block.gCode) s += " " + std::to_string(g);
  for (int m : block.mCode) s += " " + std::to_string(m);
  std::snprintf(w, sizeof w, " F%d %a S%d %d", block.fPresent, block.fValue, block.sPresent,
                block.sValue);
  s += w;
  for (int i = 0; i < kWordSlots; ++i) {
    std::snprintf(w, sizeof w, " %d:%a", block.present[i], block.value[i]);
    s += w;
  }
  traceLines()->push_back(s);
  commitBlock();
}

// The index pass and, when it found no error, the run pass of the main program over `path`.
// `rows` are the result rows the host has collected so far; the caller clears them before.
inline std::vector<std::string> traceBothPasses(const std::string& path,
                                                const std::vector<std::string>& rows) {
  std::vector<std::string> t;
  traceLines() = &t;
  store.clearStore();
  errorCount = 0;
  parseContext = ParseContext{};
  block = modal = previousModal = emptyBlock();
  setBlockInterpreter(traceBlock);
  const int indexed = indexPass(path);
  t.push_back("index " + std::to_string(indexed) + " " + lexerState() + " flow " +
              std::to_string(lexer.flowFlag));
  for (const ProgramRecord* r = store.head(); r; r = r->next) {
    t.push_back("program " + std::to_string(r->number) + " " + std::to_string(r->pos) + " " +
                std::to_string(r->line));
    for (const CodeRecord* c = r->codesHead; c; c = c->next) {
      t.push_back("  code " + std::to_string(c->label) + " " + std::to_string(c->pos) + " " +
                  std::to_string(c->line));
    }
  }
  for (const auto& row : rows) t.push_back("row " + row);
  if (errorCount == 0) {
    const std::size_t before = rows.size();
    const int result = runPass(path);
    t.push_back("run " + std::to_string(result) + " " + lexerState());
    for (std::size_t i = before; i < rows.size(); ++i) t.push_back("row " + rows[i]);
  }
  setBlockInterpreter(nullptr);
  traceLines() = nullptr;
  return t;
}

}  // namespace tarnex::gcode::test
