// A minimal driver of the two parser passes for the tests, the fuzz target and the benchmark:
// it prepares the scanner and the parse context the way the parse runs do, runs one pass over a
// file and hands back the errors that reached the result list.
#pragma once

#include "core/run_state.h"
#include "gcode/block_words.h"
#include "gcode/errors.h"
#include "gcode/lexer.h"
#include "gcode/parser.h"
#include "gcode/program_store.h"

#include <ostream>
#include <string>
#include <vector>

namespace tarnex::gcode::test {

struct ReportedError {
  int code;
  int line;
  bool operator==(const ReportedError&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const ReportedError& e) {
    return os << e.code << ":" << e.line;
  }
};

// A result row "name(line):key" (untranslated) back into code and line; {-1, -1} if it is not
// such a row. MDI rows give line -1.
inline ReportedError parseResultRow(const std::string& row) {
  std::string key;
  int line = -1;
  if (row.rfind("MDI:", 0) == 0) {
    key = row.substr(4);
  } else {
    const auto close = row.rfind("):");
    const auto open = close == std::string::npos ? close : row.rfind('(', close);
    if (open == std::string::npos) return {-1, -1};
    line = std::stoi(row.substr(open + 1, close - open - 1));
    key = row.substr(close + 2);
  }
  if (key == "unrecognised charcater ") return {6, line};
  if (key == "unrecognised G word") return {7, line};
  if (key == "unrecognised M word") return {8, line};
  if (key.rfind("err", 0) == 0) return {std::stoi(key.substr(3)), line};
  return {-1, line};
}

inline std::vector<ReportedError> parseResultRows(const std::vector<std::string>& rows) {
  std::vector<ReportedError> out;
  for (const auto& r : rows) out.push_back(parseResultRow(r));
  return out;
}

// Opens `path` and resets the scanner and the per-parse context.
inline bool preparePass(const std::string& path, int mode) {
  if (!openInput(path)) return false;
  resetLexerCounters();
  parseContext.parseMode = mode;
  parseContext.blockCount = 0;
  parseContext.currentProgram = 0;
  parseContext.inSubprogram = 0;
  parseContext.suppressErrors = false;
  parseContext.mainFileName = path;
  return true;
}

inline void endPass() {
  seekInput(0);
  closeInput();
}

// The index pass over `path`; the store keeps what it held before (clear it first if needed).
// Returns the parser's result, or -1 when the file cannot be opened.
inline int indexPass(const std::string& path) {
  if (!preparePass(path, 0)) return -1;
  lexer.flowFlag = false;
  const int result = parse();
  endPass();
  return result;
}

// The run pass of program `program` over `path` (after its index pass), from the run defaults.
// Returns the parser's result, or -1 when the file cannot be opened or the program is unknown.
inline int runPass(const std::string& path, int program = 0) {
  if (store.activate(program) != 0) return -1;
  if (!preparePass(path, 1)) return -1;
  initGroupTables();
  commitBlock();
  loadRunDefaults(0, 1000.0f);
  commitBlock();
  const int result = parse();
  endPass();
  return result;
}

}  // namespace tarnex::gcode::test
