// Cutter radius compensation: the worked programs run block by block the way the interpreter
// calls compensateBlock, checked on the compensated points, the inserted nodes, the rebuilt
// records and the errors.
#include "motion/compensation.h"
#include "motion/segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace tarnex {
namespace {

constexpr double kSpm = 400.0;          // steps per millimetre of X and Y in these tests
constexpr double kStepTol = 1.5 / kSpm;  // rounding to steps, in mm

std::int32_t steps(double mm) { return static_cast<std::int32_t>(std::lround(mm * kSpm)); }

constexpr double kNoP = NAN;

struct PointMm {
  double x, y;
};

// Feeds blocks to compensateBlock as the block interpreter does: one node per motion block,
// built with its programmed geometry, then compensated.
class Compensation : public ::testing::Test {
 protected:
  void SetUp() override { restart(); }
  void TearDown() override {
    setNodeAllocationBudgetForTest(-1);
    clearTrack(list);
  }

  // A new program from (0, 0) in an empty list.
  void restart() {
    clearTrack(list);
    resetCompensation();
    compensation.compRadius = 0;
    posX = posY = posZ = 0;
    prevCode = 40;
    nextLine = 1;
    blockCount = 0;
  }

  // G0/G1 to (x, y, z) mm with compensation code `code` and the P word `p` (kNoP: none).
  int move(int code, int motion, double x, double y, double p = kNoP, double z = 0) {
    TrackControl& n = newNode(motion == 0 ? Motion::Rapid : Motion::Linear, false, kPlaneXY);
    const std::int32_t ex = steps(x), ey = steps(y), ez = steps(z);
    n.dx = ex - posX;
    n.dy = ey - posY;
    n.dz = ez - posZ;
    buildMotionRecord(list, n, nullptr);
    posZ = ez;
    return finish(code, motion, ex, ey, p);
  }
  int line(int code, double x, double y, double p = kNoP) { return move(code, 1, x, y, p); }

  // G2/G3 to (x, y) mm with the centre (i, j) mm relative to the start.
  int arc(int code, int gcode, double x, double y, double i, double j, int plane = kPlaneXY) {
    TrackControl& n = newNode(Motion::Circular, gcode == 3, plane);
    const std::int32_t cx = posX + steps(i), cy = posY + steps(j);
    int x0 = posX - cx, y0 = posY - cy, x1 = steps(x) - cx, y1 = steps(y) - cy;
    // The interpreter moves the end to where the controller's interpolation stops.
    EXPECT_EQ(arcStepCount(x0, y0, x1, y1, gcode == 3 ? 1 : 0, false, nullptr, nullptr), 1);
    n.x0() = x0;
    n.y0() = y0;
    n.x1() = x1;
    n.y1() = y1;
    EXPECT_EQ(buildMotionRecord(list, n, nullptr), 1);
    return finish(code, gcode, cx + x1, cy + y1, kNoP);
  }

  std::vector<TrackControl*> nodes() const {
    std::vector<TrackControl*> v;
    for (TrackControl* n = list.first; n; n = n->next) v.push_back(n);
    return v;
  }

  static PointMm startOf(const TrackControl* n) {
    return {n->compPoints[0] / kSpm, n->compPoints[1] / kSpm};
  }
  static PointMm endOf(const TrackControl* n) { return {n->compPoints[2] / kSpm, n->compPoints[3] / kSpm}; }

  // Every node starts where the one before it ends, and each record moves exactly from its
  // compensated start to its compensated end, so the controller runs the compensated path.
  void expectChained() const {
    const auto v = nodes();
    for (size_t k = 0; k < v.size(); ++k) {
      const TrackControl* n = v[k];
      if (k > 0) {
        EXPECT_EQ(n->compPoints[0], v[k - 1]->compPoints[2]) << "node " << k;
        EXPECT_EQ(n->compPoints[1], v[k - 1]->compPoints[3]) << "node " << k;
      }
      if (n == compensation.pendingNode && compensation.compState != kCompCancelling &&
          compensation.compState != kCompOff)
        continue;  // its end waits for the next corner
      std::int32_t mx, my;
      if (n->motion() == Motion::Circular) {
        mx = n->x1() - n->x0();
        my = n->y1() - n->y0();
      } else {
        mx = n->dx;
        my = n->dy;
      }
      EXPECT_EQ(mx, n->compPoints[2] - n->compPoints[0]) << "node " << k;
      EXPECT_EQ(my, n->compPoints[3] - n->compPoints[1]) << "node " << k;
    }
  }

  TrackList list;
  int lastInserted = 0;

 private:
  TrackControl& newNode(Motion m, bool ccw, int plane) {
    TrackControl* n = appendNode(list);
    n->kind = kind::make(m, ccw, plane);
    n->start[0] = posX;
    n->start[1] = posY;
    n->start[2] = posZ;
    n->mv = 600;
    n->lineNo = n->displayLine = nextLine;
    n->blockNo = ++blockCount;
    return *n;
  }
  int finish(int code, int motion, std::int32_t ex, std::int32_t ey, double p) {
    CompensationBlock b;
    b.list = &list;
    b.compCode = code;
    b.previousCompCode = prevCode;
    b.motionCode = motion;
    b.hasRadiusWord = !std::isnan(p);
    b.radiusWord = p;
    b.endX = ex;
    b.endY = ey;
    const int err = compensateBlock(b, &lastInserted);
    prevCode = code;
    posX = ex;
    posY = ey;
    // The interpreter adds the inserted nodes to the lexer's physical line counter.
    nextLine += 1 + lastInserted;
    return err;
  }

  std::int32_t posX = 0, posY = 0, posZ = 0;
  int prevCode = 40;
  int nextLine = 1;
  int blockCount = 0;
};

#define EXPECT_AT(p, ex, ey)              \
  do {                                    \
    EXPECT_NEAR((p).x, (ex), kStepTol);   \
    EXPECT_NEAR((p).y, (ey), kStepTol);   \
  } while (0)

// G41 P2 G1 X10 Y0; G1 X10 Y10; G40 G1 X0 Y10: both corners turn towards the tool.
TEST_F(Compensation, SquareWithToolInsideBothCorners) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  EXPECT_EQ(compensation.compState, kCompStarting);
  EXPECT_DOUBLE_EQ(compensation.compRadius, 2.0);
  ASSERT_EQ(line(41, 10, 10), 0);
  EXPECT_EQ(compensation.compState, kCompOn);
  ASSERT_EQ(line(40, 0, 10), 0);
  EXPECT_EQ(compensation.compState, kCompCancelling);

  const auto v = nodes();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_AT(startOf(v[0]), 0, 0);
  EXPECT_AT(endOf(v[0]), 8, 0);
  EXPECT_AT(startOf(v[1]), 8, 0);
  EXPECT_AT(endOf(v[1]), 8, 10);
  EXPECT_AT(startOf(v[2]), 8, 10);
  EXPECT_AT(endOf(v[2]), 0, 10);
  EXPECT_EQ(v[0]->dx, steps(8));
  EXPECT_EQ(v[0]->dy, 0);
  EXPECT_EQ(v[2]->dx, steps(-8));
  expectChained();

  // The block after the cancel finds code 40 twice and switches compensation off.
  ASSERT_EQ(line(40, 0, 0), 0);
  EXPECT_EQ(compensation.compState, kCompOff);
  EXPECT_AT(startOf(nodes().back()), 0, 10);
}

TEST_F(Compensation, StartUpDirectlyFollowedByCancel) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(40, 10, 10), 0);
  EXPECT_EQ(compensation.compState, kCompCancelling);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_AT(startOf(v[0]), 0, 0);
  EXPECT_AT(endOf(v[0]), 10, 2);
  EXPECT_AT(endOf(v[1]), 10, 10);
  expectChained();
}

// Leaving an arc with a turn of 45 degrees away from the tool: the arc ends at its offset point,
// one line runs on along its offset tangent to where the departure line, tangent to the circle
// of radius r around the corner, begins.
TEST_F(Compensation, CancelAfterArcTurningAway) {
  const double s = std::sqrt(0.5);
  ASSERT_EQ(line(41, 10, 0, 1), 0);
  ASSERT_EQ(arc(41, 3, 15, 5, 0, 5), 0);  // quarter circle, arrives heading north
  ASSERT_EQ(line(40, 15 + 10 * s, 5 + 10 * s), 0);
  EXPECT_EQ(lastInserted, 1);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_AT(endOf(v[1]), 14, 5);
  const PointMm x = endOf(v[2]);
  EXPECT_NEAR(x.x, 14, kStepTol);
  EXPECT_GT(x.y, 5);
  const PointMm e = endOf(v[3]);
  EXPECT_AT(e, 15 + 10 * s, 5 + 10 * s);
  // The departure line X -> E touches the circle of radius 1 around the corner (15, 5).
  const double cross = (e.x - x.x) * (5 - x.y) - (e.y - x.y) * (15 - x.x);
  EXPECT_NEAR(std::fabs(cross) / std::hypot(e.x - x.x, e.y - x.y), 1.0, 2 * kStepTol);
  expectChained();
}

TEST_F(Compensation, CornerAngleOfTwoLines) {
  struct Case {
    double gx, gy;  // direction of g after f ran east
    double left, right;
  } cases[] = {
      {0, 1, 270, 90},    // left turn: tool inside for G41
      {0, -1, 90, 270},   // right turn
      {1, 0, 180, 180},   // straight on
      {1, 1, 225, 135},   // 45 degrees left
      {-1, 0, 0, 0},      // reversal
  };
  for (const auto& c : cases) {
    TrackControl f, g;
    f.kind = g.kind = kind::make(Motion::Linear);
    f.start[0] = 0;
    g.start[0] = steps(10);
    setCompGeometry(list.settings, f, steps(10), 0);
    setCompGeometry(list.settings, g, steps(10 + c.gx), steps(c.gy));
    EXPECT_NEAR(cornerAngle(f, g, 0, list.settings), c.left, 1e-4) << c.gx << "," << c.gy;
    EXPECT_NEAR(cornerAngle(f, g, 1, list.settings), c.right, 1e-4) << c.gx << "," << c.gy;
  }
}

// The same square with G42: turning left at the first corner is a 90 degree turn away from a
// tool on the right.
TEST_F(Compensation, StartUpCornerOf90DegreesIsError28AndChangesNothing) {
  ASSERT_EQ(line(42, 10, 0, 2), 0);
  TrackControl* startUp = nodes()[0];
  const MotionRecord before = startUp->record;
  EXPECT_EQ(line(42, 10, 10), kCompErrorStartUp);
  EXPECT_EQ(compensation.compState, kCompStarting);
  EXPECT_EQ(compensation.pendingNode, startUp);
  EXPECT_EQ(nodes().size(), 2u);
  EXPECT_EQ(std::memcmp(&before, &startUp->record, sizeof before), 0);
}

TEST_F(Compensation, CancelCornerOf90DegreesIsError29) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 10, 10), 0);
  EXPECT_EQ(line(40, 20, 10), kCompErrorCancel);
  EXPECT_EQ(compensation.compState, kCompOn);
}

TEST_F(Compensation, RadiusFromTheStartUpBlock) {
  ASSERT_EQ(line(41, 10, 0), 0);
  EXPECT_DOUBLE_EQ(compensation.compRadius, 1.0);
  ASSERT_EQ(line(41, 10, 10, 5), 0);  // a P word after start-up changes nothing
  EXPECT_DOUBLE_EQ(compensation.compRadius, 1.0);
  EXPECT_AT(endOf(nodes()[0]), 9, 0);

  restart();
  ASSERT_EQ(line(41, 10, 0, -2), 0);  // the side comes from G41, the size from |P|
  ASSERT_EQ(line(41, 10, 10), 0);
  EXPECT_AT(endOf(nodes()[0]), 8, 0);
}

// Degenerate cases met by the building blocks directly.
TEST_F(Compensation, DegenerateArcs) {
  // Two arcs on one circle: their offsets coincide, the joint is g's offset point.
  TrackControl f, g;
  f.kind = g.kind = kind::make(Motion::Circular);  // clockwise, centre (0, 0), radius 5
  f.start[0] = steps(-5);
  f.x0() = steps(-5);
  g.start[1] = steps(5);
  g.y0() = steps(5);
  setCompGeometry(list.settings, f, 0, steps(5));
  setCompGeometry(list.settings, g, steps(5), 0);
  Point2D p;
  ASSERT_EQ(offsetIntersection(f, g, 1, 0, list.settings, p), 1);
  EXPECT_NEAR(p.x, 0, 1e-9);
  EXPECT_NEAR(p.y, 6, 1e-9);  // clockwise: left of travel is outside

  // An arc whose compensated ends fall on one step although it was not programmed as a full
  // circle keeps only its helix travel instead of turning into a full circle.
  TrackControl* n = appendNode(list);
  n->kind = kind::make(Motion::Circular, true);
  n->start[0] = steps(3);
  n->x0() = steps(3);
  n->x1() = steps(2.9);
  n->y1() = steps(std::sqrt(9 - 2.9 * 2.9));
  n->helixTravel = -40;
  n->mv = 600;
  n->record.ctl = ctl::kSpindleCmd;
  setCompGeometry(list.settings, *n, 0, 0);
  n->compPoints[0] = n->compPoints[2] = steps(0.1);
  ASSERT_EQ(rebuildCompensatedRecord(list, *n), 1);
  EXPECT_EQ(n->motion(), Motion::Linear);
  EXPECT_EQ(n->dx, 0);
  EXPECT_EQ(n->dy, 0);
  EXPECT_EQ(n->dz, -40);
  EXPECT_EQ(n->record.step, 40);
  EXPECT_TRUE(n->record.ctl & ctl::kSpindleCmd);
}

// Start-up to a line turning away from the tool by 45 degrees: the approach runs along the
// tangent from the start point to the circle of radius r around the corner.
TEST_F(Compensation, StartUpAlongTangentWhenTurningAway) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 20, -10), 0);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 2u);
  const PointMm x = endOf(v[0]);
  // X lies on g's offset line, r to the left of g ...
  const double s = std::sqrt(0.5);
  EXPECT_NEAR(s * (x.x - 10) + s * x.y, 2.0, kStepTol);
  // ... and the approach from (0, 0) to X touches the circle of radius 2 around (10, 0).
  const double len = std::hypot(x.x, x.y);
  EXPECT_NEAR(std::fabs(x.x * 0 - x.y * 10) / len, 2.0, 2 * kStepTol);
  EXPECT_AT(startOf(v[1]), x.x, x.y);
}

// From the start-up straight on east to (20, 0), then g turns away from the tool by 60 or 120
// degrees.
TEST_F(Compensation, OutsideCornersMildAndSharp) {
  const double kDeg = 3.141592653589793 / 180;
  for (double turn : {60.0, 90.0, 100.0, 120.0}) {
    SCOPED_TRACE(turn);
    restart();
    ASSERT_EQ(line(41, 10, 0, 2), 0);
    ASSERT_EQ(line(41, 20, 0), 0);
    const double dx = std::cos(-turn * kDeg), dy = std::sin(-turn * kDeg);
    ASSERT_EQ(line(41, 20 + 10 * dx, 10 * dy), 0);
    expectChained();
    const auto v = nodes();
    EXPECT_AT(startOf(v[1]), 10, 2);  // the straight start-up corner
    const PointMm fEnd = endOf(v[1]);
    const PointMm gStart = startOf(v.back());
    if (turn <= 90) {
      // Extended to the crossing I of the offset lines, |I - C|^2 = r^2 / cos^2(turn / 2).
      ASSERT_EQ(v.size(), 3u);
      EXPECT_EQ(lastInserted, 0);
      EXPECT_NEAR(fEnd.y, 2, kStepTol);
      const double c = std::cos(turn / 2 * kDeg);
      EXPECT_NEAR(std::pow(fEnd.x - 20, 2) + std::pow(fEnd.y, 2), 4 / (c * c), 0.01);
      EXPECT_AT(gStart, fEnd.x, fEnd.y);
    } else {
      // Squared off: r past the corner on f's offset line, a chord, r before it on g's.
      ASSERT_EQ(v.size(), 4u);
      EXPECT_EQ(lastInserted, 1);
      EXPECT_AT(fEnd, 22, 2);
      const double nx = -dy, ny = dx;  // g's left normal
      EXPECT_AT(gStart, 20 + 2 * nx - 2 * dx, 2 * ny - 2 * dy);
      EXPECT_EQ(v[2]->motion(), Motion::Linear);
      EXPECT_AT(startOf(v[2]), 22, 2);
      EXPECT_AT(endOf(v[2]), gStart.x, gStart.y);
    }
  }
}

// A line into an arc whose start turns 45 degrees away from the tool: f ends where the offset
// tangents cross, one line joins it to the start of the offset arc.
TEST_F(Compensation, LineIntoArcAt45DegreesInsertsOneLine) {
  const double s = std::sqrt(0.5);
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 20, 0), 0);
  // Counter-clockwise, radius 10, leaving (20, 0) towards the south-east.
  ASSERT_EQ(arc(41, 3, 20 + 20 * s, 0, 10 * s, 10 * s), 0);
  EXPECT_EQ(lastInserted, 1);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_AT(endOf(v[1]), 20 + 2 / s - 2, 2);  // I: y = 2 meets the offset tangent
  EXPECT_AT(startOf(v[2]), 20 + 2 / s - 2, 2);
  EXPECT_AT(endOf(v[2]), 20 + 2 * s, 2 * s);  // Pg: the corner moved by r towards the centre
  EXPECT_AT(startOf(v[3]), 20 + 2 * s, 2 * s);
  // The inserted node: a feed line with f's feed and g's block, ahead of g in the numbering.
  EXPECT_EQ(v[2]->motion(), Motion::Linear);
  EXPECT_TRUE(v[2]->record.ctl & ctl::kLinear);
  EXPECT_TRUE(v[2]->record.ctl & ctl::kFeed);
  EXPECT_EQ(v[2]->mv, v[1]->mv);
  EXPECT_EQ(v[2]->blockNo, 3);
  EXPECT_EQ(v[2]->lineNo, 3);
  EXPECT_EQ(v[3]->lineNo, 4);
  expectChained();
}

TEST_F(Compensation, ZeroRadiusKeepsTheProgrammedPath) {
  const double s = std::sqrt(0.5);
  ASSERT_EQ(line(41, 10, 0, 0), 0);
  ASSERT_EQ(line(41, 20, 0), 0);
  ASSERT_EQ(arc(41, 3, 20 + 20 * s, 0, 10 * s, 10 * s), 0);
  EXPECT_EQ(lastInserted, 0);  // I and Pg are both the corner: no zero-length node
  ASSERT_EQ(nodes().size(), 3u);
  EXPECT_AT(endOf(nodes()[1]), 20, 0);
  EXPECT_AT(startOf(nodes()[2]), 20, 0);
}

// Inside corners into arcs: the offset line meets the offset arc at the crossing nearer the
// corner; an arc the tool does not fit inside has no offset path.
TEST_F(Compensation, InsideCornerIntoArc) {
  struct Case {
    double radius;
    int error;
  } cases[] = {{5, 0}, {1, kCompErrorGeometry}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    restart();
    ASSERT_EQ(line(41, 10, 0, 2), 0);
    ASSERT_EQ(line(41, 20, 0), 0);
    // Counter-clockwise, leaving (20, 0) northwards: a left turn, the tool inside the arc.
    ASSERT_EQ(arc(41, 3, 20 - 2 * c.radius, 0, -c.radius, 0), c.error);
    if (c.error) {
      EXPECT_EQ(nodes().size(), 3u);
      EXPECT_EQ(compensation.pendingNode, nodes()[1]);
      continue;
    }
    EXPECT_EQ(lastInserted, 0);
    EXPECT_AT(endOf(nodes()[1]), 15 + std::sqrt(5.0), 2);
    EXPECT_AT(startOf(nodes()[2]), 15 + std::sqrt(5.0), 2);
    expectChained();
  }
}

// At an outside corner the offset of an arc smaller than the tool would run around the far side
// of its centre; it is refused as well.
TEST_F(Compensation, ArcSmallerThanToolAtOutsideCornerIsError27) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 20, 0), 0);
  // Counter-clockwise radius 1 leaving southwards: a right turn away from the tool.
  EXPECT_EQ(arc(41, 3, 22, 0, 1, 0), kCompErrorGeometry);
}

// Two clockwise arcs meeting in a cusp with the tool above them: the offset circles cross at
// (10, -5 + sqrt(r'^2 - 25)), r' = sqrt(50) + 2.
TEST_F(Compensation, InsideCornerBetweenTwoArcs) {
  ASSERT_EQ(move(40, 0, -10, 0), 0);
  ASSERT_EQ(line(41, 0, 0, 2), 0);
  ASSERT_EQ(arc(41, 2, 10, 0, 5, -5), 0);
  ASSERT_EQ(arc(41, 2, 20, 0, 5, -5), 0);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 4u);
  const double ro = std::sqrt(50.0) + 2;
  EXPECT_AT(startOf(v[2]), -std::sqrt(2.0), std::sqrt(2.0));  // start-up into the arc
  EXPECT_AT(endOf(v[2]), 10, -5 + std::sqrt(ro * ro - 25));
  EXPECT_AT(startOf(v[3]), 10, -5 + std::sqrt(ro * ro - 25));
  // The rebuilt arc runs on the offset circle about the programmed centre.
  EXPECT_NEAR(std::hypot(v[2]->x0(), v[2]->y0()) / kSpm, ro, 2 * kStepTol);
  EXPECT_NEAR(std::hypot(v[2]->x1(), v[2]->y1()) / kSpm, ro, 2 * kStepTol);
  expectChained();
}

TEST_F(Compensation, CollinearLinesJoinAtThePerpendicularOffset) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 20, 0), 0);
  ASSERT_EQ(line(41, 30, 0), 0);
  EXPECT_EQ(lastInserted, 0);
  ASSERT_EQ(line(40, 40, 0), 0);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_AT(endOf(v[0]), 10, 2);
  EXPECT_AT(endOf(v[1]), 20, 2);
  EXPECT_AT(endOf(v[2]), 30, 2);
  EXPECT_AT(endOf(v[3]), 40, 0);
  expectChained();
}

// A path that turns straight back would otherwise jump across the programmed line; it is taken
// round the end at distance r.
TEST_F(Compensation, ReversalIsSquaredOffAroundTheCorner) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 20, 0), 0);
  ASSERT_EQ(line(41, 10, 0), 0);
  EXPECT_EQ(lastInserted, 1);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_AT(endOf(v[1]), 22, 2);
  EXPECT_AT(startOf(v[2]), 22, 2);
  EXPECT_AT(endOf(v[2]), 22, -2);
  EXPECT_AT(startOf(v[3]), 22, -2);
  expectChained();
}

// Sharp outside corners insert one (line -> line), two (line -> arc) or three (arc -> arc)
// nodes; each shifts the line numbers of what follows by one.
TEST_F(Compensation, InsertedNodesShiftLineNumbers) {
  const double h = 5 * std::sqrt(3.0);
  ASSERT_EQ(line(41, 10, 0, 1), 0);
  ASSERT_EQ(line(41, 20, 0), 0);
  ASSERT_EQ(line(41, 15, -h), 0);  // 120 degrees to the right
  EXPECT_EQ(lastInserted, 1);
  // Clockwise half circle leaving northwards: 150 degrees to the right.
  ASSERT_EQ(arc(41, 2, 25, -h, 5, 0), 0);
  EXPECT_EQ(lastInserted, 2);
  // The half circle arrives heading south; the next clockwise arc leaves at 150 degrees
  // (120 degrees to the right).
  ASSERT_EQ(arc(41, 2, 25 + 2.5 - 5 * std::sqrt(0.75), -h + 5 * std::sqrt(0.75) + 2.5, 2.5,
                5 * std::sqrt(0.75)),
            0);
  EXPECT_EQ(lastInserted, 3);

  // Block k's inserted nodes take its line number and the ones after; the block follows them,
  // and the next block's number has moved on by as much.
  std::vector<int> lines, blocks;
  for (const TrackControl* n : nodes()) {
    lines.push_back(n->lineNo);
    blocks.push_back(n->blockNo);
  }
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(blocks, (std::vector<int>{1, 2, 3, 3, 4, 4, 4, 5, 5, 5, 5}));
  expectChained();
}

// Arcs that turn the path straight back (a cusp): with the tool in the wedge the offset paths
// are cut where they cross behind the corner; with the tool outside the corner is squared off.
TEST_F(Compensation, CuspBetweenLineAndArc) {
  for (int code : {41, 42}) {
    SCOPED_TRACE(code);
    restart();
    ASSERT_EQ(line(code, 10, 0, 2), 0);
    ASSERT_EQ(line(code, 20, 0), 0);
    // Clockwise, centre (20, 5): leaves (20, 0) westwards and bends up over the line.
    ASSERT_EQ(arc(code, 2, 20, 10, 0, 5), 0);
    const auto v = nodes();
    if (code == 41) {
      ASSERT_EQ(v.size(), 3u);
      EXPECT_AT(endOf(v[1]), 20 - std::sqrt(40.0), 2);
      EXPECT_AT(startOf(v[2]), 20 - std::sqrt(40.0), 2);
    } else {
      ASSERT_EQ(v.size(), 5u);  // round the corner: E1 -> E2' -> Pg
      EXPECT_AT(endOf(v[1]), 22, -2);
      EXPECT_AT(endOf(v[2]), 22, 2);
      EXPECT_AT(startOf(v[4]), 20, 2);
    }
    expectChained();
  }
}

TEST_F(Compensation, Error26Cases) {
  // G41 with G0 motion.
  EXPECT_EQ(move(41, 0, 10, 0, 2), kCompErrorBlock);
  EXPECT_EQ(compensation.compState, kCompOff);
  restart();
  // G41 with only a Z move.
  EXPECT_EQ(move(41, 1, 0, 0, 2, -1), kCompErrorBlock);
  restart();
  // G40 with G2.
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 10, 10), 0);
  EXPECT_EQ(arc(40, 2, 0, 10, -5, 0), kCompErrorBlock);
  restart();
  // G40 with G0.
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  EXPECT_EQ(move(40, 0, 0, 0), kCompErrorBlock);
  restart();
  // G40 on a line of its own (no node), then any move: the cancel was not a G1 move.
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 10, 10), 0);
  EXPECT_EQ(move(40, 0, 0, 0), kCompErrorBlock);  // the G40 line's code is the previous one
  restart();
  // G41 to G42 without a cancel.
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  EXPECT_EQ(line(42, 10, 10), kCompErrorBlock);
  restart();
  // An XZ arc while compensation runs.
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  EXPECT_EQ(arc(41, 2, 20, 0, 5, 0, kPlaneXZ), kCompErrorBlock);
}

TEST_F(Compensation, SameNodeHandedInTwiceChangesNothing) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 10, 10), 0);
  TrackControl* g = nodes()[1];
  const std::int32_t before[4] = {g->compPoints[0], g->compPoints[1], g->compPoints[2], g->compPoints[3]};
  CompensationBlock again;
  again.list = &list;
  again.compCode = again.previousCompCode = 41;
  again.motionCode = 1;
  again.endX = steps(10);
  again.endY = steps(10);
  EXPECT_EQ(compensateBlock(again), 0);
  EXPECT_EQ(nodes().size(), 2u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(g->compPoints[k], before[k]);
}

TEST_F(Compensation, CancelWithoutXYMotionIsError27) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 10, 10), 0);
  EXPECT_EQ(move(40, 1, 10, 10, kNoP, 5), kCompErrorGeometry);
}

// Z moves between offset moves keep their geometry; the corner is still resolved between the
// two XY moves, and the Z move runs at f's compensated end.
TEST_F(Compensation, ZMoveInsideTheContourIsPassedOver) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(move(41, 1, 10, 0, kNoP, -1), 0);
  ASSERT_EQ(line(41, 10, 10), 0);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[1]->dx, 0);
  EXPECT_EQ(v[1]->dy, 0);
  EXPECT_EQ(v[1]->dz, steps(-1));
  EXPECT_AT(endOf(v[0]), 8, 0);
  EXPECT_AT(startOf(v[2]), 8, 0);
}

// Rebuilding keeps the interpreter's bits (pause, spindle, coolant, program end) and takes the
// geometry bits from the new record; connecting nodes never pause.
TEST_F(Compensation, RebuiltRecordsKeepTheInterpreterBits) {
  const std::uint32_t mbits = ctl::kPauseAfter | ctl::kSpindleCmd | ctl::kSpindleOn |
                              ctl::kCoolantCmd | ctl::kCoolantOn | ctl::kEndM30;
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 20, 0), 0);
  nodes()[1]->record.ctl |= mbits;
  ASSERT_EQ(line(41, 20 - 5, -5 * std::sqrt(3.0)), 0);  // sharp: one inserted node
  const auto v = nodes();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[1]->record.ctl & mbits, mbits);
  EXPECT_EQ(v[1]->record.step, steps(22) - steps(10));  // (10, 2) -> (22, 2)
  EXPECT_EQ(v[2]->record.ctl & mbits, 0u);
  EXPECT_EQ(v[2]->dwell, 0);
  EXPECT_EQ(v[2]->record.dwell, 0);
}

TEST_F(Compensation, OutOfMemoryLeavesEverythingAsItWas) {
  ASSERT_EQ(line(41, 10, 0, 2), 0);
  ASSERT_EQ(line(41, 20, 0), 0);
  TrackControl* f = nodes()[1];
  const MotionRecord before = f->record;
  const std::int32_t endBefore[2] = {f->compPoints[2], f->compPoints[3]};
  setNodeAllocationBudgetForTest(1);  // the new block's node, but no connecting node
  EXPECT_EQ(line(41, 20 - 5, -5 * std::sqrt(3.0)), kCompErrorGeometry);
  EXPECT_EQ(nodes().size(), 3u);
  EXPECT_EQ(list.count.load(), 3);
  EXPECT_EQ(compensation.pendingNode, f);
  EXPECT_EQ(compensation.compState, kCompOn);
  EXPECT_EQ(std::memcmp(&before, &f->record, sizeof before), 0);
  EXPECT_EQ(f->compPoints[2], endBefore[0]);
  EXPECT_EQ(f->compPoints[3], endBefore[1]);
}

// A contour with a full circle in it stays a full circle and the path stays chained through the
// arcs; endCompensation finishes a contour left without G40.
TEST_F(Compensation, FullCircleAndEndWithoutCancel) {
  ASSERT_EQ(line(41, 10, 0, 1), 0);
  ASSERT_EQ(line(41, 20, 0), 0);
  ASSERT_EQ(arc(41, 3, 20, 0, 0, 5), 0);  // full circle, tool inside: radius 4
  ASSERT_EQ(line(41, 30, 0), 0);
  ASSERT_EQ(line(41, 30, 10), 0);
  ASSERT_EQ(endCompensation(list), 0);
  EXPECT_EQ(compensation.compState, kCompOff);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 5u);
  const TrackControl* circle = v[2];
  EXPECT_EQ(circle->x0(), circle->x1());
  EXPECT_EQ(circle->y0(), circle->y1());
  EXPECT_NEAR(std::hypot(circle->x0(), circle->y0()) / kSpm, 4, 2 * kStepTol);
  EXPECT_AT(endOf(v[4]), 29, 10);
  expectChained();
}

// A G40 on a line of its own right before the end: the parse ends with compensation running
// and the last segment is finished on the side it was started with.
TEST_F(Compensation, EndWithoutCancelUsesTheStartedSide) {
  ASSERT_EQ(line(42, 10, 0, 2), 0);
  ASSERT_EQ(line(42, 10, -10), 0);
  ASSERT_EQ(endCompensation(list, 40), 0);
  const auto v = nodes();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_AT(endOf(v[0]), 8, 0);
  EXPECT_AT(endOf(v[1]), 8, -10);
  expectChained();
  EXPECT_EQ(endCompensation(list), 0);  // nothing left to do
  EXPECT_AT(endOf(v[1]), 8, -10);
}

}  // namespace
}  // namespace tarnex
