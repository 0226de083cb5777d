// The remaining time against the simulated machine: small programs (straight feed moves with
// rapids between them, arcs, a program of many short strokes) under override schedules, one
// table. The display divides by the overrides in force, so each schedule is checked from 1 s
// after its last change on; a pause excludes its paused time. Every tick must be within
// max(1 s, 0.5 %) of what the machine still took.
#include "machine/run_eta.h"
#include "tests/machine/run_bench.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tarnex {
namespace {

using test::RunBench;

std::string strokes() {
  std::ostringstream p;
  p << "G0 X0 Y0 Z2\n";
  for (int i = 0; i < 60; ++i) {
    p << "G0 X" << (i % 10) * 3 << " Y" << (i / 10) * 3 << "\nG1 Z-0.5 F300\nG1 X" << (i % 10) * 3 + 2
      << " F1200\nG1 Y" << (i / 10) * 3 + 2 << "\nG0 Z2\n";
  }
  p << "M30\n";
  return p.str();
}

struct Program {
  const char* name;
  std::string text;
};

struct Schedule {
  const char* name;
  std::vector<const char*> actions;  // T:ACTION on the first stream's clock
};

class RunEtaTest : public RunBench {};

TEST_F(RunEtaTest, TheRemainingTimeFollowsTheMachineUnderEveryOverrideSchedule) {
  const std::vector<Program> programs = {
      {"feed moves and rapids",
       "G0 X0 Y0\nG1 X40 F600\nG0 X0 Y20\nG1 X40 Y25 F300\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F120\nG1 X20 Y20 F900\nM30\n"},
      {"arcs", "G0 X10 Y0\nG1 Z-1 F300\nG2 X10 Y0 I-10 J0 F600\nG3 X-10 Y0 I-10 J0\nG2 X10 Y0 I10 J0 F400\nM30\n"},
      {"short strokes", strokes()},
  };
  const std::vector<Schedule> schedules = {
      {"100 %", {}},
      {"feed 40 %", {"3:feed=40"}},
      {"rapid 40 %", {"2:rapid=40"}},
      {"feed 40 -> 80 -> 150 %", {"2:feed=40", "5:feed=80", "9:feed=150"}},
      {"a pause", {"4:pause", "6:resume"}},
      {"a pause, then 150 %", {"4:feed=40", "6:pause", "9:resume", "10:feed=150"}},
  };
  for (const Program& p : programs) {
    for (const Schedule& s : schedules) {
      SCOPED_TRACE(std::string(p.name) + ", " + s.name);
      HeadlessOptions options;
      options.scriptClock = ScriptClock::FirstStream;
      for (const char* text : s.actions) {
        OperatorAction a;
        ASSERT_EQ(parseOperatorAction(text, &a), "");
        options.script.push_back(a);
      }
      sortScript(options.script);
      const double from = options.script.empty() ? 0 : options.script.back().atMs + 1000.0;
      ASSERT_TRUE(preview(p.text));
      setParseStartAtTop(0);
      session.program = 0;
      const EtaAccuracy a = measureEtaAccuracy(*machine, session, options, from);
      ASSERT_TRUE(a.result.reachedEnd);
      EXPECT_GT(a.samples, 10u);
      EXPECT_LE(a.worstExcess, 0.0) << "worst " << a.worstError << " s at " << a.worstErrorAt << " s, shown "
                                    << a.worstShown << " for " << a.worstActual;
      // Elapsed counts machine time across the resume, paused time left out; all is done.
      EXPECT_NEAR(session.eta.elapsedSeconds(), a.result.endMachineMs / 1000.0 -
                      (a.result.pauses.empty() ? 0.0 : 0.0), a.result.endMachineMs / 1000.0);
      EXPECT_EQ(session.eta.remainingSeconds(), 0.0);
      EXPECT_EQ(session.eta.fractionDone(), 1.0);
      waitForWorkers();
    }
  }
}

// A run from a start line counts down from that line's first record as soon as it starts, not
// only once its stream opens: while the tool is carried to the start the display already shows
// the time of the whole run to come, and it never climbs afterwards. Comment and blank lines in
// front of the start line keep the program's line count apart from its count of blocks. Each
// start line begins from rest in the whole program too (after a plunge, a reversal), so that
// the plan's time of the rest is the run's.
TEST_F(RunEtaTest, AStartLineRunShowsTheTimeOfTheRunToComeBeforeItsStreamOpens) {
  struct Case {
    const char* name;
    const char* program;
    int line;  // 1-based, as typed into the start line field
  };
  const Case cases[] = {
      {"plain lines", "G0 Z5 M3 S10000\nM3 S10000\nG0 X5 Y5\nG1 Z-1 F300\nG1 X20 Y10 F900\nG1 X30\n", 5},
      {"comments and blank lines before it",
       "(job)\n\nG0 X5 Y5\n(plunge)\nG1 Z-1 F300\n\n\nG1 X20 Y10 F900\n(last)\nG1 X30\nG1 Y0\n", 8},
      {"the last line, back from a stop", "G0 X5 Y5\nG1 Z-1 F300\nG1 X20 F900\nG1 X5\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(preview(c.program));  // the whole program: the plan the remaining time counts down
    HeadlessOptions o;
    o.mode = RunMode::FromLine;
    o.etaEverySeconds = 0.04;
    const HeadlessResult r = runProgram(c.program, o, c.line);
    ASSERT_TRUE(r.reachedEnd);
    ASSERT_GT(r.eta.size(), 10u);
    EXPECT_NEAR(r.eta.front().second, r.machineSeconds, 0.01) << "shown as the run starts";
    for (std::size_t i = 1; i < r.eta.size(); ++i)
      EXPECT_LE(r.eta[i].second, r.eta[i - 1].second + 1e-6) << "climbed at " << r.eta[i].first << " s";
    waitForWorkers();
  }
}

// A plan of another program never stands for this one: the display then shows nothing.
TEST_F(RunEtaTest, APlanOfAnotherFileIsNotUsed) {
  ASSERT_TRUE(preview("G1 X10 F600\nM30\n"));
  ASSERT_NE(gcode::plannedRecordsOf(gcode::programFilePath(), 0), nullptr);
  EXPECT_EQ(gcode::plannedRecordsOf(gcode::programFilePath() + ".other", 0), nullptr);
  EXPECT_EQ(gcode::plannedRecordsOf(gcode::programFilePath(), 7), nullptr);
}

}  // namespace
}  // namespace tarnex
