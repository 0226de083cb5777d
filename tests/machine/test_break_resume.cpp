// Resuming jobs from break files on the simulated machine in virtual time: a break point
// recorded while paused, the machine moved elsewhere, and the job resumed from the file - in the
// same run engine and after a restart from the files alone. The resumed job must end on the
// counters of the uninterrupted one, and the steps of the feed records executed before and after
// the break must add up to those of the uninterrupted job: nothing skipped, nothing cut twice.
#include "machine/break_resume.h"

#include "machine/auto_break.h"
#include "machine/direct_moves.h"
#include "motion/step_range.h"
#include "tests/machine/run_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnex {
namespace {

// Passes everything on to the simulated machine and keeps every record written to it.
class RecordTap : public DeviceBackend {
 public:
  explicit RecordTap(sim::SimMachine& m) : machine_(m) {}
  int open(const char* path, int flags) override { return machine_.open(path, flags); }
  int ioctl(int fd, unsigned long request, void* arg) override { return machine_.ioctl(fd, request, arg); }
  long write(int fd, const void* data, std::size_t bytes) override {
    const long n = machine_.write(fd, data, bytes);
    const auto* r = static_cast<const MotionRecord*>(data);
    for (std::size_t i = 0; n > 0 && i < bytes / sizeof(MotionRecord); ++i) records.push_back(r[i]);
    return n;
  }
  int close(int fd) override { return machine_.close(fd); }

  std::vector<MotionRecord> records;

 private:
  sim::SimMachine& machine_;
};

std::int64_t feedSteps(const MotionRecord& r) {
  return (r.ctl & ctl::kFeed) && !(r.ctl & ctl::kEmpty) ? r.step - r.skipSteps : 0;
}

constexpr const char* kJob =
    "G0 X2 Y2\nG1 Z-1 F300\nG1 X30 Y2 F600\nG2 X40 Y12 R10\nG1 X40 Y30\nG3 X30 Y40 R10\n"
    "G1 X5 Y40\nG1 X5 Y10 Z-2\nG0 Z3\nM30\n";


class BreakResumeRun : public test::RunBench {
 protected:
  void SetUp() override {
    RunBench::SetUp();
    tap = std::make_unique<RecordTap>(*machine);
    setDeviceBackend(tap.get());  // closes the device: open it again through the tap
    ASSERT_EQ(openDevice(false), 0);
  }
  void TearDown() override {
    RunBench::TearDown();
    tap.reset();
  }

  struct Whole {
    std::array<std::int32_t, 4> end{};
    std::int64_t feed = 0;
  };
  Whole uninterrupted() {
    const std::size_t from = tap->records.size();
    const HeadlessResult r = runProgram(job);
    EXPECT_TRUE(r.reachedEnd);
    Whole w;
    w.end = r.endCounters;
    for (std::size_t i = from; i < tap->records.size(); ++i) w.feed += feedSteps(tap->records[i]);
    return w;
  }

  // Runs the job from the top and pauses it after `pauseMs` of machine time; returns the feed
  // steps executed before the pause (the records the controller counted, the interrupted one up
  // to its break step).
  std::int64_t runAndPause(double pauseMs) {
    const std::size_t from = tap->records.size();
    HeadlessOptions o;
    o.script = {{OperatorAction::Pause, pauseMs}};
    o.scriptClock = ScriptClock::FirstBlock;
    const HeadlessResult r = runProgram(job, o);
    EXPECT_FALSE(r.reachedEnd);
    const std::int32_t done = r.executedAtPause;
    EXPECT_GT(done, 0);
    std::int64_t feed = 0;
    for (std::int32_t i = 0; i + 1 < done; ++i) feed += feedSteps(tap->records[from + i]);
    const MotionRecord& last = tap->records[from + done - 1];
    // A break step of 0 after the pause means the last counted record was finished.
    if (last.ctl & ctl::kFeed) feed += breakStep.load() == 0 ? last.step : breakStep.load();
    return feed;
  }

  // "Curve Break" on break point `slot`: the tool carried to it, the job run to its end.
  std::int64_t resume(RunSession& run, int slot, HeadlessResult* out) {
    BreakResume b;
    EXPECT_EQ(prepareBreakResume(run, slot, &b), BreakUse::Done);
    EXPECT_TRUE(b.programMatches);
    for (int k = 0; k < 4; ++k) run.frame.position[k] = counters()[k];
    moveToBreakTarget(run.breakTarget, run.frame.position);
    EXPECT_TRUE(machine->runUntilIdle());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(counters()[k], run.breakTarget[k]) << k;
    for (auto& v : run.resumePoint) v = 0;
    const std::size_t from = tap->records.size();
    HeadlessOptions o;
    o.mode = RunMode::FromBreak;
    *out = runHeadless(*machine, run, o, false);
    std::int64_t feed = 0;
    for (std::size_t i = from; i < tap->records.size(); ++i) feed += feedSteps(tap->records[i]);
    return feed;
  }

  void recordWhilePaused(int slot) {
    PausedRun p;
    p.savedNode = &session.savedNode;
    p.savedProgram = session.savedProgram;
    p.breakStep = breakStep.load();
    p.resumePoint = session.resumePoint;
    ASSERT_TRUE(recordBreakPoint(slot, p, session.frame.machineZero, gcode::programFileName(),
                                 previewTrack.extents, previewTrack.estimatedTime));
  }

  void moveElsewhere() {
    moveRelative(6000, -3000, 2500, 0, 0);
    ASSERT_TRUE(machine->runUntilIdle());
  }

  // The tool taken to break point `slot`, with the machine's trace of the move: by the resume's
  // own move once the break point is prepared, or by the break tab's move before it is (the
  // resume then moves nothing).
  std::vector<sim::TraceEvent> goToBreakPoint(int slot, bool breakTab, BreakResume* b) {
    machine->keepTrace(true);
    if (breakTab) {
      MachineFrame frame;
      for (int k = 0; k < 4; ++k) frame.position[k] = counters()[k];
      EXPECT_EQ(moveToBreakPoint(slot, frame, false), BreakUse::Done);
      EXPECT_TRUE(machine->runUntilIdle());
      EXPECT_EQ(prepareBreakResume(session, slot, b), BreakUse::Done);
    } else {
      EXPECT_EQ(prepareBreakResume(session, slot, b), BreakUse::Done);
      for (int k = 0; k < 4; ++k) session.frame.position[k] = counters()[k];
      moveToBreakTarget(session.breakTarget, session.frame.position);
      EXPECT_TRUE(machine->runUntilIdle());
    }
    std::vector<sim::TraceEvent> trace = machine->takeTrace();
    machine->keepTrace(false);
    return trace;
  }

  // The prepared break point of the run-up jobs resumed where the tool stands, to the job's end
  // at X30 Z-1: it cuts at once, its first record the first of its stream, with no run-up
  // record in front of it holding the tool in the cut.
  void resumeToTheEndWithoutAWait() {
    for (auto& v : session.resumePoint) v = 0;
    HeadlessOptions from;
    from.mode = RunMode::FromBreak;
    from.keepTrace = true;
    const HeadlessResult r = runHeadless(*machine, session, from, false);
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_EQ(r.endCounters, (std::array<std::int32_t, 4>{12000, 0, -400, 0}));
    const auto first = std::find_if(r.records.begin(), r.records.end(),
                                    [](const TracedRecord& t) { return t.what == TracedRecord::Program; });
    ASSERT_NE(first, r.records.end());
    EXPECT_EQ(first->index, 0u) << "a record without motion in front of the resumed one";
  }

  std::unique_ptr<RecordTap> tap;
  std::string job = kJob;  // the program uninterrupted() and runAndPause() run
};

TEST_F(BreakResumeRun, ARecordedBreakPointFinishesTheJobAsIfUninterrupted) {
  const Whole whole = uninterrupted();
  for (double pauseMs : {700.0, 4100.0, 9300.0}) {
    SCOPED_TRACE(pauseMs);
    // The same machine position as the uninterrupted run started from.
    moveToBreakTarget(std::array<std::int32_t, 4>{}.data(), counters().data());
    ASSERT_TRUE(machine->runUntilIdle());
    const std::int64_t before = runAndPause(pauseMs);
    EXPECT_GT(breakStep.load(), 0);  // inside a segment (the second case an arc)
    recordWhilePaused(2);
    stopRun(false, false);
    moveElsewhere();
    HeadlessResult r;
    const std::int64_t after = resume(session, 2, &r);
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_EQ(r.endCounters, whole.end);
    EXPECT_EQ(before + after, whole.feed);
    // The automatic record of the same pause resumes the same way.
    // Break point 6 held that record through the resumed run, which then ran to the end.
    BreakRecord automatic, manual;
    ASSERT_EQ(readBreakFile(kAutoBreakSlot, &automatic), BreakFileState::Ok);
    ASSERT_EQ(readBreakFile(2, &manual), BreakFileState::Ok);
    EXPECT_TRUE(automatic.finished);
    EXPECT_FALSE(manual.finished);
    automatic.finished = false;
    EXPECT_EQ(automatic, manual);
  }
}

// Earlier releases turned G2/G3 in G18 the other way round, so a break point they recorded part
// way into an XZ arc lies on the mirrored arc. Such a record (one without the tarnex-xz-arcs
// line) is refused for the resume and the move to it, before anything moves; the same break
// point as this release records it resumes exactly, and a record without the line of an XY arc
// resumes exactly as before.
TEST_F(BreakResumeRun, AnEarlierReleasesBreakPointInsideAnXzArcIsRefused) {
  constexpr const char* kXzJob =
      "G0 X2 Y2\nG1 Z-1 F300\nG18\nG1 X5 F600\nG2 X9 Z-1 I2 K0 F120\nG1 X20 F600\nG0 Z3\nM30\n";
  const struct {
    const char* what;
    const char* program;
    double pauseMs;
    int arcLine;
    bool unmark;
    bool refused;
  } cases[] = {
      {"this release, early in the XZ arc", kXzJob, 2400.0, 5, false, false},
      {"this release, late in the XZ arc", kXzJob, 3600.0, 5, false, false},
      {"earlier release, early in the XZ arc", kXzJob, 2400.0, 5, true, true},
      {"earlier release, late in the XZ arc", kXzJob, 3600.0, 5, true, true},
      {"earlier release, inside an XY arc", kJob, 4100.0, 4, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    job = c.program;
    moveToBreakTarget(std::array<std::int32_t, 4>{}.data(), counters().data());
    ASSERT_TRUE(machine->runUntilIdle());
    const Whole whole = uninterrupted();
    moveToBreakTarget(std::array<std::int32_t, 4>{}.data(), counters().data());
    ASSERT_TRUE(machine->runUntilIdle());
    const std::int64_t before = runAndPause(c.pauseMs);
    recordWhilePaused(2);
    stopRun(false, false);
    BreakRecord r;
    ASSERT_EQ(readBreakFile(2, &r), BreakFileState::Ok);
    ASSERT_EQ(r.blockNo, c.arcLine) << "the pause must fall inside the arc";
    ASSERT_GT(r.breakStep, 0);
    EXPECT_TRUE(r.xzArcsCurrent);
    if (c.unmark) {
      r.xzArcsCurrent = false;
      ASSERT_TRUE(writeBreakFile(2, r));
      ASSERT_EQ(encodeBreakFile(r).find(kBreakXzArcsLine), std::string::npos);
    }
    moveElsewhere();
    if (c.refused) {
      const std::array<std::int32_t, 4> at = counters();
      host.results.clear();
      RunSession other;
      EXPECT_EQ(prepareBreakResume(other, 2, nullptr), BreakUse::OldXzArc);
      MachineFrame frame;
      for (int k = 0; k < 4; ++k) frame.position[k] = at[k];
      EXPECT_EQ(moveToBreakPoint(2, frame, false), BreakUse::OldXzArc);
      EXPECT_TRUE(machine->runUntilIdle());
      EXPECT_EQ(counters(), at);  // nothing moved
      EXPECT_EQ(host.results, (std::vector<std::string>{kBreakOldXzArcText, kBreakOldXzArcText}));
      continue;
    }
    HeadlessResult result;
    const std::int64_t after = resume(session, 2, &result);
    EXPECT_TRUE(result.reachedEnd);
    EXPECT_EQ(result.endCounters, whole.end);
    EXPECT_EQ(before + after, whole.feed);
  }
}

// A job that runs to its end leaves break point 6 marked finished: it is still shown, but neither
// a resume nor a move to it takes the tool back down into the finished work; each says why in a
// row. A job paused, or paused and stopped, keeps a break point that resumes; the resumed job,
// once it ends, is marked finished in its turn.
TEST_F(BreakResumeRun, AFinishedJobLeavesNothingToResumeAndAStoppedOneKeepsItsBreakPoint) {
  const Whole whole = uninterrupted();
  auto expectFinished = [&](const char* when) {
    SCOPED_TRACE(when);
    BreakRecord r;
    ASSERT_EQ(readBreakFile(kAutoBreakSlot, &r), BreakFileState::Ok);
    EXPECT_TRUE(r.finished);
    const std::uint32_t spm[3] = {400, 400, 400};
    const BreakSummary summary = breakSummary(kAutoBreakSlot, spm);
    EXPECT_TRUE(summary.finished);
    EXPECT_EQ(summary.text.substr(summary.text.size() - std::strlen(", job finished")), ", job finished");
    const std::array<std::int32_t, 4> at = counters();
    host.results.clear();
    RunSession other;
    EXPECT_EQ(prepareBreakResume(other, kAutoBreakSlot, nullptr), BreakUse::Finished);
    MachineFrame frame;
    for (int k = 0; k < 4; ++k) frame.position[k] = at[k];
    EXPECT_EQ(moveToBreakPoint(kAutoBreakSlot, frame, false), BreakUse::Finished);
    EXPECT_TRUE(machine->runUntilIdle());
    EXPECT_EQ(counters(), at);  // nothing moved
    EXPECT_EQ(host.results, (std::vector<std::string>{kBreakNothingToResumeText, kBreakNothingToResumeText}));
  };
  expectFinished("after the whole job");

  // Paused, then given up: break point 6 is the pause's, and it resumes.
  moveToBreakTarget(std::array<std::int32_t, 4>{}.data(), counters().data());
  ASSERT_TRUE(machine->runUntilIdle());
  runAndPause(4100.0);
  stopRun(false, false);
  BreakRecord paused;
  ASSERT_EQ(readBreakFile(kAutoBreakSlot, &paused), BreakFileState::Ok);
  EXPECT_FALSE(paused.finished);
  moveElsewhere();
  HeadlessResult r;
  resume(session, kAutoBreakSlot, &r);
  EXPECT_TRUE(r.reachedEnd);
  EXPECT_EQ(r.endCounters, whole.end);
  expectFinished("after the resumed job");
}

TEST_F(BreakResumeRun, AfterARestartTheFilesAloneFinishTheJob) {
  const Whole whole = uninterrupted();
  moveToBreakTarget(std::array<std::int32_t, 4>{}.data(), counters().data());
  ASSERT_TRUE(machine->runUntilIdle());
  // Inside the line after the first arc: the count of the steps before the pause takes a break
  // step of 0 for a finished record, so the pause must not fall where the line has been taken
  // at rest and has run none yet (the arc ends in a right angle, a stop).
  const std::int64_t before = runAndPause(5600.0);
  EXPECT_GT(breakStep.load(), 0);
  recordWhilePaused(0);
  stopRun(false, false);
  moveElsewhere();

  // The program restarts: nothing of the run engine, the parse state or the lists is left.
  const std::string path = gcode::programFileName();
  waitForWorkers();
  clearTrack(runTrack);
  clearTrack(previewTrack);
  gcode::store.clearStore();
  gcode::resumeState = gcode::ResumeState{};
  breakStep = 0;
  RunSession restarted;

  // Loading the recorded program indexes it; its extents and time come from the record.
  BreakRecord r;
  ASSERT_EQ(readBreakFile(0, &r), BreakFileState::Ok);
  gcode::setProgramFileName(r.path);
  parseDone = false;
  gcode::indexFile();
  gcode::programFlowFlag = gcode::lexer.flowFlag;
  previewTrack.extents = r.extents;
  previewTrack.estimatedTime = r.estimatedTime;

  HeadlessResult result;
  const std::int64_t after = resume(restarted, 0, &result);
  EXPECT_TRUE(result.reachedEnd);
  EXPECT_EQ(result.endCounters, whole.end);
  EXPECT_EQ(before + after, whole.feed);
}

// A record a writer filled with values no real break point holds never moves the machine
// wrongly: executed steps beyond the segment stop the run before its first record, a target
// outside the soft limits or the step range is refused before anything moves, a line outside
// the program or a saved block of garbage is damaged.
TEST_F(BreakResumeRun, ImplausibleRecordsNeverMoveTheMachineWrongly) {
  moveToBreakTarget(std::array<std::int32_t, 4>{}.data(), counters().data());
  ASSERT_TRUE(machine->runUntilIdle());
  runAndPause(4100.0);
  recordWhilePaused(1);
  stopRun(false, false);
  waitForWorkers();
  BreakRecord real;
  ASSERT_EQ(readBreakFile(1, &real), BreakFileState::Ok);
  ASSERT_GT(real.breakStep, 0);

  struct Case {
    const char* name;
    void (*spoil)(BreakRecord&);
    BreakFileState read;
    BreakUse use;
  };
  const Case cases[] = {
      {"executed steps beyond the segment", [](BreakRecord& r) { r.breakStep += 200000; }, BreakFileState::Ok,
       BreakUse::Done},
      {"Z 250 mm below the soft limit", [](BreakRecord& r) { r.position[2] = -250 * 400; }, BreakFileState::Ok,
       BreakUse::Refused},
      {"X beyond the step range with machine zero", [](BreakRecord& r) { r.position[0] = kMaxStepCount; },
       BreakFileState::Ok, BreakUse::Damaged},
      {"a line beyond the program", [](BreakRecord& r) { r.lineNo = r.blockNo = 5000; }, BreakFileState::Ok,
       BreakUse::Damaged},
      {"a file position inside a line", [](BreakRecord& r) { r.filePos = 3; }, BreakFileState::Ok,
       BreakUse::Damaged},
      {"a G code of the wrong group in the saved block",
       [](BreakRecord& r) {
         const std::int32_t g41 = 41;
         std::memcpy(r.savedBlock + 4 * 3, &g41, 4);  // the distance group
       },
       BreakFileState::Damaged, BreakUse::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BreakRecord bad = real;
    c.spoil(bad);
    ASSERT_TRUE(writeBreakFile(3, bad));
    BreakRecord back;
    EXPECT_EQ(readBreakFile(3, &back), c.read);
    moveElsewhere();
    const auto before = counters();
    RunSession run;
    run.frame.machineZero[0] = 400;  // a machine zero of its own: the X case leaves the range
    host.warnings.clear();
    BreakResume b;
    const BreakUse use = prepareBreakResume(run, 3, &b);
    EXPECT_EQ(use, c.use);
    if (use != BreakUse::Done) {
      EXPECT_EQ(host.warnings.size(), 1u);
      EXPECT_EQ(counters(), before) << "nothing moved";
      continue;
    }
    // The steps case: the tool goes to the break point, and the run stops before its first record.
    for (int k = 0; k < 4; ++k) run.frame.position[k] = counters()[k];
    moveToBreakTarget(run.breakTarget, run.frame.position);
    ASSERT_TRUE(machine->runUntilIdle());
    const auto atBreak = counters();
    HeadlessOptions o;
    o.mode = RunMode::FromBreak;
    host.results.clear();
    const HeadlessResult r = runHeadless(*machine, run, o, false);
    EXPECT_FALSE(r.reachedEnd);
    EXPECT_EQ(r.recordsExecuted, 0);
    EXPECT_NE(std::find(host.results.begin(), host.results.end(), kBreakStepOutsideText), host.results.end());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(counters()[k], atBreak[k]) << "axis " << k;
    waitForWorkers();
  }
}

// A break point recorded in the cut of a job whose spindle runs: the move to it commands the
// spindle and waits mainAxisTime over the break point before it takes Z down - the resume's
// own move, and the break tab's move to the break point after which the resume moves nothing.
// The first record that goes down is timed from the end of the machine's previous one, where
// the run-up record (no motion) starts, against the same descent without a wait. The resume
// then cuts at once: its first record is the first of its stream, no run-up holds the tool in
// the cut.
TEST_F(BreakResumeRun, TheMoveToABreakPointRunsTheSpindleUpBeforeZGoesDown) {
  for (const bool breakTab : {false, true}) {
    SCOPED_TRACE(breakTab ? "the break tab's move" : "the resume's move");
    double plainDescentMs = -1;
    for (const test::RunUpCase& c : test::kRunUpCases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(restAtOriginWithRunUp(c.mainAxisTime));
      HeadlessOptions o;
      o.script = {{OperatorAction::Pause, 3000}};
      o.scriptClock = ScriptClock::FirstBlock;
      const HeadlessResult paused = runProgram(c.program, o);
      ASSERT_FALSE(paused.reachedEnd);
      recordWhilePaused(3);
      stopRun(false, false);
      moveElsewhere();

      BreakResume b;
      const std::vector<sim::TraceEvent> trace = goToBreakPoint(3, breakTab, &b);
      ASSERT_EQ(b.breakTarget[2], -400) << "recorded in the cut";
      for (int k = 0; k < 3; ++k) EXPECT_EQ(counters()[k], session.breakTarget[k]) << k;
      double gapMs = -1;
      std::uint64_t tickBefore = 0;
      std::int32_t zBefore = 0;
      bool seen = false;
      for (const sim::TraceEvent& e : trace) {
        if (e.kind == sim::TraceEvent::DwellMade || e.kind == sim::TraceEvent::Switched) continue;
        if (e.kind != sim::TraceEvent::RecordDone) {
          tickBefore = e.tick;
          continue;
        }
        if (seen && e.counters[2] < zBefore) {
          gapMs = static_cast<double>(e.tick - tickBefore) * 1000.0 / sim::kTicksPerSecond;
          break;
        }
        seen = true;
        tickBefore = e.tick;
        zBefore = e.counters[2];
      }
      ASSERT_GE(gapMs, 0) << "no descent after the first record";
      if (plainDescentMs < 0) plainDescentMs = gapMs;
      EXPECT_NEAR(gapMs - plainDescentMs, c.waitMs, 1e-6);

      resumeToTheEndWithoutAWait();
    }
  }
  commit(MachineSettings{});
}

// A break point inside the move whose own block starts the spindle (M3 on the plunge): the
// block before it had the spindle off, so only the record knows that it runs there. The move to
// the break point (the resume's, and the break tab's) runs it up before it goes down, and the
// resume then cuts at once.
TEST_F(BreakResumeRun, ABreakPointInTheMoveThatStartedTheSpindleRunsItUpBeforeTheDescent) {
  const char* program = "G0 Z1\nM3 S10000 G1 Z-1 F120\nG1 X30 F600\n";
  for (const bool breakTab : {false, true}) {
    SCOPED_TRACE(breakTab ? "the break tab's move" : "the resume's move");
    ASSERT_TRUE(restAtOriginWithRunUp(1.0f));
    HeadlessOptions o;
    o.script = {{OperatorAction::Pause, 1600}};  // the run-up ends at 1.05 s, the plunge at 2.05 s
    o.scriptClock = ScriptClock::FirstBlock;
    const HeadlessResult paused = runProgram(program, o);
    ASSERT_EQ(paused.pauses.size(), 1u);
    ASSERT_LT(paused.pauses[0].counters[2], 400);
    ASSERT_GT(paused.pauses[0].counters[2], -400) << "paused inside the plunge";
    recordWhilePaused(3);
    stopRun(false, false);
    moveElsewhere();
    BreakRecord record;
    ASSERT_EQ(readBreakFile(3, &record), BreakFileState::Ok);
    EXPECT_EQ(record.segmentSpindle, 3);

    BreakResume b;
    const std::vector<sim::TraceEvent> trace = goToBreakPoint(3, breakTab, &b);
    // The move makes one run-up (where in it: the test above).
    const auto runUps = std::count_if(trace.begin(), trace.end(), [](const sim::TraceEvent& e) {
      return e.kind == sim::TraceEvent::DwellMade && e.dwellMs == 1000 && (e.ctl & ctl::kSpindleOn);
    });
    EXPECT_EQ(runUps, 1);

    resumeToTheEndWithoutAWait();
  }
  commit(MachineSettings{});
}

}  // namespace
}  // namespace tarnex
