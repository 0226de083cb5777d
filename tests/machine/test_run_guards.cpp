// Runs that must not go on. A run cuts only the file that was previewed: a program file
// rewritten, cut, replaced, touched or removed after its preview is refused at the start and at
// a resume, and one changed under a running job stops the run at once, with nothing of the new
// bytes executed. A headless run past its wall-clock bound is stopped as Stop does.
#include "gcode/lexer.h"
#include "tests/machine/run_bench.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace tarnex {
namespace {

using test::RunBench;
using ProgramFileGuard = RunBench;

// A job of 20 s along X from 0 to 100 mm and back in small steps.
std::string longJob() {
  std::string p = "G1 F600\n";
  for (int i = 1; i <= 100; ++i) p += "G1 X" + std::to_string(i) + "\n";
  for (int i = 99; i >= 0; --i) p += "G1 X" + std::to_string(i) + "\n";
  return p;
}

// The same program aimed somewhere else: what must never be cut.
std::string elsewhere() {
  std::string p = "G1 F600\n";
  for (int i = 1; i <= 200; ++i) p += "G1 X" + std::to_string(i) + " Y350\n";
  return p;
}

struct Change {
  const char* name;
  std::function<void(const std::string& path)> apply;
};

std::vector<Change> changes() {
  return {
      {"rewritten in place, other length",
       [](const std::string& p) { test::TempDataDir::write(p, elsewhere()); }},
      {"rewritten in place, same length",
       [](const std::string& p) {
         std::string text = test::TempDataDir::read(p);
         for (char& c : text)
           if (c == 'X') c = 'Y';
         test::TempDataDir::write(p, text);
       }},
      {"cut short", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 300), 0); }},
      {"replaced under its name",
       [](const std::string& p) {
         test::TempDataDir::write(p + ".new", elsewhere());
         ASSERT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
       }},
      {"only touched",
       [](const std::string& p) {
         struct timeval times[2] = {{1000, 0}, {1000, 0}};
         ASSERT_EQ(::utimes(p.c_str(), times), 0);
       }},
      {"removed", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }},
  };
}

TEST_F(ProgramFileGuard, AFileChangedAfterItsPreviewIsRefusedBeforeAnythingMoves) {
  for (const Change& c : changes()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(preview(longJob()));
    c.apply(dir.file("p.nc"));
    setParseStartAtTop(0);
    const auto before = counters();
    const HeadlessResult r = runHeadless(*machine, session, {}, false);
    EXPECT_TRUE(r.programChanged);
    EXPECT_FALSE(r.reachedEnd);
    EXPECT_EQ(r.recordsSent, 0);
    EXPECT_EQ(counters(), before) << "nothing moved";
    EXPECT_FALSE(runActive.load());
    ASSERT_FALSE(host.results.empty());
    EXPECT_NE(host.results.back().find("err48"), std::string::npos) << host.results.back();
  }
}

TEST_F(ProgramFileGuard, AnUnchangedFileRunsAndAnEqualRewriteIsStillAChange) {
  // The same bytes written again are a new modification time: the operator previews again.
  ASSERT_TRUE(preview(longJob()));
  setParseStartAtTop(0);
  HeadlessResult r = runHeadless(*machine, session, {}, false);
  EXPECT_TRUE(r.reachedEnd);
  EXPECT_FALSE(r.programChanged);
  const std::string text = test::TempDataDir::read(dir.file("p.nc"));
  ASSERT_TRUE(preview(text));
  struct timeval times[2] = {{2000, 0}, {2000, 0}};
  ASSERT_EQ(::utimes(dir.file("p.nc").c_str(), times), 0);
  setParseStartAtTop(0);
  r = runHeadless(*machine, session, {}, false);
  EXPECT_TRUE(r.programChanged);
}

// Wherever the change falls in the job, the run stops at once and the tool never leaves the
// previewed path (X 0..100, Y 0).
TEST_F(ProgramFileGuard, AFileChangedUnderTheRunStopsItWhereverTheChangeFalls) {
  const auto all = changes();
  int i = 0;
  for (double atMs = 200; atMs < 19500; atMs += 1300, ++i) {
    const Change& c = all[static_cast<std::size_t>(i) % all.size()];
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(atMs) + " ms");
    ASSERT_TRUE(preview(longJob()));
    setParseStartAtTop(0);
    HeadlessOptions options;
    bool changed = false;
    double stoppedBy = -1, lastTickMs = 0;
    const auto origin = counters();
    std::int32_t maxY = 0, maxX = 0;
    options.onTick = [&](double ms) {
      const auto now = counters();
      maxX = std::max(maxX, now[0] - origin[0]);
      maxY = std::max(maxY, now[1] - origin[1]);
      if (!changed && ms >= atMs) {
        c.apply(dir.file("p.nc"));
        changed = true;
      }
      if (changed && stoppedBy < 0 && !runActive.load()) stoppedBy = ms;
      lastTickMs = ms;
    };
    const HeadlessResult r = runHeadless(*machine, session, options, false);
    // The run may end inside the very tick whose start saw it running: it then stopped before
    // the next tick would have begun, at the latest one tick after the last one seen.
    if (changed && stoppedBy < 0) stoppedBy = lastTickMs + 40.0;
    EXPECT_TRUE(r.programChanged);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.reachedEnd);
    EXPECT_EQ(r.rows, (std::vector<std::string>{kProgramChangedText, "system suddenly!"}));
    EXPECT_EQ(maxY, 0) << "nothing of the new program was cut";
    EXPECT_LE(maxX, 100 * 400);
    EXPECT_EQ(counters()[1], origin[1]);
    EXPECT_GE(stoppedBy, 0.0);
    EXPECT_LE(stoppedBy - atMs, 1000.0) << "the stop comes within a second of machine time";
  }
}

TEST_F(ProgramFileGuard, AResumeAfterTheFileChangedDuringThePauseIsRefused) {
  ASSERT_TRUE(preview(longJob()));
  setParseStartAtTop(0);
  HeadlessOptions options;
  options.script = {{OperatorAction::Pause, 5000}, {OperatorAction::Resume, 9000}};
  bool changed = false;
  options.onTick = [&](double ms) {
    if (!changed && ms >= 8000) {
      test::TempDataDir::write(dir.file("p.nc"), elsewhere());
      changed = true;
    }
  };
  const auto origin = counters();
  const HeadlessResult r = runHeadless(*machine, session, options, false);
  EXPECT_TRUE(r.programChanged);
  EXPECT_FALSE(r.reachedEnd);
  EXPECT_EQ(counters()[1], origin[1]);
  EXPECT_LT(counters()[0] - origin[0], 100 * 400);
}

// The scanner itself drops bytes read after the file changed: a watched input that changes
// ends with error 48 at the next read, and the flag tells the monitor.
TEST_F(ProgramFileGuard, TheScannerEndsAWatchedInputThatChanged) {
  const std::string path = dir.file("w.nc");
  test::TempDataDir::write(path, "G1 X1\n");
  const gcode::FileStamp stamp = gcode::stampOf(path);
  ASSERT_TRUE(stamp.valid());
  gcode::watchInput(path, stamp);
  ASSERT_TRUE(gcode::openInput(path));
  EXPECT_NE(gcode::nextToken(), 0);
  EXPECT_FALSE(gcode::watchedInputChanged.load());
  gcode::closeInput();
  test::TempDataDir::write(path, "G1 Y9\n");
  ASSERT_TRUE(gcode::openInput(path));
  gcode::errorCount = 0;
  gcode::resetLexerCounters();
  EXPECT_EQ(gcode::nextToken(), 0) << "no token of the changed file";
  EXPECT_TRUE(gcode::watchedInputChanged.load());
  EXPECT_EQ(gcode::errorCount.load(), 1);
  gcode::unwatchInput();
  gcode::closeInput();
}

TEST_F(ProgramFileGuard, AHeadlessRunPastItsWallClockBoundIsStopped) {
  ASSERT_TRUE(preview(longJob()));
  setParseStartAtTop(0);
  HeadlessOptions options;
  options.maxWallSeconds = 1e-9;
  const HeadlessResult r = runHeadless(*machine, session, options, false);
  EXPECT_TRUE(r.timedOut);
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.reachedEnd);
  EXPECT_FALSE(runActive.load());
}

}  // namespace
}  // namespace tarnex
