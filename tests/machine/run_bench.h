// A program on the simulated machine: the bench of sim_bench.h plus the language's state reset,
// a program file in a temporary data directory, its preview as the window runs it, and a
// headless run of the run engine in virtual time.
#pragma once

#include "core/data_dir.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/lexer.h"
#include "gcode/parse_runs.h"
#include "gcode/parse_snapshot.h"
#include "gcode/parse_start.h"
#include "gcode/parser.h"
#include "gcode/program_store.h"
#include "machine/direct_moves.h"
#include "motion/compensation.h"
#include "tests/machine/sim_bench.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_data_dir.h"
#include "tools/headless_run.h"

#include <chrono>
#include <string>
#include <thread>

namespace tarnex::test {

class RunBench : public SimBench {
 protected:
  void SetUp() override {
    SimBench::SetUp();
    gcode::resetForPass(gcode::Pass::StartUp);
    gcode::dumpStoreAfterPreview = false;
  }
  void TearDown() override {
    waitForWorkers();
    gcode::resetForPass(gcode::Pass::StartUp);
    SimBench::TearDown();
  }
  static void waitForWorkers() {
    // The deadline only keeps a broken build from hanging; a loaded machine may need seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((feederRunning.load() || mdiMode.load() || !parseDone.load()) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Writes `text` as the program file and previews it as the window does; true without errors.
  bool preview(const std::string& text, int startLine = -1) {
    const std::string path = dir.file("p.nc");
    TempDataDir::write(path, text);
    gcode::ParseRequest request;
    request.kind = startLine < 0 ? gcode::ParseKind::Preview : gcode::ParseKind::StartLinePreview;
    request.path = path;
    request.startLine = startLine;
    request.shownName = "p.nc";
    request.inCallerThread = true;
    gcode::startParse(request);
    gcode::programFlowFlag = gcode::lexer.flowFlag;
    programParsed = gcode::errorCount.load() == 0;
    return gcode::errorCount.load() == 0;
  }

  // Preview, then a run from the top (or as `options` say) to its end.
  // From a start line `line` (1-based) when `options.mode` is FromLine.
  HeadlessResult runProgram(const std::string& text, HeadlessOptions options = {}, int line = 0) {
    EXPECT_TRUE(preview(text, options.mode == RunMode::FromLine ? line - 1 : -1)) << text;
    if (options.mode == RunMode::FromTop) setParseStartAtTop(0);
    return runHeadless(*machine, session, options, true);
  }

  // Default settings but for the spindle's run-up time, and the tool back at the origin: the
  // start of each row of the run-up tests. False when the machine did not come to rest.
  bool restAtOriginWithRunUp(float mainAxisTimeS) {
    MachineSettings s;
    s.mainAxisTime = mainAxisTimeS;
    commit(s);
    moveRelative(-counters()[0], -counters()[1], -counters()[2], 0, 0);
    return machine->runUntilIdle();
  }

  TempDataDir dir;
  RecordingHost host;
  RunSession session;
};

// Jobs cut at Z -1 whose spindle runs there (or was stopped before), for the tests that time the
// spindle's run-up ahead of a descent back into the cut: the first row, without a run-up time,
// gives the plain descent the others are measured against.
struct RunUpCase {
  const char* name;
  const char* program;
  float mainAxisTime;  // s
  double waitMs;       // expected before the descent, beyond the plain descent
};
inline constexpr RunUpCase kRunUpCases[] = {
    {"spindle on, no run-up time", "M3 S10000\nG1 Z-1 F600\nG1 X30\n", 0.0f, 0},
    {"spindle on", "M3 S10000\nG1 Z-1 F600\nG1 X30\n", 1.0f, 1000},
    {"spindle reversed, half a second", "M4 S10000\nG1 Z-1 F600\nG1 X30\n", 0.5f, 500},
    {"spindle stopped before the cut", "M3 S10000\nG0 Z1\nM5\nG1 Z-1 F600\nG1 X30\n", 1.0f, 0},
    // Started with the move down into the cut: a pause in that move resumes with the spindle
    // of that move's own block, not the one before it.
    {"spindle started with the plunge", "G0 Z1\nM3 S10000 G1 Z-1 F120\nG1 X30 F600\n", 1.0f, 1000},
};

}  // namespace tarnex::test
