// Segment nodes, lists and record builders.
#include "motion/segments.h"

#include "tests/motion/plan_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tarnex {
namespace {

using test::levelTable;
using test::roundSettings;
using test::setArc;
using test::setLine;

constexpr int kAny = -12345;
constexpr std::uint32_t kAnyCtl = 0xFFFFFFFFu;

// Period of level k in the fixture table (100 steps/mm, levels every 60 mm/min from 60).
std::uint32_t levelPeriod(int k, std::uint32_t spm = 100) {
  return static_cast<std::uint32_t>(1.5e9 / (static_cast<double>(spm) * 60.0 * (k + 1)));
}

TEST(Records, LineRecordTable) {
  struct Case {
    const char* name;
    Motion motion;
    int counts[4];
    float feed;
    std::uint32_t ctlExpected;  // the exact control word
    int step, fz1, ff1, fz2, ff2;
    float mvAfter;
    int fullstep;  // speed level of the major axis
    int u1, d1;
  } cases[] = {
      // Tie between X and Y goes to X; zero counts count as + directions.
      {"tie to X, direction bits", Motion::Linear, {100, -100, 0, 0}, 1200,
       ctl::kLinear | ctl::kFeed | ctl::kMajorPlus | ctl::kMinor2Plus | ctl::kMinor3Plus,
       100, 100, -200, 0, 0, 1200, kAny, kAny, kAny},
      {"major A, minors X Y Z", Motion::Linear, {0, 0, -5, 7}, 300,
       ctl::kLinear | ctl::kFeed | (3u << ctl::kAxisShift) | ctl::kMajorPlus | ctl::kMinor1Plus |
           ctl::kMinor2Plus,
       7, 7, 0, 0, -10, 300, kAny, kAny, kAny},
      {"major Y negative", Motion::Rapid, {3, -9, 2, 0}, 100,
       ctl::kLinear | (1u << ctl::kAxisShift) | ctl::kMinor1Plus | ctl::kMinor2Plus | ctl::kMinor3Plus,
       9, 9, -6, -4, 0, 2400, kAny, kAny, kAny},
      {"all zero is an empty record", Motion::Linear, {0, 0, 0, 0}, 600,
       ctl::kLinear | ctl::kFeed | ctl::kEmpty | ctl::kMajorPlus | ctl::kMinor1Plus | ctl::kMinor2Plus |
           ctl::kMinor3Plus,
       0, 0, 0, 0, 0, 600, 0, 0, -1},
      // Rapid: g0Speed (2400) whatever F is; X alone is limited by nothing below 3000.
      {"rapid takes g0Speed", Motion::Rapid, {1000, 0, 0, 0}, 50, kAnyCtl, 1000, 1000, 0, 0, 0, 2400, 39, 38, 961},
      // Feed above maxProcessSpeed (1800) is cut to it.
      {"feed capped", Motion::Linear, {1000, 0, 0, 0}, 5000, kAnyCtl, 1000, kAny, kAny, kAny, kAny, 1800, 29, 28,
       971},
      // Feed move down: Z limited by zDownSpeed 300 -> level 4; up: zUpSpeed 900 -> level 14.
      {"Z down uses zDownSpeed", Motion::Linear, {0, 0, -1000, 0}, 1800, kAnyCtl, 1000, kAny, kAny, kAny, kAny, 1800,
       4, 3, 996},
      {"Z up uses zUpSpeed", Motion::Linear, {0, 0, 1000, 0}, 1800, kAnyCtl, 1000, kAny, kAny, kAny, kAny, 1800, 14,
       13, 986},
      // The same move as rapid: Z's own mv (1200) -> level 19.
      {"rapid Z uses Z mv", Motion::Rapid, {0, 0, -1000, 0}, 0, kAnyCtl, 1000, kAny, kAny, kAny, kAny, 2400, 19, 18,
       981},
      // X and A 1 mm each at 1800: A would run 1273 > 600, so the whole move slows until A runs
      // 600, i.e. X (major by the tie) also 600 -> level 9.
      {"axis limit slows the move", Motion::Linear, {100, 0, 0, 100}, 1800, kAnyCtl, 100, kAny, kAny, kAny, kAny, 1800,
       9, 8, 91},
      // At or below tv there is no ramp: the whole move runs at its period.
      {"slow feed without ramp", Motion::Linear, {500, 0, 0, 0}, 40, kAnyCtl, 500, kAny, kAny, kAny, kAny, 40, 0, 0,
       -1},
      // The stand-alone split: fullstep 8 (540 mm/min) on 10, 11 and 20 steps.
      {"split 10 steps", Motion::Linear, {10, 0, 0, 0}, 540, kAnyCtl, 10, kAny, kAny, kAny, kAny, 540, 8, 4, 5},
      {"split 11 steps", Motion::Linear, {11, 0, 0, 0}, 540, kAnyCtl, 11, kAny, kAny, kAny, kAny, 540, 8, 4, 6},
      {"split 20 steps", Motion::Linear, {20, 0, 0, 0}, 540, kAnyCtl, 20, kAny, kAny, kAny, kAny, 540, 8, 7, 12},
      {"one step has no ramp", Motion::Linear, {1, 0, 0, 0}, 540, kAnyCtl, 1, kAny, kAny, kAny, kAny, 540, 8, 0, -1},
  };

  const MachineSettings s = roundSettings();
  const auto table = levelTable(s);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackControl n;
    n.record.reserved[5] = 0xAA;  // stale bytes from an earlier use must not survive
    n.record.skipSteps = 77;
    setLine(n, c.motion, c.counts[0], c.counts[1], c.counts[2], c.counts[3], c.feed);
    ASSERT_EQ(buildMotionRecord(s, table.get(), n, nullptr), 1);
    const MotionRecord& r = n.record;
    if (c.ctlExpected != kAnyCtl) {
      EXPECT_EQ(r.ctl, c.ctlExpected);
    }
    EXPECT_EQ(r.ctl & ctl::kLinear, ctl::kLinear);
    EXPECT_EQ((r.ctl & ctl::kFeed) != 0, c.motion == Motion::Linear);
    EXPECT_EQ(r.step, c.step);
    if (c.fz1 != kAny) {
      EXPECT_EQ(r.fz1, c.fz1);
      EXPECT_EQ(r.ff1, c.ff1);
      EXPECT_EQ(r.fz2, c.fz2);
      EXPECT_EQ(r.ff2, c.ff2);
    }
    EXPECT_FLOAT_EQ(n.mv, c.mvAfter);
    if (c.fullstep != kAny) {
      EXPECT_EQ(n.fullstep, c.fullstep);
      EXPECT_EQ(r.u1, c.u1);
      EXPECT_EQ(r.d1, c.d1);
    }
    EXPECT_EQ(r.xi, 0);
    EXPECT_EQ(r.yi, 0);
    EXPECT_EQ(r.s1, -1);
    EXPECT_EQ(r.s2, -1);
    EXPECT_EQ(r.s3, -1);
    EXPECT_EQ(r.skipSteps, 0);
    EXPECT_EQ(r.reserved[5], 0);
    // Per-axis blocks of 51 words: X at 1, Y at 52, Z at 103 (Z: 1200 -> 20 periods), A after.
    const int major = ctl::axisField(r.ctl);
    EXPECT_EQ(r.rampAddress, 2 * (table->blockBase(major) + 2));
    EXPECT_EQ(r.rampPeriod, table->confirmedEntry(table->blockBase(major) + 2));
  }
}

TEST(Records, LineStartPeriod) {
  const MachineSettings s = roundSettings();
  const auto table = levelTable(s);
  TrackControl n;
  // Above tv the record starts at tv's period; at or below it runs at its own speed.
  setLine(n, Motion::Linear, 1000, 0, 0, 0, 1200);
  buildMotionRecord(s, table.get(), n, nullptr);
  EXPECT_EQ(n.record.v, levelPeriod(0));
  setLine(n, Motion::Linear, 1000, 0, 0, 0, 30);
  buildMotionRecord(s, table.get(), n, nullptr);
  EXPECT_EQ(n.record.v, 500000u);
  // A zero feed (F0) gets the longest period instead of an undefined conversion.
  setLine(n, Motion::Linear, 1000, 0, 0, 0, 0);
  buildMotionRecord(s, table.get(), n, nullptr);
  EXPECT_EQ(n.record.v, UINT32_MAX);
}

TEST(Records, AxisLimitUsesMillimetres) {
  // X at 100 steps/mm and limited to 600 mm/min, Y at 200 steps/mm. The move is 1 mm X and 2 mm
  // Y at 1800 mm/min, so X alone would run 805 mm/min. Slowing it to 600 puts Y at 1200 mm/min,
  // which is level 19 of Y's table. Comparing step counts instead (400 / 100) would let Y run
  // 1610 mm/min and X 805, above its limit.
  MachineSettings s = roundSettings();
  s.mv[0] = 600;
  s.stepPulse[1] = 200;
  const auto table = levelTable(s);
  TrackControl n;
  setLine(n, Motion::Linear, 100, 400, 0, 0, 1800);
  buildMotionRecord(s, table.get(), n, nullptr);
  EXPECT_EQ(ctl::axisField(n.record.ctl), 1);
  EXPECT_EQ(n.fullstep, 19);
}

// The highest feed override a record keeps its limits at: maxProcessSpeed (2000) for the path,
// each axis' top speed (X, Y 2000, Z 500 up and 450 down, A 60), an arc's speed on its radius;
// rapids and empty records have none (15).
TEST(Records, OverrideCapKeepsThePlannedLimits) {
  const MachineSettings s;
  const auto table = levelTable(s);
  struct Case {
    const char* name;
    Motion motion;
    int dx, dy, dz, da;
    float feed;
    int cap;
  };
  const Case cases[] = {
      {"at maxProcessSpeed", Motion::Linear, 4000, 0, 0, 0, 2000, 10},
      {"above it (capped to it)", Motion::Linear, 4000, 0, 0, 0, 3000, 10},
      {"half of it", Motion::Linear, 4000, 0, 0, 0, 1000, 15},
      {"1300: 150 % is 1950", Motion::Linear, 4000, 0, 0, 0, 1300, 15},
      {"1500: 133 %", Motion::Linear, 4000, 0, 0, 0, 1500, 13},
      {"diagonal at 2000", Motion::Linear, 4000, 4000, 0, 0, 2000, 10},
      {"Z down at 300 of 450", Motion::Linear, 0, 0, -4000, 0, 300, 15},
      {"Z down at 400 of 450", Motion::Linear, 0, 0, -4000, 0, 400, 11},
      {"Z down slowed to its limit", Motion::Linear, 0, 0, -4000, 0, 1500, 10},
      {"Z up at 400 of 500", Motion::Linear, 0, 0, 4000, 0, 400, 12},
      {"A at 50 of 60", Motion::Linear, 0, 0, 0, 400, 50, 12},
      {"X at 1791 beside a slow Z", Motion::Linear, 4000, 0, -400, 0, 1800, 11},
      {"X slowed to its Z at the limit", Motion::Linear, 4000, 0, -4000, 0, 1800, 10},
      {"rapid", Motion::Rapid, 4000, 0, 0, 0, 2000, 15},
      {"no move", Motion::Linear, 0, 0, 0, 0, 2000, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackControl n;
    setLine(n, c.motion, c.dx, c.dy, c.dz, c.da, c.feed);
    buildMotionRecord(s, table.get(), n, nullptr);
    EXPECT_EQ(n.overrideCap, c.cap);
  }
  // An arc of 10 mm radius: its speed on the radius limits it before the feed does.
  TrackControl arc;
  setArc(arc, true, kPlaneXY, 4000, 0, -4000, 0, 600);
  ASSERT_EQ(buildMotionRecord(s, table.get(), arc, nullptr), 1);
  const double limit = std::min(2000.0, arcSpeedLimitMmMin(s, arc));
  EXPECT_EQ(arc.overrideCap, std::clamp(static_cast<int>(10 * limit / std::min(600.0, arcSpeedLimitMmMin(s, arc))), 10, 15));
  setArc(arc, true, kPlaneXY, 4000, 0, -4000, 0, 5000);
  buildMotionRecord(s, table.get(), arc, nullptr);
  EXPECT_EQ(arc.overrideCap, 10);
}

// The cap of a line over feeds from well below every limit to above them, on every kind of
// direction: always the highest override (in tenths, 10 to 15) at which the path stays within
// maxProcessSpeed and every moving axis within its top speed. With the line's share of the path
// per axis, the planned speed is the feed slowed to the slowest axis' limit over its share, and
// the headroom min(maxProcessSpeed, limit / share) / planned.
TEST(Records, OverrideCapOfALineAtEveryFeed) {
  const MachineSettings s;
  const auto table = levelTable(s);
  struct Direction {
    const char* name;
    int dx, dy, dz, da;
  };
  const Direction directions[] = {
      {"X", 4000, 0, 0, 0},          {"XY diagonal", 3000, -3000, 0, 0}, {"XY 3:1", 3000, 1000, 0, 0},
      {"X and a little Z down", 4000, 0, -300, 0}, {"Z down", 0, 0, -4000, 0}, {"Z up", 0, 0, 4000, 0},
      {"A", 0, 0, 0, 400},           {"X and A", 4000, 0, 0, 40},
  };
  for (const Direction& d : directions) {
    const int steps[4] = {d.dx, d.dy, d.dz, d.da};
    double lengthSq = 0, mm[4];
    for (int i = 0; i < 4; ++i) {
      mm[i] = std::abs(steps[i]) / static_cast<double>(s.stepPulse[i]);
      lengthSq += mm[i] * mm[i];
    }
    const double length = std::sqrt(lengthSq);
    for (double f = 20; f <= 2600; f += 6.7) {
      SCOPED_TRACE(std::string(d.name) + " F" + std::to_string(f));
      TrackControl n;
      setLine(n, Motion::Linear, d.dx, d.dy, d.dz, d.da, static_cast<float>(f));
      buildMotionRecord(s, table.get(), n, nullptr);
      const double feed = n.mv;  // the builder caps it to maxProcessSpeed
      double fastest = s.maxProcessSpeed;  // the highest path speed every limit allows
      for (int i = 0; i < 4; ++i) {
        if (mm[i] == 0) continue;
        const double limit = i == 2 ? (d.dz >= 0 ? s.zUpSpeed : s.zDownSpeed) : s.mv[i];
        fastest = std::min(fastest, limit * length / mm[i]);
      }
      const double planned = std::min(feed, fastest);
      const int expected = std::clamp(static_cast<int>(std::floor(10.0 * fastest / planned + 1e-9)), 10, 15);
      EXPECT_EQ(n.overrideCap, expected);
    }
  }
}

TEST(Records, SharedTableUsesBaseOne) {
  MachineSettings s = roundSettings();
  s.shareUdList = 1;
  const auto table = levelTable(s);
  TrackControl n;
  setLine(n, Motion::Linear, 0, 0, 0, 500, 300);
  buildMotionRecord(s, table.get(), n, nullptr);
  EXPECT_EQ(ctl::axisField(n.record.ctl), 3);
  EXPECT_EQ(n.record.rampAddress, 6);
  EXPECT_EQ(n.record.rampPeriod, levelPeriod(1));
}

TEST(Records, DwellMilliseconds) {
  const MachineSettings s = roundSettings();
  const auto table = levelTable(s);
  struct Case {
    Motion motion;
    float dwellS;
    int expectedMs;
  } cases[] = {{Motion::Linear, 0.5f, 500},  {Motion::Rapid, 2.0f, 2000},   {Motion::None, 0.25f, 250},
               {Motion::Linear, 0.0f, 0},    {Motion::Linear, 32.0f, 32000}, {Motion::Linear, 0.0019f, 1},
               // Beyond the 16-bit field the dwell saturates instead of wrapping negative.
               {Motion::Linear, 40.0f, 32767}, {Motion::Linear, 1e12f, 32767}};
  for (const auto& c : cases) {
    TrackControl n;
    setLine(n, c.motion, 100, 0, 0, 0, 600);
    n.dwell = c.dwellS;
    buildMotionRecord(s, table.get(), n, nullptr);
    EXPECT_EQ(n.record.dwell, c.expectedMs) << c.dwellS;
  }
}

TEST(Records, NodeWithoutMotionIsNotBuilt) {
  const MachineSettings s = roundSettings();
  TrackControl n;
  setLine(n, Motion::None, 100, 0, 0, 0, 600);
  n.record.ctl = ctl::kEmpty;
  ASSERT_EQ(buildMotionRecord(s, nullptr, n, nullptr), 1);
  EXPECT_EQ(n.record.ctl, ctl::kEmpty);
  EXPECT_EQ(n.record.step, 0);
}

TEST(Records, ArcRecordTable) {
  MachineSettings s = roundSettings();
  // Z and Y differ from X so that a record built from anything but X's settings shows.
  s.tv[1] = 120;
  s.tv[2] = 120;
  s.stepPulse[2] = 200;
  const auto table = levelTable(s);
  struct Case {
    const char* name;
    bool ccw;
    int plane;
    int x0, y0, x1, y1;
    float feed;
    int helix;
    std::uint32_t ctlExpected;
    int step;
    int endX, endY;
    int fullstep, u1, d1;
    std::uint32_t v;
  } cases[] = {
      // Quarter circle counter-clockwise: 141 moves. The record's quadrant uses the tie rule
      // opposite to the arc's direction: (100, 0) counter-clockwise is quadrant 3. The path is
      // 157.1 steps, 1.114 a move, so the moves run at 600 / 1.114 = 539 mm/min: level 8.
      {"XY quarter ccw", true, kPlaneXY, 100, 0, 0, 100, 600, 0,
       ctl::kCcw | (3u << ctl::kQuadrantShift) | ctl::kMinor3Plus | ctl::kFeed, 142, 0, 100, 8, 7, 134,
       levelPeriod(0)},
      // The XZ arc takes X's tv (60) and table, not Z's.
      {"XZ arc takes the X settings", true, kPlaneXZ, 100, 0, 0, 100, 600, 0,
       ctl::kCcw | (3u << ctl::kQuadrantShift) | (1u << ctl::kAxisShift) | ctl::kMinor3Plus | ctl::kFeed, 142,
       0, 100, 8, 7, 134, levelPeriod(0)},
      // Three quarters clockwise; start quadrant by the counter-clockwise tie rule is 0.
      {"YZ three quarters cw", false, kPlaneYZ, 100, 0, 0, 100, 600, 0,
       (0u << ctl::kQuadrantShift) | (2u << ctl::kAxisShift) | ctl::kMinor3Plus | ctl::kFeed, 424, 0, 100, 8,
       7, 416, levelPeriod(0)},
      // A long helix: its travel sets the ramp length, bit 12 and bit 6 (negative) show it. Its
      // 500 units carry sqrt(157.1^2 + 500^2) = 524 steps of path: 572 mm/min, level 9.
      {"helix longer than the arc", true, kPlaneXY, 100, 0, 0, 100, 600, -500,
       ctl::kCcw | (3u << ctl::kQuadrantShift) | ctl::kHelixLonger | ctl::kFeed, 142, 0, 100, 9, 8, 491,
       levelPeriod(0)},
      // A slow arc has no ramp and runs at its own period: a whole turn of radius 2 is 12.57
      // steps in 12 moves, 30 / 1.047 = 28.65 mm/min a move.
      {"slow arc", false, kPlaneXY, 2, 0, 2, 0, 30, 0,
       (0u << ctl::kQuadrantShift) | ctl::kMinor3Plus | ctl::kFeed, 13, 2, 0, 0, 0, -1, 523598},
      // An end off the circle is replaced by where the interpolation passes it.
      {"end moved onto the circle", true, kPlaneXY, 100, 0, 0, 90, 600, 0, kAnyCtl, 142, 0, 100, 8, 7, 134,
       levelPeriod(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackControl n;
    setArc(n, c.ccw, c.plane, c.x0, c.y0, c.x1, c.y1, c.feed, c.helix);
    ArcExtent e{9, 9, 9, 9};
    ASSERT_EQ(buildMotionRecord(s, table.get(), n, &e), 1);
    const MotionRecord& r = n.record;
    if (c.ctlExpected != kAnyCtl) {
      EXPECT_EQ(r.ctl, c.ctlExpected);
    }
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(n.x1(), c.endX);
    EXPECT_EQ(n.y1(), c.endY);
    EXPECT_EQ(r.xi, c.x0);
    EXPECT_EQ(r.yi, c.y0);
    EXPECT_EQ(n.fullstep, c.fullstep);
    EXPECT_EQ(r.u1, c.u1);
    EXPECT_EQ(r.d1, c.d1);
    EXPECT_EQ(r.v, c.v);
    EXPECT_EQ(r.fz1, 0);
    EXPECT_EQ(r.ff1, -1);
    EXPECT_EQ(r.fz2, 0);
    EXPECT_EQ(r.ff2, -1);
    EXPECT_EQ(r.s1, -1);
    EXPECT_EQ(r.s2, -1);
    EXPECT_EQ(r.s3, -1);
    EXPECT_EQ(r.helixSteps, c.helix < 0 ? -c.helix : c.helix);
    EXPECT_EQ(r.rampAddress, 6);
    EXPECT_EQ(r.rampPeriod, levelPeriod(1));
  }
}

TEST(Records, ArcExtentAndFullCircle) {
  const MachineSettings s = roundSettings();
  TrackControl n;
  setArc(n, false, kPlaneXY, 2, 0, 2, 0, 600);
  ArcExtent e{9, 9, 9, 9};
  ASSERT_EQ(buildMotionRecord(s, nullptr, n, &e), 1);
  EXPECT_EQ(n.record.step, 13);
  EXPECT_EQ(e.minX, -4);
  EXPECT_EQ(e.maxX, 0);
  EXPECT_EQ(e.minY, -2);
  EXPECT_EQ(e.maxY, 2);
  // A line clears the extent.
  setLine(n, Motion::Linear, 10, 0, 0, 0, 600);
  ASSERT_EQ(buildMotionRecord(s, nullptr, n, &e), 1);
  EXPECT_EQ(e.minX, 0);
  EXPECT_EQ(e.maxY, 0);
}

TEST(Records, FailedArcLeavesAnEmptyRecord) {
  const MachineSettings s = roundSettings();
  const auto table = levelTable(s);
  TrackControl n;
  // A record left over from an earlier build must not survive a failed count either.
  setLine(n, Motion::Linear, 500, 0, 0, 0, 600);
  buildMotionRecord(s, table.get(), n, nullptr);
  ASSERT_GT(n.record.step, 0);
  setArc(n, true, kPlaneXY, 1, 1, -1, 1, 600);
  n.dwell = 0.5f;
  EXPECT_EQ(buildMotionRecord(s, table.get(), n, nullptr), 0);
  EXPECT_EQ(n.record.ctl, ctl::kEmpty);
  EXPECT_EQ(n.record.step, 0);
  EXPECT_EQ(n.record.u1, 0);
  EXPECT_EQ(n.record.d1, -1);
  EXPECT_EQ(n.record.helixSteps, 0);
  EXPECT_EQ(n.fullstep, 0);
  EXPECT_EQ(n.record.dwell, 500);
  EXPECT_EQ(n.x1(), -1);  // end point untouched
}

// ---- Lists --------------------------------------------------------------------------------

std::vector<int> lineNumbers(const TrackList& list) {
  std::vector<int> v;
  for (const TrackControl* n = list.first; n; n = n->next) v.push_back(n->lineNo);
  return v;
}

void expectLinked(const TrackList& list) {
  int count = 0;
  const TrackControl* prev = nullptr;
  for (const TrackControl* n = list.first; n; n = n->next, ++count) {
    EXPECT_EQ(n->prev, prev);
    prev = n;
  }
  EXPECT_EQ(list.last, prev);
  EXPECT_EQ(list.count.load(), count);
}

class TrackListTest : public ::testing::Test {
 protected:
  ~TrackListTest() override { clearTrack(list); }
  TrackControl* add(int line) {
    TrackControl* n = appendNode(list);
    n->lineNo = line;
    n->displayLine = line * 10;
    return n;
  }
  TrackList list;
};

TEST_F(TrackListTest, AppendInsertRemove) {
  EXPECT_FALSE(setFeedCursorToFirst(list));
  TrackControl* a = add(1);
  EXPECT_EQ(list.first, a);
  EXPECT_EQ(list.feedCursor, a);  // the first node also becomes the feed cursor
  TrackControl* c = add(3);
  EXPECT_EQ(list.feedCursor, a);
  // Insert needs a predecessor.
  EXPECT_EQ(insertNodeBefore(list, a), nullptr);
  EXPECT_EQ(insertNodeBefore(list, nullptr), nullptr);
  TrackControl* b = insertNodeBefore(list, c);
  ASSERT_NE(b, nullptr);
  b->lineNo = 2;
  EXPECT_EQ(lineNumbers(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(b->kind, 0);
  EXPECT_EQ(b->ready.load(), 0);
  expectLinked(list);

  removeNode(list, b);
  EXPECT_EQ(lineNumbers(list), (std::vector<int>{1, 3}));
  expectLinked(list);
  removeNode(list, c);  // the last
  removeNode(list, a);  // the only one
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.feedCursor, nullptr);
  expectLinked(list);
  // An emptied list takes new nodes as at the start.
  TrackControl* d = add(4);
  EXPECT_EQ(list.feedCursor, d);
  expectLinked(list);
}

TEST_F(TrackListTest, InsertAheadOfTheCursorsIsNotSkipped) {
  TrackControl* a = add(1);
  TrackControl* b = add(2);
  a->ready.store(1);
  // The feeder has sent a and waits on b; the display waits on b as well.
  ASSERT_TRUE(setFeedCursorToFirst(list));
  ASSERT_TRUE(advanceFeedCursor(list));
  ASSERT_TRUE(setDisplayCursorToFirst(list));
  advanceDisplayCursor(list);
  EXPECT_EQ(readyFeedNode(list), nullptr);  // b is not ready
  // Compensation inserts a connecting node before b: both cursors must meet it first.
  TrackControl* x = insertNodeBefore(list, b);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(feedNode(list), x);
  EXPECT_EQ(displayNode(list), x);
  x->ready.store(1, std::memory_order_release);
  b->ready.store(1, std::memory_order_release);
  EXPECT_EQ(readyFeedNode(list), x);
  ASSERT_TRUE(advanceFeedCursor(list));
  EXPECT_EQ(readyFeedNode(list), b);
}

TEST_F(TrackListTest, Cursors) {
  add(1);
  add(2);
  ASSERT_TRUE(setFeedCursorToFirst(list));
  ASSERT_TRUE(setDisplayCursorToFirst(list));
  EXPECT_EQ(displayLineNo(list), 1);
  EXPECT_EQ(displayShownLine(list), 10);
  // The feed cursor stays on the last node when there is no next one, so a later append is
  // found by advancing again.
  EXPECT_TRUE(advanceFeedCursor(list));
  EXPECT_FALSE(advanceFeedCursor(list));
  EXPECT_EQ(feedNode(list)->lineNo, 2);
  add(3);
  EXPECT_TRUE(advanceFeedCursor(list));
  EXPECT_EQ(feedNode(list)->lineNo, 3);
  // The display cursor walks off the end.
  EXPECT_EQ(advanceDisplayCursor(list)->lineNo, 2);
  EXPECT_EQ(advanceDisplayCursor(list)->lineNo, 3);
  EXPECT_EQ(advanceDisplayCursor(list), nullptr);
  EXPECT_EQ(displayLineNo(list), -1);
  EXPECT_EQ(advanceDisplayCursor(list), nullptr);
  // Resuming sends from the display cursor; removing a node under a cursor moves it on.
  setDisplayCursorToFirst(list);
  setFeedCursorToDisplay(list);
  removeNode(list, list.first);
  EXPECT_EQ(feedNode(list)->lineNo, 2);
  EXPECT_EQ(displayNode(list)->lineNo, 2);
  expectLinked(list);
  clearTrack(list);
  EXPECT_EQ(list.count.load(), 0);
  EXPECT_EQ(feedNode(list), nullptr);
  EXPECT_EQ(dumpFeedSegment(list), "");
  EXPECT_EQ(dumpDisplaySegment(list), "");
}

// Removing a run of nodes at once leaves the list, its cursors and its count exactly as removing
// them one by one does: at the front, in the middle, up to the end, and the whole list.
TEST(TrackListRanges, RemovingARunEqualsRemovingItsNodesOneByOne) {
  struct Case {
    int from, to;            // the run [from, to) of nodes 0 .. 5; to 6 means "to the end"
    int feedAt, displayAt;   // where the cursors stand before
  };
  const Case cases[] = {
      {0, 2, 0, 1}, {2, 4, 3, 5}, {3, 6, 4, 0}, {0, 6, 2, 5}, {1, 2, 1, 1}, {5, 6, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "run " << c.from << ".." << c.to);
    TrackList one, run;
    std::vector<TrackControl*> a, b;
    for (int i = 0; i < 6; ++i) {
      a.push_back(appendNode(one));
      b.push_back(appendNode(run));
      a.back()->lineNo = b.back()->lineNo = i;
    }
    one.feedCursor = a[c.feedAt], run.feedCursor = b[c.feedAt];
    one.displayCursor = a[c.displayAt], run.displayCursor = b[c.displayAt];
    for (int i = c.from; i < c.to; ++i) removeNode(one, a[i]);
    removeNodes(run, b[c.from], c.to < 6 ? b[c.to] : nullptr);
    EXPECT_EQ(lineNumbers(run), lineNumbers(one));
    expectLinked(run);
    auto line = [](const TrackControl* n) { return n ? n->lineNo : -1; };
    EXPECT_EQ(line(run.feedCursor), line(one.feedCursor));
    EXPECT_EQ(line(run.displayCursor), line(one.displayCursor));
    EXPECT_EQ(run.spareNodes.size(), one.spareNodes.size());
    // The list goes on taking nodes, reused ones first.
    TrackControl* n = appendNode(run);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->lineNo, 0);
    expectLinked(run);
    clearTrack(one);
    clearTrack(run);
  }
}

// Each append readies the next spare for the one after it: every reused node still comes as
// new, whichever way it was cleared, and clearing the list frees the readied one too.
TEST(TrackListRanges, ReusedNodesComeClearedAndClearingFreesTheReadiedOne) {
  TrackList list;
  for (int i = 0; i < 10; ++i) {
    TrackControl* n = appendNode(list);
    n->lineNo = i + 1;
    n->dx = 3;
    n->record.step = 7;
    n->ready.store(1);
  }
  removeNodes(list, list.first, list.last);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    TrackControl* n = appendNode(list);
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->next, nullptr);  // a stale link would make the list a loop
    EXPECT_EQ(n->lineNo, 0);
    EXPECT_EQ(n->dx, 0);
    EXPECT_EQ(n->record.step, 0);
    EXPECT_EQ(n->ready.load(), 0);
  }
  EXPECT_EQ(list.count.load(), 6);
  expectLinked(list);
  clearTrack(list);
  EXPECT_TRUE(list.spareNodes.empty());
  EXPECT_EQ(list.preparedNode, nullptr);
}

// More removed nodes than a list keeps: the rest are freed, and the list stays sound.
TEST(TrackListRanges, ALongRunKeepsOnlyTheSpareNodesAListHolds) {
  TrackList list;
  for (int i = 0; i < 3000; ++i) appendNode(list)->lineNo = i;
  TrackControl* last = list.last;
  removeNodes(list, list.first, last);
  EXPECT_EQ(list.count.load(), 1);
  EXPECT_EQ(list.first, last);
  EXPECT_EQ(list.spareNodes.size(), 1024u);
  expectLinked(list);
  removeNodes(list, list.first, nullptr);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  expectLinked(list);
  removeNodes(list, nullptr, nullptr);  // nothing to remove
  clearTrack(list);
}

TEST_F(TrackListTest, OutOfMemoryLeavesTheListUnchanged) {
  add(1);
  add(2);
  testing::internal::CaptureStdout();
  setNodeAllocationBudgetForTest(0);
  EXPECT_EQ(appendNode(list), nullptr);
  EXPECT_EQ(insertNodeBefore(list, list.last), nullptr);
  setNodeAllocationBudgetForTest(-1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "malloc error\nmalloc error\n");
  EXPECT_EQ(lineNumbers(list), (std::vector<int>{1, 2}));
  expectLinked(list);
  // Budgets count down.
  setNodeAllocationBudgetForTest(1);
  EXPECT_NE(appendNode(list), nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(appendNode(list), nullptr);
  testing::internal::GetCapturedStdout();
  setNodeAllocationBudgetForTest(-1);
  EXPECT_EQ(list.count.load(), 3);
}

// A removed node may come back from appendNode: as new as an allocated one, and within the
// allocation budget like one.
TEST_F(TrackListTest, ReusedNodesAreNewAndCountAgainstTheBudget) {
  TrackControl* a = add(1);
  a->record.ctl = 0xffffffffu;
  a->record.step = 77;
  a->fullstep = 5;
  std::memset(a->savedBlock, 0x5a, sizeof a->savedBlock);
  a->ready.store(1);
  add(2);
  removeNode(list, a);
  setNodeAllocationBudgetForTest(1);
  TrackControl* b = appendNode(list);
  ASSERT_NE(b, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(appendNode(list), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "malloc error\n");
  setNodeAllocationBudgetForTest(-1);
  const TrackControl fresh;
  EXPECT_EQ(std::memcmp(&b->record, &fresh.record, sizeof fresh.record), 0);
  EXPECT_EQ(std::memcmp(b->savedBlock, fresh.savedBlock, sizeof fresh.savedBlock), 0);
  EXPECT_EQ(b->fullstep, 0);
  EXPECT_EQ(b->lineNo, 0);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->ready.load(), 0);
  EXPECT_EQ(lineNumbers(list), (std::vector<int>{2, 0}));
  expectLinked(list);
  // Many removals keep the list sound, and clearing frees what is kept as well.
  for (int i = 0; i < 3000; ++i) add(i);
  while (list.first) removeNode(list, list.first);
  EXPECT_EQ(list.count.load(), 0);
  for (int i = 0; i < 2000; ++i) add(i);
  EXPECT_EQ(list.count.load(), 2000);
  expectLinked(list);
  clearTrack(list);
  EXPECT_TRUE(list.spareNodes.empty());
  EXPECT_EQ(list.first, nullptr);
}

TEST(Records, CopyNodeCopiesTheBlockNotThePlan) {
  TrackControl from;
  setArc(from, true, kPlaneXZ, 100, 0, 0, 100, 600, 7);
  from.flags = nodeflag::kMCodeGroup | nodeflag::kTraceControl;
  from.blockWord = 12000;
  from.fullstep = 9;
  from.dwell = 1.5f;
  from.record.step = 142;
  from.record.reserved[0] = 3;
  from.lineNo = 4;
  from.blockNo = 5;
  from.displayLine = 6;
  from.filePos = 70;
  from.position[3] = 8;
  from.start[2] = 9;
  from.resume.workSystemIndex = 2;
  from.resume.appliedOffset[1] = -3;
  from.savedBlock[211] = 0x5A;
  from.upstep = 1;
  from.downstep = 2;
  from.ststep = 3;
  from.endLevel = 4;
  from.compGeometry[2] = 2.5;
  from.compPoints[3] = 11;
  from.ready.store(1);

  TrackControl to;
  copyNode(from, to);
  EXPECT_EQ(to.kind, from.kind);
  EXPECT_EQ(to.flags, from.flags);
  EXPECT_EQ(to.blockWord, 12000);
  EXPECT_EQ(to.mv, 600);
  EXPECT_EQ(to.x0(), 100);
  EXPECT_EQ(to.y1(), 100);
  EXPECT_EQ(to.helixTravel, 7);
  EXPECT_EQ(to.fullstep, 9);
  EXPECT_EQ(to.dwell, 1.5f);
  EXPECT_EQ(to.record.step, 142);
  EXPECT_EQ(to.record.reserved[0], 3);
  EXPECT_EQ(to.lineNo, 4);
  EXPECT_EQ(to.blockNo, 5);
  EXPECT_EQ(to.filePos, 70);
  EXPECT_EQ(to.position[3], 8);
  EXPECT_EQ(to.start[2], 9);
  EXPECT_EQ(to.resume.workSystemIndex, 2);
  EXPECT_EQ(to.resume.appliedOffset[1], -3);
  EXPECT_EQ(to.savedBlock[211], 0x5A);
  // Not copied.
  EXPECT_EQ(to.displayLine, 0);
  EXPECT_EQ(to.upstep, 0);
  EXPECT_EQ(to.downstep, 0);
  EXPECT_EQ(to.ststep, 0);
  EXPECT_EQ(to.endLevel, 0);
  EXPECT_EQ(to.compGeometry[2], 0);
  EXPECT_EQ(to.compPoints[3], 0);
  EXPECT_EQ(to.ready.load(), 0);
  EXPECT_EQ(to.next, nullptr);
}

TEST_F(TrackListTest, Dumps) {
  const MachineSettings s = roundSettings();
  const auto table = levelTable(s);
  TrackControl* n = add(1);
  setLine(*n, Motion::Linear, 100, -100, 0, 0, 540);
  buildMotionRecord(s, table.get(), *n, nullptr);
  ASSERT_TRUE(setDisplayCursorToFirst(list));
  EXPECT_EQ(dumpDisplaySegment(list), "G1 dx:100,dy:-100,dz:0,da:0 ");
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "G1 dx:100,dy:-100,dz:0,da:0 ramaddr:2,fullstep:%d,upstep:0,downstep:0,ststep:0,"
                "traceControlBit:0,mv:540.000000,ctl:%d,v:%d,xi:0,yi:0,fz1(u2):100,ff1(d2):-200,"
                "fz2(u3):0,ff2(d3):0,step:100,u1:%d,d1:%d,s1:-1,s2:-1,s3:-1",
                n->fullstep, static_cast<int>(n->record.ctl), static_cast<int>(n->record.v), n->record.u1,
                n->record.d1);
  EXPECT_EQ(dumpFeedSegment(list), expected);

  struct Case {
    Motion m;
    bool ccw;
    int plane;
    const char* text;
  } geometry[] = {
      {Motion::Rapid, false, 0, "G0 dx:1,dy:2,dz:3,da:4 "},
      {Motion::Circular, false, kPlaneXY, "G2(XYplane) x0:1,y0:2,x1:3,y1:4 "},
      {Motion::Circular, true, kPlaneXZ, "G2(XZ plane) x0:1,z0:2,x1:3,z1:4 "},  // clockwise from +Y
      {Motion::Circular, true, kPlaneYZ, "G3(YZ plane) y0:1,z0:2,y1:3,z1:4 "},
      {Motion::None, false, 0, " "},
  };
  for (const auto& g : geometry) {
    n->kind = kind::make(g.m, g.ccw, g.plane);
    n->dx = 1;
    n->dy = 2;
    n->dz = 3;
    n->da = 4;
    EXPECT_EQ(dumpDisplaySegment(list), g.text);
  }
}

}  // namespace
}  // namespace tarnex

namespace tarnex {
namespace {

// The three parties of a run on one list: the parse thread appends nodes, inserts connecting
// nodes ahead of a node not yet released and releases them; the feeder sends each ready node
// once, in list order; the monitor frees the nodes the feeder has passed. Every node must be sent
// exactly once and in order, with the record contents the parse thread wrote.
TEST(TrackListThreads, ParseFeederAndMonitorShareAList) {
  TrackList list;
  constexpr int kBlocks = 3000;
  std::atomic<bool> parseDone{false};
  std::atomic<int> passed{0};
  std::vector<int> sent;

  std::thread parse([&] {
    for (int i = 0; i < kBlocks; ++i) {
      TrackControl* a = appendNode(list);
      a->lineNo = 2 * i + 1;
      a->record.step = a->lineNo;
      TrackControl* x = insertNodeBefore(list, a);
      if (x) {
        x->lineNo = 2 * i;
        x->record.step = x->lineNo;
        x->ready.store(1, std::memory_order_release);
      }
      a->ready.store(1, std::memory_order_release);
    }
    parseDone.store(true);
  });
  std::thread feeder([&] {
    while (!setFeedCursorToFirst(list)) std::this_thread::yield();
    for (;;) {
      TrackControl* n = readyFeedNode(list);
      if (!n) {
        std::this_thread::yield();
        continue;
      }
      EXPECT_EQ(n->record.step, n->lineNo);
      sent.push_back(n->lineNo);
      bool moved = advanceFeedCursor(list);
      while (!moved) {
        // Once the parse has ended, a failed advance means this was the last node.
        const bool ended = parseDone.load();
        moved = advanceFeedCursor(list);
        if (!moved && ended) {
          passed.store(static_cast<int>(sent.size()));
          return;
        }
        std::this_thread::yield();
      }
      passed.store(static_cast<int>(sent.size()));
    }
  });
  std::thread monitor([&] {
    int removed = 0;
    while (!setDisplayCursorToFirst(list)) std::this_thread::yield();
    for (;;) {
      const int p = passed.load();
      if (removed < p - 1 || (removed < p && parseDone.load() && p == 2 * kBlocks - 1)) {
        TrackControl* n = displayNode(list);
        advanceDisplayCursor(list);
        removeNode(list, n);
        ++removed;
      } else if (parseDone.load() && removed == 2 * kBlocks - 1) {
        return;
      } else {
        std::this_thread::yield();
      }
    }
  });
  parse.join();
  feeder.join();
  monitor.join();

  std::vector<int> expected;
  expected.push_back(1);  // the first node has no predecessor to insert before
  for (int i = 1; i < kBlocks; ++i) {
    expected.push_back(2 * i);
    expected.push_back(2 * i + 1);
  }
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.count.load(), 0);
}

}  // namespace
}  // namespace tarnex
