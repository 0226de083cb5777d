// Plane geometry for cutter radius compensation and the corner-speed planner.
//
// Owns: the value types Line2D, Point2D, Circle2D and free, stateless routines on them.
// Threads: any (no state, no allocation); in practice the parse thread.
// Units: millimetres in the two coordinates of the compensation plane. Callers convert step
// positions to millimetres (steps / stepPulse) before calling.
//
// Line convention. Lines made by lineThroughPoints and tangentLineAt are normalised
// (a^2 + b^2 = 1) and oriented: travel runs along (b, -a) and (a, b) is the unit normal pointing
// to the LEFT of travel, so a*x + b*y + c is the signed distance of (x, y), positive on the left.
// offsetLine and offsetPointByNormal depend on this orientation.
//
// Circle convention. Circle2D.r is a signed radius: r > 0 clockwise (G2), r < 0
// counter-clockwise (G3); |r| is the geometric radius.
//
// Compensation side: 0 = tool left of the path (G41), 1 = tool right of the path (G42).
//
// Several routines take float arguments on purpose: lines and offsets are formed in single
// precision, as the compensation code has always done, so that corner points come out the same
// on every build. The tolerances (1e-9 for parallel lines and touching circles) and the exact
// comparisons of intersectLineCircle and tangentPoints are part of the contract.
#pragma once

namespace tarnex {

struct Line2D {
  double a = 0, b = 0, c = 0;  // a*x + b*y + c = 0
};

struct Point2D {
  double x = 0, y = 0;
};

struct Circle2D {
  double cx = 0, cy = 0, r = 0;  // centre and signed radius (> 0 clockwise)
};

// L with c replaced by c - d (side 0) or c + d (side != 0): the parallel at distance d on the
// left (side 0) or right (side 1) of a normalised line.
Line2D offsetLine(Line2D l, float d, int side);

// C with r replaced by r + d (side 0) or r - d (side != 0), written to `out` in all cases.
// Returns 1 when the new radius is non-zero and has the sign of the old one, else 0 (the tool
// does not fit inside the arc). A zero input radius always gives 0.
int offsetCircle(Circle2D c, float d, int side, Circle2D& out);

// The line through (px, py) perpendicular to `d`; its normal is d's direction of travel.
// Only d.a and d.b are read.
Line2D perpendicularThrough(float px, float py, Line2D d);

// Intersection of two lines. Returns 0 (and leaves `out` untouched) when |det| < 1e-9, else 1.
int intersectLines(Line2D l1, Line2D l2, Point2D& out);

// p + s*(l.a, l.b) with s = -d when flag == 1, else s = d. With a normalised line and
// flag = side this moves p by d towards the tool side.
Point2D offsetPointByNormal(Point2D p, Line2D l, double d, int flag);

// For a point P on line `d`: the point of d at distance `dist` from P, forward along d's
// direction (dir 0) or backward (dir != 0). Returns what intersectLines returns.
int pointAlongLine(double px, double py, Line2D d, double dist, int dir, Point2D& out);

// Direction angle of (x, y) in degrees, in [0, 360).
double vectorAngleDeg(double x, double y);

// The two points where the tangents from P touch the circle (c, rad). Returns 0 when P lies
// inside or on the circle (outputs untouched), else 1.
int tangentPoints(Point2D p, Point2D c, double rad, Point2D& t1, Point2D& t2);

// Normalised, oriented line from (x1, y1) towards (x2, y2). Two equal points have no direction;
// the result is then the null line {0, 0, 0}, which every intersection routine treats as
// parallel to everything (no point found) instead of producing NaN.
Line2D lineThroughPoints(float x1, float y1, float x2, float y2);

// Intersections of line `l` (normalised) with the circle (cx, cy, rad). Returns the number of
// points: 0; 1 (touching, exact comparison, in o1); 2 (o1 first met travelling along l, o2 after).
int intersectLineCircle(Line2D l, double cx, double cy, double rad, Point2D& o1, Point2D& o2);

// Common points of two circles (only |r| matters). Returns 0 no common point, 1 the same circle
// (nothing written), 2 touching (the point in o1), 3 two points (o1, o2 in the order of
// intersectLineCircle on the radical line). Circles touching from inside whose centres single
// precision cannot tell apart count as the same circle (1): there is no direction to place a
// touching point in.
int intersectCircles(Circle2D c1, Circle2D c2, Point2D& o1, Point2D& o2);

// The normalised tangent at P of the circle centred at C, oriented along the direction of travel
// of an arc whose signed radius has the sign of s. P equal to C gives the null line {0, 0, 0}.
Line2D tangentLineAt(Point2D p, Point2D c, double s);

// The arc point P moved radially by d to the tool side:
// offsetPointByNormal(p, tangentLineAt(p, c, s), d, flag).
Point2D offsetArcPoint(Point2D p, Point2D c, double s, double d, int flag);

// Turns (x, y) by +90 degrees (ccw != 0) or -90 degrees (ccw == 0), keeping its length.
void rotateQuarterTurn(double& x, double& y, int ccw);

}  // namespace tarnex
