// The arc step count: both quadrant tie rules, the worked arcs with their counts, switch move
// numbers, reached ends and extents, and the two failures.
#include "motion/arc_count.h"

#include "motion/motion_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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
