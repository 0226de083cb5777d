// What a preview leaves, printed exactly, for checking that a change of the parse or planning
// code leaves every result as it was: for each program file the result rows, the error count,
// the programs of the store with their labels, the extents in steps and the running time as a
// hexadecimal float (every bit of it). Run it before and after a change and compare the output:
//
//   preview_digest [--data-dir DIR] FILE...  > before.txt
//
// With --data-dir the system library of DIR is indexed first, as the window does at start-up;
// without it the machine is that of an empty data directory (default settings, no library).
// Each file is previewed twice in a row, so that a result that depends on what an earlier parse
// left behind shows as a difference between the two.
#include "bench/default_machine.h"
#include "bench/silenced_stdout.h"
#include "core/data_dir.h"
#include "core/host.h"
#include "core/run_state.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "gcode/parser.h"
#include "gcode/program_store.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tarnex;
using namespace tarnex::gcode;

constexpr std::int64_t kLineLimit = 200000;

class RowHost : public QuietHost {
 public:
  void addResultItem(const std::string& row) override { lines.push_back(row); }
  std::vector<std::string> lines;
};

std::string digest(const std::string& path, RowHost& host) {
  host.lines.clear();
  resetRunState();
  errorCount = 0;
  parseContext.suppressErrors = false;
  for (float& v : parseContext.globalVars) v = 0.0f;
  resetInterpreterState();
  startLine = -1;
  abortRun = false;
  indexOnly = false;
  nullRun = false;
  selectedProgram = 0;
  previewTrack.estimatedTime = 0.0f;
  previewTrack.extents = ProgramExtents{};
  parseDone = false;
  previewRunning = true;
  setProgramFileName(path);
  setShownFileName(path);
  setRunLineLimit(kLineLimit);  // a program that loops for ever stops at the same line every time
  {
    tarnex::bench::SilencedStdout quiet;
    previewParse();
  }
  previewRunning = false;
  std::vector<std::string> rows;
  updateParseRows(rows, [](const std::string& s) { return s; });
  setRunLineLimit(0);

  std::string out = "file " + path + "\n";
  for (const std::string& r : rows) out += "row " + r + "\n";
  for (const std::string& r : host.lines) out += "result " + r + "\n";
  char buf[256];
  std::snprintf(buf, sizeof buf, "errors %d flow %d\n", static_cast<int>(errorCount.load()),
                programFlowFlag ? 1 : 0);
  out += buf;
  for (const ProgramRecord* r = store.head(); r; r = r->next) {
    std::snprintf(buf, sizeof buf, "program %d pos %ld line %d codes %zu\n", r->number,
                  static_cast<long>(r->pos), r->line, r->codeCount);
    out += buf;
    for (std::size_t i = 0; i < r->codeCount; ++i) {
      const CodeRecord& c = r->code(i);
      std::snprintf(buf, sizeof buf, "  code %d pos %ld line %d\n", c.label, static_cast<long>(c.pos), c.line);
      out += buf;
    }
  }
  const ProgramExtents& e = sharedExtents;
  std::snprintf(buf, sizeof buf, "extents %d %d %d %d %d %d\n", e.min[0], e.max[0], e.min[1], e.max[1],
                e.min[2], e.max[2]);
  out += buf;
  std::snprintf(buf, sizeof buf, "time %a\n", static_cast<double>(previewTrack.estimatedTime));
  out += buf;
  clearTrack(previewTrack);
  clearTrack(runTrack);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data-dir" && i + 1 < argc) {
      dataDir = argv[++i];
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::fputs("usage: preview_digest [--data-dir DIR] FILE...\n", stderr);
    return 2;
  }
  RowHost host;
  setHost(&host);
  tarnex::bench::useDefaultMachine();
  storeCoordinateSettings(MachineSettings{});
  if (!dataDir.empty()) {
    datadir::setRoot(dataDir);
    tarnex::bench::SilencedStdout quiet;
    indexSystemLibrary();
  }
  for (const std::string& f : files) {
    const std::string first = digest(f, host);
    const std::string second = digest(f, host);
    std::fputs(first.c_str(), stdout);
    if (second != first) std::fputs("second preview differs:\n", stdout), std::fputs(second.c_str(), stdout);
  }
  setHost(nullptr);
  return 0;
}
