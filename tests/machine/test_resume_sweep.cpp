// Pauses placed anywhere in small jobs on the simulated machine, each resumed at once and each
// recorded as break point 6, given up and resumed from the file: every interrupted run must
// finish the same program records at the same counters, with the same steps per axis, as the
// uninterrupted run. bench/resume_sweep runs the same over every record of bigger programs.
#include "tests/support/recording_host.h"
#include "tests/support/temp_data_dir.h"
#include "tools/resume_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tarnex {
namespace {

using sweep::Bench;
using sweep::Job;
using sweep::Picture;
using sweep::Point;

std::string describe(const Point& p) {
  std::string t = p.where + (p.way == sweep::Way::BreakFile ? " (break file)" : " (resumed)") + " at";
  for (double ms : p.pausesMs) t += " " + std::to_string(ms) + " ms";
  return t;
}

class ResumeSweep : public ::testing::Test {
 protected:
  // Every point of `job` must end exactly; returns how many points there were.
  // `programmedPauses`: the pauses the job takes by itself (M0, M6, ...), -1 unchecked.
  int sweepJob(const Job& job, const std::vector<double>& fractions, const MachineSettings& settings = {},
               int programmedPauses = -1) {
    Bench bench(settings);
    const Picture whole = bench.whole(job);
    EXPECT_TRUE(whole.reachedEnd) << job.name;
    if (programmedPauses >= 0) {
      EXPECT_EQ(static_cast<int>(whole.pauses.size()), programmedPauses) << job.name;
    }
    if (!whole.reachedEnd) return 0;
    const std::vector<Point> points = bench.points(job, whole, fractions, false);
    for (const Point& p : points) {
      const auto t0 = std::chrono::steady_clock::now();
      if (std::getenv("SWEEP_TIMES")) std::printf("start %s: %s\n", job.name.c_str(), describe(p).c_str());
      const Picture other = bench.interrupted(job, p, whole);
      if (std::getenv("SWEEP_TIMES"))
        std::printf("%8.1f ms  %s: %s\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                    job.name.c_str(), describe(p).c_str());
      const std::string why = Bench::compare(whole, other);
      if (!why.empty() && std::getenv("SWEEP_TRACES")) {
        std::printf("== %s: %s\n-- whole\n", job.name.c_str(), describe(p).c_str());
        for (const auto& l : whole.trace) std::printf("%s\n", l.c_str());
        std::printf("-- interrupted\n");
        for (const auto& l : other.trace) std::printf("%s\n", l.c_str());
      }
      EXPECT_EQ(why, "") << job.name << ": " << describe(p);
      // A dry queue needs records still to send when the writes are held back.
      if (!p.dry) {
        EXPECT_FALSE(other.pauses.empty()) << job.name << ": no pause taken " << describe(p);
      }
    }
    return static_cast<int>(points.size());
  }

  test::TempDataDir dir;
  test::RecordingHost host;
};

const std::vector<double> kFractions = {0.3, 0.5, 0.97};

TEST_F(ResumeSweep, PausesInsideRecordsOfEveryClassEndExactly) {
  const Job jobs[] = {
      {"lines and arcs", "G0 X5 Y5\nG1 X20 Y10 F900\nG1 Z-1\nG2 X30 Y10 I5 J0\nG3 X20 Y10 I-5 J0\nG1 X0 Y0 Z0\n"},
      {"helices", "G1 X10 F900\nG2 X10 Y0 I5 J0 Z-1\nG3 X10 Y0 I5 J0 Z-8\nG1 Z0\n"},
      // Z travel above the arc's moves: the record runs its helix steps.
      {"steep helix", "G1 X1 F600\nG2 X1 Y0 I0.5 J0 Z-10\nG1 X3\n"},
      {"steep helix last", "G1 X1 F600\nG2 X1 Y0 I0.5 J0 Z-10\n"},
      {"A axis", "G1 X10 A3 F900\nG1 Y5 A-2\nG0 X0 Y0 A0\n"},
      {"dwells and a stop", "G1 X5 F600\nG4 P0.5\nG1 X6\nM0\nG1 X7\nG1 Y3\n"},
      // The spindle stops, dwells and starts the other way: a pause that comes down at the end
      // of X6 drops both the dwell and the run-up behind it.
      {"dwell, run-up", "M3 S10000\nG1 X5 F600\nG4 P0.5\nG1 X6\nM5\nG4 P0.2\nM4\nG1 X8 Y2\n"},
      {"compensated square", "G41 P2 G1 X10 Y0 F600\nG1 Y10\nG1 X0\nG1 Y0\nG40 G1 X-5 Y-5\n"},
      // Retracts in machine coordinates: a resume in or after them goes on from the machine point.
      {"G53 moves", "G0 X5 Y5\nG1 Z-2 F900\nG1 X15\nG53 G0 Z3\nG0 X0 Y0\nG1 Z-1\nG53 G1 X2 Y1 Z0\nG1 X4\n"},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    EXPECT_GT(sweepJob(job, kFractions), 0);
  }
}

TEST_F(ResumeSweep, FlowControlStartLinesToolChangesAndMovesBeforeTheStreamEndExactly) {
  MachineSettings gauge;
  gauge.graCmdValid = 1;  // M6 pauses for the tool change
  const struct {
    Job job;
    MachineSettings settings;
    int programmedPauses = 0;
  } cases[] = {
      {{"loop", "#1=0\nWHILE [#1 LT 3] DO 1\nG91 G1 X2 F900\nG1 Y1\n#1=#1+1\nEND 1\nG90 G1 X0 Y0\n"}, {}},
      {{"subprogram", "G1 X1 F900\nM98 P100\nG1 X0 Y0\nM30\nO100\nG1 Y3\nG1 X4\nM99\n"}, {}},
      {{"tool change", "G1 X5 F900\nM6 T2\nG1 X10\nG1 Y5\nG1 X0 Y0\n"}, gauge, 1},
      {{"from a line", "G0 X5 Y5\nG1 X20 Y10 F900\nG1 Z-1\nG2 X30 Y10 I5 J0\nG1 X0 Y0 Z0\n", 3}, {}},
      // From the line behind a corner with connecting nodes, in a G42 contour.
      {{"compensated, from a line", "G0 X-5 Y-5\nG42 P1.5 G1 X0 Y0 F600\nG1 X10 Y0\nG2 X15 Y5 I0 J5\n"
                                    "G1 Y12\nG3 X5 Y12 I-5 J0\nG1 X0 Y2\nG40 G1 X-5 Y-5\n", 5},
       {}},
      {{"tool away from work zero", "G1 X10 Y5 F900\nG1 Z-1\nG1 X0 Y0 Z0\n", 0, {8000, 4000, 2000}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job.name);
    EXPECT_GT(sweepJob(c.job, kFractions, c.settings, c.programmedPauses), 0);
  }
}

// A G91 chain whose increments are fractions of a step goes on from their exact sum: a pause in
// it, resumed at once or from break point 6, keeps what the chain has left over, so the arc after
// it ends on the uninterrupted run's step (it ended a step beside it in X and Y).
TEST_F(ResumeSweep, AG91ChainWithFractionsResumesFromItsExactSum) {
  std::string chain = "G1 X1 F900\nG91\n";
  for (int i = 0; i < 12; ++i) chain += "G1 X0.0037 Y0.0013\n";
  chain += "G2 X0.1113 Y0.3685 I0.5 J0.05\nG1 X0.0011 Y-0.0017\nG90 G1 X0 Y3\n";
  Bench bench;
  const Job job{"G91 fractions", chain};
  const Picture whole = bench.whole(job);
  ASSERT_TRUE(whole.reachedEnd);
  const std::vector<Point> points = bench.points(job, whole, kFractions, false);
  EXPECT_FALSE(points.empty());
  for (const Point& p : points) EXPECT_EQ(Bench::compare(whole, bench.interrupted(job, p, whole)), "") << describe(p);
}

// Compensation connects the offset X10 segment and the arc with two straight nodes: a pause at
// the segment's end or inside either connecting node, resumed at once or from break point 6,
// goes on from the segment with what was run of the corner done, so the corner is built again
// and the rest of the contour is not cut offset (it ended 3.5 mm away). The break point in the
// last line (its line number counts the corners' nodes, beyond the file's) is taken too.
TEST_F(ResumeSweep, PausesAtAndInsideTheConnectingNodesOfACompensatedContourEndExactly) {
  Bench bench;
  const Job job{"compensated contour",
                "G0 X-5 Y-5\nG42 P1.5 G1 X0 Y0 F600\nG1 X10 Y0\nG2 X15 Y5 I0 J5\nG1 Y12\n"
                "G3 X5 Y12 I-5 J0\nG1 X0 Y2\nG40 G1 X-5 Y-5\n"};
  const Picture whole = bench.whole(job);
  ASSERT_TRUE(whole.reachedEnd);
  ASSERT_EQ(whole.program.size(), 12u);
  // Records 3 and 4 are the corner's connecting nodes.
  EXPECT_EQ(whole.program[2].counters, (std::array<std::int32_t, 4>{4600, -600, 0, 0}));
  EXPECT_EQ(whole.program[3].counters, (std::array<std::int32_t, 4>{4600, 600, 0, 0}));
  EXPECT_EQ(whole.program[4].counters, (std::array<std::int32_t, 4>{4000, 600, 0, 0}));
  auto at = [&](std::size_t record, double fraction) {
    const TracedRecord& r = whole.program[record];
    return r.startMs + fraction * (r.endMs - r.startMs);
  };
  // The second pauses of the last cases fall into the resumed run's return move and into its
  // connecting nodes.
  const std::vector<double> cases[] = {{at(2, 0.97)},
                                       {at(3, 0.5)},
                                       {at(3, 0.97)},
                                       {at(4, 0.3)},
                                       {at(4, 0.97)},
                                       {at(10, 0.5)},
                                       {at(3, 0.3), at(3, 0.3) + 150},
                                       {at(3, 0.3), at(3, 0.3) + 1200},
                                       {at(3, 0.3), at(3, 0.3) + 1500}};
  for (const std::vector<double>& pauses : cases) {
    for (const sweep::Way way : {sweep::Way::Resume, sweep::Way::BreakFile}) {
      Point p;
      p.where = "the contour";
      p.pausesMs = pauses;
      p.way = way;
      const Picture other = bench.interrupted(job, p, whole);
      EXPECT_FALSE(other.pauses.empty()) << describe(p);
      EXPECT_EQ(Bench::compare(whole, other), "") << describe(p);
    }
  }
}

// Every start line of a few compensated contours: the tool is carried to where the whole run
// stands before that line's first record (on the offset path, in front of the connecting nodes
// of its corner), and the run then cuts the whole run's last records, each ending on the same
// counters. A line that compensation passes over inside the contour (a Z move) is refused at
// the start, nothing moving. `fromLine[N - 2]`: how many of the whole run's records belong to
// line N and after, -1 where a start at line N is refused.
TEST_F(ResumeSweep, EveryStartLineOfACompensatedContourCutsTheRestOfTheWholeRun) {
  const struct {
    Job job;
    std::vector<int> fromLine;
  } cases[] = {
      // The interpreter's golden square: inside corners, no connecting nodes.
      {{"square", "G41 P2 G1 X10 Y0 F600\nG1 Y10\nG1 X0\nG1 Y0\nG40 G1 X-5 Y-5\n"}, {4, 3, 2, 1}},
      // G42 with arcs: the corners in front of lines 4 and 5 put in two connecting nodes each.
      {{"G42 with arcs", "G0 X-5 Y-5\nG42 P1.5 G1 X0 Y0 F600\nG1 X10 Y0\nG2 X15 Y5 I0 J5\nG1 Y12\n"
                         "G3 X5 Y12 I-5 J0\nG1 X0 Y2\nG40 G1 X-5 Y-5\n"},
       {11, 10, 9, 6, 3, 2, 1}},
      // A plunge and a lift inside the contour, the spindle started before it.
      {{"Z moves inside", "G0 Z5\nM3 S10000\nG41 P1 G1 X10 Y0 F600\nG1 Z-1 F300\nG1 Y10 F600\nG1 X0\n"
                          "G0 Z2\nG1 Y0\nG40 G1 X-3 Y-3\nG0 Z5\n"},
       {8, 8, -1, 6, 5, -1, 3, 2, 1}},
  };
  for (const auto& c : cases) {
    Bench bench;
    const Picture whole = bench.whole(c.job);
    ASSERT_TRUE(whole.reachedEnd) << c.job.name;
    for (std::size_t i = 0; i < c.fromLine.size(); ++i) {
      Job from = c.job;
      from.fromLine = static_cast<int>(i) + 2;
      SCOPED_TRACE(c.job.name + ", from line " + std::to_string(from.fromLine));
      host.results.clear();
      const Picture other = bench.whole(from);
      if (c.fromLine[i] < 0) {
        EXPECT_FALSE(other.reachedEnd);
        EXPECT_TRUE(other.trace.empty());
        const std::string row = "(" + std::to_string(from.fromLine) + "):err54";
        EXPECT_TRUE(std::any_of(host.results.begin(), host.results.end(),
                                [&](const std::string& r) { return r.find(row) != std::string::npos; }));
        continue;
      }
      EXPECT_EQ(Bench::compareTail(whole, other, static_cast<std::size_t>(c.fromLine[i])), "");
    }
  }
}

// A start line after A has turned: the move to the start turns A there too, so the rest is cut
// as in the whole run (A started from 0 and every later A target was off by the turn).
TEST_F(ResumeSweep, AStartLineTurnsAToWhereTheLineStarts) {
  Bench bench;
  const Job job{"A axis", "G1 X10 A3 F900\nG1 Y5 A-2\nG0 X0 Y0 A0\n"};
  const Picture whole = bench.whole(job);
  ASSERT_TRUE(whole.reachedEnd);
  for (const int line : {2, 3}) {
    Job from = job;
    from.fromLine = line;
    EXPECT_EQ(Bench::compareTail(whole, bench.whole(from), static_cast<std::size_t>(4 - line)), "") << "line " << line;
  }
}

// A pause inside a Z move that compensation passes over in a running contour: the offset segment
// before it still waits for its corner, which the resume cannot build again, so the resume is
// refused with a row and cuts nothing (it cut the Z move and dropped the rest of the contour).
TEST_F(ResumeSweep, APauseInsideAZMoveOfARunningContourIsNotResumedOffThePath) {
  Bench bench;
  const Job job{"Z move inside", "G0 Z5\nG41 P1 G1 X10 Y0 F600\nG1 Z-1 F300\nG1 Y10 F600\nG1 X0\nG40 G1 X-3 Y-3\n"};
  const Picture whole = bench.whole(job);
  ASSERT_TRUE(whole.reachedEnd);
  ASSERT_GE(whole.program.size(), 3u);
  const TracedRecord& plunge = whole.program[2];
  ASSERT_EQ(plunge.counters[2], -400) << "record 2 is the plunge";
  for (const sweep::Way way : {sweep::Way::Resume, sweep::Way::BreakFile}) {
    Point p;
    p.where = "the plunge";
    p.pausesMs = {(plunge.startMs + plunge.endMs) / 2};
    p.way = way;
    host.results.clear();
    const Picture other = bench.interrupted(job, p, whole);
    EXPECT_FALSE(other.reachedEnd) << describe(p);
    bool paused = false, cutAfter = false;
    for (const std::string& l : other.trace) {
      paused = paused || l.rfind("pause ", 0) == 0;
      cutAfter = cutAfter || (paused && l.rfind("record ", 0) == 0);
    }
    EXPECT_TRUE(paused) << describe(p);
    EXPECT_FALSE(cutAfter) << describe(p);
    EXPECT_TRUE(std::any_of(host.results.begin(), host.results.end(),
                            [](const std::string& r) { return r.find("err54") != std::string::npos; }))
        << describe(p);
  }
}

}  // namespace
}  // namespace tarnex
