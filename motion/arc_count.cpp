#include "motion/arc_count.h"

#include "motion/motion_record.h"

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

// A coordinate passes through or touches 0 between the old and the new value.
inline bool crossesZero(int before, int after) {
  return before == 0 || after == 0 || (before > 0 && after < 0) || (before < 0 && after > 0);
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

int arcStepCount(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, ArcCount* count,
                 ArcExtent* extent) {
  if (absOf(x0) <= 1 && absOf(y0) <= 1) {
    std::puts("arc error");
    return 0;
  }
  if (extent) *extent = ArcExtent{};
  const int dir = d != 0 ? 1 : 0;
  const int turn = dir ? 1 : 3;  // +1 or -1 modulo 4
  int q = quadrantOf(x0, y0, dir, 0);
  const int qs = q;
  const int qe = quadrantOf(x1, y1, dir, 0);

  const int a0 = absOf(x0), b0 = absOf(y0), a1 = absOf(x1), b1 = absOf(y1);
  const bool endAtStart = a0 == a1 && b0 == b1 && !allowZeroArc;

  int x = x0, y = y0;
  std::int64_t f = 0;  // x² + y² - x0² - y0²
  int sx = 0, sy = 0;
  int switches = 0;
  int lastSwitch = 0;
  std::int32_t s1 = 0, s2 = 0;
  bool onAxis = x0 == 0 || y0 == 0;
  bool diagonalArmed = true;
  bool behind = false;
  bool decided = false;
  ArcExtent box;

  for (int n = 1;; ++n) {
    const int xo = x, yo = y;
    const Coefficients& c = kCoefficients[dir][q];
    const Move* m = kMoves[dir][q];
    const std::int64_t f1 = f + 1;
    const Move mv =
        f1 + std::int64_t(c.abx) * x + std::int64_t(c.aby) * y >= 0   ? m[0]
        : f1 + std::int64_t(c.bcx) * x + std::int64_t(c.bcy) * y >= 0 ? m[1]
                                                                       : m[2];
    // (x + dx)² - x² = 2·dx·x + dx², and dx² = |dx| for a unit move.
    f += 2 * std::int64_t(mv.dx) * x + absOf(mv.dx) + 2 * std::int64_t(mv.dy) * y + absOf(mv.dy);
    x += mv.dx;
    y += mv.dy;
    sx += mv.dx;
    sy += mv.dy;
    if (extent) {
      if (sx < box.minX) box.minX = sx;
      if (sx > box.maxX) box.maxX = sx;
      if (sy < box.minY) box.minY = sy;
      if (sy > box.maxY) box.maxY = sy;
    }

    // Recording a switch: the first gives s1, each later one the moves since the one before.
    auto recordSwitch = [&] {
      ++switches;
      if (switches == 1) s1 = n;
      else s2 = (n - 1) - lastSwitch;
      lastSwitch = n - 1;
    };

    const bool crossed = crossesZero(xo, x) || crossesZero(yo, y);
    if (crossed && !onAxis) {
      q = (q + turn) & 3;
      recordSwitch();
      decided = false;
    }

    const int ax = absOf(x), ay = absOf(y);
    const int axo = absOf(xo), ayo = absOf(yo);
    const bool sameOctant = (ax > ay && axo > ayo) || (ax < ay && axo < ayo);
    if (sameOctant) {
      diagonalArmed = false;
    } else if (diagonalArmed) {
      diagonalArmed = false;
    } else {
      recordSwitch();
      diagonalArmed = true;
    }

    if (n == kMoveLimit) {
      if (extent) *extent = box;
      return 0;
    }

    if (q == qe) {
      if (q == qs && !behind && !decided) {
        // Does the end lie behind the start within this quadrant (so the arc must go round)?
        if (endAtStart) {
          behind = true;
        } else if (a0 >= b0 && a1 >= b1) {
          behind = (mv.dy == 1 && y0 > y1) || (mv.dy == -1 && y0 < y1);
        } else if (a0 > b0) {
          behind = false;
        } else if (a1 > b1) {
          behind = false;
        } else {
          behind = (mv.dx == 1 && x0 > x1) || (mv.dx == -1 && x0 < x1);
        }
        decided = true;
      }
      if (!(behind && decided)) {
        bool stop = false;
        if (ax >= ay && a1 >= b1 && ((mv.dy == 1 && y >= y1) || (mv.dy == -1 && y <= y1))) {
          stop = true;
        } else if (ax > ay) {
          stop = false;
        } else if (a1 > b1) {
          stop = false;
        } else {
          stop = (mv.dx == 1 && x >= x1) || (mv.dx == -1 && x <= x1);
        }
        if (stop) {
          if (extent) *extent = box;
          if (count) {
            if (switches == 0) {
              count->s1 = n + 1;
            } else {
              count->s1 = s1;
              if (switches > 1) count->s2 = s2;
              count->s3 = lastSwitch + 1;
            }
            count->step = n + 1;
          }
          x1 = x;
          y1 = y;
          return 1;
        }
      }
    }
    onAxis = crossed;
  }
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
