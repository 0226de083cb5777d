// Runs of whole programs on the simulated machine in virtual time, through the run engine's
// feeder and monitor: ends, pauses, stops, limits, start lines and the feeder's blocks.
#include "machine/direct_moves.h"
#include "machine/manual_control.h"
#include "machine/soft_limits.h"
#include "gcode/record_plan.h"
#include "tests/machine/run_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <deque>
#include <thread>

namespace tarnex {
namespace {

using test::RunBench;
using RunEngine = RunBench;

std::array<std::int32_t, 4> steps(double x, double y, double z, double a = 0) {
  return {static_cast<std::int32_t>(x * 400), static_cast<std::int32_t>(y * 400),
          static_cast<std::int32_t>(z * 400), static_cast<std::int32_t>(a * 400)};
}

TEST_F(RunEngine, ProgramsRunToTheirEndAndEveryRecordIsExecutedOnce) {
  struct Case {
    const char* name;
    const char* program;
    std::array<std::int32_t, 4> end;  // counters when the last record has executed
  };
  const Case cases[] = {
      {"lines", "G0 X5 Y5\nG1 X20 Y10 F1200\nG1 Z-1\nG1 X0 Y2\n", steps(0, 2, -1)},
      {"arcs and a helix", "G0 X10\nG2 X20 Y0 I5 J0 F900\nG3 X10 Y0 I-5 J0 Z-2\nG1 Y4\n", steps(10, 4, -2)},
      {"single segment", "G1 X1 F600\n", steps(1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = counters();
    const HeadlessResult r = runProgram(c.program);
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_FALSE(r.limitTripped || r.controllerError || r.stopped);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.endCounters[k] - before[k], c.end[k]) << "axis " << k;
    EXPECT_EQ(r.recordsSent, r.recordsExecuted);
    EXPECT_EQ(r.recordsSent % 16, 0);
    EXPECT_GT(r.machineSeconds, 0.0);
    EXPECT_EQ(r.queueRanDry, 0u);
    EXPECT_EQ(runTrack.count.load(), 0) << "every node retired";
    EXPECT_EQ(r.rows, std::vector<std::string>{"curve end!"});
    EXPECT_EQ(counters(), r.endCounters) << "no M2/M30: the tool stays where the program ended";
    EXPECT_FALSE(runActive.load());
  }
}

}  // namespace
}  // namespace tarnex

namespace tarnex {
namespace {

using test::RunBench;
using RunEngine = RunBench;

// Eleven cuts of 6.25 mm and more at a slow feed: long enough to pause and stop inside them.
const char* kLongJob =
    "G1 X25 F300\nG1 Y20\nG1 X0 Z-2\nG1 Y5\nG2 X10 Y15 I10 J0\nG1 X40 Y0\nG1 Z0\n"
    "G1 X20 Y30\nG3 X20 Y10 I0 J-10\nG1 X5 Y5 Z-1\nG1 X0 Y0 Z0\n";

std::array<std::int64_t, 4> axisSteps(const sim::SimMachine& m) {
  const sim::MachineLog log = m.log();
  return {log.axes[0].steps, log.axes[1].steps, log.axes[2].steps, log.axes[3].steps};
}

TEST_F(RunEngine, PausedAndResumedRunsEndWhereTheUninterruptedRunEnds) {
  machine->resetLog();
  const HeadlessResult whole = runProgram(kLongJob);
  ASSERT_TRUE(whole.reachedEnd);
  const auto wholeSteps = axisSteps(*machine);
  const auto end = counters();

  struct Case {
    const char* name;
    std::vector<double> pausesMs;
  };
  const Case cases[] = {
      {"one pause early", {700}},
      {"pauses inside several segments", {1500, 6000, 14000}},
      {"pause right after the start", {45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Back to the origin the first run started from.
    moveRelative(-end[0], -end[1], -end[2], 0, 0);
    ASSERT_TRUE(machine->runUntilIdle());
    machine->resetLog();
    HeadlessOptions o;
    for (double t : c.pausesMs) {
      o.script.push_back({OperatorAction::Pause, t});
      o.script.push_back({OperatorAction::Resume, t + 1000});
    }
    const HeadlessResult r = runProgram(kLongJob, o);
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_EQ(counters(), end);
    // The plane axes step exactly as often as in the uninterrupted run: no step lost or repeated
    // (Z also rises to the safe height and comes back at every pause).
    const auto steps = axisSteps(*machine);
    EXPECT_EQ(steps[0], wholeSteps[0]);
    EXPECT_EQ(steps[1], wholeSteps[1]);
    EXPECT_GT(steps[2], wholeSteps[2]);
    EXPECT_EQ(std::count(r.rows.begin(), r.rows.end(), std::string("curve end!")), 1);
    EXPECT_EQ(runTrack.count.load(), 0);
  }
}

TEST_F(RunEngine, M0PausesAtTheRecordsEndAndTheRunGoesOnWithTheNextSegment) {
  HeadlessOptions o;
  o.script = {{OperatorAction::Resume, 0}};  // as soon as the machine rests after the M0
  std::vector<std::int32_t> savedLines;
  const HeadlessResult r = runProgram("G1 X10 F600\nM0\nG1 Y10\nG1 X0\n", o);
  EXPECT_TRUE(r.reachedEnd);
  EXPECT_EQ(r.endCounters, steps(0, 10, 0));
  // The pause fell on the end of the first line's record: its successor was saved, no steps done.
  EXPECT_EQ(breakStep.load(), 0);
  EXPECT_EQ(session.savedNode.dy, 4000);
  EXPECT_NE(std::find(r.rows.begin(), r.rows.end(), "curve end!"), r.rows.end());
}

// While paused, the editor's marker and the start line are on the line the pause fell in (the
// line a resume goes on from), wherever in its record it fell, the program's last line
// included; never on the next line, nor on the end of a program run before.
TEST_F(RunEngine, APauseShowsTheLineItFellIn) {
  // A longer program ran to its end before: its last line is not the next one's.
  HeadlessResult before = runProgram("G1 X1 F600\nG1 Y1\nG1 X0\nG1 Y0\nG1 X1\nG1 Y1\nG1 X0 Y0\n");
  ASSERT_TRUE(before.reachedEnd);
  const auto last = std::find_if(before.ticks.rbegin(), before.ticks.rend(),
                                 [](const MonitorOutcome& t) { return t.moveLineMarker; });
  ASSERT_NE(last, before.ticks.rend());
  EXPECT_EQ(last->lineEditValue, 7);  // after the end: the last line run

  // One record per line, the first line a comment (editor line = program line).
  const char* job = "(square)\nG1 X5 F600\nG1 Y5\nG1 X0\nG1 Y0\n";
  HeadlessOptions plain;
  plain.keepTrace = true;
  plain.scriptClock = ScriptClock::FirstStream;
  const HeadlessResult whole = runProgram(job, plain);
  ASSERT_TRUE(whole.reachedEnd);
  std::vector<TracedRecord> program;
  for (const TracedRecord& r : whole.records)
    if (r.what == TracedRecord::Program) program.push_back(r);
  ASSERT_EQ(program.size(), 4u);
  const std::array<std::int32_t, 4> end = whole.endCounters;
  for (std::size_t k = 0; k < program.size(); ++k) {
    for (const double f : {0.05, 0.3, 0.5, 0.97}) {
      SCOPED_TRACE("record " + std::to_string(k) + " at " + std::to_string(f));
      moveRelative(-end[0], -end[1], -end[2], 0, 0);
      ASSERT_TRUE(machine->runUntilIdle());
      HeadlessOptions o = plain;
      const double at = program[k].startMs + f * (program[k].endMs - program[k].startMs);
      o.script = {{OperatorAction::Pause, at}, {OperatorAction::Resume, at + 500}};
      const HeadlessResult r = runProgram(job, o);
      EXPECT_TRUE(r.reachedEnd);
      const auto paused = std::find_if(r.ticks.begin(), r.ticks.end(),
                                       [](const MonitorOutcome& t) { return t.pauseConfirmed; });
      ASSERT_NE(paused, r.ticks.end());
      // The pause comes to rest inside the record, or (close to its end) at its end: then the
      // run goes on with the next line.
      ASSERT_EQ(r.pauses.size(), 1u);
      const bool atEnd = r.pauses[0].counters == program[k].counters;
      const int line = static_cast<int>(k) + 2 + (atEnd ? 1 : 0);
      if (atEnd && k + 1 == program.size()) continue;  // nothing left to show a line for
      EXPECT_TRUE(paused->moveLineMarker);
      EXPECT_EQ(paused->lineEditValue, line);
      EXPECT_EQ(paused->editorLine, line - 1);
      EXPECT_EQ(r.pauses[0].line, line);
      // The marker stays there until the run goes on (the stream of the resume starts), also
      // while the paused stream winds down.
      for (auto t = paused + 1; t != r.ticks.end() && !t->runStarted; ++t) {
        if (t->moveLineMarker) {
          EXPECT_EQ(t->lineEditValue, line);
        }
      }
    }
  }
}

TEST_F(RunEngine, ProgramEndsReturnToTheWorkOriginAtTheSafeHeight) {
  for (const char* end : {"M2", "M30"}) {
    SCOPED_TRACE(end);
    moveRelative(-counters()[0], -counters()[1], -counters()[2], 0, 0);
    ASSERT_TRUE(machine->runUntilIdle());
    const HeadlessResult r = runProgram(std::string("G1 X12 Y-3 F900\nG1 Z-2\n") + end + "\n");
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_EQ(r.endCounters, steps(12, -3, -2)) << "counted before the return";
    EXPECT_EQ(counters(), steps(0, 0, 3)) << "X, Y, A at the work origin, Z 3 mm above it";
    EXPECT_EQ(session.endCode, 0);
  }
}

// The spindle and coolant codes after a program's last move go out at its end, with or without
// M2/M30, after that move (the retract runs with the spindle on), and the preview counts the
// record's time as the machine runs it: the machine's outputs are the program's last word.
TEST_F(RunEngine, TheCodesAfterTheLastMoveStopTheSpindleAtTheProgramsEnd) {
  struct Case {
    const char* name;
    const char* ending;  // after "M3 S12000 / M8 / G0 X1 Z3 / G1 Z-1 F300 / G1 X5 / G0 Z5"
    int spindle;         // the machine's spindle at the end: 0 off, 3 cw, 4 ccw
    bool coolant;
    bool retractCarriesCodes;  // the codes are the retract's own
  };
  const Case cases[] = {
      {"M5, M9, M30 on lines of their own", "M5\nM9\nM30\n", 0, false, false},
      {"M5 M9 and M2 on one line", "M5 M9 M2\n", 0, false, false},
      {"no end code", "M5\nM9\n", 0, false, false},
      {"coolant only, then a comment line", "M9\n(done)\n", 3, false, false},
      {"a turn to M4 at the end starts it with its run-up", "M4\nM30\n", 4, true, false},
      {"nothing after the last move", "M30\n", 3, true, false},
      {"codes after M30 are not read", "M30\nM5\nM9\n", 3, true, false},
      {"the codes on the retract itself", "", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(restAtOriginWithRunUp(1.0f));
    const std::string retract = c.retractCarriesCodes ? "G0 Z5 M5 M9\n" : "G0 Z5\n";
    const std::string text = std::string("M3 S12000\nM8\nG0 X1 Z3\nG1 Z-1 F300\nG1 X5\n") + retract + c.ending;
    HeadlessOptions o;
    o.keepTrace = true;
    const HeadlessResult r = runProgram(text, o);
    const double previewSeconds = previewTrack.estimatedTime;
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_EQ(r.spindleAtEnd, c.spindle);
    EXPECT_EQ(r.coolantAtEnd, c.coolant);
    EXPECT_NEAR(r.machineSeconds, previewSeconds, 0.002) << "the preview's time is the run's";
    // The last move is the retract, which keeps the spindle running unless it says otherwise.
    const auto last = std::find_if(r.records.rbegin(), r.records.rend(),
                                   [](const TracedRecord& t) { return t.what == TracedRecord::Program; });
    ASSERT_NE(last, r.records.rend());
    EXPECT_EQ(last->counters[2], 5 * 400);
    EXPECT_EQ((last->ctl & ctl::kSpindleCmd) != 0, c.retractCarriesCodes);
    ASSERT_FALSE(r.programSwitches.empty());
    EXPECT_NE(r.programSwitches.front() & ctl::kSpindleOn, 0u) << "the spindle ran during the job";
  }
}

// The tool above the safe height (3 mm): a pause, its resume and the return after M2/M30 keep
// it there instead of lowering it over the work. A pause below it still raises the tool.
TEST_F(RunEngine, ZNeverComesDownOnItsWayToTheSafeHeight) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<double> pausesMs;  // each resumed 1.5 s later
    bool zStepsAsUninterrupted;    // no Z motion beyond the program's own
  };
  const Case cases[] = {
      {"pause at 8 mm", "G0 Z8\nG1 X30 F600\nG1 Y5\nG0 Z-1\nG1 X0 F600\n", {1200}, true},
      {"pauses at 8 mm and at the safe height", "G0 Z8\nG1 X30 F600\nG0 Z3\nG1 Y20 F600\nG0 Z-1\nG1 X0\n",
       {1200, 4200}, true},
      {"pause below the safe height", "G1 Z-1 F600\nG1 X30\nG0 Z8\nG1 X0 F600\n", {2000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    moveRelative(-counters()[0], -counters()[1], -counters()[2], 0, 0);
    ASSERT_TRUE(machine->runUntilIdle());
    machine->resetLog();
    const HeadlessResult whole = runProgram(c.program);
    ASSERT_TRUE(whole.reachedEnd);
    const auto wholeSteps = axisSteps(*machine);
    const auto wholeEnd = counters();

    moveRelative(-counters()[0], -counters()[1], -counters()[2], 0, 0);
    ASSERT_TRUE(machine->runUntilIdle());
    machine->resetLog();
    HeadlessOptions o;
    o.scriptClock = ScriptClock::FirstBlock;
    for (double t : c.pausesMs) {
      o.script.push_back({OperatorAction::Pause, t});
      o.script.push_back({OperatorAction::Resume, t + 1500});
    }
    const HeadlessResult r = runProgram(c.program, o);
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_EQ(counters(), wholeEnd);
    const auto cut = axisSteps(*machine);
    EXPECT_EQ(cut[0], wholeSteps[0]);
    EXPECT_EQ(cut[1], wholeSteps[1]);
    if (c.zStepsAsUninterrupted) {
      EXPECT_EQ(cut[2], wholeSteps[2]);
    } else {
      EXPECT_GT(cut[2], wholeSteps[2]) << "raised to the safe height and back";
    }
  }
  // M2/M30 above the safe height: X and Y go home at the height the program left the tool.
  for (const char* end : {"M2", "M30"}) {
    SCOPED_TRACE(end);
    moveRelative(-counters()[0], -counters()[1], -counters()[2], 0, 0);
    ASSERT_TRUE(machine->runUntilIdle());
    machine->resetLog();
    runProgram(std::string("G0 Z10\nG1 X5 Y2 F900\n") + end + "\n");
    EXPECT_EQ(counters(), steps(0, 0, 10));
    EXPECT_EQ(axisSteps(*machine)[2], 4000) << "Z went up once and never down";
  }
}

// A pause stops and closes the stream; nothing says the spindle kept running. On the resume the
// spindle runs up over the stop position: the descent into the cut starts mainAxisTime after the
// crossing ends, where the run-up record (the spindle command) starts. Measured against the
// same descent without a wait.
TEST_F(RunEngine, APauseResumeRunsTheSpindleUpBeforeZGoesBackDown) {
  double plainDescentMs = -1;
  for (const test::RunUpCase& c : test::kRunUpCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(restAtOriginWithRunUp(c.mainAxisTime));
    HeadlessOptions o;
    o.keepTrace = true;
    o.scriptClock = ScriptClock::FirstBlock;
    o.script = {{OperatorAction::Pause, 3000}, {OperatorAction::Resume, 4500}};
    const HeadlessResult r = runProgram(c.program, o);
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_EQ(counters(), steps(30, 0, -1));
    ASSERT_EQ(r.pauses.size(), 1u);
    ASSERT_EQ(r.pauses[0].counters[2], steps(0, 0, -1)[2]) << "paused in the cut";
    // The resume's last positioning record takes Z from the travel height down to the stop depth;
    // its time runs from the end of the machine's previous record (the crossing).
    const TracedRecord* descent = nullptr;
    for (const TracedRecord& t : r.records)
      if (t.what == TracedRecord::Resume) descent = &t;
    ASSERT_NE(descent, nullptr);
    EXPECT_EQ(descent->counters[2], steps(0, 0, -1)[2]);
    const double gapMs = descent->endMs - descent->startMs;
    if (plainDescentMs < 0) plainDescentMs = gapMs;
    EXPECT_NEAR(gapMs - plainDescentMs, c.waitMs, 1e-6);
  }
  commit(MachineSettings{});
}

// The first program record after the last record of a resume's positioning move: the record the
// run goes on with, and how long it took from the end of that descent.
const TracedRecord* firstRecordAfterResume(const HeadlessResult& r) {
  const TracedRecord* after = nullptr;
  for (std::size_t i = 1; i < r.records.size(); ++i)
    if (r.records[i].what == TracedRecord::Program && r.records[i - 1].what == TracedRecord::Resume) after = &r.records[i];
  return after;
}

// A pause anywhere in the job, resumed: the run goes on at once - the first record it runs is
// the first of its stream, with no run-up record in front of it holding the tool where it
// stopped (the spindle ran up over the stop position before the descent, where the job's
// spindle runs) - and ends where the job ends. A pause in the cut descends mainAxisTime later
// than the same descent without a wait. Swept over pause points across each row's job.
TEST_F(RunEngine, APauseAnywhereResumesWithOneRunUpBeforeTheDescent) {
  double plainDescentMs = -1;
  int inTheCut = 0;
  for (const test::RunUpCase& c : test::kRunUpCases) {
    SCOPED_TRACE(c.name);
    // Up to the last tenth of a second of the cut (the top run-up delays the job).
    for (double pauseMs = 100; pauseMs < 3100 + 1000.0 * c.mainAxisTime; pauseMs += 250) {
      SCOPED_TRACE(pauseMs);
      ASSERT_TRUE(restAtOriginWithRunUp(c.mainAxisTime));
      HeadlessOptions o;
      o.keepTrace = true;
      o.scriptClock = ScriptClock::FirstBlock;
      o.script = {{OperatorAction::Pause, pauseMs}, {OperatorAction::Resume, pauseMs + 1500}};
      const HeadlessResult r = runProgram(c.program, o);
      EXPECT_TRUE(r.reachedEnd);
      EXPECT_EQ(counters(), steps(30, 0, -1));
      if (r.pauses.size() != 1) continue;  // the job had ended
      const TracedRecord* resumed = firstRecordAfterResume(r);
      ASSERT_NE(resumed, nullptr);
      EXPECT_EQ(resumed->index, 0u) << "a record without motion in front of the resumed one";
      if (r.pauses[0].counters[2] != steps(0, 0, -1)[2]) continue;
      ++inTheCut;
      const TracedRecord& descent = *(resumed - 1);
      const double gapMs = descent.endMs - descent.startMs;
      if (plainDescentMs < 0) plainDescentMs = gapMs;  // the first row waits for nothing
      EXPECT_NEAR(gapMs - plainDescentMs, c.waitMs, 1e-6);
    }
  }
  EXPECT_GT(inTheCut, 20);
  commit(MachineSettings{});
}

// The time of the first record of the last move to the start that takes Z down, from the end of
// the machine's previous record (where a run-up record without motion in front of it starts).
double firstStartDescentMs(const HeadlessResult& r) {
  std::size_t first = r.records.size();
  for (std::size_t i = 0; i < r.records.size(); ++i)
    if (r.records[i].what == TracedRecord::Start && (i == 0 || r.records[i - 1].what != TracedRecord::Start))
      first = i;
  for (std::size_t i = first; i < r.records.size() && r.records[i].what == TracedRecord::Start; ++i)
    if (i > 0 && r.records[i].counters[2] < r.records[i - 1].counters[2])
      return r.records[i].endMs - r.records[i].startMs;
  ADD_FAILURE() << "no descent in the move to the start";
  return 0;
}

// A run from a start line whose spindle runs there: the spindle runs up over the start point
// before the move to it takes Z down into the cut, measured against the same descent without a
// wait; the run itself then takes the time of the run without a wait, since nothing holds the
// tool in the cut a second time.
TEST_F(RunEngine, AStartLineRunsTheSpindleUpBeforeZGoesDownToItsStart) {
  struct Case {
    const char* name;
    const char* spindle;  // line 2, behind an M3 on line 1
    float mainAxisTime;   // s
    double waitMs;        // expected before the descent, beyond the plain descent
  };
  const Case cases[] = {
      {"spindle on, no run-up time", "M3 S10000", 0.0f, 0},
      {"spindle on", "M3 S10000", 1.0f, 1000},
      {"spindle reversed, half a second", "M4 S10000", 0.5f, 500},
      {"spindle stopped before the start line", "M5", 1.0f, 0},
  };
  double plainDescentMs = -1, plainMachineSeconds = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(restAtOriginWithRunUp(c.mainAxisTime));
    HeadlessOptions o;
    o.mode = RunMode::FromLine;
    o.keepTrace = true;
    const std::string program = std::string("G0 Z5 M3 S10000\n") + c.spindle +
                                "\nG0 X5 Y5\nG1 Z-1 F300\nG1 X20 Y10 F900\nG1 X30\n";
    ASSERT_TRUE(preview(program));  // the whole program: the plan the remaining time counts down
    const HeadlessResult r = runProgram(program, o, 5);
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_EQ(r.endCounters, steps(30, 10, -1));
    const double gapMs = firstStartDescentMs(r);
    if (plainDescentMs < 0) plainDescentMs = gapMs;
    EXPECT_NEAR(gapMs - plainDescentMs, c.waitMs, 1e-6);
    // The run cuts at once: no run-up record in front of its first one holds the tool there.
    const auto first = std::find_if(r.records.begin(), r.records.end(),
                                    [](const TracedRecord& t) { return t.what == TracedRecord::Program; });
    ASSERT_NE(first, r.records.end());
    EXPECT_EQ(first->index, 0u);
    if (plainMachineSeconds < 0) plainMachineSeconds = r.machineSeconds;
    EXPECT_NEAR(r.machineSeconds, plainMachineSeconds, 1e-9);
    // The preview predicts it: the window's remaining time starts from the planned records of
    // the start line on.
    const auto plan = gcode::plannedRecordsOf(dir.file("p.nc"), 0);
    ASSERT_NE(plan, nullptr);
    const std::size_t from = plan->firstRecordFrom(5 - 1);  // the plan counts lines from 0
    ASSERT_LT(from, plan->size());
    const gcode::RecordPlan::Rest& rest = plan->rest();
    EXPECT_NEAR(rest.feedAfter[from] + rest.rapidAfter[from] + rest.dwellAfter[from], r.machineSeconds, 1e-3);
  }
  commit(MachineSettings{});
}

// A controller whose done count fails (-1) from a given machine time on.
class FailingDoneCount : public sim::SimMachine {
 public:
  int ioctl(int fd, unsigned long request, void* arg) override {
    if (request == request::readDoneCount && nowTicks() >= failFromTick) return -1;
    return SimMachine::ioctl(fd, request, arg);
  }
  std::uint64_t failFromTick = ~std::uint64_t{0};
};

TEST_F(RunEngine, ADoneCountErrorStopsTheMachineWithOneRow) {
  // 300 short lines: all of them fit in the controller's queue, so a run that only ended on the
  // host's side would leave the machine cutting to the program's end.
  std::string job;
  for (int i = 0; i < 300; ++i) job += "G1 X" + std::to_string(i % 2 ? 1 : 0) + " Y" + std::to_string(i / 10) + " F900\n";
  FailingDoneCount controller;
  setDeviceBackend(&controller);
  ASSERT_EQ(openDevice(false), 0);
  commit(MachineSettings{});
  controller.failFromTick = controller.nowTicks() + 2 * sim::kTicksPerSecond;
  ASSERT_TRUE(preview(job));
  setParseStartAtTop(0);
  const HeadlessResult r = runHeadless(controller, session, HeadlessOptions{});
  EXPECT_FALSE(r.reachedEnd);
  EXPECT_TRUE(r.controllerError);
  EXPECT_EQ(std::count(r.rows.begin(), r.rows.end(), std::string("ncstep error!")), 1);
  EXPECT_FALSE(runActive.load());
  EXPECT_EQ(controller.snapshot().queuedRecords, 0u);
  EXPECT_EQ(controller.snapshot().status & kStatusBusyMask, 0);
  EXPECT_LT(controller.log().recordsExecuted, 200u) << "stopped where the count failed";
  EXPECT_LT(controller.nowTicks(), controller.failFromTick + 2 * sim::kTicksPerSecond);
  RunBench::waitForWorkers();
  closeDevice();
  setDeviceBackend(machine.get());
}

// A run has its feeder from the moment beginRun returns, before the feeder's thread has run a
// line of its own: a stop right after the start and a wait for the feeder to be gone leave no
// run behind that is still letting go, so the next start is not held back (the window's tests
// stopped a run that way and found the next Start waiting for it).
TEST_F(RunEngine, ARunHasItsFeederFromItsStartOn) {
  session.sleepUs = [](long) {};
  ASSERT_TRUE(preview("G1 X20 F300\nG1 Y20\n"));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    setParseStartAtTop(0);
    ASSERT_TRUE(beginRun(session, RunMode::FromTop, RunOptions{}));
    EXPECT_TRUE(feederRunning.load()) << "started, and no feeder yet";
    stopRun(false, false);
    waitForWorkers();
    EXPECT_FALSE(runActive.load());
    EXPECT_FALSE(runLettingGo());
  }
}

TEST_F(RunEngine, StopWritesNoFurtherBlockAndEndsIdle) {
  // More records than the controller's queue holds, so that the feeder waits on a full queue.
  std::string job;
  for (int i = 0; i < 1500; ++i) job += i % 2 ? "G1 X0.5 F300\n" : "G1 X0 F300\n";
  HeadlessOptions o;
  o.script = {{OperatorAction::Stop, 3000}};
  machine->resetLog();
  const HeadlessResult r = runProgram(job, o);
  EXPECT_FALSE(r.reachedEnd);
  EXPECT_TRUE(r.stopped);
  EXPECT_LT(r.recordsSent, 1500);
  EXPECT_FALSE(runActive.load() || streamStarted.load() || feederRunning.load());
  EXPECT_EQ(machine->snapshot().status & kStatusBusyMask, 0);
  EXPECT_EQ(machine->snapshot().queuedRecords, 0u);
  // Every block accepted was accepted before the stop; the stop released a waiting writer.
  EXPECT_LE(machine->log().lastWriteTick, sim::kTicksPerSecond * 3 + sim::kTicksPerSecond / 25);
}

TEST_F(RunEngine, AStartLineRunsFromThatLineAfterMovingToItsStart) {
  HeadlessOptions o;
  o.mode = RunMode::FromLine;
  const HeadlessResult r = runProgram("G1 X10 F900\nG1 Y10\nG1 X0\nG1 Y0\n", o, 3);
  EXPECT_TRUE(r.reachedEnd);
  EXPECT_EQ(r.endCounters, steps(0, 0, 0));
  // Line 3 and line 4 only: two records in one block.
  EXPECT_EQ(r.recordsSent, 16);
}

// A host whose posted work waits until the test lets it go (ten seconds at most), and then runs
// at once on the poster's thread.
class HeldPostHost : public Host {
 public:
  explicit HeldPostHost(test::RecordingHost& inner) : inner_(inner) { setHost(this); }
  ~HeldPostHost() override {
    released_ = true;
    setHost(&inner_);
  }
  void warn(const std::string& text) override { inner_.warn(text); }
  bool ask(const std::string& text) override { return inner_.ask(text); }
  std::string translate(const std::string& key) override { return inner_.translate(key); }
  void addResultItem(const std::string& text) override { inner_.addResultItem(text); }
  void post(std::function<void()> work) override {
    held_ = true;
    // Bounded, so that a test that never lets go fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!released_.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    inner_.post(std::move(work));
  }
  // Waits (a few seconds at most) until work is held, lets it and all later work go; true when
  // work was held.
  bool releaseHeld() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!held_.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    released_ = true;
    return held_.load();
  }

 private:
  test::RecordingHost& inner_;
  std::atomic<bool> held_{false}, released_{false};
};

// A pause in the move to the start line, taken before the stream opens and the run then left:
// the feeder hands the pause over and lets go of the run in one go. Here it does that between
// two checks of one monitor tick - after the tick looked for a handed-over pause, before it saw
// the feeder gone - as a loaded computer may have it do at any tick. The run still ends paused
// with that pause taken (it ended with none, and a break-point resume after it was checked
// against nothing).
TEST_F(RunEngine, APauseInTheMoveToTheStartLineIsTakenWhereverTheFeederLetsGo) {
  const char* program = "G1 X1 F900\nG0 X80 Y40\nG1 X0 Y0 F900\n";
  HeadlessOptions o;
  o.mode = RunMode::FromLine;
  o.keepTrace = true;
  o.scriptClock = ScriptClock::FirstStream;
  double startEndMs = 0;
  {
    const HeadlessResult whole = runProgram(program, o, 3);
    ASSERT_TRUE(whole.reachedEnd);
    for (const TracedRecord& t : whole.records)
      if (t.what == TracedRecord::Start) startEndMs = std::max(startEndMs, t.endMs);
    ASSERT_GT(startEndMs, 400);
  }
  moveRelative(-counters()[0], -counters()[1], -counters()[2], 0, 0);
  ASSERT_TRUE(machine->runUntilIdle());

  // Half way along the move, high above the work: leaving the run raises nothing.
  o.script = {{OperatorAction::Pause, startEndMs / 2}};
  bool handedOver = false, goneInTheTick = false;
  {
    HeldPostHost held(host);
    o.onTick = [&](double) {
      // Once the controller rests on the pause the feeder goes on without waiting for the clock.
      const bool resting = runPaused.load() || (machine->snapshot().status & kStatusPaused);
      if (handedOver || !resting || !feederRunning.load()) return;
      handedOver = held.releaseHeld();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (feederRunning.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      goneInTheTick = !feederRunning.load();
    };
    const HeadlessResult r = runProgram(program, o, 3);
    ASSERT_TRUE(handedOver) << "the feeder handed no pause over";
    ASSERT_TRUE(goneInTheTick) << "the feeder did not let go within the tick";
    EXPECT_FALSE(r.reachedEnd);
    ASSERT_EQ(r.pauses.size(), 1u);
    EXPECT_FALSE(r.pauses[0].programmed);
    EXPECT_EQ(r.pauses[0].line, 3);
  }
  EXPECT_TRUE(runPaused.load());
  // The run goes on from where the move was going: the start of line 3.
  const std::array<std::int32_t, 4> resumeAt{session.resumePoint[0], session.resumePoint[1], session.resumePoint[2],
                                             session.resumePoint[3]};
  EXPECT_EQ(resumeAt, steps(80, 40, 0));
}

TEST_F(RunEngine, SingleBlockStopsAfterEverySegmentAndNullRunSkipsTheFeed) {
  HeadlessOptions single;
  single.run.singleBlock = true;
  for (int i = 0; i < 4; ++i) single.script.push_back({OperatorAction::Resume, 0});
  const HeadlessResult s = runProgram("G1 X5 F600\nG1 Y5\nG1 X0\n", single);
  EXPECT_TRUE(s.reachedEnd);
  EXPECT_EQ(s.endCounters, steps(0, 5, 0));
  // The last segment pauses after itself too; that pause ends with the program.
  EXPECT_EQ(s.rows, std::vector<std::string>{"curve end!"});
  EXPECT_FALSE(pausePending.load());

  const HeadlessResult slow = runProgram("G1 X10 F100\n");
  HeadlessOptions dry;
  dry.run.nullRun = true;
  const HeadlessResult fast = runProgram("G1 X-10 F100\n", dry);
  EXPECT_TRUE(fast.reachedEnd);
  EXPECT_LT(fast.machineSeconds * 5, slow.machineSeconds);
}

TEST_F(RunEngine, ALimitSwitchStopsTheRunOnce) {
  HeadlessOptions o;
  o.script = {{OperatorAction::LimitSwitch, 1000}};
  const HeadlessResult r = runProgram(kLongJob, o);
  EXPECT_FALSE(r.reachedEnd);
  EXPECT_TRUE(r.limitTripped);
  EXPECT_EQ(r.rows, (std::vector<std::string>{"limit protected!\n", "system suddenly!"}));
  EXPECT_FALSE(runActive.load());
  // The first line runs X in the + direction: the alarm names it.
  EXPECT_EQ(session.limitAlarm.state(), LimitAlarm::State::Pressed);
  EXPECT_EQ(session.limitAlarm.sidesText(), "X+");
}

// Outside a run the monitor's idle tick follows the alarm too: a jog into the Y+ soft limit
// trips it with the row of a limit report, naming Y+; a jog away releases it.
TEST_F(RunEngine, AJogIntoASoftLimitRaisesTheAlarmOutsideARun) {
  MachineSettings s;
  s.workspaceLimitPlus[1] = 2.0f;  // 800 steps
  commit(s);
  sendLimits(previewTrack.settings);
  std::uint8_t jogActive = 0;
  auto tick = [&] {
    machine->advance(sim::kTicksPerSecond / 25);
    return runMonitorTick(session, MonitorInput{});
  };
  tick();
  ASSERT_EQ(jog(kAxisY, kJogHighSpeed, 1, false, previewTrack.settings, jogActive), CommandOutcome::Sent);
  std::vector<std::string> rows;
  for (int i = 0; i < 500 && !session.limitAlarm.active(); ++i) {
    const MonitorOutcome o = tick();
    rows.insert(rows.end(), o.rows.begin(), o.rows.end());
  }
  EXPECT_EQ(counters()[1], 800);
  // The alarm's row, and the one that names the soft limit the jog stopped on.
  EXPECT_EQ(rows, (std::vector<std::string>{"limit protected!\n", "soft limit Y+ reached"}));
  EXPECT_EQ(session.limitAlarm.sidesText(), "Y+");
  endContinuousJog(kJogHighSpeed, false, jogActive);
  EXPECT_TRUE(tick().rows.empty()) << "reported once";
  ASSERT_EQ(jog(kAxisY, kJogStepCoarse, 0, false, previewTrack.settings, jogActive), CommandOutcome::Sent);
  bool released = false;
  for (int i = 0; i < 100; ++i) released |= tick().limitAlarm.released;
  EXPECT_TRUE(released);
  EXPECT_TRUE(session.limitAlarm.confirmationDue());
  EXPECT_EQ(counters()[1], 400);
}

TEST_F(RunEngine, SixteenRecordsWriteOneBlockAndSeventeenTwo) {
  for (int n : {16, 17}) {
    SCOPED_TRACE(n);
    std::string job;
    for (int i = 1; i <= n; ++i) job += "G1 X" + std::to_string(i) + " F2000\n";
    const HeadlessResult r = runProgram(job);
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_EQ(r.recordsSent, n == 16 ? 16 : 32);
    EXPECT_EQ(r.recordsExecuted, r.recordsSent);
    moveRelative(-counters()[0], 0, 0, 0, 0);
    ASSERT_TRUE(machine->runUntilIdle());
  }
}

// A controller whose block write number `failAt` falls short (or fails).
class ShortWrites : public sim::SimMachine {
 public:
  long write(int fd, const void* data, std::size_t bytes) override {
    ++writes;
    if (writes == failAt) return fails ? -1 : 100;
    if (writes > failAt) ++writesAfter;
    return SimMachine::write(fd, data, bytes);
  }
  int failAt = 2;
  bool fails = false;
  int writes = 0, writesAfter = 0;
};

TEST_F(RunEngine, AFailedOrShortBlockWriteStopsTheRunAndSaysWhy) {
  std::string job;
  for (int i = 0; i < 40; ++i) job += i % 2 ? "G1 X2 F900\n" : "G1 X0 F900\n";
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "short");
    ShortWrites controller;
    controller.fails = fails;
    setDeviceBackend(&controller);
    ASSERT_EQ(openDevice(false), 0);
    commit(MachineSettings{});
    ASSERT_TRUE(preview(job));
    setParseStartAtTop(0);
    const HeadlessResult r = runHeadless(controller, session, HeadlessOptions{});
    EXPECT_FALSE(r.reachedEnd);
    EXPECT_TRUE(r.controllerError);
    EXPECT_EQ(r.recordsSent, 16) << "only the block before the failed one";
    EXPECT_EQ(controller.writesAfter, 0) << "nothing is written after a lost block";
    EXPECT_NE(std::find(host.results.begin(), host.results.end(), kWriteFailedText), host.results.end());
    EXPECT_FALSE(runActive.load());
    EXPECT_EQ(controller.snapshot().status & kStatusBusyMask, 0);
    EXPECT_LE(controller.log().recordsExecuted, 16u);
    host.results.clear();
    RunBench::waitForWorkers();
    closeDevice();
    setDeviceBackend(machine.get());
  }
}

// The window starts the next MDI line (or a preview) as soon as the last line's feeder has
// cleared mdiMode, and that start rebuilds the program store. The feeder's removal of the line's
// program 0 must be over by then: after it the store is the new start's alone. A thread standing
// in for the window reads the store the moment mdiMode clears (ThreadSanitizer sees a removal
// after the flag as a race; without it the program may still be there).
TEST_F(RunEngine, AnMdiLinesProgramIsGoneOnceItsFeederClearsMdiMode) {
  session.sleepUs = [](long) {};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NE(gcode::store.ensureProgram(0, 0, 1, "MDI"), nullptr);
    gcode::mdiCreatedMain = true;  // as the line's preview leaves it
    mdiMode = true;
    runActive = true;
    parseDone = true;  // the line's parse is over and sent nothing
    std::thread feeder(feedSegments, &session, true, false);
    while (mdiMode.load()) std::this_thread::yield();
    EXPECT_EQ(gcode::store.findProgram(0), nullptr);
    feeder.join();  // a test may join; the product never does
    EXPECT_FALSE(runActive.load());
    EXPECT_FALSE(feederRunning.load());
  }
}

// A controller that only answers the done count, from a script, while a stream is under way.
class CountingController : public DeviceBackend {
 public:
  int open(const char*, int) override { return 5; }
  int ioctl(int, unsigned long request, void* arg) override {
    if (request == request::readDoneCount) {
      const std::int32_t v = counts.empty() ? last : counts.front();
      if (!counts.empty()) counts.pop_front();
      last = v;
      std::memcpy(arg, &v, 4);
    } else if (request == request::readStatus) {
      const std::uint16_t status = 0;
      std::memcpy(arg, &status, 2);
    } else if (arg && (request >> 30) == 2) {
      std::memset(arg, 0, (request >> 16) & 0x3FFF);
    }
    return 0;
  }
  long write(int, const void*, std::size_t bytes) override { return static_cast<long>(bytes); }
  int close(int) override { return 0; }
  std::deque<std::int32_t> counts;
  std::int32_t last = 0;
};

TEST(RunMonitor, ImplausibleDoneCountsAreReadTwiceAndAnErrorEndsTheRun) {
  resetRunState();
  test::RecordingHost host;
  CountingController controller;
  setDeviceBackend(&controller);
  ASSERT_EQ(openDevice(false), 0);
  RunSession run;
  streamStarted = true;
  struct Step {
    std::vector<std::int32_t> readings;  // what the controller answers in this tick
    std::int32_t doneCount;              // what the monitor keeps
    bool jumpRow;
  };
  const Step steps[] = {
      {{100}, 100, false},
      {{2100}, 2100, false},          // a jump of exactly 2000 is accepted
      {{4101, 4101}, 2100, true},     // 2001 twice: ignored
      {{4101, 4100}, 4100, false},    // the second reading is plausible
      {{4000}, 4000, false},          // a smaller count is no jump
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.readings.front());
    controller.counts.assign(s.readings.begin(), s.readings.end());
    const MonitorOutcome o = runMonitorTick(run, MonitorInput{});
    EXPECT_EQ(doneCount.load(), s.doneCount);
    EXPECT_EQ(std::count(o.rows.begin(), o.rows.end(), std::string("ncstep>bkncstep")), s.jumpRow ? 1 : 0);
    EXPECT_TRUE(controller.counts.empty()) << "read once, or twice after a jump";
    EXPECT_FALSE(feedDone.load());
  }
  controller.counts = {-1, -1};
  const MonitorOutcome o = runMonitorTick(run, MonitorInput{});
  EXPECT_TRUE(feedDone.load());
  EXPECT_TRUE(abortRun.load()) << "the controller is stopped as Stop does";
  EXPECT_EQ(o.rows, std::vector<std::string>{"ncstep error!"});
  EXPECT_EQ(o.pattern, ShowPattern::Idle);
  EXPECT_TRUE(runMonitorTick(run, MonitorInput{}).rows.empty()) << "said once";
  closeDevice();
  setDeviceBackend(nullptr);
  resetRunState();
}

TEST(RunMonitor, StartButtonsFollowTheMachineBetweenStreams) {
  resetRunState();
  test::RecordingHost host;
  CountingController controller;  // at rest: its status is 0
  setDeviceBackend(&controller);
  ASSERT_EQ(openDevice(false), 0);
  RunSession run;
  struct Case {
    const char* what;
    bool runActive, parseDone, pauseToggled;
    int enabled;
  };
  const Case cases[] = {
      {"idle after a parse", false, true, false, 1},
      {"parsing", false, false, false, 0},
      {"paused", false, true, true, 0},
      // started, the parse already done, the feeder not yet streaming
      {"run starting", true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runActive = c.runActive;
    parseDone = c.parseDone;
    MonitorInput in;
    in.pauseToggled = c.pauseToggled;
    EXPECT_EQ(runMonitorTick(run, in).startButtonsEnabled, c.enabled);
  }
  closeDevice();
  setDeviceBackend(nullptr);
  resetRunState();
}


}  // namespace
}  // namespace tarnex
