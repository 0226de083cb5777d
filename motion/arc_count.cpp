#include "motion/arc_count.h"

#include "motion/motion_record.h"
#include "motion/step_range.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tarnex {
namespace {

// How the count walks an arc, worked on a quarter circle: start (100, 0), end (0, 100),
// counter-clockwise. The point starts in quadrant 0 (the counter-clockwise rule puts the +x axis
// there) and the end in quadrant 1. Each move picks one of three unit moves - A towards the inside
// of the circle, C outwards, B the diagonal - by the sign of the circle error F = x² + y² - r0²
// halfway between the candidates (the midpoint test), so the point never strays more than half a
// step from the circle. Near 45° the point changes octant: that is the first switch (s1 = 71).
// At move 141 it reaches x = 0, crosses into quadrant 1 (the second switch, s2 = 70 moves after
// the first) and, being in the end quadrant, passes the end test at once: x has reached 0
// moving in -x. The controller is told step = 142 (moves + 1) and s3 = 141.
//
// When the end lies in the start quadrant "behind" the start (or equals it: a full circle), the
// end test is held off until the point has left the start quadrant once, so the arc goes round
// instead of stopping after its first move.

struct Move {
  int dx;
  int dy;
};

// Candidate moves A, B, C for [direction][quadrant].
constexpr Move kMoves[2][4][3] = {
    // 0: clockwise
    {{{0, -1}, {+1, -1}, {+1, 0}},
     {{+1, 0}, {+1, +1}, {0, +1}},
     {{0, +1}, {-1, +1}, {-1, 0}},
     {{-1, 0}, {-1, -1}, {0, -1}}},
    // 1: counter-clockwise
    {{{-1, 0}, {-1, +1}, {0, +1}},
     {{0, -1}, {-1, -1}, {-1, 0}},
     {{+1, 0}, {+1, -1}, {0, -1}},
     {{0, +1}, {+1, +1}, {+1, 0}}},
};

// The two midpoint coefficients of each table entry: A + B decides between A and the rest,
// B + C between B and C.
struct Coefficients {
  int abx, aby, bcx, bcy;
};
constexpr Coefficients coefficientsOf(const Move (&m)[3]) {
  return {m[0].dx + m[1].dx, m[0].dy + m[1].dy, m[1].dx + m[2].dx, m[1].dy + m[2].dy};
}
constexpr Coefficients kCoefficients[2][4] = {
    {coefficientsOf(kMoves[0][0]), coefficientsOf(kMoves[0][1]), coefficientsOf(kMoves[0][2]),
     coefficientsOf(kMoves[0][3])},
    {coefficientsOf(kMoves[1][0]), coefficientsOf(kMoves[1][1]), coefficientsOf(kMoves[1][2]),
     coefficientsOf(kMoves[1][3])},
};

constexpr int kMoveLimit = 0x7FFFFF;

inline int absOf(int v) { return v < 0 ? -v : v; }

// A coordinate passes through or touches 0 between the old and the new value: one of them is 0
// or their signs differ (coordinates are within the step range, so the product fits).
inline bool crossesZero(int before, int after) {
  return std::int64_t{before} * after <= 0;
}

}  // namespace

int quadrantOf(int x, int y, int d, int recordRule) {
  const bool ccwRule = (d != 0) != (recordRule != 0);
  if (ccwRule) {
    if (x > 0 && y >= 0) return 0;
    if (x <= 0 && y > 0) return 1;
    if (x < 0 && y <= 0) return 2;
    return 3;
  }
  if (x >= 0 && y > 0) return 0;
  if (x < 0 && y >= 0) return 1;
  if (x <= 0 && y < 0) return 2;
  return 3;
}

namespace {

// The quiet stretches of an arc - inside one octant, away from both axes, short of the end - are
// walked by a loop made for one direction and quadrant, where the candidate moves are constants
// and nothing but the midpoint tests runs per move. Every move that might switch an octant or a
// quadrant, meet the end test or reach the move limit is left to the full step of the walk
// (walkQuadrant), so both give the same moves.
struct QuietRun {
  std::int64_t x, y, f;
  int n;        // number of the next move
  int nEnd;     // the run makes moves n .. nEnd - 1 at most
  int octant;   // +1 while |x| > |y|, -1 while |x| < |y|
  std::int64_t xLimit, yLimit;  // the run stops before DX·x or DY·y would reach these
};

// Inside one quadrant the walk needs no multiplications. With p = (x, y), the two midpoint
// tests are e1 = F + 1 + (A+B)·p and e2 = F + 1 + (B+C)·p. A move takes A (useA) and/or C (useC)
// - B is both - and changes F by useA·(2·A·p + 1) + useC·(2·C·p + 1); since A and C are
// perpendicular unit moves, A·p grows by useA and C·p by useC, and (A+B)·p = (2A+C)·p grows by
// 2·useA + useC, (B+C)·p by useA + 2·useC. So e1, e2 and the two "2·A·p + 1" terms are carried
// from move to move with additions only.
template <int D, int Q>
void quietRun(QuietRun& r) {
  constexpr Move A = kMoves[D][Q][0];
  constexpr Move C = kMoves[D][Q][2];
  constexpr std::int64_t abx = 2 * A.dx + C.dx, aby = 2 * A.dy + C.dy;  // A + B
  constexpr std::int64_t bcx = A.dx + 2 * C.dx, bcy = A.dy + 2 * C.dy;  // B + C
  // Signs of x and y inside the quadrant, and the direction of travel along each axis.
  constexpr std::int64_t SX = (Q == 0 || Q == 3) ? 1 : -1;
  constexpr std::int64_t SY = (Q == 0 || Q == 1) ? 1 : -1;
  constexpr std::int64_t DX = A.dx + C.dx, DY = A.dy + C.dy;
  std::int64_t x = r.x, y = r.y;
  std::int64_t e1 = r.f + 1 + abx * x + aby * y;
  std::int64_t e2 = r.f + 1 + bcx * x + bcy * y;
  std::int64_t ua = 2 * (A.dx * x + A.dy * y) + 1;
  std::int64_t uc = 2 * (C.dx * x + C.dy * y) + 1;
  int n = r.n;
  const std::int64_t octant = r.octant, xLimit = r.xLimit, yLimit = r.yLimit;
  for (;;) {
    // How many moves cannot possibly meet an event: each move changes x and y by at most one
    // step, so the coordinate that A moves (towards 0) cannot reach 0, |x| - |y| cannot reach 0
    // (it changes by at most 2), and neither limit can be reached within these many.
    const std::int64_t towardsZero = A.dx != 0 ? SX * x : SY * y;
    const std::int64_t diff = SX * x - SY * y;
    std::int64_t k = towardsZero - 1;
    k = std::min(k, ((diff < 0 ? -diff : diff) - 1) / 2);
    if (DX != 0 && xLimit != INT64_MAX) k = std::min(k, xLimit - DX * x - 1);
    if (DY != 0 && yLimit != INT64_MAX) k = std::min(k, yLimit - DY * y - 1);
    k = std::min<std::int64_t>(k, r.nEnd - n);
    if (k <= 0) break;
    std::int64_t movesA = 0, movesC = 0;
    // Away from the diagonal only two of the three moves occur: where A's coordinate is the
    // larger one the walk goes along C's axis (C or B), elsewhere along A's (A or B). One test
    // then decides each move, which halves the work on the chain from one move to the next.
    // The other test still runs off that chain and voids the block if it ever disagrees.
    const bool alongC = (A.dx != 0) == (octant > 0);
    const std::int64_t s1 = e1, s2 = e2, sa = ua, sc = uc;
    bool disagree = false;
    if (alongC) {
      for (std::int64_t i = 0; i < k; ++i) {
        const bool b = e2 >= 0;  // B, else C
        disagree |= e1 >= 0;     // the full test would take A
        const std::int64_t base = uc;
        e1 += b ? base + ua + 3 : base + 1;
        e2 += b ? base + ua + 3 : base + 2;
        ua += b ? 2 : 0;
        uc += 2;
      }
      movesA = (ua - sa) / 2;  // ua grows by 2 with every A (or B) move
      movesC = k;
    } else {
      for (std::int64_t i = 0; i < k; ++i) {
        const bool a = e1 >= 0;        // A, else B
        disagree |= !a && e2 < 0;      // the full test would take C
        const std::int64_t base = ua;
        e1 += a ? base + 2 : base + uc + 3;
        e2 += a ? base + 1 : base + uc + 3;
        uc += a ? 0 : 2;
        ua += 2;
      }
      movesC = (uc - sc) / 2;  // uc grows by 2 with every C (or B) move
      movesA = k;
    }
    if (disagree) {
      e1 = s1, e2 = s2, ua = sa, uc = sc;
      movesA = movesC = 0;
      for (std::int64_t i = 0; i < k; ++i) {
        const std::int64_t useA = (e1 >= 0) | (e2 >= 0);
        const std::int64_t useC = e1 < 0;
        // Masks rather than conditions: the choice is data-dependent and would mispredict.
        const std::int64_t df = (ua & -useA) + (uc & -useC);
        e1 += df + 2 * useA + useC;
        e2 += df + useA + 2 * useC;
        ua += 2 * useA;
        uc += 2 * useC;
        movesA += useA;
        movesC += useC;
      }
    }
    x += movesA * A.dx + movesC * C.dx;
    y += movesA * A.dy + movesC * C.dy;
    n += static_cast<int>(k);
  }
  r.f = e1 - 1 - abx * x - aby * y;
  r.x = x;
  r.y = y;
  r.n = n;
}

// Jumping across an octant. Name the two coordinates by the moves of the quadrant: u = |the
// coordinate A moves| (falling towards 0), v = |the coordinate C moves| (rising), r² = x0² + y0²,
// so F = u² + v² - r². In these terms every quadrant and direction is the same walk: A is
// (u-1, v), B (u-1, v+1), C (u, v+1); the first test takes A when the midpoint (u-1, v+½) lies
// outside the circle, the second B when (u-½, v+1) does. Both midpoints have 4·F(mid) ≡ 1
// (mod 4), so neither is ever on the circle and no test is ever a tie.
//
// Call the point "on the rounding rule" when its larger coordinate is the integer nearest the
// circle at its smaller one: u = U(v) = round(√(r² - v²)) where u > v, v = V(u) = round(√(r² - u²))
// where v > u. Both read -max(u, v) <= F < max(u, v). The start (F = 0) is on it, and
//  - where u >= v + 2 and u = U(v), the first midpoint lies inside ((u-1)² + (v+½)² is
//    (u-½)² + v² + (v-u+1), less than r²), so the move is B or C and v rises by one; B is taken
//    exactly when U(v+1) < u, and U(v+1) >= u - 1 because (u-3/2)² + (v+1)² is
//    (u-½)² + v² + 2(v-u) + 3 < r². So the next point is (U(v+1), v+1): on the rule again.
//  - where v > u and v = V(u), the second midpoint lies outside, the move is A or B and u falls by
//    one, and the same sums give the next point as (u-1, V(u-1)).
// Inside an octant the walk is therefore a function of its smaller ("fast") coordinate, which
// changes by one on every move: k moves take the fast coordinate k further and the other one to
// the rounded root, with F, the move count and the extent following at once. The jump stops at
// v = the last value with U(v) >= v + 2 (8v² + 12v + 9 < 4r²), at u = 1 before the axis, one move
// before the fast coordinate would meet a live end test, and short of the move limit; the full
// step then walks the few moves around the diagonal, the axis and the end one at a time. A jump
// may start on the axis (v = 0), where the walk starts or a quadrant switch leaves it.
//
// Worked: r = 1000 from (1000, 0) counter-clockwise (u = x, v = y), to an end beyond the first
// octant. From the start the jump goes to v = 706 (8·706² + 12·706 + 9 = 3 995 969 < 4 000 000;
// v = 707 gives 4 007 285), x = round(√(1000000 - 706²)) = 708: 706 moves at once,
// F = 708² + 706² - 1000000 = -300. At (708, 706) the full step takes over for the moves across the diagonal.

// The integer square root, exact: the double's estimate is off by at most one below 2^62.
inline std::int64_t isqrt(std::int64_t n) {
  auto s = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
  while (s > 0 && s * s > n) --s;
  while ((s + 1) * (s + 1) <= n) ++s;
  return s;
}

// The integer nearest √n; n (an integer) never lies halfway, at s² + s + ¼. Below 2^44 the
// double's root decides at once: √n is at least 1/(8s + 8) > 2^-26 away from s + ½ (n is at
// least ¼ from (s + ½)²), while the root and the added ½ are each off by at most 2^-31.
inline std::int64_t roundedRoot(std::int64_t n) {
  if (n < (std::int64_t{1} << 44)) {
    return static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)) + 0.5);
  }
  const std::int64_t s = isqrt(n);
  return n > s * s + s ? s + 1 : s;
}

// Starts at or above this radius jump; below it an octant is a handful of moves, and the full
// step costs no more than the roots. Starts whose radius² would not leave room for 8·r² in 64
// bits walk as well (no machine has arcs of 2^29 steps).
constexpr int kJumpRadius = 16;
constexpr int kJumpLimit = 1 << 29;

// The last row a jump towards the diagonal lands on (`lastRow` below) for a circle of radius² r2.
inline std::int64_t rowBeforeDiagonal(std::int64_t r2) {
  auto inside = [r4 = 4 * r2](std::int64_t w) { return 8 * w * w + 12 * w + 9 < r4; };
  auto last = static_cast<std::int64_t>((std::sqrt(8.0 * static_cast<double>(r2) - 9.0) - 3.0) / 4.0);
  while (inside(last + 1)) ++last;
  while (!inside(last)) --last;
  const std::int64_t next = last + 1;
  return 8 * next * next + 4 * next + 1 < 4 * r2 ? next : last;
}

// Jumps the run across the octant when the point is on the rounding rule. Returns false when it
// is not (the quiet run then walks instead: the argument above needs the rule, and although no
// walk has been seen to leave it, nothing here depends on that); true when it is, with the run
// advanced by the moves that are sure to be quiet (perhaps none).
// `lastRow` is the last row a jump lands on before the diagonal, found on the first jump that
// needs it (-1 until then): the last v above, or one row further when the move from it lands
// off the diagonal, at U(v + 1) >= v + 2 (8(v+1)² + 4(v+1) + 1 < 4r²; the move starts where A is
// never taken, and both its points lie on the same side of the diagonal).
// `u` and `v` are the point's coordinates in those terms, which the walk has at hand.
// Made for one direction and quadrant, as the quiet run is: the moves are constants.
template <int D, int Q>
[[gnu::always_inline]] inline bool jumpAcross(QuietRun& r, std::int64_t u, std::int64_t v, std::int64_t r2,
                std::int64_t& lastRow) {
  constexpr Move A = kMoves[D][Q][0], C = kMoves[D][Q][2];
  constexpr bool aIsX = A.dx != 0;
  const std::int64_t ax = aIsX ? u : v, ay = aIsX ? v : u;
  const std::int64_t big = std::max(u, v);
  if (r.f < -big || r.f >= big) return false;
  std::int64_t k;
  if (u > v) {
    if (u - v < 2) return true;  // at the diagonal: the full step goes on
    if (lastRow < 0) lastRow = rowBeforeDiagonal(r2);
    k = lastRow - v;
  } else {
    k = u - 1;
  }
  // The fast coordinate is the smaller one; it moves by one in the quadrant's direction.
  const bool fastIsX = ax < ay;
  const std::int64_t fast = fastIsX ? r.x : r.y;
  const std::int64_t step = fastIsX ? A.dx + C.dx : A.dy + C.dy;
  const std::int64_t limit = fastIsX ? r.xLimit : r.yLimit;
  if (limit != INT64_MAX) k = std::min(k, limit - step * fast - 1);
  k = std::min<std::int64_t>(k, r.nEnd - r.n);
  if (k <= 0) return true;
  const std::int64_t fastTo = fast + step * k;
  const std::int64_t slowTo = roundedRoot(r2 - fastTo * fastTo);
  const std::int64_t slowSign = (fastIsX ? r.y : r.x) < 0 ? -1 : 1;
  if (fastIsX) {
    r.x = fastTo;
    r.y = slowSign * slowTo;
  } else {
    r.y = fastTo;
    r.x = slowSign * slowTo;
  }
  r.f = r.x * r.x + r.y * r.y - r2;
  r.n += static_cast<int>(k);
  return true;
}

// What the count knows of the arc, and what it carries from move to move.
struct CountWalk {
  // The arc.
  int x0, y0, x1, y1;
  int a0, b0, a1, b1;  // |x0|, |y0|, |x1|, |y1|
  int qs, qe;          // start and end quadrant
  bool endAtStart;     // the end equals the start and means a full circle
  bool jumps;          // the arc is large enough to jump across its octants
  std::int64_t r2;     // x0² + y0²
  // The walk.
  int x, y;
  std::int64_t f;      // x² + y² - r2
  int absX, absY;      // |x| and |y|
  int n = 1;           // number of the next move
  int q;
  int switches = 0;
  int lastSwitch = 0;
  std::int32_t s1 = 0, s2 = 0;
  bool onAxis;
  bool diagonalArmed = true;
  bool behind = false;
  bool decided = false;
  std::int64_t lastRow = -1;  // the jump's last row before the diagonal, once found
  // The end test ran (and let the walk go on) since the walk last entered a quadrant: leaving
  // the end's quadrant after that means the walk went past the end (see passedEnd).
  bool endTested = false;
  // Still in the quadrant the walk started in, and whether the end lies ahead of the start there
  // (in the direction of travel). Leaving the start's quadrant with the end behind the start is
  // no pass: the end comes a turn later, as it should.
  bool firstStay = true;
  bool endAhead = false;
  // Where the jumps of a quadrant the end does not lie in land, in its own terms (u, v) (see
  // walkQuadrant): the same in every quadrant, so each is found once per arc. 0 until found.
  int rowU = 0;      // u = U(lastRow) on the row before the diagonal
  int axisV = 0;     // v = V(1) on the row before the axis
  // The moves from (rowU, lastRow) across the diagonal and the first point past it, once walked
  // (only without switch numbers: the walk then needs nothing but their number).
  int diagonalMoves = 0, diagonalU = 0, diagonalV = 0;
  // The extent of the points visited. Inside a quadrant every move (A, B or C) goes the same way
  // along each axis, so a stretch of the walk in one quadrant lies within the box of its two end
  // points: the box takes the start (0, 0), the point of each quadrant switch and the last point.
  ArcExtent box;

  void widen(int px, int py) {
    const int sx = px - x0, sy = py - y0;
    if (sx < box.minX) box.minX = sx;
    if (sx > box.maxX) box.maxX = sx;
    if (sy < box.minY) box.minY = sy;
    if (sy > box.maxY) box.maxY = sy;
  }
  // Recording a switch at move m: the first gives s1, each later one the moves since the one
  // before.
  void recordSwitch(int m) {
    ++switches;
    if (switches == 1) s1 = m;
    else s2 = (m - 1) - lastSwitch;
    lastSwitch = m - 1;
  }
};

enum class WalkEnd { kQuadrantLeft, kEndReached, kEndPassed, kMoveLimit };

// The walk while it stays in quadrant Q, made for one direction and quadrant so that the
// candidate moves, the midpoint coefficients and the quadrant's signs are constants. Returns
// after the move that switches the quadrant (with `q` the next one), or at the end or the move
// limit. With Switches clear the walk keeps no switch numbers (s1, s2 and the octant bookkeeping
// are left alone): the moves, the end and the extent do not depend on them.
template <int D, int Q, bool Switches>
WalkEnd walkQuadrant(CountWalk& w) {
  constexpr Move A = kMoves[D][Q][0], B = kMoves[D][Q][1], C = kMoves[D][Q][2];
  constexpr std::int64_t abx = A.dx + B.dx, aby = A.dy + B.dy;
  constexpr std::int64_t bcx = B.dx + C.dx, bcy = B.dy + C.dy;
  // u = the coordinate that A moves (towards 0), v = the one that C moves (away from 0), both
  // positive inside the quadrant.
  constexpr bool aIsX = A.dx != 0;
  constexpr int SX = (Q == 0 || Q == 3) ? 1 : -1, SY = Q < 2 ? 1 : -1;
  constexpr int kNext = (Q + (D ? 1 : 3)) & 3;
  int x = w.x, y = w.y;
  std::int64_t f = w.f;
  int absX = w.absX, absY = w.absY;
  int n = w.n;
  bool onAxis = w.onAxis, diagonalArmed = w.diagonalArmed;
  auto save = [&] {
    w.x = x;
    w.y = y;
    w.f = f;
    w.absX = absX;
    w.absY = absY;
    w.n = n;
    w.onAxis = onAxis;
    w.diagonalArmed = diagonalArmed;
  };
  // Makes one unit move: (x + dx)² - x² = 2·dx·x + dx², and dx² = |dx| for a unit move.
  auto makeMove = [&](Move mv) {
    f += 2 * std::int64_t(mv.dx) * x + absOf(mv.dx) + 2 * std::int64_t(mv.dy) * y + absOf(mv.dy);
    x += mv.dx;
    y += mv.dy;
  };
  // The octant switch of move n, from |x| - |y| before it to absX - absY after it: a switch
  // where the two points are not off the diagonal on the same side of it, but not on the move
  // right after one.
  auto octantSwitch = [&](int before) {
    const bool sameOctant = std::int64_t{absX - absY} * before > 0;
    if (sameOctant) {
      diagonalArmed = false;
    } else if (diagonalArmed) {
      diagonalArmed = false;
    } else {
      w.recordSwitch(n);
      diagonalArmed = true;
    }
  };
  if (!(Q == w.qe && !(w.behind && w.decided)) && w.jumps &&
      std::int64_t{n} + 2 * (std::int64_t{absX} + absY) + 4 < kMoveLimit) {
    // A quadrant where the end test is not live, of an arc large enough to jump: a jump to the
    // last row before the diagonal, the few moves across the diagonal one at a time, a jump to
    // the row before the axis and the move across the axis (unless the end test or the decision
    // whether the end lies behind the start may act on it in the next quadrant). Each
    // part is left to the full step when the point is not where it applies (off the rounding
    // rule, say); every part leaves the walk as the full step would have, so it may go on from
    // anywhere. No move of these can meet the move limit: the quadrant has at most
    // 2·(|x| + |y|) moves left.
    //
    // In the quadrant's own terms (u, v) the walk is the same in every quadrant and direction
    // (the midpoint tests read -2u + v and -u + 2v), so the points these jumps land on and the
    // moves across the diagonal from the first of them are the same in every quadrant of the
    // arc: each is found once and then taken as found.
    int u = aIsX ? SX * x : SY * y, v = aIsX ? SY * y : SX * x;
    auto place = [&](int pu, int pv) {
      u = pu;
      v = pv;
      x = aIsX ? SX * pu : SX * pv;
      y = aIsX ? SY * pv : SY * pu;
      f = std::int64_t{pu} * pu + std::int64_t{pv} * pv - w.r2;
    };
    bool going = true;
    if (u > v && v >= 0) {
      // The jump towards the diagonal (jumpAcross): from a point on the rounding rule at least
      // two steps from the diagonal, to the last row before it.
      going = f >= -u && f < u;
      if (going && u - v >= 2) {
        if (w.lastRow < 0) w.lastRow = rowBeforeDiagonal(w.r2);
        const int row = static_cast<int>(w.lastRow);
        if (v < row) {
          if (w.rowU == 0) w.rowU = static_cast<int>(roundedRoot(w.r2 - w.lastRow * w.lastRow));
          onAxis = v == 0 && row - v == 1;
          n += row - v;
          if constexpr (Switches) diagonalArmed = false;
          place(w.rowU, row);
        }
      }
    }
    if (going && u >= v && v >= 2) {
      // Across the diagonal: every move takes u - v down by one or two and keeps v >= 2 and
      // u >= 1, so the point passes the diagonal within u - v + 1 moves without touching an
      // axis. Nothing but the move and the octant switch happens on the way.
      const bool fromRow = u == w.rowU && v == w.lastRow;
      if (!Switches && fromRow && w.diagonalMoves > 0) {
        n += w.diagonalMoves;
        place(w.diagonalU, w.diagonalV);
      } else {
        const int n0 = n;
        if constexpr (Switches) {
          absX = absOf(x);
          absY = absOf(y);
        }
        do {
          const std::int64_t e = f + 1;
          makeMove(e + abx * x + aby * y >= 0 ? A : e + bcx * x + bcy * y >= 0 ? B : C);
          if constexpr (Switches) {
            const int before = absX - absY;
            absX = absOf(x);
            absY = absOf(y);
            octantSwitch(before);
          }
          ++n;
          u = aIsX ? SX * x : SY * y;
          v = aIsX ? SY * y : SX * x;
        } while (u >= v);
        if (fromRow) {
          w.diagonalMoves = n - n0;
          w.diagonalU = u;
          w.diagonalV = v;
        }
      }
      onAxis = false;
    }
    if (going && u < v && u > 1 && f >= -v && f < v) {
      // The jump towards the axis (jumpAcross), from a point on the rounding rule to u = 1.
      if (w.axisV == 0) w.axisV = static_cast<int>(roundedRoot(w.r2 - 1));
      n += u - 1;
      onAxis = false;
      if constexpr (Switches) diagonalArmed = false;
      place(1, w.axisV);
      const std::int64_t e = f + 1;
      const bool takeA = e + abx * x + aby * y >= 0;
      // Into the end's quadrant the move lands on the axis there, where the end test stops only
      // at an end on that axis (the coordinate this move takes to 0 is 0 at the end too); the
      // decision whether the end lies behind the start is the full step's.
      const bool quietEntry =
          kNext != w.qe || ((aIsX ? w.a1 : w.b1) != 0 && !(kNext == w.qs && !w.behind));
      if (quietEntry && (takeA || e + bcx * x + bcy * y >= 0)) {
        // The move across the axis: A or B (C, which would not reach the axis, is left to the
        // full step) takes u to 0, and the quadrant switches as in the full step.
        const int before = absOf(x) - absOf(y);
        makeMove(takeA ? A : B);
        w.widen(x, y);  // the last point of the quadrant left, the first of the next
        w.decided = false;
        w.endTested = false;
        w.firstStay = false;
        absX = absOf(x);
        absY = absOf(y);
        if constexpr (Switches) {
          w.recordSwitch(n);
          octantSwitch(before);
        }
        onAxis = true;
        ++n;
        w.q = kNext;
        save();
        return WalkEnd::kQuadrantLeft;
      }
    }
    absX = absOf(x);
    absY = absOf(y);
  }
  for (;; ++n) {
    // Hand the quiet stretch ahead to the jump or the loop made for it. A run starts strictly
    // inside the quadrant, or on the axis that C leaves (v = 0: the point of a quadrant switch,
    // or a start on an axis). Next to the diagonal, on the side where A is never taken, a jump
    // from a point on the rounding rule makes no move (the full step goes on across the
    // diagonal): no run is tried there. Nor at u = 1, where both stop at once (one move before
    // the axis).
    const int ax0 = absX, ay0 = absY;
    const int u = aIsX ? SX * x : SY * y, v = aIsX ? SY * y : SX * x;
    auto decisionPending = [&] { return Q == w.qe && Q == w.qs && !w.behind && !w.decided; };
    auto jumpStops = [&] {
      return w.jumps && u > v && f >= -u && f < u &&
             (u - v < 2 || (w.lastRow >= 0 && v >= w.lastRow));
    };
    if (u > 1 && ax0 != ay0 && v >= 0 && n < kMoveLimit - 1 && !decisionPending() && !jumpStops()) {
      QuietRun run{x, y, f, n, kMoveLimit - 1, ax0 > ay0 ? 1 : -1, INT64_MAX, INT64_MAX};
      if (Q == w.qe && !(w.behind && w.decided)) {
        // The end test is live: stop short of the coordinate it compares.
        if (ax0 > ay0 && w.a1 >= w.b1) run.yLimit = std::int64_t(A.dy + C.dy) * w.y1;
        if (ax0 < ay0 && w.a1 <= w.b1) run.xLimit = std::int64_t(A.dx + C.dx) * w.x1;
      }
      // From the axis only the jump goes on (its every move leaves the axis one step further);
      // the quiet run starts off it.
      if (!(w.jumps && jumpAcross<D, Q>(run, u, v, w.r2, w.lastRow)) && v > 0) quietRun<D, Q>(run);
      if (run.n != n) {
        x = static_cast<int>(run.x);
        y = static_cast<int>(run.y);
        f = run.f;
        absX = absOf(x);
        absY = absOf(y);
        // No move of a run crosses an axis but the first of a jump from the axis: the last move
        // crossed when that was the only one.
        onAxis = v == 0 && run.n == n + 1;
        n = run.n;
        if constexpr (Switches) diagonalArmed = false;
      }
    }

    const int xo = x, yo = y;
    const std::int64_t f1 = f + 1;
    const Move mv = f1 + abx * x + aby * y >= 0 ? A : f1 + bcx * x + bcy * y >= 0 ? B : C;
    makeMove(mv);

    int q = Q;
    const bool crossedX = crossesZero(xo, x), crossedY = crossesZero(yo, y);
    const bool crossed = crossedX | crossedY;
    bool passed = false;
    if (crossed && !onAxis) {
      q = kNext;
      w.widen(x, y);  // the last point of the quadrant left, the first of the next
      if constexpr (Switches) w.recordSwitch(n);
      // Out of the end's quadrant after its end test ran: the walk went past the end without
      // the test firing (an end just off the circle beside a diagonal crossed by a one-axis
      // move), and would only meet it again a whole turn later.
      passed = Q == w.qe && w.endTested && (!w.firstStay || w.endAhead);
      w.decided = false;
      w.endTested = false;
      w.firstStay = false;
    }

    const int before = absX - absY;
    absX = absOf(x);
    absY = absOf(y);
    const int ax = absX, ay = absY;
    if constexpr (Switches) octantSwitch(before);

    if (n == kMoveLimit) {
      w.widen(x, y);
      save();
      return WalkEnd::kMoveLimit;
    }
    if (passed) {
      save();
      return WalkEnd::kEndPassed;
    }

    if (q == w.qe) {
      if (q == w.qs && !w.behind && !w.decided) {
        // Does the end lie behind the start within this quadrant (so the arc must go round)?
        const int x0 = w.x0, y0 = w.y0, x1 = w.x1, y1 = w.y1;
        if (w.endAtStart) {
          w.behind = true;
        } else if (w.a0 >= w.b0 && w.a1 >= w.b1) {
          w.behind = (mv.dy == 1 && y0 > y1) || (mv.dy == -1 && y0 < y1);
        } else if (w.a0 > w.b0) {
          w.behind = false;
        } else if (w.a1 > w.b1) {
          w.behind = false;
        } else {
          w.behind = (mv.dx == 1 && x0 > x1) || (mv.dx == -1 && x0 < x1);
        }
        w.decided = true;
      }
      if (!(w.behind && w.decided)) {
        const int x1 = w.x1, y1 = w.y1;
        bool stop = false;
        if (ax >= ay && w.a1 >= w.b1 && ((mv.dy == 1 && y >= y1) || (mv.dy == -1 && y <= y1))) {
          stop = true;
        } else if (ax > ay) {
          stop = false;
        } else if (w.a1 > w.b1) {
          stop = false;
        } else {
          stop = (mv.dx == 1 && x >= x1) || (mv.dx == -1 && x <= x1);
        }
        if (stop) {
          w.widen(x, y);
          save();
          return WalkEnd::kEndReached;
        }
        w.endTested = true;
      }
    }
    onAxis = crossed;
    if (q != Q) {
      ++n;
      w.q = q;
      save();
      return WalkEnd::kQuadrantLeft;
    }
  }
}

using WalkFn = WalkEnd (*)(CountWalk&);
template <bool Switches>
constexpr WalkFn kWalks[2][4] = {
    {walkQuadrant<0, 0, Switches>, walkQuadrant<0, 1, Switches>, walkQuadrant<0, 2, Switches>,
     walkQuadrant<0, 3, Switches>},
    {walkQuadrant<1, 0, Switches>, walkQuadrant<1, 1, Switches>, walkQuadrant<1, 2, Switches>,
     walkQuadrant<1, 3, Switches>},
};

// The end lies ahead of the start in the direction of travel, less than half a turn on: for two
// points of one quadrant, whether the end follows the start there.
inline bool endAheadOfStart(int x0, int y0, int x1, int y1, int d) {
  const std::int64_t cross = std::int64_t{x0} * y1 - std::int64_t{y0} * x1;
  return d ? cross > 0 : cross < 0;
}

// Where the count stops when the walk went past the end: at the point of the walk nearest the
// programmed end (the first such point on a tie) among the points of its first stay in the end's
// quadrant with the end test live, and the first point after it. A stay in the start's quadrant
// passes the end only where the end lies ahead of the start there. The end of such an arc lies off
// the circle by a step or so (its programmed end was rounded to steps on its own), next to a
// diagonal the walk crosses with a one-axis move, so the end test, which compares one coordinate
// at a time, is never met; without this the walk would go round until the move limit. The walk
// here is the count's own, move by move with every test (the arc is short, and this is rare),
// and it returns what the count returns: the switch numbers and the extent as of the point it
// stops at.
int countPassedArc(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, std::int32_t* step,
                   ArcCount* count, ArcExtent* extent) {
  const int dir = d != 0 ? 1 : 0;
  const int qs = quadrantOf(x0, y0, dir, 0), qe = quadrantOf(x1, y1, dir, 0);
  const int a0 = absOf(x0), b0 = absOf(y0), a1 = absOf(x1), b1 = absOf(y1);
  const bool endAtStart = a0 == a1 && b0 == b1 && !allowZeroArc;
  std::int64_t x = x0, y = y0, f = 0;
  int q = qs;
  int switches = 0, lastSwitch = 0, s1 = 0, s2 = 0;
  bool onAxis = x0 == 0 || y0 == 0, armed = true, behind = false, decided = false;
  bool endTested = false, firstStay = true;
  const bool endAhead = endAheadOfStart(x0, y0, x1, y1, dir);
  ArcExtent box;
  struct Stop {
    int n = 0;
    std::int64_t x = 0, y = 0, distance2 = INT64_MAX;
    int switches = 0, lastSwitch = 0, s1 = 0, s2 = 0;
    ArcExtent box;
  } best;
  bool ended = false;
  auto recordSwitch = [&](int n) {
    ++switches;
    if (switches == 1) s1 = n;
    else s2 = (n - 1) - lastSwitch;
    lastSwitch = n - 1;
  };
  auto consider = [&](int n) {
    const std::int64_t ex = x - x1, ey = y - y1, d2 = ex * ex + ey * ey;
    if (d2 < best.distance2) best = {n, x, y, d2, switches, lastSwitch, s1, s2, box};
  };
  for (int n = 1; n <= kMoveLimit; ++n) {
    const std::int64_t xo = x, yo = y;
    const Move(&m)[3] = kMoves[dir][q];
    const Coefficients& c = kCoefficients[dir][q];
    const Move mv = f + 1 + c.abx * x + c.aby * y >= 0   ? m[0]
                    : f + 1 + c.bcx * x + c.bcy * y >= 0 ? m[1]
                                                         : m[2];
    f += 2 * mv.dx * x + mv.dx * mv.dx + 2 * mv.dy * y + mv.dy * mv.dy;
    x += mv.dx;
    y += mv.dy;
    box.minX = std::min<std::int64_t>(box.minX, x - x0);
    box.maxX = std::max<std::int64_t>(box.maxX, x - x0);
    box.minY = std::min<std::int64_t>(box.minY, y - y0);
    box.maxY = std::max<std::int64_t>(box.maxY, y - y0);
    const bool crossed = crossesZero(static_cast<int>(xo), static_cast<int>(x)) ||
                         crossesZero(static_cast<int>(yo), static_cast<int>(y));
    bool passed = false;
    if (crossed && !onAxis) {
      passed = q == qe && endTested && (!firstStay || endAhead);
      q = (q + (dir ? 1 : 3)) & 3;
      recordSwitch(n);
      decided = false;
      endTested = false;
      firstStay = false;
    }
    const std::int64_t ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const std::int64_t axo = xo < 0 ? -xo : xo, ayo = yo < 0 ? -yo : yo;
    if ((ax > ay && axo > ayo) || (ax < ay && axo < ayo)) {
      armed = false;
    } else if (armed) {
      armed = false;
    } else {
      recordSwitch(n);
      armed = true;
    }
    if (passed) {
      consider(n);
      ended = true;
      break;
    }
    if (q == qe) {
      if (q == qs && !behind && !decided) {
        if (endAtStart) {
          behind = true;
        } else if (a0 >= b0 && a1 >= b1) {
          behind = (mv.dy == 1 && y0 > y1) || (mv.dy == -1 && y0 < y1);
        } else if (a0 > b0 || a1 > b1) {
          behind = false;
        } else {
          behind = (mv.dx == 1 && x0 > x1) || (mv.dx == -1 && x0 < x1);
        }
        decided = true;
      }
      if (!(behind && decided)) {
        consider(n);
        bool stop;
        if (ax >= ay && a1 >= b1 && ((mv.dy == 1 && y >= y1) || (mv.dy == -1 && y <= y1))) {
          stop = true;
        } else if (ax > ay || a1 > b1) {
          stop = false;
        } else {
          stop = (mv.dx == 1 && x >= x1) || (mv.dx == -1 && x <= x1);
        }
        if (stop) {
          best = {n, x, y, 0, switches, lastSwitch, s1, s2, box};
          ended = true;
          break;
        }
        endTested = true;
      }
    }
    onAxis = crossed;
  }
  if (!ended) {
    // The move limit (the count hands over only arcs that pass their end well before it).
    if (extent) *extent = box;
    return 0;
  }
  if (extent) *extent = best.box;
  if (step) *step = best.n + 1;
  if (count) {
    if (best.switches == 0) {
      count->s1 = best.n + 1;
    } else {
      count->s1 = best.s1;
      if (best.switches > 1) count->s2 = best.s2;
      count->s3 = best.lastSwitch + 1;
    }
  }
  x1 = static_cast<int>(best.x);
  y1 = static_cast<int>(best.y);
  return 1;
}

// The count behind both entry points: `step` receives the moves + 1, `count` (with Switches) the
// switch numbers as well.
template <bool Switches>
int countArc(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, std::int32_t* step,
             ArcCount* count, ArcExtent* extent) {
  // Beyond the host's step range the squares of the interpolation error would not fit 64 bits
  // (and |INT_MIN| not an int): no such arc is counted.
  if (!fitsStepRange(std::int64_t{x0}) || !fitsStepRange(std::int64_t{y0}) ||
      !fitsStepRange(std::int64_t{x1}) || !fitsStepRange(std::int64_t{y1})) {
    return 0;
  }
  if (absOf(x0) <= 1 && absOf(y0) <= 1) {
    std::puts("arc error");
    return 0;
  }
  if (extent) *extent = ArcExtent{};
  const int dir = d != 0 ? 1 : 0;
  CountWalk w;
  w.x0 = x0;
  w.y0 = y0;
  w.x1 = x1;
  w.y1 = y1;
  w.a0 = absOf(x0);
  w.b0 = absOf(y0);
  w.a1 = absOf(x1);
  w.b1 = absOf(y1);
  w.qs = quadrantOf(x0, y0, dir, 0);
  w.qe = quadrantOf(x1, y1, dir, 0);
  w.endAtStart = w.a0 == w.a1 && w.b0 == w.b1 && !allowZeroArc;
  w.jumps = std::max(w.a0, w.b0) >= kJumpRadius && w.a0 < kJumpLimit && w.b0 < kJumpLimit;
  w.r2 = std::int64_t(x0) * x0 + std::int64_t(y0) * y0;
  w.x = x0;
  w.y = y0;
  w.f = 0;
  w.absX = w.a0;
  w.absY = w.b0;
  w.q = w.qs;
  w.onAxis = x0 == 0 || y0 == 0;
  w.endAhead = endAheadOfStart(x0, y0, x1, y1, dir);

  WalkEnd end;
  do {
    end = kWalks<Switches>[dir][w.q](w);
  } while (end == WalkEnd::kQuadrantLeft);
  if (end == WalkEnd::kEndPassed) {
    return countPassedArc(x0, y0, x1, y1, d, allowZeroArc, step, Switches ? count : nullptr,
                          extent);
  }
  if (extent) *extent = w.box;
  if (end == WalkEnd::kMoveLimit) return 0;
  if (step) *step = w.n + 1;
  if constexpr (Switches) {
    if (count) {
      const int n = w.n;
      if (w.switches == 0) {
        count->s1 = n + 1;
      } else {
        count->s1 = w.s1;
        if (w.switches > 1) count->s2 = w.s2;
        count->s3 = w.lastSwitch + 1;
      }
    }
  }
  x1 = w.x;
  y1 = w.y;
  return 1;
}

}  // namespace

int arcStepCount(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, ArcCount* count,
                 ArcExtent* extent) {
  if (!count) return countArc<false>(x0, y0, x1, y1, d, allowZeroArc, nullptr, nullptr, extent);
  return countArc<true>(x0, y0, x1, y1, d, allowZeroArc, &count->step, count, extent);
}

int arcStepCount(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, std::int32_t& step,
                 ArcExtent* extent) {
  return countArc<false>(x0, y0, x1, y1, d, allowZeroArc, &step, nullptr, extent);
}

int arcStepCount(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, MotionRecord* record,
                 ArcExtent* extent) {
  if (!record) return arcStepCount(x0, y0, x1, y1, d, allowZeroArc, nullptr, extent);
  ArcCount c{record->step, record->s1, record->s2, record->s3};
  const int ok = arcStepCount(x0, y0, x1, y1, d, allowZeroArc, &c, extent);
  if (ok) {
    record->step = c.step;
    record->s1 = c.s1;
    record->s2 = c.s2;
    record->s3 = c.s3;
  }
  return ok;
}

}  // namespace tarnex

namespace tarnex {

void arcWalkMove(ArcWalk& w, int& mx, int& my) {
  const Move(&m)[3] = kMoves[w.d][w.q];
  const Coefficients& c = kCoefficients[w.d][w.q];
  const std::int64_t x64 = w.x, y64 = w.y;
  const int x = w.x, y = w.y;
  const Move& pick = (w.f + 1 + c.abx * x64 + c.aby * y64 >= 0)   ? m[0]
                     : (w.f + 1 + c.bcx * x64 + c.bcy * y64 >= 0) ? m[1]
                                                               : m[2];
  w.f += 2 * std::int64_t{pick.dx} * x + pick.dx * pick.dx + 2 * std::int64_t{pick.dy} * y +
         pick.dy * pick.dy;
  w.x = x + pick.dx;
  w.y = y + pick.dy;
  const bool crossed = crossesZero(x, w.x) || crossesZero(y, w.y);
  if (crossed && !w.onAxis) w.q = (w.q + (w.d ? 1 : 3)) & 3;
  w.onAxis = crossed;
  mx = pick.dx;
  my = pick.dy;
}

}  // namespace tarnex
