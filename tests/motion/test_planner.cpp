// Speed planning: the ramp of one segment as a table, then whole programs (moves in, plans and
// releases out) as a table of scenarios.
#include "motion/planner.h"

#include "motion/segments.h"
#include "tests/motion/plan_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tarnex {
namespace {

using test::levelTable;
using test::roundSettings;
using test::setArc;
using test::setLine;

// Feeds of the fixture table: level k is 60 * (k + 1) mm/min.
constexpr float feedOfLevel(int k) { return 60.0f * static_cast<float>(k + 1); }

TEST(Planner, SegmentRampTable) {
  struct Case {
    const char* name;
    int n, st, end, full;
    int upstep, downstep, ststepAfter;
  } cases[] = {
      {"trapezoid", 20, 0, 0, 8, 8, 11, 0},
      {"trapezoid, cruise start", 20, 8, 0, 8, 0, 12, 8},
      {"trapezoid, end at speed", 20, 0, 8, 8, 8, 20, 0},
      {"triangle", 10, 0, 0, 8, 5, 4, 0},
      {"triangle, no room to rise", 4, 3, 3, 8, 2, 1, 3},
      {"accelerating throughout", 3, 0, 6, 8, 2, 3, 0},
      {"too short to slow down", 3, 10, 0, 10, 0, 1, 2},
      {"empty segment", 0, 0, 0, 8, 0, 1, 0},
  };
  MachineSettings s = roundSettings();
  s.mv[0] = 1200;  // X levels 0..19
  const auto table = levelTable(s);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackList list;
    list.settings = s;
    SpeedPlanner planner(list);
    planner.reset(table);
    TrackControl* node = appendNode(list);
    setLine(*node, Motion::Linear, c.n, 0, 0, 0, 600);
    buildMotionRecord(s, table.get(), *node, nullptr);
    node->fullstep = c.full;
    node->ststep = c.st;
    planner.planSegment(node, c.end);
    EXPECT_EQ(node->upstep, c.upstep);
    EXPECT_EQ(node->downstep, c.downstep);
    EXPECT_EQ(node->ststep, c.ststepAfter);
    clearTrack(list);
  }
}

TEST(Planner, AcceleratingThroughoutCapsTheNextStart) {
  TrackList list;
  list.settings = roundSettings();
  const auto table = levelTable(list.settings);
  SpeedPlanner planner(list);
  planner.reset(table);
  TrackControl* a = appendNode(list);
  TrackControl* b = appendNode(list);
  setLine(*a, Motion::Linear, 3, 0, 0, 0, feedOfLevel(9));
  setLine(*b, Motion::Linear, 100, 0, 0, 0, feedOfLevel(9));
  buildMotionRecord(list.settings, table.get(), *a, nullptr);
  buildMotionRecord(list.settings, table.get(), *b, nullptr);
  planner.planSegment(a, 9);  // a starts at rest and can only climb 3 levels
  EXPECT_EQ(a->upstep, 2);
  EXPECT_EQ(a->downstep, 3);
  EXPECT_EQ(b->ststep, 3);
  EXPECT_TRUE(b->traceControlBit());
  clearTrack(list);
}

// ---- Programs -------------------------------------------------------------------------------

struct Move {
  Motion motion = Motion::Linear;
  int c[4] = {0, 0, 0, 0};  // counts, or x0 y0 x1 y1 of an arc
  float feed = 600;
  bool ccw = false;  // arcs
  int plane = kPlaneXY;
  float dwell = 0;
};

Move line(int dx, int dy, float feed = 600) {
  Move m;
  m.c[0] = dx;
  m.c[1] = dy;
  m.feed = feed;
  return m;
}

Move arc(bool ccw, int x0, int y0, int x1, int y1, float feed = 600, int plane = kPlaneXY) {
  Move m;
  m.plane = plane;
  m.motion = Motion::Circular;
  m.c[0] = x0;
  m.c[1] = y0;
  m.c[2] = x1;
  m.c[3] = y1;
  m.ccw = ccw;
  m.feed = feed;
  return m;
}

struct Expect {
  int ststep, upstep, downstep, endLevel;
};

constexpr int kAny = -777;

class PlannerProgram : public ::testing::Test {
 public:
  void SetUp() override {
    list.settings = roundSettings();
    table = levelTable(list.settings);
  }
  void TearDown() override { clearTrack(list); }

  // Appends, builds and plans each move; returns the nodes released after each one, then the
  // nodes released by the end of the parse as the last entry.
  std::vector<int> run(const std::vector<Move>& moves, bool singleBlock = false) {
    SpeedPlanner planner(list);
    planner.reset(table);
    planner.setSingleBlock(singleBlock);
    std::vector<int> released;
    for (const Move& m : moves) {
      TrackControl* n = appendNode(list);
      if (m.motion == Motion::Circular) {
        setArc(*n, m.ccw, m.plane, m.c[0], m.c[1], m.c[2], m.c[3], m.feed);
      } else {
        setLine(*n, m.motion, m.c[0], m.c[1], m.c[2], m.c[3], m.feed);
      }
      n->dwell = m.dwell;
      EXPECT_EQ(buildMotionRecord(list.settings, table.get(), *n, nullptr), 1);
      const ReleasedNodes r = planner.planStep(n);
      released.push_back(r.count);
      // Released nodes are complete and never change afterwards.
      for (TrackControl* q = r.first; q != r.end; q = q->next) {
        EXPECT_TRUE(q->isReady());
        snapshots.push_back({q, q->record, q->ststep});
      }
    }
    released.push_back(planner.finish().count);
    for (const auto& snap : snapshots) {
      EXPECT_EQ(std::memcmp(&snap.node->record, &snap.record, sizeof(MotionRecord)), 0)
          << "a released record changed: line " << snap.node->lineNo;
      EXPECT_EQ(snap.node->ststep, snap.ststep);
    }
    int i = 0;
    for (TrackControl* q = list.first; q; q = q->next) {
      q->lineNo = i++;
      EXPECT_TRUE(q->isReady());
      EXPECT_EQ(q->record.u1, q->upstep);
      EXPECT_EQ(q->record.d1, q->downstep);
      EXPECT_EQ(q->traceControlBit(), q->ststep > 0);
    }
    return released;
  }

  std::vector<TrackControl*> nodes() const {
    std::vector<TrackControl*> v;
    for (TrackControl* q = list.first; q; q = q->next) v.push_back(q);
    return v;
  }

  void expectPlan(const std::vector<Expect>& expected) {
    const auto v = nodes();
    ASSERT_EQ(v.size(), expected.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      SCOPED_TRACE("node " + std::to_string(i));
      if (expected[i].ststep != kAny) {
        EXPECT_EQ(v[i]->ststep, expected[i].ststep);
      }
      if (expected[i].upstep != kAny) {
        EXPECT_EQ(v[i]->upstep, expected[i].upstep);
      }
      if (expected[i].downstep != kAny) {
        EXPECT_EQ(v[i]->downstep, expected[i].downstep);
      }
      if (expected[i].endLevel != kAny) {
        EXPECT_EQ(v[i]->endLevel, expected[i].endLevel);
      }
    }
  }

  struct Snapshot {
    TrackControl* node;
    MotionRecord record;
    int ststep;
  };
  std::vector<Snapshot> snapshots;
  TrackList list;
  std::shared_ptr<UpDownTable> table;
};

TEST_F(PlannerProgram, Scenarios) {
  struct Scenario {
    const char* name;
    std::vector<Move> moves;
    std::vector<int> released;  // after each move, then at the end
    std::vector<Expect> plan;
    std::function<void(PlannerProgram&)> extra;
  };
  const Scenario scenarios[] = {
      // Same feed, same direction: no corner limit; the junction is the smaller fullstep (9).
      {"two collinear lines",
       {line(1000, 0), line(1000, 0)},
       {0, 0, 2},
       {{0, 9, 1000, 9}, {9, 0, 991, 0}},
       [](PlannerProgram& t) {
         const auto v = t.nodes();
         EXPECT_TRUE(v[1]->traceControlBit());
         EXPECT_EQ(v[1]->record.v, 25000u);         // the period of level 9
         EXPECT_EQ(v[1]->record.rampAddress, 20);  // 2 * (base 1 + level 9): decelerating
         EXPECT_EQ(v[0]->record.v, 250000u);
         EXPECT_EQ(v[0]->record.rampAddress, 6);
       }},
      // Different feeds: the junction takes the smaller.
      {"collinear, slower second", {line(1000, 0), line(1000, 0, feedOfLevel(4))}, {0, 0, 2},
       {{0, 9, 994, 4}, {4, 0, 996, 0}}, nullptr},
      // A 90 degree corner is a stop: the chain before it is released at once.
      {"90 degree corner stop", {line(1000, 0), line(0, 1000)}, {0, 1, 1}, {{0, 9, 990, 0}, {0, 9, 990, 0}},
       nullptr},
      // A 20 degree corner after a pure X line at 600 mm/min (10 mm/s): Y's speed jumps by
      // sin 20 v = 0.342 v at the vertex, held to 300 mm/s² for 10 ms: v = 8.77 mm/s = 526
      // mm/min along the path (the curve rule, over the 10.6 mm from the middle of one line to
      // the middle of the other, allows far more; and 526 is above 0.8 of the feed, so no room is
      // set aside for ramps). As X's speed on the new line, 526 * cos 20 = 494 mm/min: level 8,
      // the first at least as fast. The line's own feed is level 9.
      {"20 degree corner level", {line(1000, 0), line(1000, 364)}, {0, 0, 2},
       {{0, 9, 998, 8}, {8, 1, kAny, 0}}, nullptr},
      // A 45 degree corner: 4.24 mm/s by the jump, well below the feed, so the ramps beside it
      // take their share of Y's acceleration: in this table of 60 mm/min levels they would take
      // all of it (each level one step), leaving a tenth, below the start velocity: a stop.
      {"45 degree corner with ramps beside it", {line(1000, 0), line(1000, 1000)}, {0, 1, 1},
       {{0, 9, 990, 0}, {0, kAny, kAny, 0}}, nullptr},
      // A level is carried from X's block into Y's at the same period: not one level lower.
      {"corner into another axis keeps the level", {line(1000, 900), line(1000, 1001)}, {0, 0, 2},
       {{0, kAny, kAny, 7}, {7, kAny, kAny, 0}}, nullptr},
      // The worked example of the planner: 30, 5 and 3 steps at level 10, ending at rest. The
      // short last segment lowers B and re-plans A.
      {"short segment back-propagates",
       {line(30, 0, feedOfLevel(10)), line(5, 0, feedOfLevel(10)), line(3, 0, feedOfLevel(10))},
       {0, 0, 0, 3},
       {{0, 10, 25, 10}, {6, 0, 1, 10}, {2, 0, 1, 0}},
       [](PlannerProgram& t) {
         const auto v = t.nodes();
         EXPECT_EQ(v[2]->record.v, 83333u);  // level 2
         EXPECT_EQ(v[2]->record.rampAddress, 6);
         EXPECT_EQ(v[1]->record.v, 35714u);  // level 6
       }},
      // A long chain of tiny segments: the walk back reaches the chain start, which starts from
      // rest, and goes no further (the released nodes before it stay as they were).
      {"walk back stops at the chain start",
       {line(50, 0), line(0, 50), line(1, 0, feedOfLevel(10)), line(1, 0, feedOfLevel(10)),
        line(1, 0, feedOfLevel(10)), line(1, 0, feedOfLevel(10))},
       {0, 1, 1, 0, 0, 0, 4},
       {{0, kAny, kAny, 0}, {0, kAny, kAny, 0}, {0, 0, 1, kAny}, {0, 0, 1, kAny}, {0, 0, 1, kAny},
        {0, 0, 1, 0}},
       nullptr},
      // Pause and dwell end a segment at rest.
      {"dwell stops", {[] { Move m = line(1000, 0); m.dwell = 0.5f; return m; }(), line(1000, 0)}, {0, 1, 1},
       {{0, 9, 990, 0}, {0, 9, 990, 0}}, nullptr},
      // An arc leaving tangentially into a line: no corner. The arc starts from rest on its
      // axis and climbs inside itself, but its climb (9 levels, 0.1 mm, and a window of 0.2 mm)
      // ends long before its first diagonal, 7.9 mm on, where its turn peaks: it climbs to the
      // feed's level 9.
      {"tangent arc into line", {arc(true, 1000, 0, 0, 1000), line(-1000, 0)}, {0, 0, 2},
       {{0, 9, kAny, 9}, {9, 0, 991, 0}}, nullptr},
      // The same arc started 1.1 degrees (0.19 mm) before its diagonal: there its climb meets the
      // turn's peak. On a table whose steps of 1 mm/s come every 0.1 mm (about 1000 mm/s² at this
      // speed) the climb, counted as its speed gain over the 20 ms window, and the turn (2.3 v^2 /
      // r on r 10 mm) stay within 300 mm/s² up to level 5 (6.7 mm/s along the path: 287), so the
      // arc tops out there and the line climbs on from it.
      {"arc climbing through its diagonal", {arc(true, 720, 694, 0, 1000), line(-1000, 0)}, {0, 0, 2},
       {{0, 5, kAny, kAny}, {5, 4, 990, 0}}, nullptr},
      // Between two tangent lines the arc neither climbs nor slows down inside itself: it runs at
      // its feed's level all through, uncapped.
      {"tangent arc between lines holds its feed", {line(0, 1000), arc(true, 1000, 0, 0, 1000), line(-1000, 0)},
       {0, 0, 0, 3}, {{0, 9, kAny, 9}, {9, 0, kAny, 9}, {9, 0, 991, 0}}, nullptr},
      // The same 20 degree corner, leaving an arc towards -X and, mirrored, towards +X, gives the
      // same level both ways: one lower than after a line, since the arc's own turn (18 mm/s² at
      // that speed) comes off Y's budget for the jump first (8.2 mm/s: level 7).
      {"corner after an arc heading -X", {arc(true, 1000, 0, 0, 1000), line(-1000, -364)}, {0, 0, 2},
       {{0, kAny, kAny, 7}, {7, kAny, kAny, 0}}, nullptr},
      {"corner after an arc heading +X", {arc(false, -1000, 0, 0, 1000), line(1000, -364)}, {0, 0, 2},
       {{0, kAny, kAny, 7}, {7, kAny, kAny, 0}}, nullptr},
      // Arcs in the other planes leave along their own axes: an XZ quarter ends heading -X, a YZ
      // quarter heading -Y, so the lines after them continue without a stop.
      {"XZ arc into an X line", {arc(true, 1000, 0, 0, 1000, 600, kPlaneXZ), line(-1000, 0)}, {0, 0, 2},
       {{0, kAny, kAny, 9}, {9, kAny, kAny, 0}}, nullptr},
      {"YZ arc into a Y line", {arc(true, 1000, 0, 0, 1000, 600, kPlaneYZ), line(0, -1000)}, {0, 0, 2},
       {{0, kAny, kAny, 9}, {9, kAny, kAny, 0}}, nullptr},
      {"YZ arc into an X line is a corner", {arc(true, 1000, 0, 0, 1000, 600, kPlaneYZ), line(-1000, 0)},
       {0, 1, 1}, {{0, kAny, kAny, 0}, {0, kAny, kAny, 0}}, nullptr},
      // An empty segment stops the chain on both sides.
      {"empty segment", {line(1000, 0), line(0, 0), line(1000, 0)}, {0, 1, 1, 1},
       {{0, kAny, kAny, 0}, {0, kAny, kAny, 0}, {0, kAny, kAny, 0}}, nullptr},
  };
  // Once searched entry by entry, once with the blocks marked ordered (as a computed table is),
  // which lets the corner rule skip searches it does not need.
  for (bool ordered : {false, true}) {
  for (bool& o : table->ordered) o = ordered;
  SCOPED_TRACE(ordered ? "ordered blocks" : "blocks searched linearly");
  for (const auto& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    snapshots.clear();
    testing::internal::CaptureStdout();
    const auto released = run(sc.moves);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(released, sc.released);
    expectPlan(sc.plan);
    if (sc.extra) sc.extra(*this);
    clearTrack(list);
  }
  }
}

// Three vertices of 8.5, 11.7 and 9.8 degrees, 20 um apart (1000 steps/mm here), between two
// 10 mm lines at 900 mm/min (15 mm/s), on a table of 0.6 mm/min levels (its ramp accelerates by
// about 10 v mm/s², 126 at 12.6 mm/s). Each vertex alone passes the corner rule (Y's speed jumps
// by at most 0.197 * 15 = 2.96 mm/s, against 300 mm/s² * 10 ms = 3), and the curve rule, which
// counts half of the long lines beside the bend as the path the turn is spread over, lets the
// feed through as well. But the machine's 20 ms window (0.3 mm at the feed) takes in all three
// jumps at once: weighed by their distance from the window's middle they raise Y's speed by
// 7.2 mm/s within it, 360 mm/s². The window rule holds the last vertex to 12.6 mm/s; below the
// feed the path ramps into and out of the bend, so the ramp's 126 mm/s² come off the budget and
// the rule, worked out again with 174, gives about 7.4 mm/s: as the speed of X (0.87 of the path
// on the next line) 6.4 mm/s, level 540. The two vertices before pass at the feed.
TEST_F(PlannerProgram, VerticesCloseTogetherShareTheWindow) {
  for (int a = 0; a < 2; ++a) list.settings.stepPulse[a] = 1000;
  table = levelTable(list.settings, 0.6f);
  const float feed = 900;
  const std::vector<Move> bend = {line(10000, 0, feed), line(20, 3, feed), line(19, 7, feed), line(8660, 5000, feed)};
  run(bend);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 4u);
  const int feedLevel = v[0]->fullstep;
  EXPECT_EQ(feedLevel, 1400);
  EXPECT_EQ(v[0]->endLevel, std::min(feedLevel, v[1]->fullstep));  // no limit at the first vertex
  EXPECT_EQ(v[1]->endLevel, std::min(v[1]->fullstep, v[2]->fullstep));
  EXPECT_NEAR(v[2]->endLevel, 540, 10);
}

TEST_F(PlannerProgram, DwellPrintsItsPlan) {
  Move first = line(1000, 0);
  first.dwell = 0.5f;
  testing::internal::CaptureStdout();
  run({first, line(1000, 0)});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "interstep:1000,fullstep:9,st:0,end:0\nupstep:9,downstep:990\n");
}

// A long chain is never stopped by force: it goes out in pieces as it grows, each piece planned
// for good (the harness checks that no released record changes afterwards), while the planner
// keeps back what a later slowdown may still need. Collinear lines of 100 steps keep one line
// back; lines of 3 steps (2 levels shed each) keep 25 for the X block's 49 levels, and the 90
// degree corner after them is a stop that the kept stretch slows down for, level by level.
TEST_F(PlannerProgram, LongChainsGoOutInPiecesWithoutAStop) {
  struct Case {
    const char* name;
    std::vector<Move> moves;
    int level;  // of every junction before the last line
  };
  std::vector<Move> shortOnes(600, line(3, 0, feedOfLevel(49)));
  shortOnes.push_back(line(0, 1000));
  const Case cases[] = {{"lines of 100 steps", std::vector<Move>(1002, line(100, 0)), 9},
                        {"lines of 3 steps, then a corner", shortOnes, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snapshots.clear();
    const auto released = run(c.moves);
    const auto v = nodes();
    if (c.level >= 0) {
      for (std::size_t i = 0; i + 1 < v.size(); ++i) ASSERT_EQ(v[i]->endLevel, c.level) << i;
    }
    int pending = 0, most = 0, total = 0;
    for (std::size_t i = 0; i < released.size(); ++i) {
      if (i + 1 < released.size()) pending += 1;
      pending -= released[i];
      total += released[i];
      if (i + 1 < released.size()) most = std::max(most, pending);
    }
    EXPECT_EQ(total, static_cast<int>(c.moves.size()));
    EXPECT_LE(most, SpeedPlanner::kReleaseJunctions + 30);
    // Each line starts where the one before ended, and none starts above what it can shed.
    for (std::size_t i = 1; i < v.size(); ++i) {
      ASSERT_LE(v[i - 1]->ststep - v[i]->ststep, 3) << i;
    }
    clearTrack(list);
  }
}

TEST_F(PlannerProgram, SingleBlockStopsEverywhereAndPauses) {
  const auto released = run({line(1000, 0), line(1000, 0), line(1000, 0)}, true);
  EXPECT_EQ(released, (std::vector<int>{0, 1, 1, 1}));
  for (TrackControl* q : nodes()) {
    EXPECT_EQ(q->endLevel, 0);
    EXPECT_EQ(q->ststep, 0);
    EXPECT_TRUE(q->record.ctl & ctl::kPauseAfter);
  }
}

TEST_F(PlannerProgram, PauseBitStops) {
  SpeedPlanner planner(list);
  planner.reset(table);
  TrackControl* a = appendNode(list);
  setLine(*a, Motion::Linear, 1000, 0, 0, 0, 600);
  buildMotionRecord(list.settings, table.get(), *a, nullptr);
  a->record.ctl |= ctl::kPauseAfter;  // M0 after the block
  planner.planStep(a);
  TrackControl* b = appendNode(list);
  setLine(*b, Motion::Linear, 1000, 0, 0, 0, 600);
  buildMotionRecord(list.settings, table.get(), *b, nullptr);
  EXPECT_EQ(planner.planStep(b).count, 1);
  EXPECT_EQ(a->endLevel, 0);
}

TEST_F(PlannerProgram, DroppedNodesLeaveNoDanglingChain) {
  SpeedPlanner planner(list);
  planner.reset(table);
  auto add = [&](int dx) {
    TrackControl* n = appendNode(list);
    setLine(*n, Motion::Linear, dx, 0, 0, 0, 600);
    buildMotionRecord(list.settings, table.get(), *n, nullptr);
    planner.planStep(n);
    return n;
  };
  TrackControl* a = add(1000);
  TrackControl* b = add(1000);
  // The last block is dropped, then the first: the chain moves on without them.
  planner.forgetNode(b);
  removeNode(list, b);
  planner.forgetNode(a);
  removeNode(list, a);
  EXPECT_EQ(planner.chainStart(), nullptr);
  EXPECT_EQ(planner.finish().count, 0);
  TrackControl* c = add(1000);
  TrackControl* d = add(1000);
  planner.forgetNode(c);
  removeNode(list, c);
  EXPECT_EQ(planner.chainStart(), d);
  EXPECT_EQ(d->ststep, 0);
  const ReleasedNodes r = planner.finish();
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(d->upstep, 9);
}

TEST(Planner, NoSegmentStartsAboveItsFeed) {
  // A-major (400 steps/mm) into X-major (100 steps/mm), almost straight on. The junction level 2
  // of A's block has the step rate of X level 11, above the X segment's own feed level 9.
  MachineSettings s = roundSettings();
  s.stepPulse[3] = 400;
  const auto table = levelTable(s);
  TrackList list;
  list.settings = s;
  SpeedPlanner planner(list);
  planner.reset(table);
  TrackControl* a = appendNode(list);
  TrackControl* x = appendNode(list);
  setLine(*a, Motion::Linear, 1000, 0, 0, 1001, 600);
  setLine(*x, Motion::Linear, 1000, 0, 0, 999, 600);
  for (TrackControl* n : {a, x}) buildMotionRecord(s, table.get(), *n, nullptr);
  ASSERT_EQ(ctl::axisField(a->record.ctl), 3);
  ASSERT_EQ(ctl::axisField(x->record.ctl), 0);
  ASSERT_EQ(a->fullstep, 2);
  ASSERT_EQ(x->fullstep, 9);
  EXPECT_EQ(planner.levelToNextAxis(2, a), 11);
  EXPECT_EQ(planner.junctionLevel(a, false), 0);
  EXPECT_EQ(a->endLevel, 2);
  EXPECT_EQ(x->ststep, 9);
  clearTrack(list);
}

// An arc's direction where it ends is its radius there turned a quarter: a line that leaves
// along that radius (outwards or inwards) turns by exactly 90 degrees, a stop like every right
// angle, at each of the four axis points an arc can end on and in both senses; a line that goes
// on along the tangent keeps its speed.
TEST(Planner, ALineLeavingAnArcAlongItsRadiusStops) {
  // The default machine with levels every 5 mm/min: fine enough that the corner rule alone
  // would let a right angle through above the start speed.
  const MachineSettings s;
  const auto table = levelTable(s, 5);
  constexpr int kR = 1000;
  const int ends[4][2] = {{kR, 0}, {0, kR}, {-kR, 0}, {0, -kR}};
  struct Leave {
    const char* name;
    int radial, tangent;  // the line's steps along the radius and along the direction of travel
    bool stops;
  };
  const Leave leaves[] = {{"outwards", 500, 0, true}, {"inwards", -500, 0, true}, {"on", 0, 500, false}};
  for (const auto& e : ends) {
    for (const bool ccw : {true, false}) {
      for (const Leave& l : leaves) {
        SCOPED_TRACE(std::string(ccw ? "G3" : "G2") + " to " + std::to_string(e[0]) + "," +
                     std::to_string(e[1]) + ", then " + l.name);
        // A quarter circle ending at e: it starts a quarter turn before, against its sense.
        const int sx = ccw ? e[1] : -e[1], sy = ccw ? -e[0] : e[0];
        const int tx = ccw ? -e[1] : e[1], ty = ccw ? e[0] : -e[0];  // direction of travel at e
        TrackList list;
        list.settings = s;
        SpeedPlanner planner(list);
        planner.reset(table);
        TrackControl* arc = appendNode(list);
        TrackControl* line = appendNode(list);
        setArc(*arc, ccw, kPlaneXY, sx, sy, e[0], e[1], 600);
        setLine(*line, Motion::Linear, (e[0] * l.radial + tx * l.tangent) / kR,
                (e[1] * l.radial + ty * l.tangent) / kR, 0, 0, 600);
        ASSERT_EQ(buildMotionRecord(s, table.get(), *arc, nullptr), 1);
        ASSERT_EQ(arc->x1(), e[0]);
        ASSERT_EQ(arc->y1(), e[1]);
        buildMotionRecord(s, table.get(), *line, nullptr);
        ASSERT_GT(arc->fullstep, 0);
        ASSERT_GT(line->fullstep, 0);
        EXPECT_EQ(planner.junctionLevel(arc, false), l.stops ? 1 : 0);
        if (l.stops) {
          EXPECT_EQ(arc->endLevel, 0);
          EXPECT_EQ(line->ststep, 0);
        } else {
          EXPECT_GT(line->ststep, 0);
        }
        clearTrack(list);
      }
    }
  }
}

TEST(Planner, MissingNodeIsAStop) {
  TrackList list;
  SpeedPlanner planner(list);
  testing::internal::CaptureStdout();
  EXPECT_EQ(planner.junctionLevel(nullptr, false), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "track control null\n");
}

TEST(Planner, LevelConversionBetweenBlocks) {
  MachineSettings s = roundSettings();
  s.stepPulse[1] = 200;  // Y: the same speed is twice the step rate
  const auto table = levelTable(s);
  TrackList list;
  list.settings = s;
  SpeedPlanner planner(list);
  planner.reset(table);
  TrackControl* x = appendNode(list);
  TrackControl* y = appendNode(list);
  TrackControl* x2 = appendNode(list);
  setLine(*x, Motion::Linear, 100, 0, 0, 0, 600);
  setLine(*y, Motion::Linear, 0, 100, 0, 0, 600);
  setLine(*x2, Motion::Linear, 100, 0, 0, 0, 600);
  for (TrackControl* n : {x, y, x2}) buildMotionRecord(s, table.get(), *n, nullptr);
  // X level 9 (600 mm/min, 25 000 ticks per step) is the period of Y at 300 mm/min: level 4.
  EXPECT_EQ(planner.levelToNextAxis(9, x), 4);
  EXPECT_EQ(planner.levelToPrevAxis(4, y), 9);
  EXPECT_EQ(planner.levelToNextAxis(0, x), 0);
  EXPECT_EQ(planner.levelToNextAxis(7, y), planner.levelToPrevAxis(7, y));
  // Levels beyond a block are held at its top.
  EXPECT_EQ(planner.levelToNextAxis(500, x), planner.levelToNextAxis(planner.topLevel(0), x));
  EXPECT_LE(planner.levelToNextAxis(500, x), planner.topLevel(1));
  // A shared table converts nothing.
  s.shareUdList = 1;
  planner.reset(levelTable(s));
  EXPECT_EQ(planner.levelToNextAxis(9, x), 9);
  clearTrack(list);
}

}  // namespace
}  // namespace tarnex
