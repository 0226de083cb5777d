#include "motion/compensation.h"

#include "motion/segments.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// How a corner is resolved, in pictures.
//
// A contour is compensated one corner at a time. When block n arrives, the node of block n-1
// (the pending node f) still has an open end: where it ends depends on how the offset path of
// f meets the offset path of the new node g at their common point C. Take G41 (tool on the left)
// with radius r, f running east into C and g leaving C:
//
//   g turns left (north): the tool is inside the corner. The two offset lines cross at
//   (C.x - r, C.y + r); f is shortened to that point and g starts there. Trimmed.
//
//                 |  g'              g' = offset of g
//          f'     |                  f' = offset of f
//     ------------+ <- f ends, g starts
//     ----f------>C
//
//   g turns right by 60 degrees: the tool is outside. The offset lines open apart; extended to
//   their crossing point I they stay within sqrt(2) r of C, so f is simply extended to I and g
//   starts at I (|I - C|^2 = r^2 / cos^2(30 deg) = 4/3 r^2).
//
//   g turns right by 120 degrees: extending to I would run 2r past the corner
//   (|I - C|^2 = 4 r^2 > 2 r^2). Instead f' is extended by r past C's foot (E1), g' is started
//   r before C's foot (E2), and a straight connecting node E1 -> E2 is inserted: the corner is
//   squared off at distance r, never far beyond it.
//
// Arcs follow the same rules with their tangents at C in place of the lines; the offset arc
// itself must start and end on its offset circle, so the crossing of the offset tangents (I) is
// reached by inserted straight nodes instead of by moving the arc's end.
//
// Which side is "inside" comes from the turn δ (runningCorner): the direction from C to f's
// offset point is the tool side; δ measures, from g's direction, how far the path turns away
// from the tool. 0 <= δ <= π means the offset paths open (outside); anything else means they
// cross (inside) and offsetIntersection finds the crossing nearest C.
//
// Start-up and cancel. The start-up move S -> C runs from the uncompensated start S. Where g
// turns towards the tool (cornerAngle >= 180) f simply ends at g's offset point. Where g turns
// away by less than 90 degrees, going straight there would let the tool cut the corner, so f
// runs along the tangent from S to the circle of radius r around C and on to g's offset path
// (point X). A sharper turn away has no such approach within the corner and is refused (28).
// The cancel move is the mirror image, from the last offset point back to the programmed end E.

namespace tarnex {

CompensationState compensation;

namespace {

constexpr double kPi = 3.141592653589793;
// Mild outside corners are those with |I - C|^2 <= 2 r^2 (turns up to 90 degrees). The lines
// are formed in single precision, so an exact 90 degree turn can land a few ulps of a float
// above 2 r^2; this relative margin keeps it mild.
constexpr double kMildMargin = 1e-6;
// A programmed full circle whose compensated end lies this close (steps, per axis) to its
// compensated start is still a full circle: the one-step difference comes from chaining the
// start to where the previous arc really stopped.
constexpr int kFullCircleSlackSteps = 2;

struct StepPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const StepPoint&) const = default;
};

// A node's compensation geometry, read back from compGeometry.
struct Shape {
  bool arc = false;
  Line2D line;
  Circle2D circle;
};

Shape shapeOf(const TrackControl& n) {
  Shape s;
  s.arc = n.motion() == Motion::Circular;
  if (s.arc)
    s.circle = Circle2D{n.compGeometry[0], n.compGeometry[1], n.compGeometry[2]};
  else
    s.line = Line2D{n.compGeometry[0], n.compGeometry[1], n.compGeometry[2]};
  return s;
}

Point2D centreOf(const Shape& s) { return Point2D{s.circle.cx, s.circle.cy}; }

// The oriented tangent of the segment at P.
Line2D tangentAt(const Shape& s, Point2D p) {
  return s.arc ? tangentLineAt(p, centreOf(s), s.circle.r) : s.line;
}

// P moved by r to the tool side, perpendicular to the segment.
Point2D offsetPointAt(const Shape& s, Point2D p, double r, int side) {
  return s.arc ? offsetArcPoint(p, centreOf(s), s.circle.r, r, side)
               : offsetPointByNormal(p, s.line, r, side);
}

double spm(const MachineSettings& s, int axis) {
  return s.stepPulse[axis] ? static_cast<double>(s.stepPulse[axis]) : 1.0;
}

Point2D toMm(const MachineSettings& s, std::int32_t x, std::int32_t y) {
  return Point2D{x / spm(s, 0), y / spm(s, 1)};
}

StepPoint toSteps(const MachineSettings& s, Point2D p) {
  return StepPoint{static_cast<std::int32_t>(std::lround(p.x * spm(s, 0))),
                   static_cast<std::int32_t>(std::lround(p.y * spm(s, 1)))};
}

double dist2(Point2D a, Point2D b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

StepPoint compStart(const TrackControl& n) { return StepPoint{n.compPoints[0], n.compPoints[1]}; }
StepPoint compEnd(const TrackControl& n) { return StepPoint{n.compPoints[2], n.compPoints[3]}; }
void setCompStart(TrackControl& n, StepPoint p) {
  n.compPoints[0] = p.x;
  n.compPoints[1] = p.y;
}
void setCompEnd(TrackControl& n, StepPoint p) {
  n.compPoints[2] = p.x;
  n.compPoints[3] = p.y;
}

// The arc a circular node becomes when run from compStart to compEnd about its compensation
// centre: start and end relative to the centre in steps, and the end the controller's
// interpolation reaches. `zeroArc` marks an arc that shrank below one step although it was not
// programmed as a full circle: it must not be sent as a full circle.
struct ArcPlan {
  StepPoint centre;
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool zeroArc = false;
};

bool planArc(const MachineSettings& s, const TrackControl& node, StepPoint from, StepPoint to,
             ArcPlan& plan) {
  const Shape sh = shapeOf(node);
  plan.centre = toSteps(s, centreOf(sh));
  plan.x0 = from.x - plan.centre.x;
  plan.y0 = from.y - plan.centre.y;
  plan.x1 = to.x - plan.centre.x;
  plan.y1 = to.y - plan.centre.y;
  const bool programmedFull = node.x0() == node.x1() && node.y0() == node.y1();
  if (programmedFull && std::abs(plan.x1 - plan.x0) <= kFullCircleSlackSteps &&
      std::abs(plan.y1 - plan.y0) <= kFullCircleSlackSteps) {
    plan.x1 = plan.x0;
    plan.y1 = plan.y0;
  }
  plan.zeroArc = !programmedFull && plan.x1 == plan.x0 && plan.y1 == plan.y0;
  if (plan.zeroArc) return true;
  return arcStepCount(plan.x0, plan.y0, plan.x1, plan.y1, kind::ccw(node.kind) ? 1 : 0, false,
                      nullptr, nullptr) != 0;
}

// The control bits a rebuilt record takes from the builder; the rest (pause, spindle, coolant,
// program end) stay as the interpreter set them.
constexpr std::uint32_t kBuilderBits = 0x7FFu | ctl::kHelixLonger | ctl::kFeed;

void mergeControl(TrackControl& node, std::uint32_t kept) {
  node.record.ctl = (node.record.ctl & kBuilderBits) | (kept & ~kBuilderBits);
}

// The finished corner: path[0] is where f ends, path.back() where g starts, and every pair of
// neighbouring points in between is one inserted straight node.
using CornerPath = std::vector<Point2D>;

bool isRunning(int state) { return state == kCompStarting || state == kCompOn; }

// Writes a corner into the list: ends f, inserts the connecting nodes, starts g (and for a
// cancel ends g at `cancelEnd`), rebuilds the finished records and renumbers the lines. Nothing
// is changed when it fails.
int commitCorner(TrackList& list, TrackControl& f, TrackControl& g, const CornerPath& pathMm,
                 const StepPoint* cancelEnd, int* insertedNodes) {
  const MachineSettings& s = list.settings;
  std::vector<StepPoint> path;
  path.reserve(pathMm.size());
  for (Point2D p : pathMm) path.push_back(toSteps(s, p));

  // An arc f stops where the controller's interpolation stops, which may be a step away from the
  // computed point; the path goes on from there so that the differences never add up.
  if (f.motion() == Motion::Circular) {
    ArcPlan plan;
    if (!planArc(s, f, compStart(f), path.front(), plan)) return kCompErrorGeometry;
    path.front() = StepPoint{plan.centre.x + plan.x1, plan.centre.y + plan.y1};
  }
  // Connecting nodes shorter than one step move nothing.
  std::vector<StepPoint> points;
  for (StepPoint p : path)
    if (points.empty() || !(points.back() == p)) points.push_back(p);

  const int count = static_cast<int>(points.size()) - 1;
  std::vector<TrackControl*> made;
  for (int k = 0; k < count; ++k) {
    TrackControl* n = insertNodeBefore(list, &g);
    if (!n) {
      // "malloc error" is already on standard output; take back what was made.
      for (TrackControl* m : made) removeNode(list, m);
      return kCompErrorGeometry;
    }
    made.push_back(n);
  }

  setCompEnd(f, points.front());
  rebuildCompensatedRecord(list, f);  // cannot fail: planned above

  for (int k = 0; k < count; ++k) {
    TrackControl& n = *made[k];
    n.kind = static_cast<std::uint8_t>((f.kind & ~kind::kMotionMask) |
                                       (static_cast<unsigned>(Motion::Linear) << kind::kMotionShift));
    n.record.ctl = ctl::kLinear;
    n.flags |= nodeflag::kConnecting;
    n.mv = f.mv;
    n.blockWord = f.blockWord;
    std::memcpy(n.savedBlock, f.savedBlock, sizeof n.savedBlock);
    setCompStart(n, points[k]);
    setCompEnd(n, points[k + 1]);
    n.dz = n.da = 0;
    rebuildCompensatedRecord(list, n);
    n.record.ctl &= ~ctl::kPauseAfter;
    n.dwell = 0;
    n.record.dwell = 0;
    n.blockNo = g.blockNo;
    n.displayLine = g.displayLine;
    n.lineNo = g.lineNo + k;
    // A connecting node belongs to g's block: resuming at it re-enters that block.
    n.filePos = g.filePos;
    std::memcpy(n.position, g.position, sizeof n.position);
    std::memcpy(n.start, g.start, sizeof n.start);
    n.resume = g.resume;
  }
  g.lineNo += count;

  setCompStart(g, points.back());
  if (cancelEnd) {
    setCompEnd(g, *cancelEnd);
    rebuildCompensatedRecord(list, g);  // a G1 move
  }
  if (insertedNodes) *insertedNodes = count;
  return 0;
}

// The tangent from `from` to the circle (C, r) touching on the side of `towards`.
bool tangentTouch(Point2D from, Point2D c, double r, Point2D towards, Point2D& t) {
  Point2D t1, t2;
  if (!tangentPoints(from, c, r, t1, t2)) return false;
  t = dist2(t2, towards) < dist2(t1, towards) ? t2 : t1;
  return true;
}

int startUpCorner(const MachineSettings& s, TrackControl& f, TrackControl& g, double r, int side,
                  CornerPath& path) {
  const Shape fs = shapeOf(f), gs = shapeOf(g);
  const Point2D c = toMm(s, g.start[0], g.start[1]);
  const double a = cornerAngle(f, g, side, s);
  if (a <= 90) return kCompErrorStartUp;
  if (a >= 180) {
    path = {offsetPointAt(gs, c, r, side)};
    return 0;
  }
  const Point2D start = toMm(s, f.start[0], f.start[1]);
  Point2D t;
  if (!tangentTouch(start, c, r, offsetPointAt(fs, c, r, side), t)) return kCompErrorGeometry;
  const Line2D approach = lineThroughPoints(static_cast<float>(start.x), static_cast<float>(start.y),
                                            static_cast<float>(t.x), static_cast<float>(t.y));
  Point2D x;
  if (!gs.arc) {
    if (!intersectLines(approach, offsetLine(gs.line, static_cast<float>(r), side), x))
      return kCompErrorGeometry;
    path = {x};
    return 0;
  }
  // The offset arc starts at Pg; its tangent there is perpendicular to the radius through C.
  const Point2D pg = offsetPointAt(gs, c, r, side);
  const Point2D centre = centreOf(gs);
  const Line2D radial = lineThroughPoints(static_cast<float>(c.x), static_cast<float>(c.y),
                                          static_cast<float>(centre.x), static_cast<float>(centre.y));
  const Line2D tangent = perpendicularThrough(static_cast<float>(pg.x), static_cast<float>(pg.y), radial);
  if (!intersectLines(approach, tangent, x)) return kCompErrorGeometry;
  path = {x, pg};
  return 0;
}

// Curvature vector of a segment at P: towards the centre with length 1/radius; zero for a line.
Point2D curvatureAt(const Shape& s, Point2D p) {
  if (!s.arc) return Point2D{0, 0};
  const double r2 = s.circle.r * s.circle.r;
  return Point2D{(s.circle.cx - p.x) / r2, (s.circle.cy - p.y) / r2};
}

// A reversal at C with an arc in it is a cusp: both segments leave C backwards along f. Which of
// them lies on the tool side of the other near C is decided by how they bend (their curvature
// vectors); when g bends further towards the tool than f does, the tool sits in the narrow
// wedge between them and the offset paths cross behind C. Two lines bend alike: never a wedge.
bool toolInsideCusp(const Shape& fs, const Shape& gs, Point2D c, Line2D tf, int side) {
  const Point2D kf = curvatureAt(fs, c), kg = curvatureAt(gs, c);
  const double nx = side == 0 ? tf.a : -tf.a, ny = side == 0 ? tf.b : -tf.b;
  return (kg.x - kf.x) * nx + (kg.y - kf.y) * ny > 1e-9;
}

// Where the offset paths cross inside a cusp: of their crossings the nearest to C among those
// lying back along f (the wedge opens backwards).
bool cuspCrossing(const Shape& fs, const Shape& gs, Point2D c, Line2D tf, double r, int side,
                  Point2D& out) {
  const float rf = static_cast<float>(r);
  Point2D o[2];
  int n = 0;
  if (fs.arc && gs.arc) {
    Circle2D fo, go;
    if (!offsetCircle(fs.circle, rf, side, fo) || !offsetCircle(gs.circle, rf, side, go)) return false;
    const int m = intersectCircles(go, fo, o[0], o[1]);
    n = m == 3 ? 2 : m == 2 ? 1 : 0;
  } else {
    const Line2D line = offsetLine(fs.arc ? gs.line : fs.line, rf, side);
    Circle2D co;
    if (!offsetCircle(fs.arc ? fs.circle : gs.circle, rf, side, co)) return false;
    n = intersectLineCircle(line, co.cx, co.cy, std::fabs(co.r), o[0], o[1]);
  }
  bool found = false;
  for (int k = 0; k < n; ++k) {
    const double along = (o[k].x - c.x) * tf.b - (o[k].y - c.y) * tf.a;
    if (along >= 0) continue;
    if (!found || dist2(o[k], c) < dist2(out, c)) out = o[k];
    found = true;
  }
  return found;
}

int runningCorner(const MachineSettings& s, TrackControl& f, TrackControl& g, double r, int side,
                  CornerPath& path) {
  const Shape fs = shapeOf(f), gs = shapeOf(g);
  const Point2D c = toMm(s, g.start[0], g.start[1]);
  const Line2D tf = tangentAt(fs, c), tg = tangentAt(gs, c);
  const float rf = static_cast<float>(r);
  const Line2D lf = offsetLine(tf, rf, side), lg = offsetLine(tg, rf, side);
  const Point2D pf = offsetPointAt(fs, c, r, side), pg = offsetPointAt(gs, c, r, side);

  Point2D i;
  bool sharp;
  if (!intersectLines(lf, lg, i)) {
    // Parallel tangents. Pointing the same way the path runs on smoothly and both offset points
    // are the same point. Pointing against each other the path reverses at C: the offset of g
    // lies on the far side, and going straight there would cut through the corner, so the
    // reversal is squared off around C like any sharp outside corner.
    if (tf.a * tg.a + tf.b * tg.b >= 0) {
      path = {pg};
      return 0;
    }
    if (toolInsideCusp(fs, gs, c, tf, side)) {
      Point2D p;
      if (!cuspCrossing(fs, gs, c, tf, r, side, p)) return kCompErrorGeometry;
      path = {p};
      return 0;
    }
    sharp = true;
  } else {
    // δ: how far the path turns away from the tool. φ is the direction from C to the tool
    // (f's offset normal), θg g's direction; for G41 the tool is a quarter turn left of the
    // path, so a straight continuation gives δ = 0 and a right turn of 90 degrees δ = π/2.
    double thetaG = std::atan2(-tg.a, tg.b);
    double phi = side == 0 ? std::atan2(tf.b, tf.a) : std::atan2(-tf.b, -tf.a);
    double delta;
    if (side == 0) {
      if (phi < thetaG) phi += 2 * kPi;
      delta = phi - thetaG - kPi / 2;
    } else {
      if (phi > thetaG) thetaG += 2 * kPi;
      delta = thetaG - phi - kPi / 2;
    }
    if (delta < 0 || delta > kPi) {
      Point2D p;
      if (!offsetIntersection(f, g, r, side, s, p)) return kCompErrorGeometry;
      path = {p};
      return 0;
    }
    sharp = dist2(i, c) > 2 * r * r * (1 + kMildMargin);
  }

  if (!sharp) {
    if (!fs.arc && !gs.arc) {
      Point2D p;
      if (!offsetIntersection(f, g, r, side, s, p)) return kCompErrorGeometry;
      path = {p};
    } else if (!fs.arc) {
      path = {i, pg};
    } else if (!gs.arc) {
      path = {pf, i};
    } else {
      path = {pf, i, pg};
    }
    return 0;
  }

  // Squared off at r beyond the corner on both offset paths.
  Point2D e1, e2;
  if (!pointAlongLine(c.x, c.y, lf, r, 0, e1) || !pointAlongLine(c.x, c.y, lg, r, 1, e2))
    return kCompErrorGeometry;
  Point2D e1p = e1, e2p = e2;
  if (fs.arc && !pointAlongLine(pf.x, pf.y, lf, r, 0, e1p)) return kCompErrorGeometry;
  if (gs.arc && !pointAlongLine(pg.x, pg.y, lg, r, 1, e2p)) return kCompErrorGeometry;
  if (!fs.arc && !gs.arc)
    path = {e1, e2};
  else if (!fs.arc)
    path = {e1, e2p, pg};
  else if (!gs.arc)
    path = {pf, e1p, e2};
  else
    path = {pf, e1p, e2p, pg};
  return 0;
}

int cancelCorner(const MachineSettings& s, TrackControl& f, TrackControl& g, Point2D end, double r,
                 int side, CornerPath& path) {
  const Shape fs = shapeOf(f), gs = shapeOf(g);
  const Point2D c = toMm(s, g.start[0], g.start[1]);
  const double a = cornerAngle(f, g, side, s);
  if (a <= 90) return kCompErrorCancel;
  if (a >= 180) {
    path = {offsetPointAt(fs, c, r, side)};
    return 0;
  }
  Point2D t;
  if (!tangentTouch(end, c, r, offsetPointAt(gs, c, r, side), t)) return kCompErrorGeometry;
  const Line2D departure = lineThroughPoints(static_cast<float>(t.x), static_cast<float>(t.y),
                                             static_cast<float>(end.x), static_cast<float>(end.y));
  const float rf = static_cast<float>(r);
  Point2D x;
  if (!fs.arc) {
    if (!intersectLines(departure, offsetLine(fs.line, rf, side), x)) return kCompErrorGeometry;
    path = {x};
    return 0;
  }
  if (!intersectLines(departure, offsetLine(tangentAt(fs, c), rf, side), x)) return kCompErrorGeometry;
  path = {offsetPointAt(fs, c, r, side), x};
  return 0;
}

// An arc the tool does not fit inside (its offset radius would vanish or change sign).
bool arcHasRoom(const TrackControl& g, double r, int side) {
  if (g.motion() != Motion::Circular) return true;
  Circle2D out;
  return offsetCircle(shapeOf(g).circle, static_cast<float>(r), side, out) != 0;
}

}  // namespace

void resetCompensation() {
  compensation.compState = kCompOff;
  compensation.pendingNode = nullptr;
}

void setCompGeometry(const MachineSettings& s, TrackControl& node, std::int32_t endX,
                     std::int32_t endY) {
  const Point2D start = toMm(s, node.start[0], node.start[1]);
  if (node.motion() == Motion::Circular) {
    const double x0 = node.x0() / spm(s, 0), y0 = node.y0() / spm(s, 1);
    const double radius = std::sqrt(x0 * x0 + y0 * y0);
    node.compGeometry[0] = start.x - x0;
    node.compGeometry[1] = start.y - y0;
    node.compGeometry[2] = kind::ccw(node.kind) ? -radius : radius;
    return;
  }
  const Point2D end = toMm(s, endX, endY);
  const Line2D l = lineThroughPoints(static_cast<float>(start.x), static_cast<float>(start.y),
                                     static_cast<float>(end.x), static_cast<float>(end.y));
  node.compGeometry[0] = l.a;
  node.compGeometry[1] = l.b;
  node.compGeometry[2] = l.c;
}

double cornerAngle(const TrackControl& f, const TrackControl& g, int side,
                   const MachineSettings& s) {
  const Point2D c = toMm(s, g.start[0], g.start[1]);
  const Line2D tf = tangentAt(shapeOf(f), c), tg = tangentAt(shapeOf(g), c);
  const double u = std::atan2(-tf.a, tf.b) * 180.0 / kPi;  // (-180, 180]
  double w = std::atan2(-tg.a, tg.b) * 180.0 / kPi;
  if (w < 0) w += 360.0;
  // (u + 180) is the direction back along f; d is the angle from g's direction round to it.
  const double d = (u + 180.0) - w;
  if (d > 0) return side == 0 ? 360.0 - d : d;
  if (d < 0) return side == 1 ? d + 360.0 : -d;
  return 0.0;
}

int offsetIntersection(const TrackControl& f, const TrackControl& g, double r, int side,
                       const MachineSettings& s, Point2D& out) {
  const Shape fs = shapeOf(f), gs = shapeOf(g);
  const Point2D c = toMm(s, g.start[0], g.start[1]);
  const float rf = static_cast<float>(r);

  if (!fs.arc && !gs.arc)
    return intersectLines(offsetLine(fs.line, rf, side), offsetLine(gs.line, rf, side), out);

  if (fs.arc != gs.arc) {
    // Which of the two crossings belongs to this corner is decided on the programmed path (the
    // one nearer C); the offset line and circle keep the same order of crossings.
    const Line2D line = fs.arc ? gs.line : fs.line;
    const Circle2D circle = fs.arc ? fs.circle : gs.circle;
    Point2D o1, o2;
    const int n = intersectLineCircle(line, circle.cx, circle.cy, std::fabs(circle.r), o1, o2);
    if (n == 0) return 0;
    const int chosen = (n == 2 && dist2(o2, c) < dist2(o1, c)) ? 2 : 1;
    Circle2D offsetC;
    if (!offsetCircle(circle, rf, side, offsetC)) return 0;
    const int m = intersectLineCircle(offsetLine(line, rf, side), offsetC.cx, offsetC.cy,
                                      std::fabs(offsetC.r), o1, o2);
    if (m == 0) return 0;
    out = (m == 2 && chosen == 2) ? o2 : o1;
    return 1;
  }

  Point2D o1, o2;
  const int n = intersectCircles(gs.circle, fs.circle, o1, o2);
  if (n == 0) return 0;
  const int chosen = (n == 3 && dist2(o2, c) < dist2(o1, c)) ? 2 : 1;
  Circle2D fo, go;
  if (!offsetCircle(fs.circle, rf, side, fo) || !offsetCircle(gs.circle, rf, side, go)) return 0;
  const int m = intersectCircles(go, fo, o1, o2);
  if (m == 0) return 0;
  if (m == 1) {
    // Both arcs run on one offset circle: they join smoothly at g's offset point.
    out = offsetPointAt(gs, c, r, side);
    return 1;
  }
  out = (m == 3 && chosen == 2) ? o2 : o1;
  return 1;
}

namespace {

// A resumed segment keeps the units it had executed across the rebuild of its record: the
// controller skips them, the planner leaves them out. Units at or beyond its end are kept too:
// a resume at a corner counts the corner's connecting nodes run as done, and the run parse
// hands them on once the corner is built (beyond the end of a segment without one, the feeder
// refuses the run).
int keepSkipped(TrackControl& node, std::int32_t skipped, int built) {
  if (skipped > 0) node.record.skipSteps = skipped;
  return built;
}

int rebuildRecord(const TrackList& list, TrackControl& node);

}  // namespace

int rebuildCompensatedRecord(const TrackList& list, TrackControl& node) {
  const std::int32_t skipped = node.record.skipSteps;
  return keepSkipped(node, skipped, rebuildRecord(list, node));
}

namespace {

int rebuildRecord(const TrackList& list, TrackControl& node) {
  const std::uint32_t kept = node.record.ctl;
  const StepPoint from = compStart(node), to = compEnd(node);
  if (node.motion() != Motion::Circular) {
    node.dx = to.x - from.x;
    node.dy = to.y - from.y;
    buildLineRecord(list, node);
    mergeControl(node, kept);
    return 1;
  }
  ArcPlan plan;
  if (!planArc(list.settings, node, from, to, plan)) return 0;
  if (plan.zeroArc) {
    // Nothing is left of the arc in the plane; a full circle would be wrong. Its helix travel is
    // kept as a straight move of the third axis.
    node.kind = static_cast<std::uint8_t>((node.kind & ~(kind::kMotionMask | kind::kCcw)) |
                                          (static_cast<unsigned>(Motion::Linear) << kind::kMotionShift));
    node.dx = node.dy = 0;
    node.dz = node.helixTravel;
    node.da = 0;
    node.helixTravel = 0;
    buildLineRecord(list, node);
    mergeControl(node, kept);
    return 1;
  }
  node.x0() = plan.x0;
  node.y0() = plan.y0;
  node.x1() = plan.x1;
  node.y1() = plan.y1;
  setCompEnd(node, StepPoint{plan.centre.x + plan.x1, plan.centre.y + plan.y1});
  buildArcRecord(list, node, nullptr);
  mergeControl(node, kept);
  return 1;
}

}  // namespace

namespace {

// compensateBlock for every case but the first (off and staying off), with the state already
// made consistent.
[[gnu::noinline]] int compensateMove(const CompensationBlock& block, TrackList& list,
                                     TrackControl& g, int* insertedNodes) {
  const MachineSettings& s = list.settings;
  CompensationState& st = compensation;

  // The pending node was handed in already (a block without a node of its own): nothing new.
  // Only a running compensation keeps its pending node alive; otherwise the planner may have
  // freed it and the address can belong to a new node.
  if (isRunning(st.compState) && &g == st.pendingNode) return 0;

  const bool on = isCompensationCode(block.compCode);
  const bool wasOn = isCompensationCode(block.previousCompCode);
  const bool running = isRunning(st.compState);
  const StepPoint end{block.endX, block.endY};
  const bool movesXY = end.x != g.start[0] || end.y != g.start[1];
  const bool isG1 = block.motionCode == 1 && g.motion() == Motion::Linear;
  const bool isArc = (block.motionCode == 2 || block.motionCode == 3) &&
                     g.motion() == Motion::Circular;

  // A running compensation can only end by a G40 G1 move; meeting code 40 on both blocks means
  // the G40 came without one, and the last offset segment would never be finished.
  if (!wasOn && running) return kCompErrorBlock;

  // Changing sides in mid-contour would join segments offset to opposite sides at one corner.
  if (on && wasOn && running && block.compCode != block.previousCompCode) return kCompErrorBlock;

  // Running compensation passes over moves it does not offset (G0, Z-only G1): they keep their
  // programmed geometry and the pending node stays where it is.
  if (on && wasOn && running && !(isG1 && movesXY) && !isArc) return 0;
  if (on && wasOn && st.compState == kCompOff) {
    // The G41/G42 block had no motion of its own, so compensation never started.
    st.pendingNode = &g;
    return 0;
  }
  // 3. Start-up.
  if (on && !wasOn) {
    if (!isG1 || !movesXY) return kCompErrorBlock;
    setCompGeometry(s, g, end.x, end.y);
    st.compRadius = block.hasRadiusWord ? std::fabs(block.radiusWord) : 1.0;
    st.compState = kCompStarting;
    st.side = block.compCode - 41;
    setCompStart(g, StepPoint{g.start[0], g.start[1]});
    setCompEnd(g, end);  // until the next corner decides
    st.pendingNode = &g;
    return 0;
  }

  // 4. Cancel of a compensation that never started (its G41/G42 block moved nothing): the move
  // runs as programmed. There is no pending node to finish then.
  if (!on && wasOn && st.compState == kCompOff) {
    if (!isG1) return kCompErrorBlock;
    setCompStart(g, StepPoint{g.start[0], g.start[1]});
    setCompEnd(g, end);
    st.pendingNode = &g;
    return 0;
  }

  if (!st.pendingNode) return kCompErrorGeometry;
  TrackControl& f = *st.pendingNode;
  const double r = st.compRadius;
  CornerPath path;

  // 4. Cancel.
  if (!on && wasOn) {
    if (!isG1) return kCompErrorBlock;
    // With no X/Y motion the end point is the corner itself: no way back to the path.
    if (!movesXY) return kCompErrorGeometry;
    setCompGeometry(s, g, end.x, end.y);
    const int side = block.previousCompCode - 41;
    if (int e = cancelCorner(s, f, g, toMm(s, end.x, end.y), r, side, path)) return e;
    if (int e = commitCorner(list, f, g, path, &end, insertedNodes)) return e;
    st.compState = kCompCancelling;
    st.pendingNode = &g;
    return 0;
  }

  // 5. Start-up corner or running corner. Offsets are taken in X and Y: an XZ or YZ arc has no
  // offset in this plane.
  if (isArc && kind::plane(g.kind) != kPlaneXY) return kCompErrorBlock;
  setCompGeometry(s, g, end.x, end.y);
  const int side = block.compCode - 41;
  if (!arcHasRoom(g, r, side)) return kCompErrorGeometry;
  const int e = st.compState == kCompStarting ? startUpCorner(s, f, g, r, side, path)
                                              : runningCorner(s, f, g, r, side, path);
  if (e) return e;
  if (int ce = commitCorner(list, f, g, path, nullptr, insertedNodes)) return ce;
  setCompEnd(g, end);  // until the next corner decides
  st.compState = kCompOn;
  st.pendingNode = &g;
  return 0;
}

}  // namespace

int compensateBlock(const CompensationBlock& block, int* insertedNodes) {
  if (insertedNodes) *insertedNodes = 0;
  if (!block.list || !block.list->last) return 0;
  TrackList& list = *block.list;
  TrackControl& g = *list.last;
  CompensationState& st = compensation;
  if (st.compState != kCompOff && st.compState != kCompCancelling && !st.pendingNode)
    st.compState = kCompOff;  // nothing to continue from (the list was cleared)

  // 1. Off and staying off (also the block after a cancel).
  if (keepProgrammedPath(block)) return 0;
  return compensateMove(block, list, g, insertedNodes);
}

int endCompensation(TrackList& list) {
  CompensationState& st = compensation;
  if (!isRunning(st.compState) || !st.pendingNode) {
    if (st.compState != kCompCancelling) st.compState = kCompOff;
    return 0;
  }
  TrackControl& f = *st.pendingNode;
  const MachineSettings& s = list.settings;
  const int side = st.side;
  // The pending node still holds its programmed end as compEnd.
  const StepPoint programmedEnd = compEnd(f);
  const Point2D endMm = toMm(s, programmedEnd.x, programmedEnd.y);
  const StepPoint offsetEnd = toSteps(s, offsetPointAt(shapeOf(f), endMm, st.compRadius, side));
  if (f.motion() == Motion::Circular) {
    ArcPlan plan;
    if (!planArc(s, f, compStart(f), offsetEnd, plan)) return kCompErrorGeometry;
  }
  setCompEnd(f, offsetEnd);
  rebuildCompensatedRecord(list, f);
  st.compState = kCompOff;
  return 0;
}

}  // namespace tarnex
