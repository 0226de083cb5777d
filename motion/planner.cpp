// How a chain is planned
// ----------------------
// Speeds are levels of the ramp table: level 0 is the start velocity tv, each level up is one
// acceleration step of the table, so "accelerate by k levels" takes k steps. A segment of n steps
// with start level st, feed level F (its fullstep) and end level end (the level of the junction
// with the next segment) gets this profile:
//
//   level
//      F |          ______________________
//        |         /                      \   cruise at F
//        |        /                        \  then slow
//     st |_______/ accelerate    decelerate \  to end
//        |       :                           \_______ end (the next segment starts here)
//        +-------+------+---------------+-----+------> step index
//                0      U            downstep  n
//   upstep = U = F - st, downstep = n - D (one less when U and D are both non-zero), D = F - end.
//
// The record carries it as v = the period of level st, u1 = upstep, d1 = downstep and the ramp
// address of the entry the controller walks next: it takes the next faster entry on each of the
// steps 1..u1 and the next slower one on each step after d1.
//
// When n is too short for U + D + 1 steps the trapezoid becomes a triangle whose peak lies
// where the rising and the falling line meet: c = (st + n + end) / 2 - st steps up.
//
// Forward rule (junctionLevel, once per new node). The junction level L between a node and the
// next is min(fullstep of both, corner limit). Collinear segments have no corner limit; a corner
// of 90 degrees or more, a dwell, a pause or single-block mode forces L = 0, a stop, which closes
// the chain. Otherwise the corner speed (mm/s) is the lowest of, for every axis i with the unit
// directions u (out of the node) and w (into the next):
//   corner rule   v * |w_i - u_i| <= a_i * kCornerTimeS        the axis' speed jumps at the
//                                                              vertex; a_i = min(acc_i, polylineAcc)
//   curve rule    for each of the newest segments k (k = 0 the node itself) with direction b_k and
//                 the path c_k between it and the vertex (the segments newer than it), over at
//                 least the distance the feed covers in kCurveTimeS:
//                 v * |w_i - b_k,i| <= acc_i * kCurveTimeS, or
//                 v^2 * |w_i - b_k,i| <= acc_i * (c_k + (length of k + length of next) / 2)
// The curve rule holds the change of every axis' speed from segment k to the next to its
// acceleration over a window of kCurveTimeS or over the time the path between them takes,
// whichever is longer - what the machine's peak measurement sees. On a curve of radius r cut into
// lines the direction changes by about (c_k + one line) / r, so the rule is the centripetal limit
// v^2 / r <= acc however the curve is cut (and however the rounding of short lines to whole steps
// spreads the turn over the vertices); a lone corner between long lines is held by the corner
// rule. A corner speed below kRampReserveBelow of the feed is worked out again with what the
// table's ramp at that speed leaves of each acceleration: such a corner has ramps beside it. The
// corner speed, as the speed of the node's table axis (its share of the path, or the next node's
// share when that is smaller; for an arc, the plane axis that steps in every move), caps L; below
// the start velocity it is a stop. The next node starts at L.
//
// Window rule (windowSpeed): the vertices of the last pieces within two windows' path behind the
// junction, each a jump of the unit direction, seen as the machine's peak measurement sees them:
// centred on a vertex c, at speed v, axis i accelerates by (v / W) |sum over vertices j of
// max(0, 1 - |s_j - c| / (v W)) * jump_j,i| (W = kCurveTimeS). The highest v at which that stays
// within acc_i for every centre that still sees the junction's own vertex caps the corner speed;
// a lone vertex is left to the corner rule. Where it holds the path below the feed, the table's
// ramp at that speed comes off every axis' budget and the rule is worked out again: the path
// ramps into, out of or through such a bend.
//
// Arcs (arcRampLevel). An arc that starts or ends below its feed level climbs or slows down
// inside itself at the table's rate while it turns; its top level is the highest at which its
// turn K v^2 / r and the ramp (the table's acceleration there, or the ramp's whole speed change
// over a window when that is less) stay within the plane axes' acceleration. Planning the arc
// caps its end at that level and, when it starts above it, lowers its start and walks back.
//
// Long chains. A chain without a stop is not closed by force: every kReleaseJunctions junctions
// it is planned as if it ended at rest after its newest node, and the nodes before its last
// stretch of at least (top level + 1) ramp steps are released. Whatever follows, a backward
// correction from a later node sheds at least one level per step of that stretch, so it stops
// inside it: the released plans are final, and the look-ahead the planner keeps is that stretch
// (a full stop from the top speed) plus up to kReleaseJunctions nodes.

// Backward rule (planSegment / backPropagate, when the chain is planned). A segment that cannot
// shed its start level down to its end level within its n steps (st - end >= n) starts lower
// instead, at end + n - 1, and the same test walks back through the chain: each predecessor p
// may start at most p.step - 1 levels above the start of the node after it. The walk never passes
// the chain's first node, which starts from rest, so released nodes are never touched.
//
// Worked example: three collinear segments with F = 10 and lengths 30, 5 and 3, the last ending
// at rest. Forward: the junctions are 10 and 10. Planning C (n 3, st 10, end 0) finds 10 - 0 >= 3:
// C starts at 0 + 3 - 1 = 2. Walking back, B (n 5, st 10) cannot reach 2 either (10 - 2 >= 5):
// B starts at 2 + 5 - 1 = 6. A (st 0) can reach 6, so the walk stops and A and B are planned
// again: A accelerates 10 levels and decelerates 4 (downstep 30 - 4 - 1 = 25); B is a
// triangle that only decelerates from 6 to 2 (upstep 0, downstep 1); C decelerates from 2 to 0.
//
//   level 10 |    ______
//          6 |   /      \__
//          2 |  /          \_
//          0 |_/             \_
//              A (30)     B(5) C(3)

#include "motion/planner.h"

#include "motion/geometry.h"
#include "motion/segments.h"
#include "motion/speed_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tarnex {

namespace {

// cos(1.5707963267948966) in double: the largest cosine whose angle is not below pi/2.
constexpr double kCosHalfPi = 6.123233995736766e-17;

// The two axes of an arc's plane: XY, XZ, YZ.
constexpr int kPlaneAxes[3][2] = {{0, 1}, {0, 2}, {1, 2}};

struct Direction {
  double steps[4] = {0, 0, 0, 0};  // direction of travel as a vector of step counts
  int mainAxis = 0;
};

Direction arcDirection(const TrackControl& n, const MachineSettings& s, bool exit);

// Direction of travel at the end (exit) or the start (entry) of a node.
inline Direction travelDirection(const TrackControl& n, const MachineSettings& s, bool exit) {
  if (!(n.record.ctl & ctl::kLinear)) return arcDirection(n, s, exit);
  Direction d;
  d.steps[0] = n.dx;
  d.steps[1] = n.dy;
  d.steps[2] = n.dz;
  d.steps[3] = n.da;
  d.mainAxis = ctl::axisField(n.record.ctl);
  return d;
}

// An arc's direction is its radius vector at the point turned a quarter turn in the arc's
// sense, computed in millimetres so that unequal steps per millimetre do not skew it.
[[gnu::noinline]] Direction arcDirection(const TrackControl& n, const MachineSettings& s, bool exit) {
  Direction d;
  const int plane = std::clamp(kind::plane(n.kind), 0, 2);
  const int ax = kPlaneAxes[plane][0], ay = kPlaneAxes[plane][1];
  const double spmX = s.stepPulse[ax] ? s.stepPulse[ax] : 1;
  const double spmY = s.stepPulse[ay] ? s.stepPulse[ay] : 1;
  double x = (exit ? n.x1() : n.x0()) / spmX;
  double y = (exit ? n.y1() : n.y0()) / spmY;
  rotateQuarterTurn(x, y, kind::ccw(n.kind) ? 1 : 0);
  d.steps[ax] = x * spmX;
  d.steps[ay] = y * spmY;
  // The main axis is the plane axis that dominates the direction (by magnitude; ties go to the
  // first), as for lines.
  d.mainAxis = std::fabs(d.steps[ax]) >= std::fabs(d.steps[ay]) ? ax : ay;
  return d;
}

// A direction of travel in millimetres: axis by axis the steps over the steps per millimetre,
// and the square of its length, summed X to A.
void toMillimetres(const Direction& d, const MachineSettings& s, double (&mm)[4], double& lengthSq) {
  lengthSq = 0;
  for (int a = 0; a < 4; ++a) {
    const double spm = s.stepPulse[a] ? s.stepPulse[a] : 1;
    mm[a] = d.steps[a] / spm;
    lengthSq += mm[a] * mm[a];
  }
}

}  // namespace

SpeedPlanner::SpeedPlanner(TrackList& list) : list_(list) { reset(); }

void SpeedPlanner::reset() { reset(currentUpDownTable()); }

void SpeedPlanner::reset(std::shared_ptr<const UpDownTable> table) {
  if (table != table_) {
    for (auto& row : conversions_)
      for (auto& memo : row) memo.clear();
  }
  table_ = std::move(table);
  convertsBetweenAxes_ = table_ && !table_->shared;
  for (int a = 0; a < kAxisCount; ++a) {
    topLevels_[a] = table_ ? std::max(table_->blockSize(a) - 2, 0) : 0;
    blockBases_[a] = table_ ? table_->blockBase(a) : 1;
  }
  entries_ = table_ ? table_->udConfirmedTable.data() : nullptr;
  entryCount_ = table_ ? table_->udConfirmedTable.size() : 0;
  chainStart_ = nullptr;
  planCursor_ = nullptr;
  chainCount_ = 0;
  forgetPieces();
  measureRamps();
  const MachineSettings& s = list_.settings;
  for (int a = 0; a < kAxisCount; ++a) {
    inverseSpm_[a] = 1.0 / (s.stepPulse[a] ? s.stepPulse[a] : 1);
    turnAcc_[a] = std::max(static_cast<double>(s.acc[a]), 0.0);
    jumpAcc_[a] = std::min(turnAcc_[a], static_cast<double>(s.polylineAcc));
  }
  inverseAccelerations(turnAcc_, inverseTurnAcc_);
}

int SpeedPlanner::convertedLevel(int level, int fromAxis, int toAxis) const {
  // Level k has the period of entry base + 1 + k; the same period on the other axis' block.
  const int k = std::min(level, topLevel(fromAxis));
  std::vector<int>& memo = conversions_[fromAxis & 3][toAxis & 3];
  if (memo.size() <= static_cast<std::size_t>(k)) memo.resize(static_cast<std::size_t>(topLevel(fromAxis)) + 1, -1);
  int& known = memo[static_cast<std::size_t>(k)];
  if (known < 0) {
    const std::uint32_t period = table_->confirmedEntry(table_->blockBase(fromAxis) + 1 + k);
    known = std::min(speedLevel(*table_, period, toAxis), topLevel(toAxis));
  }
  return known;
}

int SpeedPlanner::levelToNextAxis(int level, const TrackControl* node) const {
  return convertLevel(level, node, node ? node->next : nullptr);
}

int SpeedPlanner::levelToPrevAxis(int level, const TrackControl* node) const {
  return convertLevel(level, node, node ? node->prev : nullptr);
}

void SpeedPlanner::pushPiece(const TrackControl* node, const double (&dir)[4], double dirLength,
                             double lengthMm) {
  pieceHead_ = (pieceHead_ + 1) & (kPathPieces - 1);
  PathPiece& p = pieces_[pieceHead_];
  const double inv = dirLength > 0 ? 1.0 / dirLength : 0.0;
  for (int a = 0; a < 4; ++a) p.dir[a] = dir[a] * inv;
  p.lengthMm = lengthMm;
  pieceCount_ = std::min(pieceCount_ + 1, kPathPieces);
  newestPiece_ = node;
}

double SpeedPlanner::cornerSpeed(const double (&acc)[4], const double (&u)[4], const double (&w)[4]) {
  // v = min over the axes of acc * kCornerTimeS / jump: the largest jump per acceleration.
  double worst = 0;
  for (int a = 0; a < 4; ++a) {
    const double jump = std::fabs(w[a] - u[a]);
    if (jump > 1e-12) worst = std::max(worst, acc[a] > 0 ? jump / acc[a] : std::numeric_limits<double>::infinity());
  }
  return worst > 0 ? kCornerTimeS / worst : std::numeric_limits<double>::infinity();
}

double SpeedPlanner::curveSpeed(const double (&inverseAcc)[4], const double (&w)[4], double nextMm,
                                double wantMm) const {
  // Per axis and piece, with q = turn / acc: the window term allows v = kCurveTimeS / q, the
  // path term v^2 = span / q; the larger of the two holds, and the lowest over all. Worked with
  // 1 / v^2 = min(q^2 / kCurveTimeS^2, q / span), taken at its largest.
  constexpr double kInverseWindowSq = 1.0 / (kCurveTimeS * kCurveTimeS);
  double worst = 0;  // the largest 1 / v^2
  // Piece k's direction turns into w over the vertices along the pieces newer than it,
  // coveredMm of path.
  double coveredMm = 0;
  for (int k = 0; k < pieceCount_; ++k) {
    const PathPiece& b = piece(k);
    const double inverseSpan = 1.0 / (coveredMm + 0.5 * (b.lengthMm + nextMm));
    for (int a = 0; a < 4; ++a) {
      const double turn = std::fabs(w[a] - b.dir[a]);
      if (!(turn > 1e-12)) continue;
      const double q = turn * inverseAcc[a];
      worst = std::max(worst, std::min(q * q * kInverseWindowSq, q * inverseSpan));
    }
    coveredMm += b.lengthMm;
    if (coveredMm >= wantMm) break;
  }
  return worst > 0 ? 1.0 / std::sqrt(worst) : std::numeric_limits<double>::infinity();
}

double SpeedPlanner::windowSpeed(const double (&acc)[4], const double (&w)[4], double feedMmS, bool anyDirection) const {
  // The vertices of the path behind the junction, newest first: where each lies (mm back from
  // the junction) and how it turns the unit direction. A vertex farther back than two windows
  // at the feed cannot share a window with this one.
  struct Vertex {
    double atMm;
    double turn[4];
  };
  constexpr int kMaxVertices = 24;
  Vertex v[kMaxVertices];
  int count = 0;
  const double reachMm = 2.0 * feedMmS * kCurveTimeS;
  if (pieceCount_ <= 0 || !(reachMm > 0)) return std::numeric_limits<double>::infinity();
  {
    const PathPiece& p0 = piece(0);
    v[0].atMm = 0;
    for (int a = 0; a < 4; ++a) v[0].turn[a] = w[a] - p0.dir[a];
    count = 1;
    double back = 0;
    for (int k = 0; k + 1 < pieceCount_ && count < kMaxVertices; ++k) {
      back += piece(k).lengthMm;
      if (back >= reachMm) break;
      const PathPiece& newer = piece(k);
      const PathPiece& older = piece(k + 1);
      v[count].atMm = back;
      for (int a = 0; a < 4; ++a) v[count].turn[a] = newer.dir[a] - older.dir[a];
      ++count;
    }
  }
  if (count < 2) return std::numeric_limits<double>::infinity();  // a lone vertex: the corner rule
  // The machine's window of W = kCurveTimeS sees each vertex's speed jump (speed times turn)
  // weighted by 1 - |distance to the window's middle| / (speed W): at speed s, centred on a
  // vertex c, an axis accelerates by (s / W) |sum of weight * turn|. Worst over the centres that
  // still see this junction's own vertex.
  const auto exceeds = [&](double speed) {
    const double span = speed * kCurveTimeS;
    const double inverseSpan = 1.0 / span;
    for (int c = 0; c < count && v[c].atMm < span; ++c) {
      double sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < count; ++j) {
        const double weight = 1.0 - std::fabs(v[j].atMm - v[c].atMm) * inverseSpan;
        if (weight <= 0) continue;
        for (int a = 0; a < 4; ++a) sum[a] += weight * v[j].turn[a];
      }
      if (anyDirection) {
        // The turn as one vector, each axis measured against its own acceleration.
        double sq = 0;
        for (int a = 0; a < 4; ++a) {
          if (sum[a] == 0) continue;
          if (!(acc[a] > 0)) return true;
          const double q = sum[a] / acc[a];
          sq += q * q;
        }
        if (speed * speed * sq > kCurveTimeS * kCurveTimeS) return true;
        continue;
      }
      for (int a = 0; a < 4; ++a)
        if (speed * std::fabs(sum[a]) > acc[a] * kCurveTimeS) return true;
    }
    return false;
  };
  if (!exceeds(feedMmS)) return std::numeric_limits<double>::infinity();
  // The acceleration grows with the speed: halve the range a few times (to 1/256 of the feed).
  double lo = 0, hi = feedMmS;
  for (int i = 0; i < 8; ++i) {
    const double mid = 0.5 * (lo + hi);
    (exceeds(mid) ? hi : lo) = mid;
  }
  return lo;
}

double SpeedPlanner::rampAccelerationMmS2(int axis, double speedMmMin) const {
  if (!table_ || axis < 0 || axis >= kAxisCount || rampAcc_[axis].empty()) return 0;
  const MachineSettings& s = list_.settings;
  const SpeedLevels* levels = speedLevelsOf(*table_, axis, s.stepPulse[axis]);
  const int level = levels ? levels->levelOfSquare(speedMmMin * speedMmMin)
                           : speedLevel(*table_, periodTicks(s.stepPulse[axis], static_cast<float>(speedMmMin)), axis);
  const std::vector<float>& acc = rampAcc_[axis];
  return acc[static_cast<std::size_t>(std::clamp(level, 0, static_cast<int>(acc.size()) - 1))];
}

double SpeedPlanner::arcTurnMmS2(const TrackControl& arc, double speedMmS) const {
  const double x0 = arc.x0(), y0 = arc.y0();
  return arcTurnOnRadius(std::sqrt(x0 * x0 + y0 * y0) * inverseSpm_[0], speedMmS);
}

double SpeedPlanner::arcTurnOnRadius(double r, double speedMmS) {
  // K v^2 / r, as the arc speed limit of segments.h has it.
  if (!(r > 0) || !(speedMmS > 0)) return 0;
  const double q = kArcWindowS * speedMmS / r;
  return kArcKink / (1.0 + kArcSpread * q) * speedMmS * speedMmS / r;
}

int SpeedPlanner::arcRampLevel(const TrackControl& node, int full, int st, int end) const {
  const int low = std::max(std::min(st, end), 0);
  // The arc's path speed at a level of its (X) block: the units' rate times the path per unit.
  // At each level the turn takes K v^2 / r of the plane axes' acceleration (the arc speed limit
  // of segments.h; K falls with q = kArcWindowS v / r), and the ramp the table's acceleration at
  // that level, or, when the whole ramp is short, its speed change over the window: the highest
  // level at which the two stay within the acceleration. (Where the turn peaks, at a diagonal,
  // each plane axis carries 1 / sqrt 2 of the ramp, but counting only that share let the
  // generated arc program reach 325 mm/s².) The sum rises with the level, so a bisection between
  // the low end and the feed finds it.
  const std::vector<float>& ramp = rampAcc_[0];
  if (!entries_ || ramp.empty() || full <= low) return full;
  const MachineSettings& s = list_.settings;
  static constexpr int kPlaneAxes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  const int plane = std::clamp(kind::plane(node.kind), 0, 2);
  const double acc = std::min(turnAcc_[kPlaneAxes[plane][0]], turnAcc_[kPlaneAxes[plane][1]]);
  const double x0 = node.x0(), y0 = node.y0();
  const double r = std::sqrt(x0 * x0 + y0 * y0) * inverseSpm_[0];
  if (!(acc > 0) || !(r > 0)) return full;
  // The record builder keeps it (an atan2 and two roots); a node planned without one works it out.
  const double mmPerUnit = node.arcMmPerUnit > 0 ? node.arcMmPerUnit : arcPathMmPerUnit(s, node);
  const std::size_t base = static_cast<std::size_t>(blockBases_[0]) + 1;
  const auto speed = [&](int level) {  // mm/s along the path
    const std::size_t i = base + static_cast<std::size_t>(level);
    return i < entryCount_ && entries_[i] ? 25e6 / entries_[i] * mmPerUnit : 0.0;
  };
  // The turn peaks at the diagonals; between them one plane axis steps in every move and holds
  // its speed while the other follows the circle, and the ramp along the path adds to the axis
  // that holds, not to the turn (measured: arcs climbing from rest on an axis stay at the table's
  // own acceleration). So only a ramp that reaches a diagonal - within a window's path of it -
  // needs the cap: the climb from the start towards the first diagonal ahead, the slowdown from
  // the last diagonal before the end.
  {
    constexpr double kQuarter = 1.5707963267948966, kEighth = 0.7853981633974483;
    const bool ccw = kind::ccw(node.kind);
    const auto toDiagonal = [&](double x, double y, bool ahead) {  // mm along the arc
      const double phi = std::atan2(y, x);
      double d = (ahead == ccw) ? kEighth - phi : phi - kEighth;
      d = std::fmod(d, kQuarter);
      if (d < 0) d += kQuarter;
      return r * d;
    };
    const double slackMm = speed(full) * kArcWindowS;
    const double arcMm = mmPerUnit * static_cast<double>(controllerUnits(node.record));
    const bool startRamps = st < full && std::min(toDiagonal(x0, y0, true), arcMm) <
                                             (full - std::max(st, 0)) * mmPerUnit + slackMm;
    const bool endRamps = end < full && std::min(toDiagonal(node.x1(), node.y1(), false), arcMm) <
                                           (full - std::max(end, 0)) * mmPerUnit + slackMm;
    if (!startRamps && !endRamps) return full;
  }
  const double lowSpeed = speed(low);
  const auto within = [&](int level) {
    const double v = speed(level);
    const double turn = arcTurnOnRadius(r, v);  // the radius of arcTurnMmS2, worked out once
    const double climb = std::min<double>(ramp[static_cast<std::size_t>(std::min<int>(level, static_cast<int>(ramp.size()) - 1))],
                                          (v - lowSpeed) / kArcWindowS);
    return turn + climb <= acc;
  };
  if (within(full)) return full;
  int lo = low, hi = full;  // within(lo) is assumed (the low end is given), within(hi) is not
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    (within(mid) ? lo : hi) = mid;
  }
  return lo;
}

int SpeedPlanner::heldRampLevel(const TrackControl& node, int from, int top, int limit,
                                const TrackControl* beside) const {
  // On a line inside a curve held below the feed the turn takes kHeldCurveShare of the
  // acceleration at the curve's speed and less below it (it grows with the square of the
  // speed); the table's ramp would add its whole rate on top. So the line climbs only by what
  // the turn leaves over the line's time (a window at most, where one burst of climbing counts
  // whole), and holds for the rest of it.
  if (from >= top || !table_ || !entries_) return top;
  const int axis = tableAxis(node);
  if (axis < 0 || axis >= kAxisCount) return top;
  const MachineSettings& s = list_.settings;
  const SpeedLevels* levels = speedLevelsOf(*table_, axis, s.stepPulse[axis]);
  if (!levels) return top;
  const std::int32_t d[4] = {node.dx, node.dy, node.dz, node.da};
  double lengthSq = 0, acc = std::numeric_limits<double>::infinity();
  for (int a = 0; a < 4; ++a) {
    const double mm = d[a] * inverseSpm_[a];
    lengthSq += mm * mm;
    if (d[a] != 0) acc = std::min(acc, turnAcc_[a]);
  }
  const double lengthMm = std::sqrt(lengthSq);
  const double share = std::fabs(d[axis] * inverseSpm_[axis]) / lengthMm;
  if (!(lengthMm > 0) || !(share > 0) || !std::isfinite(acc)) return top;
  const std::size_t base = static_cast<std::size_t>(blockBases_[axis]) + 1;
  const auto pathSpeed = [&](int level) {  // mm/s
    const std::size_t i = base + static_cast<std::size_t>(level);
    return i < entryCount_ && entries_[i] ? 25e6 / entries_[i] * inverseSpm_[axis] / share : 0.0;
  };
  // At the junction on the `from` side the level holds the major axis' period on both lines, so
  // the path runs faster on the line with the smaller share: that is the curve's speed there.
  double besideShare = share;
  if (beside && (beside->record.ctl & ctl::kLinear)) {
    const std::int32_t b[4] = {beside->dx, beside->dy, beside->dz, beside->da};
    const int bAxis = tableAxis(*beside);
    double bSq = 0;
    for (int a = 0; a < 4; ++a) bSq += (b[a] * inverseSpm_[a]) * (b[a] * inverseSpm_[a]);
    if (bAxis >= 0 && bAxis < kAxisCount && bSq > 0)
      besideShare = std::max(std::fabs(b[bAxis] * inverseSpm_[bAxis]) / std::sqrt(bSq), 1e-3);
  }
  // The turn at the junction takes kHeldCurveShare of the acceleration at the level the bend
  // was planned for there (`limit`) and less below it.
  const double atJunction = share / std::min(share, besideShare);
  const double v0 = pathSpeed(from) * atJunction, vLimit = pathSpeed(std::max(limit, from)) * atJunction;
  if (!(vLimit > 0)) return top;
  const double ratio = v0 / vLimit;
  const double spare = acc * (1.0 - kHeldCurveShare * std::min(ratio * ratio, 1.0));
  const double timeS = v0 > 0 ? std::min(lengthMm / v0, kCurveTimeS) : kCurveTimeS;
  const double majorMmMin = (v0 + spare * timeS) * share * 60.0;
  // One level at least: a line of n steps that climbs one level holds for the other n - 1.
  return std::clamp(levels->levelOfSquare(majorMmMin * majorMmMin), from + 1, top);
}

void SpeedPlanner::measureRamps() {
  const MachineSettings& s = list_.settings;
  if (table_ && table_.get() == rampsTable_ && std::equal(s.stepPulse, s.stepPulse + kAxisCount, rampsSpm_)) return;
  rampsTable_ = table_.get();
  std::copy(s.stepPulse, s.stepPulse + kAxisCount, rampsSpm_);
  std::vector<std::uint64_t> ticksBefore;  // per level: the periods of the levels below, summed
  std::vector<int> zeroFrom;               // per level: the first level from it with no period
  for (int axis = 0; axis < kAxisCount; ++axis) {
    std::vector<float>& out = rampAcc_[axis];
    out.clear();
    if (!table_ || !entries_) continue;
    const int top = topLevel(axis);
    const double spm = s.stepPulse[axis] ? s.stepPulse[axis] : 1;
    const std::size_t base = static_cast<std::size_t>(blockBases_[axis]) + 1;
    if (base + static_cast<std::size_t>(top) >= entryCount_) continue;
    out.assign(static_cast<std::size_t>(top) + 1, 0.0f);
    const auto entry = [&](int level) { return entries_[base + static_cast<std::size_t>(level)]; };
    ticksBefore.assign(static_cast<std::size_t>(top) + 2, 0);
    zeroFrom.assign(static_cast<std::size_t>(top) + 2, top + 1);
    for (int k = 0; k <= top; ++k) ticksBefore[static_cast<std::size_t>(k) + 1] = ticksBefore[static_cast<std::size_t>(k)] + entry(k);
    for (int k = top; k >= 0; --k)
      zeroFrom[static_cast<std::size_t>(k)] = entry(k) == 0 ? k : zeroFrom[static_cast<std::size_t>(k) + 1];
    for (int level = 0; level <= top; ++level) {
      // Over a few levels on either side: single periods are whole ticks. Every period from lo
      // to hi must be there; their sum (a few whole periods of 32 bits) is exact in a double.
      const int lo = std::clamp(level - 4, 0, top), hi = std::clamp(level + 4, 0, top);
      if (hi <= lo) continue;
      if (zeroFrom[static_cast<std::size_t>(lo)] <= hi) continue;
      const double ticks = static_cast<double>(ticksBefore[static_cast<std::size_t>(hi)] - ticksBefore[static_cast<std::size_t>(lo)]);
      const double rateChange = 25e6 / entries_[base + static_cast<std::size_t>(hi)] -
                                25e6 / entries_[base + static_cast<std::size_t>(lo)];  // steps/s
      out[static_cast<std::size_t>(level)] = static_cast<float>(std::max(rateChange / (ticks / 25e6), 0.0) / spm);
    }
  }
}

int SpeedPlanner::junctionLevel(TrackControl* node, bool singleBlock) {
  if (!node) {
    std::fputs("track control null\n", stdout);
    return 1;
  }
  TrackControl* next = node->next;
  node->flags &= static_cast<std::uint8_t>(~nodeflag::kHeldInCurve);
  bool curveGoesOn = false;  // this junction is a bend of a curve held below the feed
  auto stop = [&] {
    if (next) next->ststep = 0;
    node->endLevel = 0;
    forgetPieces();
    return 1;
  };
  if (!next || (node->record.ctl & ctl::kPauseAfter) || node->record.dwell != 0 || singleBlock)
    return stop();
  // A segment that moves nothing has no direction to turn from or into: stop there.
  if (node->record.step <= 0 || next->record.step <= 0) return stop();

  const MachineSettings& s = list_.settings;
  // The length of a segment along its path: a line's direction is the line itself; an arc's is
  // its radius, and its length is about its moves over the mean move of a circle (pi / 2^1.5
  // steps).
  const auto arcLength = [&s](const TrackControl& n) {
    const double spm = s.stepPulse[0] ? s.stepPulse[0] : 1;
    return static_cast<double>(controllerUnits(n.record)) * 1.1107207345 / spm;
  };
  // The exit direction u (unit) of the node and its main axis: a line the last junction led
  // into is the newest piece already.
  double u[4];
  int e;
  if ((node->record.ctl & ctl::kLinear) && newestPiece_ == node && pieceCount_ > 0) {
    const PathPiece& p = piece(0);
    for (int a = 0; a < 4; ++a) u[a] = p.dir[a];
    e = ctl::axisField(node->record.ctl);
  } else {
    const Direction exitDir = travelDirection(*node, s, true);
    double mm[4], lenSq;
    toMillimetres(exitDir, s, mm, lenSq);
    if (!(lenSq > 0)) return stop();
    const double len = std::sqrt(lenSq);
    forgetPieces();
    pushPiece(node, mm, len, (node->record.ctl & ctl::kLinear) ? len : arcLength(*node));
    for (int a = 0; a < 4; ++a) u[a] = piece(0).dir[a];
    e = exitDir.mainAxis;
  }
  // The entry direction w (unit) of the next node.
  const Direction entryDir = travelDirection(*next, s, false);
  double w[4], wLen;
  {
    double ww = 0;
    for (int a = 0; a < 4; ++a) {
      w[a] = entryDir.steps[a] * inverseSpm_[a];
      ww += w[a] * w[a];
    }
    if (!(ww > 0)) return stop();
    wLen = std::sqrt(ww);
    const double inv = 1.0 / wLen;
    for (int a = 0; a < 4; ++a) w[a] *= inv;
  }
  const bool lineNext = (next->record.ctl & ctl::kLinear) != 0;
  const double nextMm = lineNext ? wLen : arcLength(*next);
  double uw = 0;
  for (int a = 0; a < 4; ++a) uw += u[a] * w[a];
  const float cosTheta = static_cast<float>(uw);

  int level = std::min(std::min(node->fullstep, topLevel(tableAxis(*node))),
                       std::min(next->fullstep, topLevel(tableAxis(*next))));
  level = std::max(level, 0);
  // theta >= pi/2 exactly when cos theta <= cos(pi/2) (6.12e-17 in double).
  const double c = static_cast<double>(cosTheta);
  // A vertex that does not turn inside a curve of lines (short lines rounded to whole steps run
  // straight for a line or two) still lies in the curve.
  const bool inCurveOfLines = curveNext_ && curveNext_ == node && lineNext && (node->record.ctl & ctl::kLinear);
  if (cosTheta < 1.0f || inCurveOfLines) {
    if (!(c > kCosHalfPi)) {
      level = 0;
    } else {
      // The curve rule over the newest pieces, the speed jump rule at this vertex.
      const double feedMmS = std::max(std::min(node->mv, next->mv) / 60.0, 0.0);
      const double wantMm = feedMmS * kCurveTimeS;
      const double ruleMmS = std::min(cornerSpeed(jumpAcc_, u, w), curveSpeed(inverseTurnAcc_, w, nextMm, wantMm));
      // The window rule. A bend it holds below the feed has ramps beside it or inside it (the
      // path slows down into it, climbs out of it, or climbs on through it from a slower corner)
      // at the table's rate for that speed, which the turn then shares its budget with: worked
      // out again with what the ramp leaves of each acceleration (a tenth at least). Unlike the
      // corner rule's, its limits are real ones - the lumps of short lines rounded to whole steps
      // cancel in it - so no margin below the feed is needed to keep them out.
      // (Worked out only where it is used: a bend well inside a curve goes without it.)
      const auto reservedWindowSpeed = [&] {
        const double heldMmS = windowSpeed(turnAcc_, w, feedMmS);
        if (!(heldMmS < feedMmS)) return heldMmS;
        const double ramp = rampAccelerationMmS2(tableAxis(*node), heldMmS * 60.0);
        double reduced[4];
        for (int a = 0; a < 4; ++a) reduced[a] = std::max(turnAcc_[a] - ramp, 0.1 * turnAcc_[a]);
        return windowSpeed(reduced, w, feedMmS);
      };
      // Between lines: is this a bend of a curve the feed is too fast for, and at what speed
      // does the curve cruise here (the turn as one vector, so that the speed does not change
      // with the curve's heading)?
      const bool linesBothSides = lineNext && (node->record.ctl & ctl::kLinear);
      bool curveBend = false;
      double cruiseMmS = std::numeric_limits<double>::infinity();
      if (linesBothSides) {
        double share[4];
        for (int a = 0; a < 4; ++a) share[a] = kHeldCurveShare * turnAcc_[a];
        cruiseMmS = windowSpeed(share, w, feedMmS, true);
        curveBend = cruiseMmS < feedMmS;
        if (!curveBend && curveNext_ && curveNext_ == node) {
          // Where a curve turns the other way its turns cancel in the window for a while, but
          // each vertex still turns as sharply: the curve goes on at its speed.
          double sq = 0;
          for (int a = 0; a < 4; ++a) {
            const double jump = w[a] - u[a];
            if (jump == 0) continue;
            const double q = share[a] > 0 ? jump / share[a] : 1e300;
            sq += q * q;
          }
          const double spanMm = 0.5 * (piece(0).lengthMm + nextMm);
          double half[4];
          for (int a = 0; a < 4; ++a) half[a] = 0.5 * share[a];
          if (feedMmS * feedMmS * std::sqrt(sq) > spanMm || windowSpeed(half, w, feedMmS, true) < feedMmS) {
            curveBend = true;
            cruiseMmS = curveCruiseMmS_;
          }
        }
      }
      const int feedLevel = level;
      // The level of the corner with the window rule's speed windowMmS, and with or without the
      // room for ramps beside a slow corner.
      const auto cornerLevel = [&](double windowMmS, bool reserveBelow) {
        int level = feedLevel;
        double vMmS = std::min(ruleMmS, windowMmS);
        // An arc on either side turns on its own right at the vertex: its share comes off first.
        double arcTurnAcc[4], arcJumpAcc[4];
        const double* turnBase = turnAcc_;
        const double* jumpBase = jumpAcc_;
        if (std::isfinite(vMmS) && (!(node->record.ctl & ctl::kLinear) || !lineNext)) {
          const double v = std::min(vMmS, feedMmS);
          const double arcTurn = std::max((node->record.ctl & ctl::kLinear) ? 0.0 : arcTurnMmS2(*node, v),
                                          lineNext ? 0.0 : arcTurnMmS2(*next, v));
          if (arcTurn > 0) {
            double inverseTurnAcc[4];
            for (int a = 0; a < 4; ++a) {
              arcTurnAcc[a] = std::max(turnAcc_[a] - arcTurn, 0.1 * turnAcc_[a]);
              arcJumpAcc[a] = std::min(jumpAcc_[a], arcTurnAcc[a]);
            }
            inverseAccelerations(arcTurnAcc, inverseTurnAcc);
            vMmS = std::min({cornerSpeed(arcJumpAcc, u, w), curveSpeed(inverseTurnAcc, w, nextMm, wantMm), windowMmS});
            turnBase = arcTurnAcc;
            jumpBase = arcJumpAcc;
          }
        }
        const int axis = tableAxis(*node);
        // A corner that holds the path well below its feed has ramps next to it: the segments slow
        // down into it and speed up out of it at the table's acceleration for that speed (at most
        // the speed they can gain within a window of it), which adds to the turn's. The turn gets
        // what the ramp leaves (a tenth at least). Just below the feed - a curve a little too tight
        // for it, or the rounding of short lines to whole steps - the speed holds along the curve
        // and nothing is set aside.
        if (reserveBelow && vMmS < kRampReserveBelow * feedMmS) {
          const double ramp = std::min(rampAccelerationMmS2(axis, vMmS * 60.0),
                                       2.0 * (feedMmS - vMmS) / kCurveTimeS);
          double turnAcc[4], jumpAcc[4], inverseTurnAcc[4];
          for (int a = 0; a < 4; ++a) {
            turnAcc[a] = std::max(turnBase[a] - ramp, 0.1 * turnBase[a]);
            jumpAcc[a] = std::min(jumpBase[a], turnAcc[a]);
          }
          inverseAccelerations(turnAcc, inverseTurnAcc);
          vMmS = std::min({cornerSpeed(jumpAcc, u, w), curveSpeed(inverseTurnAcc, w, nextMm, wantMm), windowMmS});
        }
        // As the speed of the node's table axis, by the smaller of the two shares of the path
        // that the level stands for: a line's major axis; for an arc, whose units run on X's
        // table, the plane axis that steps in every move there (a move goes 1 / share of path).
        // A corner no slower than both feeds leaves the level of the feeds as it is.
        const int m = entryDir.mainAxis;
        const double shareSq = std::min(u[e] * u[e], w[m] * w[m]);
        const double majorSq = vMmS * vMmS * 3600.0 * shareSq;  // (mm/min)^2
        const SpeedLevels* corner = nullptr;
        if (majorSq < static_cast<double>(s.tv[axis]) * s.tv[axis]) {
          level = 0;
        } else if (level <= 0 || !std::isfinite(majorSq) || vMmS * 60.0 >= std::max(node->mv, next->mv)) {
          // nothing to cap
        } else if (table_ && (corner = speedLevelsOf(*table_, axis, s.stepPulse[axis])) != nullptr) {
          level = std::min(level, corner->levelOfSquare(majorSq));
        } else {
          const std::uint32_t period = periodTicks(s.stepPulse[axis], static_cast<float>(std::sqrt(majorSq)));
          const int k2 = table_ ? speedLevel(*table_, period, axis) : 0;
          level = k2 == 0 ? 0 : std::min(level, k2);
        }
        return level;
      };
      // Line after line through bends the window rule holds below the feed: a curve tighter
      // than the feed allows. Inside such a curve the path cruises: a line between two of its
      // bends climbs no higher than its faster junction, and only by what the turn leaves over
      // (kHeldInCurve, planSegment, heldRampLevel), so once the path has run two windows into
      // the curve its bends need no room for ramps and keep kHeldCurveShare of the budget for
      // the turn. The ramps into and out of the curve lie mostly on the lines before and after
      // it; the window that takes in both the last of a ramp and the first of the turn weighs
      // each by its share of the window, so the two do not add up beyond the larger.
      if (curveBend) {
        curveGoesOn = true;
        const bool continues = curveNext_ && curveNext_ == node;
        curveMm_ = continues ? curveMm_ + piece(0).lengthMm : 0.0;
        if (continues) {
          node->flags |= nodeflag::kHeldInCurve;
          // Where its turns partly cancel in the window (it turns the other way) the curve does
          // not speed up for a bend or two only to slow down again.
          cruiseMmS = std::min(cruiseMmS, kHeldCurveRise * curveCruiseMmS_);
        }
        // Over its first two windows' path the path may still be slowing down into the curve
        // (or, on a short one, climbing out of it again) while it turns, and where the curve
        // tightens it slows down inside it: those bends keep the reserve for the ramps.
        const bool cruising = continues && curveMm_ >= 2.0 * feedMmS * kCurveTimeS;
        curveCruiseMmS_ = cruiseMmS;
        if (cruising) level = cornerLevel(cruiseMmS, false);
        else level = cornerLevel(std::min(reservedWindowSpeed(), cruiseMmS), true);
      } else {
        level = cornerLevel(reservedWindowSpeed(), true);
      }
    }
  }

  node->endLevel = level;
  next->ststep = level > 0 ? startLevelOfNext(level, node) : 0;
  if (next->ststep <= 0) return stop();
  // The next segment joins the path the curve rule looks back over; an arc bends within itself,
  // so the look-back starts afresh after it.
  if (lineNext) pushPiece(next, w, 1.0, wLen);
  else forgetPieces();
  curveNext_ = curveGoesOn ? next : nullptr;
  return 0;
}

void SpeedPlanner::planSegment(TrackControl* node, int end) {
  TrackControl* next = node->next;
  const int n = rampSteps(node->record);
  int full = std::max(std::min(node->fullstep, topLevel(tableAxis(*node))), 0);
  int st = node->ststep;
  const bool dwell = node->record.dwell != 0;
  // A line between two bends of a curve held below the feed goes no faster than the faster of
  // its two junctions: it climbs, if at all, only to the next bend's speed.
  if (node->flags & nodeflag::kHeldInCurve) {
    full = std::min(full, std::max(st, end));
    if (st < full) {
      // Climbing: as far as the turn leaves room for.
      // The chain's start is planned alike whether the lines before it are still in the list (a
      // run keeps them until they are done) or not (a preview drops them once they are timed).
      const TrackControl* before = node != chainStart_ ? node->prev : nullptr;
      const int limit = before ? levelToNextAxis(before->endLevel, before) : full;
      full = heldRampLevel(*node, st, full, limit, before);
      end = std::min(end, full);
    } else if (st > end && node != chainStart_ && node->prev) {
      // Slowing down: from no higher than the line can shed the same way.
      const int from = heldRampLevel(*node, end, st, node->endLevel, next);
      // Once: the walk back may end at the chain's start, which keeps its level, and planning
      // the nodes after it again must not start another walk.
      if (from < st && !slowingInCurve_) {
        node->ststep = st = full = from;
        node->setTraceControlBit(st > 0);
        slowingInCurve_ = true;
        backPropagate(node);
        slowingInCurve_ = false;
      }
    }
  }
  // An arc that starts or ends below its own speed climbs or slows down inside itself, while it
  // turns: it goes no faster than its two accelerations allow together.
  if (!(node->record.ctl & ctl::kLinear) && full > 0 && (st < full || end < full)) {
    const int cap = arcRampLevel(*node, full, st, end);
    if (cap < full) {
      full = cap;
      end = std::min(end, full);
      if (st > full) {
        if (node != chainStart_ && node->prev) {
          // Too fast for its ramp already at its start: start at the cap, and let the segments
          // before slow down to it.
          node->ststep = st = full;
          node->setTraceControlBit(st > 0);
          backPropagate(node);
        } else {
          full = st;  // the start is settled: no climb from there
        }
      }
    }
  }

  if (next) {
    const int a = startLevelOfNext(end, node);
    next->ststep = a;
    next->setTraceControlBit(a > 0);
  }
  if (dwell) std::printf("interstep:%d,fullstep:%d,st:%d,end:%d\n", n, full, st, end);

  const int down = std::max(full - end, 0);  // deceleration steps needed
  const int up = std::max(full - st, 0);     // acceleration steps needed

  if (n >= up + down + 1) {
    node->upstep = up;
    node->downstep = n - down - ((up != 0 && down != 0) ? 1 : 0);
    if (dwell) std::printf("upstep:%d,downstep:%d\n", node->upstep, node->downstep);
    return;
  }
  if (n <= std::abs(up - down)) {
    if (end > st) {
      // Accelerating all the way and still short of the junction level: the next segment
      // starts at the level this one reaches.
      node->upstep = n - 1;
      node->downstep = n;
      if (next) {
        next->ststep = startLevelOfNext(st + n, node);
        if (next->ststep == 0) next->setTraceControlBit(false);
      }
      return;
    }
    if (st > end) {
      // Too short to slow down from st: start lower and make the predecessors slow down first.
      node->ststep = n - 1 + end;
      if (node->ststep == 0) node->setTraceControlBit(false);
      node->upstep = 0;
      node->downstep = 1;
      backPropagate(node);
      return;
    }
  }
  // Triangle: rise from st and fall to end, meeting in the middle.
  const int c = ((st + n + end) >> 1) - st;
  if (c <= 0) {
    node->upstep = 0;
    node->downstep = 1;
    return;
  }
  node->upstep = c;
  const int r = st - end + c;  // deceleration from the peak
  node->downstep = r > 0 ? n - 1 - r : n;
}

void SpeedPlanner::backPropagate(TrackControl* node) {
  int a = levelToPrevAxis(node->ststep, node);
  TrackControl* p = node->prev;
  if (!p || node == chainStart_) return;
  // Walk back while p cannot slow down from its start level to a within its steps. The chain
  // start starts from rest and bounds the walk.
  while (p != chainStart_ && p->prev) {
    int from = a + rampSteps(p->record) - 1;
    if (p->flags & nodeflag::kHeldInCurve) from = std::min(from, heldRampLevel(*p, a, p->ststep, p->endLevel, p->next));
    if (p->ststep <= from) break;
    p->ststep = std::max(from, 0);
    p->setTraceControlBit(p->ststep > 0);
    a = levelToPrevAxis(p->ststep, p);
    p = p->prev;
  }
  for (TrackControl* q = p; q && q != node; q = q->next) {
    TrackControl* next = q->next;
    // The start level the walk gave the next node is a ceiling; converting it back and forth
    // between two axes' blocks must not raise it.
    const int ceiling = next->ststep;
    planSegment(q, levelToPrevAxis(next->ststep, next));
    if (next->ststep > ceiling) next->ststep = ceiling;
    next->setTraceControlBit(next->ststep > 0);
    finaliseRecord(q);
  }
}

void SpeedPlanner::finaliseRecord(TrackControl* q) {
  MotionRecord& r = q->record;
  const int axis = tableAxis(*q);
  const int base = axis >= 0 && axis < kAxisCount ? blockBases_[axis] : (table_ ? table_->blockBase(axis) : 1);
  // An entry of the confirmed table; 0 outside it, and without a table.
  auto entry = [&](int i) {
    return i >= 0 && static_cast<std::size_t>(i) < entryCount_ ? entries_[static_cast<std::size_t>(i)] : 0u;
  };
  r.u1 = q->upstep;
  r.d1 = q->downstep;
  if (q->traceControlBit()) {
    r.v = entry(base + q->ststep + 1);
    if (q->upstep > 0) r.rampAddress = static_cast<std::uint16_t>(2 * (base + q->ststep + 2));
    else if (q->ststep > 0) r.rampAddress = static_cast<std::uint16_t>(2 * (base + q->ststep));
    else std::fputs("speed waring\n", stdout);
  } else {
    r.v = std::max(r.v, entry(base + 1));
    r.rampAddress = static_cast<std::uint16_t>(2 * (base + 2));
  }
}

void SpeedPlanner::planChain(TrackControl* from, TrackControl* to) {
  for (TrackControl* q = from; q && q != to; q = q->next) {
    planSegment(q, q->endLevel);
    finaliseRecord(q);
  }
}

ReleasedNodes SpeedPlanner::release(TrackControl* from, TrackControl* to) {
  ReleasedNodes out{from, to, 0};
  for (TrackControl* q = from; q && q != to; q = q->next) {
    if (singleBlock_) q->record.ctl |= ctl::kPauseAfter;
    q->ready.store(1, std::memory_order_release);
    ++out.count;
  }
  return out;
}

ReleasedNodes SpeedPlanner::planStep(TrackControl* cursor) {
  if (!cursor) return {};
  planCursor_ = cursor;
  if (!chainStart_) {
    // The first node of a parse starts from rest.
    chainStart_ = cursor;
    chainCount_ = 0;
    cursor->ststep = 0;
    cursor->setTraceControlBit(false);
    forgetPieces();
    return {};
  }
  if (cursor == chainStart_) return {};
  ++chainCount_;
  if (junctionLevel(cursor->prev, singleBlock_) != 1) {
    if (chainCount_ >= kReleaseJunctions) return releaseSettled(cursor);
    return {};
  }
  chainCount_ = 0;
  planChain(chainStart_, cursor);
  ReleasedNodes out = release(chainStart_, cursor);
  chainStart_ = cursor;
  return out;
}

ReleasedNodes SpeedPlanner::releaseSettled(TrackControl* cursor) {
  // The stretch kept: from the newest node back until its ramp steps can shed every level of
  // any axis (each node sheds at most its steps - 1 levels on the way back).
  int top = 0;
  for (int a = 0; a < kAxisCount; ++a) top = std::max(top, topLevel(a));
  std::int64_t shed = 0;
  TrackControl* keep = cursor;
  while (keep != chainStart_ && shed <= top) {
    shed += std::max(rampSteps(keep->record) - 1, 0);
    keep = keep->prev;
  }
  if (shed <= top || keep == chainStart_) return {};
  // Plan the whole chain as if it ended after cursor, so that every correction the known
  // junctions call for is made now; the released nodes keep that plan, the kept ones are planned
  // again when the chain goes on.
  const int cursorEnd = cursor->endLevel;
  cursor->endLevel = 0;
  planChain(chainStart_, cursor->next);
  cursor->endLevel = cursorEnd;
  ReleasedNodes out = release(chainStart_, keep);
  chainStart_ = keep;
  chainCount_ = 0;
  return out;
}

void SpeedPlanner::forgetNode(const TrackControl* node) {
  if (!node) return;
  if (curveNext_ == node) curveNext_ = nullptr;
  if (planCursor_ == node) planCursor_ = nullptr;
  if (chainStart_ == node) {
    // The next node starts the chain afresh, from rest.
    chainStart_ = node->next;
    chainCount_ = 0;
    if (chainStart_) {
      chainStart_->ststep = 0;
      chainStart_->setTraceControlBit(false);
    }
  }
}

ReleasedNodes SpeedPlanner::finish() {
  forgetPieces();
  if (!chainStart_) return {};
  TrackControl* last = list_.last;
  if (last) last->endLevel = 0;
  planChain(chainStart_, nullptr);
  ReleasedNodes out = release(chainStart_, nullptr);
  chainStart_ = nullptr;
  planCursor_ = nullptr;
  chainCount_ = 0;
  return out;
}

}  // namespace tarnex
