// Plane geometry: the documented cases as tables, plus property checks where a table of fixed
// numbers would only restate the formula.
#include "motion/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnex {
namespace {

constexpr double kEps = 1e-9;

Line2D xAxisLine() { return lineThroughPoints(0, 0, 10, 0); }

TEST(Geometry, LineThroughPointsIsNormalisedAndOriented) {
  struct Case {
    float x1, y1, x2, y2;
  } cases[] = {{0, 0, 10, 0}, {0, 0, 0, 5}, {3, -2, -4, 7}, {1.5f, 1.5f, -8, -8}};
  for (const auto& c : cases) {
    const Line2D l = lineThroughPoints(c.x1, c.y1, c.x2, c.y2);
    EXPECT_NEAR(l.a * l.a + l.b * l.b, 1.0, 1e-6);
    // Both points lie on the line; direction (b, -a) points from the first to the second.
    EXPECT_NEAR(l.a * c.x1 + l.b * c.y1 + l.c, 0, 1e-6);
    EXPECT_NEAR(l.a * c.x2 + l.b * c.y2 + l.c, 0, 1e-5);
    EXPECT_GT(l.b * (c.x2 - c.x1) - l.a * (c.y2 - c.y1), 0);
    // A point to the left of travel has a positive signed distance.
    const double lx = c.x1 - (c.y2 - c.y1), ly = c.y1 + (c.x2 - c.x1);
    EXPECT_GT(l.a * lx + l.b * ly + l.c, 0);
  }
  // Two equal points: the null line, which intersects nothing.
  const Line2D null = lineThroughPoints(2, 2, 2, 2);
  EXPECT_EQ(null.a, 0);
  EXPECT_EQ(null.b, 0);
  Point2D p{7, 7};
  EXPECT_EQ(intersectLines(null, xAxisLine(), p), 0);
  EXPECT_EQ(p.x, 7);
}

TEST(Geometry, OffsetLineAndPointAlongLine) {
  const Line2D l = xAxisLine();
  struct Case {
    int side;
    double expectedY;
  } offsets[] = {{0, 2}, {1, -2}};
  for (const auto& c : offsets) {
    const Line2D o = offsetLine(l, 2, c.side);
    EXPECT_NEAR(o.a * 5 + o.b * c.expectedY + o.c, 0, kEps) << "side " << c.side;
    EXPECT_NEAR(o.b, 1, kEps);
  }

  struct AlongCase {
    int dir;
    double expectedX;
  } along[] = {{0, 12}, {1, 8}};
  for (const auto& c : along) {
    Point2D out;
    ASSERT_EQ(pointAlongLine(10, 0, l, 2, c.dir, out), 1);
    EXPECT_NEAR(out.x, c.expectedX, 1e-6);
    EXPECT_NEAR(out.y, 0, 1e-6);
  }
  // Along a diagonal line the distance is measured along the line.
  const Line2D diag = lineThroughPoints(0, 0, 1, 1);
  Point2D out;
  ASSERT_EQ(pointAlongLine(1, 1, diag, std::sqrt(2.0), 0, out), 1);
  EXPECT_NEAR(out.x, 2, 1e-6);
  EXPECT_NEAR(out.y, 2, 1e-6);
}

TEST(Geometry, IntersectLines) {
  const Line2D l = xAxisLine();
  struct Case {
    Line2D other;
    int result;
    Point2D expected;
  } cases[] = {
      {lineThroughPoints(0, 5, 10, 5), 0, {}},            // parallel
      {lineThroughPoints(10, 5, 0, 5), 0, {}},            // anti-parallel
      {lineThroughPoints(3, -1, 3, 4), 1, {3, 0}},        // vertical through x = 3
      {lineThroughPoints(0, -2, 2, 0), 1, {2, 0}},        // 45 degrees
      {Line2D{1e-10, 1, 0}, 0, {}},                       // |det| just below 1e-9
      {Line2D{2e-9, 1, 0}, 1, {}},                        // |det| just above 1e-9
  };
  for (const auto& c : cases) {
    Point2D out{-99, -99};
    EXPECT_EQ(intersectLines(l, c.other, out), c.result);
    if (c.result == 0) {
      EXPECT_EQ(out.x, -99);
      EXPECT_EQ(out.y, -99);
    } else if (c.other.b < 0.5) {
      EXPECT_NEAR(out.x, c.expected.x, 1e-6);
      EXPECT_NEAR(out.y, c.expected.y, 1e-6);
    }
  }
}

TEST(Geometry, OffsetCircle) {
  struct Case {
    double r;
    float d;
    int side;
    double newR;
    int result;
  } cases[] = {
      {-3, 3, 0, 0, 0},   // ccw radius 3, tool 3 on the left: nothing left
      {-3, 2, 0, -1, 1},  // ccw, tool inside
      {3, 3, 0, 6, 1},    // cw, tool outside
      {3, 3, 1, 0, 0},    // cw, tool inside, exactly the radius
      {3, 4, 1, -1, 0},   // cw, tool larger than the arc: sign flips
      {0, 1, 0, 1, 0},    // zero radius never offsets
      {-3, 1, 1, -4, 1},  // ccw, tool on the right is outside
  };
  for (const auto& c : cases) {
    Circle2D out;
    EXPECT_EQ(offsetCircle(Circle2D{1, 2, c.r}, c.d, c.side, out), c.result) << c.r << " " << c.d;
    EXPECT_DOUBLE_EQ(out.r, c.newR);
    EXPECT_EQ(out.cx, 1);
    EXPECT_EQ(out.cy, 2);
  }
}

TEST(Geometry, IntersectLineCircle) {
  const Line2D l = xAxisLine();
  struct Case {
    double cx, cy, rad;
    int result;
    Point2D o1, o2;
  } cases[] = {
      {5, 2, 2, 1, {5, 0}, {}},                                         // touching, exact
      {5, 1, 2, 2, {5 - std::sqrt(3.0), 0}, {5 + std::sqrt(3.0), 0}},   // o1 met first
      {5, 2.0000001, 2, 0, {}, {}},                                     // just outside
      {5, -1, -2, 2, {5 - std::sqrt(3.0), 0}, {5 + std::sqrt(3.0), 0}}, // signed radius
  };
  for (const auto& c : cases) {
    Point2D o1{-99, -99}, o2{-99, -99};
    EXPECT_EQ(intersectLineCircle(l, c.cx, c.cy, c.rad, o1, o2), c.result);
    if (c.result >= 1) {
      EXPECT_NEAR(o1.x, c.o1.x, kEps);
      EXPECT_NEAR(o1.y, c.o1.y, kEps);
    }
    if (c.result == 2) {
      EXPECT_NEAR(o2.x, c.o2.x, kEps);
      EXPECT_NEAR(o2.y, c.o2.y, kEps);
    }
  }
  // Reversed travel swaps which point is met first.
  Point2D o1, o2;
  ASSERT_EQ(intersectLineCircle(lineThroughPoints(10, 0, 0, 0), 5, 1, 2, o1, o2), 2);
  EXPECT_NEAR(o1.x, 5 + std::sqrt(3.0), kEps);
}

TEST(Geometry, IntersectCircles) {
  struct Case {
    Circle2D c1, c2;
    int result;
    Point2D o1, o2;
  } cases[] = {
      {{0, 0, 5}, {8, 0, -3}, 2, {5, 0}, {}},       // touching from outside
      {{0, 0, 5}, {6, 0, 5}, 3, {3, 4}, {3, -4}},   // two points
      {{0, 0, 5}, {1, 0, 2}, 0, {}, {}},            // one inside the other
      {{0, 0, 5}, {0, 0, -5}, 1, {}, {}},           // same circle
      {{0, 0, 5}, {0, 0, 4}, 0, {}, {}},            // concentric, different radii
      {{0, 0, 5}, {20, 0, 5}, 0, {}, {}},           // far apart
      {{0, 0, 5}, {3, 0, 2}, 2, {5, 0}, {}},        // touching from inside, C1 larger
      {{0, 0, 2}, {3, 0, 5}, 2, {-2, 0}, {}},       // touching from inside, C1 smaller
  };
  for (const auto& c : cases) {
    Point2D o1{-99, -99}, o2{-99, -99};
    EXPECT_EQ(intersectCircles(c.c1, c.c2, o1, o2), c.result)
        << c.c1.cx << "," << c.c1.r << " / " << c.c2.cx << "," << c.c2.r;
    if (c.result == 1 || c.result == 0) {
      EXPECT_EQ(o1.x, -99);
    }
    if (c.result >= 2) {
      EXPECT_NEAR(o1.x, c.o1.x, 1e-6);
      EXPECT_NEAR(o1.y, c.o1.y, 1e-6);
    }
    if (c.result == 3) {
      EXPECT_NEAR(o2.x, c.o2.x, 1e-6);
      EXPECT_NEAR(o2.y, c.o2.y, 1e-6);
    }
  }
}

TEST(Geometry, TangentPoints) {
  Point2D t1{-99, -99}, t2{-99, -99};
  // P on the circle and P at the centre: no tangent.
  EXPECT_EQ(tangentPoints({5, 0}, {0, 0}, 5, t1, t2), 0);
  EXPECT_EQ(tangentPoints({0, 0}, {0, 0}, 5, t1, t2), 0);
  EXPECT_EQ(t1.x, -99);

  // The general case and the swapped case (P level with the centre): each point is on the
  // circle and sees P and C at a right angle, and the two points differ.
  struct Case {
    Point2D p, c;
    double rad;
  } cases[] = {{{10, 0}, {0, 0}, 5}, {{3, 9}, {1, 2}, 2.5}, {{-7, 1}, {2, 1}, 3}, {{1, -6}, {1, 0}, 2}};
  for (const auto& c : cases) {
    ASSERT_EQ(tangentPoints(c.p, c.c, c.rad, t1, t2), 1);
    for (const Point2D& t : {t1, t2}) {
      EXPECT_NEAR(std::hypot(t.x - c.c.x, t.y - c.c.y), c.rad, 1e-9);
      EXPECT_NEAR((t.x - c.p.x) * (t.x - c.c.x) + (t.y - c.p.y) * (t.y - c.c.y), 0, 1e-9);
    }
    EXPECT_GT(std::hypot(t1.x - t2.x, t1.y - t2.y), 1e-3);
  }
  // The swapped branch puts the larger root of y into t1.
  ASSERT_EQ(tangentPoints({10, 0}, {0, 0}, 5, t1, t2), 1);
  EXPECT_NEAR(t1.x, 2.5, kEps);
  EXPECT_NEAR(t1.y, std::sqrt(18.75), kEps);
  EXPECT_NEAR(t2.y, -std::sqrt(18.75), kEps);
}

TEST(Geometry, TangentLineFollowsArcDirection) {
  // At (5, 0) on a circle round the origin, clockwise travel heads -Y, counter-clockwise +Y.
  struct Case {
    double s;
    double dirY;
    double outwardX;  // offsetArcPoint by 1 on side 0 (left of travel)
  } cases[] = {{5, -1, 6}, {-5, 1, 4}};
  for (const auto& c : cases) {
    const Line2D t = tangentLineAt({5, 0}, {0, 0}, c.s);
    EXPECT_NEAR(t.a * 5 + t.b * 0 + t.c, 0, kEps);
    EXPECT_NEAR(t.b, 0, kEps);       // direction (b, -a)
    EXPECT_NEAR(-t.a, c.dirY, kEps);
    const Point2D moved = offsetArcPoint({5, 0}, {0, 0}, c.s, 1, 0);
    EXPECT_NEAR(moved.x, c.outwardX, kEps);
    EXPECT_NEAR(moved.y, 0, kEps);
    const Point2D other = offsetArcPoint({5, 0}, {0, 0}, c.s, 1, 1);
    EXPECT_NEAR(other.x, 10 - c.outwardX, kEps);
  }
  const Line2D null = tangentLineAt({1, 1}, {1, 1}, 2);
  EXPECT_EQ(null.a, 0);
  EXPECT_EQ(null.b, 0);
}

TEST(Geometry, PerpendicularAndNormalOffset) {
  const Line2D d = lineThroughPoints(0, 0, 0, 10);  // travel +Y, normal (-1, 0)
  const Line2D p = perpendicularThrough(3, 4, d);
  EXPECT_NEAR(p.a * 3 + p.b * 4 + p.c, 0, kEps);
  EXPECT_NEAR(p.a * d.a + p.b * d.b, 0, kEps);
  struct Case {
    int flag;
    double x;
  } cases[] = {{0, -2}, {1, 2}, {2, -2}};
  for (const auto& c : cases) {
    const Point2D q = offsetPointByNormal({0, 5}, d, 2, c.flag);
    EXPECT_NEAR(q.x, c.x, kEps);
    EXPECT_NEAR(q.y, 5, kEps);
  }
}

TEST(Geometry, AnglesAndQuarterTurns) {
  struct AngleCase {
    double x, y, deg;
  } angles[] = {{1, 0, 0}, {0, 1, 90}, {-1, 0, 180}, {0, -1, 270}, {1, -1, 315}, {1, -0.0, 0}};
  for (const auto& c : angles) EXPECT_NEAR(vectorAngleDeg(c.x, c.y), c.deg, 1e-12) << c.x << "," << c.y;

  struct TurnCase {
    double x, y;
    int ccw;
    double ex, ey;
  } turns[] = {{1, 0, 1, 0, 1}, {1, 0, 0, 0, -1}, {0, -3, 1, 3, 0}, {2, 2, 0, 2, -2}, {0, 0, 1, 0, 0}};
  for (const auto& c : turns) {
    double x = c.x, y = c.y;
    rotateQuarterTurn(x, y, c.ccw);
    EXPECT_NEAR(x, c.ex, 1e-12);
    EXPECT_NEAR(y, c.ey, 1e-12);
  }
}

}  // namespace
}  // namespace tarnex
