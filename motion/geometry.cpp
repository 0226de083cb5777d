#include "motion/geometry.h"

#include <cmath>

namespace tarnex {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kParallelTolerance = 1e-9;
constexpr double kTouchTolerance = 1e-9;

}  // namespace

Line2D offsetLine(Line2D l, float d, int side) {
  l.c = side == 0 ? l.c - d : l.c + d;
  return l;
}

int offsetCircle(Circle2D c, float d, int side, Circle2D& out) {
  const double oldR = c.r;
  c.r = side == 0 ? c.r + d : c.r - d;
  out = c;
  if (oldR == 0 || c.r == 0) return 0;
  return (oldR > 0) == (c.r > 0) ? 1 : 0;
}

Line2D perpendicularThrough(float px, float py, Line2D d) {
  return Line2D{d.b, -d.a, d.a * py - d.b * px};
}

int intersectLines(Line2D l1, Line2D l2, Point2D& out) {
  const double det = l1.a * l2.b - l2.a * l1.b;
  if (std::fabs(det) < kParallelTolerance) return 0;
  out.x = (l1.b * l2.c - l2.b * l1.c) / det;
  out.y = (l1.c * l2.a - l1.a * l2.c) / det;
  return 1;
}

Point2D offsetPointByNormal(Point2D p, Line2D l, double d, int flag) {
  const double s = flag == 1 ? -d : d;
  return Point2D{p.x + s * l.a, p.y + s * l.b};
}

int pointAlongLine(double px, double py, Line2D d, double dist, int dir, Point2D& out) {
  // The perpendicular through P has d's direction as its normal, so offsetting it by dist moves
  // it along d; where it crosses d again is the wanted point.
  const Line2D across = perpendicularThrough(static_cast<float>(px), static_cast<float>(py), d);
  const Line2D shifted = offsetLine(across, static_cast<float>(dist), dir);
  return intersectLines(d, shifted, out);
}

double vectorAngleDeg(double x, double y) {
  double deg = std::atan2(y, x) * 180.0 / kPi;
  if (deg < 0) deg += 360.0;
  return deg;
}

int tangentPoints(Point2D p, Point2D c, double rad, Point2D& t1, Point2D& t2) {
  const double dx = p.x - c.x;
  const double dy = p.y - c.y;
  if (dx * dx + dy * dy <= rad * rad) return 0;

  // A touching point X sees P and C at a right angle: (X - P).(X - C) = 0, and lies on the
  // polar line (P - C).(X - C) = rad^2. Solve the polar line for one coordinate (u = k*w + m,
  // w the free coordinate) and substitute into the circle condition: A w^2 + B w + Cq = 0.
  // When dy is exactly zero the polar line is vertical, so x and y swap roles.
  const bool swap = dy == 0;
  // (w, u) are (x, y) normally and (y, x) when swapped.
  const double pw = swap ? p.y : p.x, pu = swap ? p.x : p.y;
  const double cw = swap ? c.y : c.x, cu = swap ? c.x : c.y;
  const double dw = swap ? dy : dx, du = swap ? dx : dy;

  const double k = -dw / du;
  const double m = (pw * cw + pu * cu - cw * cw - cu * cu + rad * rad) / du;
  const double a = 1 + k * k;
  const double b = 2 * m * k - k * (pu + cu) - (pw + cw);
  const double cq = m * m - m * (pu + cu) + pw * cw + pu * cu;
  const double root = std::sqrt(b * b - 4 * a * cq);

  const double w1 = (root - b) / (2 * a);
  const double w2 = (-b - root) / (2 * a);
  const double u1 = k * w1 + m;
  const double u2 = k * w2 + m;
  t1 = swap ? Point2D{u1, w1} : Point2D{w1, u1};
  t2 = swap ? Point2D{u2, w2} : Point2D{w2, u2};
  return 1;
}

Line2D lineThroughPoints(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  const float sumSq = dx * dx + dy * dy;
  if (sumSq == 0.0f) return Line2D{};
  const double len = std::sqrt(static_cast<double>(sumSq));
  Line2D l;
  l.a = static_cast<float>(y1 - y2) / len;
  l.b = dx / len;
  l.c = -(x1 * l.a + l.b * y1);
  return l;
}

int intersectLineCircle(Line2D l, double cx, double cy, double rad, Point2D& o1, Point2D& o2) {
  const double dist = l.c + l.a * cx + l.b * cy;
  if (std::fabs(dist) > std::fabs(rad)) return 0;
  // Foot of the perpendicular from the centre onto the line.
  const Point2D foot{cx - l.a * dist, cy - l.b * dist};
  if (std::fabs(dist) == std::fabs(rad)) {
    o1 = foot;
    return 1;
  }
  const double h = std::sqrt(rad * rad - dist * dist);
  // (b, -a) is the direction of travel: o1 is met first, o2 after it.
  o2 = Point2D{foot.x + h * l.b, foot.y - h * l.a};
  o1 = Point2D{foot.x - h * l.b, foot.y + h * l.a};
  return 2;
}

int intersectCircles(Circle2D c1, Circle2D c2, Point2D& o1, Point2D& o2) {
  const double ddx = c2.cx - c1.cx;
  const double ddy = c2.cy - c1.cy;
  const double d = std::sqrt(ddx * ddx + ddy * ddy);
  const double a1 = std::fabs(c1.r);
  const double a2 = std::fabs(c2.r);
  if (c1.cx == c2.cx && c1.cy == c2.cy && a1 == a2) return 1;
  if (d > a1 + a2 || d < std::fabs(a2 - a1)) return 0;

  const bool outside = std::fabs(d - (a1 + a2)) < kTouchTolerance;
  const bool inside = !outside && std::fabs(d - std::fabs(a2 - a1)) < kTouchTolerance;
  if (outside || inside) {
    // The touching point lies on the line through the centres; of C1's two points on it,
    // intersectLineCircle returns the one towards C2 second.
    const Line2D axis = lineThroughPoints(static_cast<float>(c1.cx), static_cast<float>(c1.cy),
                                          static_cast<float>(c2.cx), static_cast<float>(c2.cy));
    if (axis.a == 0 && axis.b == 0) {
      // Centres closer than single precision can tell apart, radii equal within the tolerance:
      // to the compensation these are one circle.
      return 1;
    }
    Point2D back, towards;
    if (intersectLineCircle(axis, c1.cx, c1.cy, a1, back, towards) == 1) towards = back;  // r1 = 0
    o1 = (outside || a1 > a2) ? towards : back;
    return 2;
  }

  // Subtracting the two circle equations leaves the radical line u.X + c = 0 through both
  // common points, with u the unit vector from C1 to C2.
  const Point2D u{ddx / d, ddy / d};
  Line2D radical;
  radical.a = u.x;
  radical.b = u.y;
  radical.c = ((c2.r * c2.r - c1.r * c1.r) / d - ((c1.cx + c2.cx) * u.x + (c1.cy + c2.cy) * u.y)) / 2;
  intersectLineCircle(radical, c1.cx, c1.cy, a1, o1, o2);
  return 3;
}

Line2D tangentLineAt(Point2D p, Point2D c, double s) {
  const double vx = p.x - c.x;
  const double vy = p.y - c.y;
  const double len = std::sqrt(vx * vx + vy * vy);
  if (len == 0) return Line2D{};
  const double sign = s >= 0 ? 1.0 : -1.0;
  const double ux = vx / len * sign;
  const double uy = vy / len * sign;
  return Line2D{ux, uy, -(p.x * ux + p.y * uy)};
}

Point2D offsetArcPoint(Point2D p, Point2D c, double s, double d, int flag) {
  return offsetPointByNormal(p, tangentLineAt(p, c, s), d, flag);
}

void rotateQuarterTurn(double& x, double& y, int ccw) {
  // Swapping the coordinates and negating one turns by exactly 90 degrees. Going through the
  // angle and back (atan2, then cos and sin) rounds: a radius along an axis came out with a
  // stray component of 6e-17 of its length, enough to make an exact right angle at an arc's
  // end look a little less than one.
  const double turnedX = ccw != 0 ? -y : y;
  const double turnedY = ccw != 0 ? x : -x;
  x = turnedX;
  y = turnedY;
}

}  // namespace tarnex
