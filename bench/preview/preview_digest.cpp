// What a preview leaves, printed exactly, for checking that a change of the parse or planning
// code leaves every result as it was: for each program file everything the tests compare of a
// preview (tests/gcode/preview_outcome.h) - the rows, the error count, the store with its
// labels, the extents in steps, the running time as a hexadecimal float (every bit of it), the
// resume state and the variables. Run it before and after a change and compare the output:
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
#include "gcode/parse_start.h"
#include "gcode/parser.h"
#include "gcode/program_store.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "tests/gcode/preview_outcome.h"
#include "tests/support/recording_host.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tarnex;
using namespace tarnex::gcode;

constexpr std::int64_t kLineLimit = 200000;

std::string digest(const std::string& path, tarnex::test::RecordingHost& host) {
  host.results.clear();
  resetRunState();
  parseContext.suppressErrors = false;
  for (float& v : parseContext.globalVars) v = 0.0f;
  resetInterpreterState();
  previewTrack.estimatedTime = 0.0f;
  previewTrack.extents = ProgramExtents{};
  setRunLineLimit(kLineLimit);  // a program that loops for ever stops at the same line every time
  {
    tarnex::bench::SilencedStdout quiet;
    ParseRequest request;
    request.path = path;
    request.nullRun = false;
    request.inCallerThread = true;
    startParse(request);
  }
  const std::string out = "file " + path + "\n" + tarnex::gcode::test::previewOutcome(host.results);
  setRunLineLimit(0);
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
  tarnex::test::RecordingHost host;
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
  return 0;
}
