// The arc step count: both quadrant tie rules, the worked arcs with their counts, switch move
// numbers, reached ends and extents, and the two failures.
#include "motion/arc_count.h"

#include "motion/motion_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>

namespace tarnex {
namespace {

TEST(QuadrantOf, TieRulesFollowTheDirectionOfMotion) {
  struct Case {
    int x, y;
    int ccw;  // quadrant by the counter-clockwise rule
    int cw;   // by the clockwise rule
  } cases[] = {
      {5, 3, 0, 0},   {-5, 3, 1, 1},  {-5, -3, 2, 2}, {5, -3, 3, 3},  // inside the quadrants
      {5, 0, 0, 3},   {0, 5, 1, 0},   {-5, 0, 2, 1},  {0, -5, 3, 2},  // on the axes
      {0, 0, 3, 3},                                                   // the origin
  };
  for (const auto& c : cases) {
    // The counter-clockwise rule: direction 1 with recordRule 0, or direction 0 with recordRule 1.
    EXPECT_EQ(quadrantOf(c.x, c.y, 1, 0), c.ccw) << c.x << "," << c.y;
    EXPECT_EQ(quadrantOf(c.x, c.y, 0, 1), c.ccw) << c.x << "," << c.y;
    EXPECT_EQ(quadrantOf(c.x, c.y, 0, 0), c.cw) << c.x << "," << c.y;
    EXPECT_EQ(quadrantOf(c.x, c.y, 1, 1), c.cw) << c.x << "," << c.y;
  }
}

constexpr std::int32_t kUntouched = -77;  // a count field the arc does not write keeps this
constexpr std::int32_t kAny = INT32_MIN;   // not checked

TEST(ArcStepCount, WorkedArcs) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1, d;
    bool allowZeroArc;
    int step, s1, s2, s3;       // kUntouched: not written; kAny: not checked
    int endX, endY;             // the reached end
    int minX, maxX, minY, maxY;  // extent of the displacement from the start
  } cases[] = {
      // Clockwise full circle of radius 2: C B A per eighth-turn pair, 12 moves, switching at
      // every octant and quadrant boundary after the first move.
      {"r2 cw full", 2, 0, 2, 0, 0, false, 13, 2, 1, 12, 2, 0, -4, 0, -2, 2},
      {"quarter ccw", 100, 0, 0, 100, 1, false, 142, 71, 70, 141, 0, 100, -100, 0, 0, 100},
      // The mirror image of the quarter's first octant, then three quadrant switches; the last
      // (into the end quadrant) is the final move.
      {"three quarters cw", 100, 0, 0, 100, 0, false, 424, 71, kAny, 423, 0, 100,
       -200, 0, -100, 100},
      {"short ccw, no switch", 100, 0, 99, 14, 1, false, 15, 15, kUntouched, kUntouched, 99, 14,
       -1, 0, 0, 14},
      {"zero arc allowed", 100, 0, 100, 0, 1, true, 2, 2, kUntouched, kUntouched, 100, 1, 0, 0, 0,
       1},
      // An end off the circle is replaced by the point where the end test first passes it.
      {"end outside the circle", 100, 0, 0, 150, 1, false, 142, 71, 70, 141, 0, 100, -100, 0, 0,
       100},
      {"r1000 ccw full", 1000, 0, 1000, 0, 1, false, 5657, kAny, kAny, 5656, 1000, 0,
       -2000, 0, -1000, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MotionRecord record;
    record.step = record.s1 = record.s2 = record.s3 = kUntouched;
    ArcExtent extent{9, 9, 9, 9};
    int x1 = c.x1, y1 = c.y1;
    ASSERT_EQ(arcStepCount(c.x0, c.y0, x1, y1, c.d, c.allowZeroArc, &record, &extent), 1);
    EXPECT_EQ(record.step, c.step);
    for (auto [got, want] : {std::pair{record.s1, c.s1}, {record.s2, c.s2}, {record.s3, c.s3}}) {
      if (want != kAny) {
        EXPECT_EQ(got, want);
      }
    }
    EXPECT_EQ(x1, c.endX);
    EXPECT_EQ(y1, c.endY);
    EXPECT_EQ(extent.minX, c.minX);
    EXPECT_EQ(extent.maxX, c.maxX);
    EXPECT_EQ(extent.minY, c.minY);
    EXPECT_EQ(extent.maxY, c.maxY);

    // Without outputs the count and the end are the same.
    int x2 = c.x1, y2 = c.y1;
    ArcCount counts;
    ASSERT_EQ(arcStepCount(c.x0, c.y0, x2, y2, c.d, c.allowZeroArc, &counts, nullptr), 1);
    EXPECT_EQ(counts.step, c.step);
    int x3 = c.x1, y3 = c.y1;
    ASSERT_EQ(arcStepCount(c.x0, c.y0, x3, y3, c.d, c.allowZeroArc, nullptr, nullptr), 1);
    EXPECT_EQ(x3, x2);
    EXPECT_EQ(y3, y2);
  }
}

// The count as defined, one move at a time with every test on every move. The product takes
// shortcuts through the quiet stretches of an arc; both must agree on everything they report.
struct Reference {
  int ok = 0, x1 = 0, y1 = 0;
  ArcCount count{kUntouched, kUntouched, kUntouched, kUntouched};
  ArcExtent extent;
};
Reference referenceCount(int x0, int y0, int x1, int y1, int d, bool allowZeroArc) {
  static constexpr int kMoves[2][4][3][2] = {
      {{{0, -1}, {1, -1}, {1, 0}}, {{1, 0}, {1, 1}, {0, 1}}, {{0, 1}, {-1, 1}, {-1, 0}}, {{-1, 0}, {-1, -1}, {0, -1}}},
      {{{-1, 0}, {-1, 1}, {0, 1}}, {{0, -1}, {-1, -1}, {-1, 0}}, {{1, 0}, {1, -1}, {0, -1}}, {{0, 1}, {1, 1}, {1, 0}}}};
  Reference r;
  r.x1 = x1;
  r.y1 = y1;
  if (std::abs(x0) <= 1 && std::abs(y0) <= 1) return r;
  int q = quadrantOf(x0, y0, d, 0);
  const int qs = q, qe = quadrantOf(x1, y1, d, 0);
  const int a0 = std::abs(x0), b0 = std::abs(y0), a1 = std::abs(x1), b1 = std::abs(y1);
  long long x = x0, y = y0, f = 0;
  int k = 0, last = 0;
  ArcCount running = r.count;  // written to the result only on success
  bool onAxis = x0 == 0 || y0 == 0, armed = true, behind = false, decided = false;
  // Going past the end: out of the end's quadrant after an end test there (out of the start's
  // quadrant only with the end ahead of the start) stops at the nearest point of that stay.
  const long long cross = (long long)x0 * y1 - (long long)y0 * x1;
  const bool endAhead = d ? cross > 0 : cross < 0;
  bool tested = false, firstStay = true;
  long long nearest = -1;
  Reference best;
  auto consider = [&](int n, long long px, long long py, int switches, int lastSwitch) {
    const long long d2 = (px - x1) * (px - x1) + (py - y1) * (py - y1);
    if (nearest >= 0 && d2 >= nearest) return;
    nearest = d2;
    best = r;
    best.count = running;
    if (switches == 0) best.count.s1 = n + 1; else best.count.s3 = lastSwitch + 1;
    best.count.step = n + 1;
    best.ok = 1;
    best.x1 = int(px);
    best.y1 = int(py);
  };
  for (int n = 1;; ++n) {
    const long long xo = x, yo = y;
    const auto& m = kMoves[d][q];
    int mx, my;
    if (f + 1 + (m[0][0] + m[1][0]) * x + (m[0][1] + m[1][1]) * y >= 0) {
      mx = m[0][0], my = m[0][1];
    } else if (f + 1 + (m[1][0] + m[2][0]) * x + (m[1][1] + m[2][1]) * y >= 0) {
      mx = m[1][0], my = m[1][1];
    } else {
      mx = m[2][0], my = m[2][1];
    }
    f += 2 * mx * x + mx * mx + 2 * my * y + my * my;
    x += mx;
    y += my;
    const int sx = int(x - x0), sy = int(y - y0);
    r.extent.minX = std::min(r.extent.minX, sx);
    r.extent.maxX = std::max(r.extent.maxX, sx);
    r.extent.minY = std::min(r.extent.minY, sy);
    r.extent.maxY = std::max(r.extent.maxY, sy);
    auto record = [&] {
      ++k;
      if (k == 1) running.s1 = n; else running.s2 = (n - 1) - last;
      last = n - 1;
    };
    auto crosses = [](long long a, long long b) { return a == 0 || b == 0 || (a > 0) != (b > 0); };
    const bool crossed = crosses(xo, x) || crosses(yo, y);
    bool passed = false;
    if (crossed && !onAxis) {
      passed = q == qe && tested && (!firstStay || endAhead);
      tested = false;
      firstStay = false;
      q = (q + (d ? 1 : 3)) % 4;
      record();
      decided = false;
    }
    const long long ax = std::llabs(x), ay = std::llabs(y), axo = std::llabs(xo), ayo = std::llabs(yo);
    if ((ax > ay && axo > ayo) || (ax < ay && axo < ayo)) {
      armed = false;
    } else if (armed) {
      armed = false;
    } else {
      record();
      armed = true;
    }
    if (passed) {
      consider(n, x, y, k, last);
      return best;
    }
    if (n == 0x7FFFFF) return r;
    if (q != qe) {
      onAxis = crossed;
      continue;
    }
    if (q == qs && !behind && !decided) {
      if (a0 == a1 && b0 == b1 && !allowZeroArc) behind = true;
      else if (a0 >= b0 && a1 >= b1) behind = (my == 1 && y0 > y1) || (my == -1 && y0 < y1);
      else if (a0 > b0) behind = false;
      else if (a1 > b1) behind = false;
      else behind = (mx == 1 && x0 > x1) || (mx == -1 && x0 < x1);
      decided = true;
    }
    bool stop = false;
    if (!(behind && decided)) {
      consider(n, x, y, k, last);
      tested = true;
      if (ax >= ay && a1 >= b1 && ((my == 1 && y >= y1) || (my == -1 && y <= y1))) stop = true;
      else if (ax > ay || a1 > b1) stop = false;
      else stop = (mx == 1 && x >= x1) || (mx == -1 && x <= x1);
    }
    if (stop) {
      if (k == 0) running.s1 = n + 1; else running.s3 = last + 1;
      running.step = n + 1;
      r.count = running;
      r.ok = 1;
      r.x1 = int(x);
      r.y1 = int(y);
      return r;
    }
    onAxis = crossed;
  }
}

TEST(ArcStepCount, AgreesWithTheMoveByMoveDefinition) {
  std::mt19937 random(20261221);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int i = 0; i < 4000; ++i) {
    const int radius = i < 2000 ? pick(2, 60) : pick(60, 20000);
    const double a = pick(0, 359999) * 3.14159265358979 / 180000.0;
    double b = pick(0, 359999) * 3.14159265358979 / 180000.0;
    int x0 = int(std::lround(radius * std::cos(a))), y0 = int(std::lround(radius * std::sin(a)));
    // Ends on the circle, on the axes, on the diagonals, at the start, and off the circle.
    const int kind = pick(0, 5);
    if (kind == 1) b = pick(0, 3) * 3.14159265358979 / 2;
    if (kind == 2) b = (2 * pick(0, 3) + 1) * 3.14159265358979 / 4;
    const double er = kind == 4 ? radius * (0.5 + pick(0, 50) / 100.0) : radius;
    int x1 = int(std::lround(er * std::cos(b))), y1 = int(std::lround(er * std::sin(b)));
    if (kind == 3) x1 = x0, y1 = y0;
    if (kind == 5) std::swap(x0, y0);  // starts on the diagonals and axes as well
    const int d = pick(0, 1);
    const bool allowZero = pick(0, 3) == 0;

    const Reference want = referenceCount(x0, y0, x1, y1, d, allowZero);
    ArcCount got{kUntouched, kUntouched, kUntouched, kUntouched};
    ArcExtent extent;
    int gx = x1, gy = y1;
    testing::internal::CaptureStdout();
    const int ok = arcStepCount(x0, y0, gx, gy, d, allowZero, &got, &extent);
    testing::internal::GetCapturedStdout();
    SCOPED_TRACE(testing::Message() << "(" << x0 << "," << y0 << ") -> (" << x1 << "," << y1
                                    << ") d " << d << " zero " << allowZero);
    ASSERT_EQ(ok, want.ok);
    ASSERT_EQ(gx, want.x1);
    ASSERT_EQ(gy, want.y1);
    ASSERT_EQ(got.step, want.count.step);
    ASSERT_EQ(got.s1, want.count.s1);
    ASSERT_EQ(got.s2, want.count.s2);
    ASSERT_EQ(got.s3, want.count.s3);
    if (ok) {
      ASSERT_EQ(extent.minX, want.extent.minX);
      ASSERT_EQ(extent.maxX, want.extent.maxX);
      ASSERT_EQ(extent.minY, want.extent.minY);
      ASSERT_EQ(extent.maxY, want.extent.maxY);
    }
  }
}

TEST(ArcStepCount, EndOffTheCircleStopsOnItsLine) {
  // (50, 50) lies inside the circle of radius 100: the count stops when y reaches 50, at the
  // circle point nearest that line.
  int x1 = 50, y1 = 50;
  ASSERT_EQ(arcStepCount(100, 0, x1, y1, 1, false, nullptr, nullptr), 1);
  EXPECT_EQ(y1, 50);
  EXPECT_LE(std::abs(x1 * x1 + y1 * y1 - 100 * 100), 100);
}

TEST(ArcStepCount, LargeFullCircleReturnsToItsStart) {
  for (int d : {0, 1}) {
    int x1 = 100000, y1 = 0;
    ArcExtent e;
    ArcCount c;
    ASSERT_EQ(arcStepCount(100000, 0, x1, y1, d, false, &c, &e), 1);
    EXPECT_EQ(x1, 100000);
    EXPECT_EQ(y1, 0);
    EXPECT_EQ(e.minX, -200000);
    EXPECT_EQ(e.maxX, 0);
    EXPECT_EQ(e.minY, -100000);
    EXPECT_EQ(e.maxY, 100000);
    // One move per step of the faster-changing coordinate: r/√2 per octant, 4·√2·r per turn.
    EXPECT_NEAR(c.step, 4 * 1.41421356 * 100000, 10);
  }
}

TEST(ArcStepCount, Failures) {
  // A start within one step of the centre: "arc error", nothing written, not even the extent.
  for (auto [x0, y0] : {std::pair{1, 1}, {0, 0}, {-1, 1}, {1, -1}, {0, -1}}) {
    MotionRecord record;
    record.step = 55;
    ArcExtent extent{1, 2, 3, 4};
    int x1 = 5, y1 = 6;
    testing::internal::CaptureStdout();
    EXPECT_EQ(arcStepCount(x0, y0, x1, y1, 1, false, &record, &extent), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "arc error\n");
    EXPECT_EQ(record.step, 55);
    EXPECT_EQ(x1, 5);
    EXPECT_EQ(y1, 6);
    EXPECT_EQ(extent.minX, 1);
    EXPECT_EQ(extent.maxY, 4);
  }
  // (2, 0) is far enough from the centre.
  int x1 = 2, y1 = 0;
  EXPECT_EQ(arcStepCount(2, 0, x1, y1, 1, false, nullptr, nullptr), 1);

  // A full circle of radius 1 500 000 needs about 8.5 million moves, more than the controller
  // counts: no end, and the end point and the record stay as they were.
  MotionRecord record;
  record.step = 55;
  record.s1 = 66;
  ArcExtent extent;
  int bx = 1500000, by = 0;
  EXPECT_EQ(arcStepCount(1500000, 0, bx, by, 0, false, &record, &extent), 0);
  EXPECT_EQ(record.step, 55);
  EXPECT_EQ(record.s1, 66);
  EXPECT_EQ(bx, 1500000);
  EXPECT_EQ(by, 0);
  EXPECT_EQ(extent.minX, -3000000);  // what was accumulated: the walk went most of the way round
  EXPECT_EQ(extent.maxY, 1500000);
}

}  // namespace
}  // namespace tarnex
