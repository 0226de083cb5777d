// The arc step count against a plain move-by-move walk: large arcs jump across the inside of each
// octant, and every result - success, reached end, step, s1, s2, s3 and extent - must be the one
// the walk gives, move for move, on circles from radius 2 to 10^6 steps, on exact-tie radii, with
// ends on axes, diagonals, at the start and off the circle, and at the move limit.
#include "motion/arc_count.h"

#include "motion/motion_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace tarnex {
namespace {

constexpr std::int32_t kUnset = -77;  // a count field the arc does not write keeps this
constexpr int kLimit = 0x7FFFFF;

struct Outcome {
  int ok = 0, x1 = 0, y1 = 0;
  ArcCount count{kUnset, kUnset, kUnset, kUnset};
  ArcExtent extent{11, 12, 13, 14};  // untouched on the early failure
  std::string printed;
};

// The count as the controller makes it: every test on every move, nothing skipped.
Outcome walk(int x0, int y0, int x1, int y1, int d, bool allowZeroArc) {
  // [d][quadrant] -> A, B, C as (dx, dy).
  static constexpr int kTable[2][4][3][2] = {
      {{{0, -1}, {1, -1}, {1, 0}},
       {{1, 0}, {1, 1}, {0, 1}},
       {{0, 1}, {-1, 1}, {-1, 0}},
       {{-1, 0}, {-1, -1}, {0, -1}}},
      {{{-1, 0}, {-1, 1}, {0, 1}},
       {{0, -1}, {-1, -1}, {-1, 0}},
       {{1, 0}, {1, -1}, {0, -1}},
       {{0, 1}, {1, 1}, {1, 0}}}};
  Outcome out;
  out.x1 = x1;
  out.y1 = y1;
  if (std::abs(x0) <= 1 && std::abs(y0) <= 1) {
    out.printed = "arc error\n";
    return out;
  }
  out.extent = ArcExtent{};
  int q = quadrantOf(x0, y0, d, 0);
  const int qs = q, qe = quadrantOf(x1, y1, d, 0);
  const long long a0 = std::abs(x0), b0 = std::abs(y0), a1 = std::abs(x1), b1 = std::abs(y1);
  long long x = x0, y = y0, f = 0;
  int switches = 0, last = 0, s1 = 0, s2 = 0;
  bool onAxis = x0 == 0 || y0 == 0, armed = true, behind = false, decided = false;
  // Past the end: the walk left the end's quadrant after its end test ran there (in the start's
  // quadrant only with the end ahead of the start); it stops at the point nearest the end of
  // that stay (and the first point after it).
  bool tested = false, firstStay = true;
  const long long cross = (long long)x0 * y1 - (long long)y0 * x1;
  const bool endAhead = d ? cross > 0 : cross < 0;  // in the start's quadrant
  // The outcome of stopping after move n at (x, y).
  auto stopAt = [&](int n, long long x, long long y) {
    Outcome o = out;
    if (switches == 0) {
      o.count.s1 = n + 1;
    } else {
      o.count.s1 = s1;
      if (switches > 1) o.count.s2 = s2;
      o.count.s3 = last + 1;
    }
    o.count.step = n + 1;
    o.ok = 1;
    o.x1 = int(x);
    o.y1 = int(y);
    return o;
  };
  long long bestD2 = -1;
  Outcome best;
  auto consider = [&](int n, long long x, long long y) {
    const long long d2 = (x - x1) * (x - x1) + (y - y1) * (y - y1);
    if (bestD2 >= 0 && d2 >= bestD2) return;
    bestD2 = d2;
    best = stopAt(n, x, y);
  };
  // Written out plainly: the sanitizer build runs this unoptimised, millions of moves a test.
  for (int n = 1;; ++n) {
    const long long xo = x, yo = y;
    const int(&m)[3][2] = kTable[d][q];
    int pick = 2;
    if (f + 1 + (m[0][0] + m[1][0]) * x + (m[0][1] + m[1][1]) * y >= 0) {
      pick = 0;
    } else if (f + 1 + (m[1][0] + m[2][0]) * x + (m[1][1] + m[2][1]) * y >= 0) {
      pick = 1;
    }
    const int dx = m[pick][0], dy = m[pick][1];
    f += 2 * dx * x + dx * dx + 2 * dy * y + dy * dy;
    x += dx;
    y += dy;
    const int sx = int(x - x0), sy = int(y - y0);
    if (sx < out.extent.minX) out.extent.minX = sx;
    if (sx > out.extent.maxX) out.extent.maxX = sx;
    if (sy < out.extent.minY) out.extent.minY = sy;
    if (sy > out.extent.maxY) out.extent.maxY = sy;
    // A coordinate crosses when the old or new value is 0 or the two have opposite signs.
    const bool crossed = xo == 0 || x == 0 || (xo > 0) != (x > 0) || yo == 0 || y == 0 ||
                         (yo > 0) != (y > 0);
    bool passed = false;
    if (crossed && !onAxis) {
      passed = q == qe && tested && (!firstStay || endAhead);
      tested = false;
      firstStay = false;
      q = (q + (d ? 1 : 3)) % 4;
      ++switches;
      if (switches == 1) s1 = n;
      else s2 = (n - 1) - last;
      last = n - 1;
      decided = false;
    }
    const long long ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    const long long axo = xo < 0 ? -xo : xo, ayo = yo < 0 ? -yo : yo;
    if ((ax > ay && axo > ayo) || (ax < ay && axo < ayo)) {
      armed = false;
    } else if (armed) {
      armed = false;
    } else {
      ++switches;
      if (switches == 1) s1 = n;
      else s2 = (n - 1) - last;
      last = n - 1;
      armed = true;
    }
    if (passed) {
      consider(n, x, y);
      return best;
    }
    if (n == kLimit) return out;  // the extent keeps what was accumulated
    if (q == qe) {
      if (q == qs && !behind && !decided) {
        if (a0 == a1 && b0 == b1 && !allowZeroArc) {
          behind = true;
        } else if (a0 >= b0 && a1 >= b1) {
          behind = (dy == 1 && y0 > y1) || (dy == -1 && y0 < y1);
        } else if (a0 > b0 || a1 > b1) {
          behind = false;
        } else {
          behind = (dx == 1 && x0 > x1) || (dx == -1 && x0 < x1);
        }
        decided = true;
      }
      if (!(behind && decided)) {
        consider(n, x, y);
        tested = true;
        bool stop;
        if (ax >= ay && a1 >= b1 && ((dy == 1 && y >= y1) || (dy == -1 && y <= y1))) {
          stop = true;
        } else if (ax > ay || a1 > b1) {
          stop = false;
        } else {
          stop = (dx == 1 && x >= x1) || (dx == -1 && x <= x1);
        }
        if (stop) return stopAt(n, x, y);
      }
    }
    onAxis = crossed;
  }
}

Outcome count(int x0, int y0, int x1, int y1, int d, bool allowZeroArc) {
  Outcome out;
  out.x1 = x1;
  out.y1 = y1;
  // Only a start next to the centre prints; capturing costs a file, so only there.
  const bool prints = std::abs(x0) <= 1 && std::abs(y0) <= 1;
  if (prints) testing::internal::CaptureStdout();
  out.ok = arcStepCount(x0, y0, out.x1, out.y1, d, allowZeroArc, &out.count, &out.extent);
  if (prints) out.printed = testing::internal::GetCapturedStdout();

  // The count that looks for the number of moves alone must make the same moves: the same
  // outcome, end, step and extent, with the same message.
  Outcome moves;
  moves.x1 = x1;
  moves.y1 = y1;
  if (prints) testing::internal::CaptureStdout();
  moves.ok = arcStepCount(x0, y0, moves.x1, moves.y1, d, allowZeroArc, moves.count.step, &moves.extent);
  if (prints) moves.printed = testing::internal::GetCapturedStdout();
  auto key = [](const Outcome& o) {
    return std::tuple(o.ok, o.x1, o.y1, o.count.step, o.extent.minX, o.extent.maxX, o.extent.minY,
                      o.extent.maxY, o.printed);
  };
  EXPECT_EQ(key(moves), key(out)) << "moves alone, (" << x0 << ", " << y0 << ") -> (" << x1 << ", "
                                  << y1 << ") d " << d << " zero " << allowZeroArc;
  return out;
}

struct Arc {
  int x0, y0, x1, y1, d;
  bool allowZeroArc;
};

// Counts the arc both ways and compares everything; returns the walk's outcome.
Outcome expectSame(const Arc& a) {
  const Outcome want = walk(a.x0, a.y0, a.x1, a.y1, a.d, a.allowZeroArc);
  const Outcome got = count(a.x0, a.y0, a.x1, a.y1, a.d, a.allowZeroArc);
  SCOPED_TRACE(testing::Message() << "(" << a.x0 << ", " << a.y0 << ") -> (" << a.x1 << ", "
                                  << a.y1 << ") d " << a.d << " zero " << a.allowZeroArc);
  EXPECT_EQ(got.ok, want.ok);
  EXPECT_EQ(got.printed, want.printed);
  EXPECT_EQ(got.x1, want.x1);
  EXPECT_EQ(got.y1, want.y1);
  EXPECT_EQ(got.count.step, want.count.step);
  EXPECT_EQ(got.count.s1, want.count.s1);
  EXPECT_EQ(got.count.s2, want.count.s2);
  EXPECT_EQ(got.count.s3, want.count.s3);
  EXPECT_EQ(got.extent.minX, want.extent.minX);
  EXPECT_EQ(got.extent.maxX, want.extent.maxX);
  EXPECT_EQ(got.extent.minY, want.extent.minY);
  EXPECT_EQ(got.extent.maxY, want.extent.maxY);
  return want;
}

TEST(ArcStepCountFast, WorkedArcsAgreeWithTheWalk) {
  struct Case {
    Arc arc;
    int ok, step, x1, y1;  // what the walk itself must give, so the walk is checked as well
  } cases[] = {
      {{2, 0, 2, 0, 0, false}, 1, 13, 2, 0},
      {{100, 0, 0, 100, 1, false}, 1, 142, 0, 100},
      {{100, 0, 0, 100, 0, false}, 1, 424, 0, 100},
      {{100, 0, 99, 14, 1, false}, 1, 15, 99, 14},
      {{100, 0, 100, 0, 1, true}, 1, 2, 100, 1},
      {{100, 0, 0, 150, 1, false}, 1, 142, 0, 100},
      {{1000, 0, 1000, 0, 1, false}, 1, 5657, 1000, 0},
      {{100000, 0, 100000, 0, 0, false}, 1, kUnset, 100000, 0},
      {{100000, 0, 100000, 0, 1, false}, 1, kUnset, 100000, 0},
      {{100, 0, 50, 50, 1, false}, 1, kUnset, kUnset, 50},
      {{1, 1, 5, 6, 1, false}, 0, kUnset, 5, 6},
      {{0, 0, 5, 6, 0, false}, 0, kUnset, 5, 6},
      {{-1, 1, 5, 6, 1, false}, 0, kUnset, 5, 6},
  };
  for (const auto& c : cases) {
    const Outcome want = expectSame(c.arc);
    EXPECT_EQ(want.ok, c.ok);
    if (c.step != kUnset) {
      EXPECT_EQ(want.count.step, c.step);
    }
    if (c.x1 != kUnset) {
      EXPECT_EQ(want.x1, c.x1);
    }
    EXPECT_EQ(want.y1, c.y1);
  }
}

// Every start within a small square, to a handful of ends: the walk alone below the jump radius,
// and both on either side of it.
TEST(ArcStepCountFast, SmallAndThresholdRadiiAgree) {
  std::vector<Arc> arcs;
  for (int x0 = -9; x0 <= 9; ++x0) {
    for (int y0 = -9; y0 <= 9; ++y0) {
      for (int d : {0, 1}) {
        for (auto [x1, y1] : {std::pair{x0, y0}, {-y0, x0}, {0, 0}, {7, -7}, {x0, -y0}}) {
          arcs.push_back({x0, y0, x1, y1, d, false});
          arcs.push_back({x0, y0, x1, y1, d, true});
        }
      }
    }
  }
  for (int r = 8; r <= 60; ++r) {
    for (int d : {0, 1}) {
      arcs.push_back({r, 0, r, 0, d, false});
      arcs.push_back({r, 1, -1, r, d, false});
      arcs.push_back({r - 3, r - 3, r - 3, r - 3, d, false});  // on the diagonal
      arcs.push_back({r, 2, 2, -r, d, false});
    }
  }
  for (const Arc& a : arcs) expectSame(a);
}

// Radii whose circles pass exactly through lattice points away from the start (Pythagorean
// triples, scaled and primitive) and radii² one more than a square (the circle grazes the
// lattice next to the axis): where the walk lands on the circle itself.
TEST(ArcStepCountFast, ExactTieRadiiAgree) {
  std::vector<Arc> arcs;
  struct Triple {
    int a, b, c;
  } triples[] = {{3, 4, 5}, {5, 12, 13}, {20, 21, 29}, {119, 120, 169}, {696, 697, 985},
                 {4059, 4060, 5741}, {23660, 23661, 33461}, {65, 72, 97}};
  const int scales[] = {1, 7, 30, 1000};
  for (const Triple& t : triples) {
    for (int s : scales) {
      const long long c = 1LL * t.c * s;
      if (c > 40000) continue;  // larger ones below, with short arcs
      const int a = t.a * s, b = t.b * s, cc = int(c);
      for (int d : {0, 1}) {
        arcs.push_back({cc, 0, cc, 0, d, false});        // full circle through (a, b)
        arcs.push_back({a, b, b, a, d, false});          // from one tie point to its mirror
        arcs.push_back({a, b, -cc, 0, d, false});
        arcs.push_back({-b, a, a, b, d, false});
        arcs.push_back({a, -b, a, -b, d, false});
        arcs.push_back({cc, 0, a, b, d, false});
      }
    }
  }
  // Large tie radii on arcs across one axis and one diagonal, the stretches the count jumps.
  for (auto [a, b, c] : {std::tuple{696 * 300, 697 * 300, 985 * 300}, {23660 * 7, 23661 * 7, 33461 * 7},
                         {4059 * 100, 4060 * 100, 5741 * 100}}) {
    for (int d : {0, 1}) {
      arcs.push_back(d ? Arc{c, 0, a, b, d, false} : Arc{a, b, c, 0, d, false});
      arcs.push_back({a, b, d ? -b : b, d ? a : -a, d, false});
    }
  }
  for (int r : {60, 61, 99, 1000, 4096, 30001}) {
    for (int d : {0, 1}) {
      arcs.push_back({r, 1, r, 1, d, false});     // r² + 1
      arcs.push_back({1, r, -r, -1, d, false});
      arcs.push_back({r, r, r, r, d, false});     // 2r², start on the diagonal
      arcs.push_back({r, r + 1, -r, r, d, false});
      arcs.push_back({r, r - 1, r - 1, r, d, false});
    }
  }
  for (const Arc& a : arcs) expectSame(a);
}

// Rows where r² - w² = s·(s + 1): the root √(r² - w²) lies just below s + ½, the nearest the
// rounding ever comes to a tie (the walk is at s there). An end one row further stops the jump on
// that very row, in either octant, for both directions.
TEST(ArcStepCountFast, JumpsEndingOnNearlyHalfwayRowsAgree) {
  std::vector<Arc> arcs;
  auto oddSquare = [](long long n) {
    const long long t = std::llround(std::sqrt(double(n)));
    return t * t == n;
  };
  for (int c = 60; c < 3000 && arcs.size() < 400; ++c) {
    const long long r2 = 1LL * c * c;
    for (int w = 2; w * 10 < c * 7 - 30; ++w) {
      if (!oddSquare(4 * (r2 - 1LL * w * w) + 1)) continue;
      const int other = int(std::lround(std::sqrt(double(r2 - 1LL * (w + 1) * (w + 1)))));
      // Counter-clockwise from (c, 0) the rows are y = w (first octant); clockwise from (0, c)
      // the same rows are x = w; clockwise from (c, 0) they are y = -w; and the columns x = w are
      // the second octant's fast coordinate counter-clockwise from (0, -c).
      arcs.push_back({c, 0, other, w + 1, 1, false});
      arcs.push_back({0, c, w + 1, other, 0, false});
      arcs.push_back({c, 0, other, -(w + 1), 0, false});
      arcs.push_back({0, -c, w + 1, -other, 1, false});
      // In the second octant the fast coordinate falls: the end one column before w.
      const int high = int(std::lround(std::sqrt(double(r2 - 1LL * (w - 1) * (w - 1)))));
      arcs.push_back({c, 0, w - 1, high, 1, false});
      arcs.push_back({-c, 0, -(w - 1), -high, 1, false});
    }
  }
  ASSERT_GT(arcs.size(), 100u);
  for (const Arc& a : arcs) expectSame(a);
}

// The same near-tie where a jump ends by itself: at the last row before the diagonal, and one
// step before an axis (r² - 1 = s·(s + 1)). Full circles pass both in every octant.
TEST(ArcStepCountFast, JumpsEndingOnNearlyHalfwayRowsByThemselvesAgree) {
  auto nearlyHalfway = [](long long n) {
    const long long t = std::llround(std::sqrt(double(4 * n + 1)));
    return t * t == 4 * n + 1;
  };
  int diagonal = 0, axis = 0;
  for (int c = 50; c < 3000; ++c) {
    for (int k = 0; k < 40; ++k) {
      const long long r2 = 1LL * c * c + 1LL * k * k;
      // The last row w with round(√(r² - w²)) >= w + 2, that is 8w² + 12w + 9 < 4r², and the
      // row after it, where a jump lands when its point lies off the diagonal.
      auto inside = [r2](long long w) { return 8 * w * w + 12 * w + 9 < 4 * r2; };
      long long last = std::llround((std::sqrt(8.0 * double(r2) - 9) - 3) / 4);
      while (inside(last + 1)) ++last;
      while (!inside(last)) --last;
      const bool atDiagonal = nearlyHalfway(r2 - last * last) ||
                              nearlyHalfway(r2 - (last + 1) * (last + 1));
      const bool atAxis = nearlyHalfway(r2 - 1);
      if (!atDiagonal && !atAxis) continue;
      diagonal += atDiagonal;
      axis += atAxis;
      for (int d : {0, 1}) {
        expectSame({c, k, c, k, d, false});
        expectSame({-k, c, k, -c, d, false});
      }
    }
  }
  EXPECT_GT(diagonal, 10);
  EXPECT_GT(axis, 10);
}

// Random arcs over six decades of radius: random starts, ends on the circle, on the axes and
// diagonals, at the start, mirrored, and off the circle inside and out, both directions.
TEST(ArcStepCountFast, RandomArcsAgree) {
  std::mt19937 random(2026122201);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  auto unit = [&random] { return std::uniform_real_distribution<double>(0, 1)(random); };
  const double kPi = 3.14159265358979;
  for (int i = 0; i < 1000; ++i) {
    // Log-uniform radius; above 30 000 steps only short arcs (below), so the walk keeps the test
    // short.
    const bool large = i >= 960;
    const double radius =
        large ? std::pow(10.0, 4.5 + unit() * 1.5) : std::pow(10.0, 0.3 + unit() * 4.2);
    const double a = unit() * 2 * kPi;
    int x0 = int(std::lround(radius * std::cos(a))), y0 = int(std::lround(radius * std::sin(a)));
    const int r = int(std::lround(radius));
    switch (pick(0, 5)) {
      case 0: x0 = pick(0, 1) ? r : -r, y0 = 0; break;            // on an axis
      case 1: x0 = 0, y0 = pick(0, 1) ? r : -r; break;
      case 2: {                                                    // on or next to a diagonal
        const int h = std::max(2, int(std::lround(radius / std::sqrt(2.0))));
        x0 = pick(0, 1) ? h : -h;
        y0 = (pick(0, 1) ? h : -h) + pick(-1, 1);
        break;
      }
      default: break;
    }
    double b = unit() * 2 * kPi, er = radius;
    int x1, y1;
    const int kind = pick(0, 7);
    if (kind == 1) b = pick(0, 3) * kPi / 2;
    if (kind == 2) b = (2 * pick(0, 3) + 1) * kPi / 4;
    if (kind == 3) er = radius * (0.2 + 0.75 * unit());  // inside
    if (kind == 4) er = radius * (1.05 + 0.5 * unit());  // outside (short of the diagonal)
    x1 = int(std::lround(er * std::cos(b)));
    y1 = int(std::lround(er * std::sin(b)));
    if (kind == 4 && std::min(std::abs(x1), std::abs(y1)) > 0.69 * radius) {
      // Its fast coordinate would lie beyond the circle's diagonal: no end test would ever pass
      // (the limit test has that case); keep the end on the circle instead.
      x1 = int(std::lround(radius * std::cos(b)));
      y1 = int(std::lround(radius * std::sin(b)));
    }
    if (kind == 5) x1 = x0, y1 = y0;
    if (kind == 6) x1 = -x0, y1 = y0;
    if (kind == 7) x1 = x0 + pick(-2, 2), y1 = y0 + pick(-2, 2);  // just beside the start
    const int d = pick(0, 1);
    if (large) {
      // Up to an eighth of a turn ahead, across an axis or a diagonal as often as not.
      const double to = std::atan2(y0, x0) + (d ? 1 : -1) * unit() * kPi / 4;
      x1 = int(std::lround(radius * std::cos(to)));
      y1 = int(std::lround(radius * std::sin(to)));
    }
    expectSame({x0, y0, x1, y1, d, pick(0, 4) == 0});
    if (HasFailure()) return;  // one disagreement says enough
  }
}

// Many random arcs from radius 2 to 2^20 steps: starts and ends on the axes, next to them and to
// the diagonals, anywhere on the circle and at the start, full circles, both directions and
// allowZeroArc both ways. Every axis crossing hands the walk from the switch point on the axis
// to the next jump, so this covers the quadrant switches that the arcs above have few of.
TEST(ArcStepCountFast, ManyRandomArcsAcrossTheAxesAgree) {
  std::mt19937 random(2026122501);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  auto unit = [&random] { return std::uniform_real_distribution<double>(0, 1)(random); };
  const double kPi = 3.14159265358979;
  // A point of the circle of radius r: on an axis, one or two steps beside it, on or beside a
  // diagonal, or at a random angle.
  auto pointOn = [&](double r) {
    const int ri = int(std::lround(r)), h = int(std::lround(r / std::sqrt(2.0)));
    const int sx = pick(0, 1) ? 1 : -1, sy = pick(0, 1) ? 1 : -1;
    switch (pick(0, 4)) {
      case 0: return pick(0, 1) ? std::pair{sx * ri, 0} : std::pair{0, sy * ri};
      case 1: {
        const int off = pick(1, 2);
        const int other = int(std::lround(std::sqrt(std::max(0.0, r * r - off * off))));
        return pick(0, 1) ? std::pair{sx * other, sy * off} : std::pair{sx * off, sy * other};
      }
      case 2: return std::pair{sx * h, sy * (h + pick(-2, 2))};
      default: {
        const double a = unit() * 2 * kPi;
        return std::pair{int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a)))};
      }
    }
  };
  for (int i = 0; i < 3000; ++i) {
    // Up to 2^13 steps any arc (the plain walk of a full circle is some 46 000 moves); above,
    // arcs of up to 3000 moves across an axis, the stretch a switch hands on.
    const bool large = i >= 2700;
    const double r = large ? std::pow(2.0, 13 + unit() * 7) : std::pow(2.0, 1 + unit() * 12);
    const int d = pick(0, 1);
    auto [x0, y0] = pointOn(r);
    int x1, y1;
    if (large) {
      // From up to 1500 steps before an axis to as far beyond it.
      const double axis = pick(0, 3) * kPi / 2, before = pick(0, 1500) / r,
                   after = pick(0, 1500) / r;
      const double from = axis - (d ? before : -before), to = axis + (d ? after : -after);
      x0 = int(std::lround(r * std::cos(from)));
      y0 = int(std::lround(r * std::sin(from)));
      x1 = int(std::lround(r * std::cos(to)));
      y1 = int(std::lround(r * std::sin(to)));
      if (pick(0, 3) == 0) x0 = (x0 > 0 ? 1 : -1) * int(std::lround(r)), y0 = 0;
    } else if (pick(0, 3) == 0) {
      x1 = x0, y1 = y0;  // a full circle, or no move with allowZeroArc
    } else {
      std::tie(x1, y1) = pointOn(r);
    }
    expectSame({x0, y0, x1, y1, d, pick(0, 1) == 1});
    if (HasFailure()) return;  // one disagreement says enough
  }
}

// Arcs of 2^22 to 2^28 steps, a few thousand moves across an axis and from one: the roots of
// their jumps lie beyond the range the double decides alone.
TEST(ArcStepCountFast, ShortArcsOfHugeRadiiAgree) {
  for (int r : {1 << 22, (1 << 22) + 12345, 9999991, 1 << 26, (1 << 28) - 3}) {
    for (int d : {0, 1}) {
      const int s = d ? 1 : -1;
      expectSame({r, -s * 2000, r - 1, s * 1500, d, false});  // across the +x axis
      expectSame({-r, s * 1700, -r, -s * 2100, d, false});    // across the -x axis
      expectSame({-s * 900, -r, s * 2500, -r + 1, d, false}); // across the -y axis
      expectSame({0, r, -s * 3000, r - 2, d, false});         // from the +y axis
    }
  }
  // The jumps into the end's row w = 1000 land where r² - w² = s·(s + 1): there √(r² - w²) is
  // within 1/(8s) of s + ½. The start (s, m) with s = m² - w² has r² = s² + s + w².
  for (const int m : {3000, 9000, 16384}) {
    const int w = 1000, s = m * m - w * w;
    expectSame({s, -m, s, w + 1, 1, false});
    expectSame({s, m, s, -(w + 1), 0, false});
    expectSame({m, s, -(w + 1), s, 1, false});
    expectSame({-m, s, w + 1, s, 0, false});
  }
}

// Full circles of the largest radius, both ways.
TEST(ArcStepCountFast, FullCircleOfAMillionStepsAgrees) {
  expectSame({999999, 0, 999999, 0, 0, false});
  expectSame({-70710, 70711, -70710, 70711, 1, false});
}

// Near the move limit: full circles whose count ends on the last move that can succeed, on the
// limit itself and just past it, and an end outside the circle near the diagonal that no end test
// ever passes, so the count runs into the limit however small the circle.
TEST(ArcStepCountFast, MoveLimitAgrees) {
  // Find, with the fast count, the radii whose full circle takes 0x7FFFFE moves and 0x7FFFFF.
  int lastGood = 0, firstBad = 0;
  for (int r = 1482000; r < 1484000 && !firstBad; ++r) {
    int x1 = r, y1 = 0;
    ArcCount c;
    if (arcStepCount(r, 0, x1, y1, 1, false, &c, nullptr)) lastGood = r;
    else firstBad = r;
  }
  ASSERT_NE(lastGood, 0);
  ASSERT_NE(firstBad, 0);
  const Outcome good = expectSame({lastGood, 0, lastGood, 0, 1, false});
  EXPECT_EQ(good.ok, 1);
  EXPECT_GT(good.count.step, kLimit - 200);  // the last success lies right at the limit
  EXPECT_EQ(expectSame({firstBad, 0, firstBad, 0, 1, false}).ok, 0);
  // The end (200, 190) of a radius-100 arc: its fast coordinate y = 190 is never reached in the
  // octant where the end test watches y, and the other octant does not look at it. The walk goes
  // past it and stops at the point of the first quarter nearest it, beside the diagonal, instead
  // of going round until the limit.
  const Outcome passed = expectSame({100, 0, 200, 190, 1, false});
  EXPECT_EQ(passed.ok, 1);
  EXPECT_LT(passed.count.step, 142);  // within the first quarter
  EXPECT_LE(std::abs(passed.x1 - passed.y1), 12);
}

// Ends a step or two off the circle next to a diagonal, where the walk crosses the diagonal with
// a one-axis move and the end test, which watches one coordinate at a time, never fires: every
// such end, in every octant and direction, stops on the first pass at the walk's point nearest
// it, within two steps, with the count the plain walk gives.
TEST(ArcStepCountFast, EndsPassedBesideADiagonalStopAtTheNearestPoint) {
  for (const int r : {20, 183, 291, 1000, 5003}) {
    const int h = int(std::lround(r / std::sqrt(2.0)));
    for (int d : {0, 1}) {
      for (int sx : {1, -1}) {
        for (int sy : {1, -1}) {
          for (int ox = -2; ox <= 2; ++ox) {
            for (int oy = -2; oy <= 2; ++oy) {
              const int x1 = sx * (h + ox), y1 = sy * (h + oy);
              // From the diagonal a quarter turn before, on the circle.
              const int x0 = d ? sy * h : -sy * h, y0 = d ? -sx * h : sx * h;
              const Outcome o = expectSame({x0, y0, x1, y1, d, false});
              ASSERT_EQ(o.ok, 1);
              // Off the circle by up to 3 steps; the walk keeps within half a step of it, and
              // an end test that fires does so on the first coordinate to reach the end's.
              EXPECT_LE((o.x1 - x1) * (o.x1 - x1) + (o.y1 - y1) * (o.y1 - y1), 16)
                  << o.x1 << " " << o.y1 << " r " << r << " d " << d << " end " << x1 << " " << y1;
              EXPECT_LT(o.count.step, 2 * r);  // the first pass, not a turn later
              if (HasFailure()) return;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarnex
