// The circular interpolation step count: runs the controller's own integer arc interpolation on
// the host, to learn how many moves the controller will make from an arc's start to its end, the
// point at which it will actually stop, the extent of the arc and the move numbers at which the
// interpolation changes quadrant or octant.
//
// Threads: pure functions; called by the parse thread (arc records, compensation) and the track
// paint thread.
//
// Units: coordinates are integer steps of the two axes of the arc's plane, relative to the arc
// centre ("x" the plane's first axis, "y" its second).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnex {

struct MotionRecord;

// Quadrants are numbered counter-clockwise: 0 (x > 0, y > 0), 1 (x < 0, y > 0), 2 (x < 0, y < 0),
// 3 (x > 0, y < 0). A point on an axis goes to the quadrant that motion in the chosen direction
// enters from it: the counter-clockwise rule is used when exactly one of d (1 = counter-clockwise)
// and recordRule is set, the clockwise rule otherwise. The step count uses recordRule 0, the arc
// record's quadrant field recordRule 1. The origin is quadrant 3 under both rules.
int quadrantOf(int x, int y, int d, int recordRule);

// Extent of an arc: the smallest and largest accumulated displacement from the start point.
struct ArcExtent {
  std::int32_t minX = 0;
  std::int32_t maxX = 0;
  std::int32_t minY = 0;
  std::int32_t maxY = 0;
};

// The counts the arc record receives. Only the fields the count defines are written (on
// success): `step` always, `s1`, `s2`, `s3` as the switches require; the others keep the
// caller's values.
struct ArcCount {
  std::int32_t step = 0;  // number of interpolation moves + 1
  std::int32_t s1 = -1;   // move number of the first quadrant/octant switch (or step)
  std::int32_t s2 = -1;   // moves between the last two switches
  std::int32_t s3 = -1;   // last switch + 1
};

// Counts the moves from (x0, y0) to (x1, y1) in direction d (0 clockwise, 1 counter-clockwise).
// On success returns 1, replaces (x1, y1) by the point where the interpolation stops and fills
// `count` and `extent` when given. With allowZeroArc clear, a start equal to the end means a full
// circle. Returns 0 with "arc error" on standard output when the start lies within one step of
// the centre in both coordinates (outputs untouched), and 0 without a message when no end is
// found within 0x7FFFFF moves (end point and count untouched, the extent holds what was
// accumulated). A coordinate beyond ±kMaxStepCount (step_range.h) also gives 0, with nothing
// touched.
int arcStepCount(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, ArcCount* count,
                 ArcExtent* extent);
// The same for a caller that needs only the number of moves: `step` receives the moves + 1 on
// success (and is untouched otherwise); the switch numbers are not looked for, which saves the
// walk their bookkeeping.
int arcStepCount(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, std::int32_t& step,
                 ArcExtent* extent);
// The same, writing the counts into the arc's record (`step`, and `s1`, `s2`, `s3` as the
// switches require) on success.
int arcStepCount(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, MotionRecord* record,
                 ArcExtent* extent);
// The same without counts.
inline int arcStepCount(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, std::nullptr_t,
                        ArcExtent* extent) {
  return arcStepCount(x0, y0, x1, y1, d, allowZeroArc, static_cast<ArcCount*>(nullptr), extent);
}

}  // namespace tarnex

namespace tarnex {

// The count's walk one move at a time, for replaying an arc point by point (the track
// rasteriser). Each move is the one arcStepCount makes: the same midpoint tests on the same
// move table, the same error update and the same quadrant switch on an axis crossing. There is
// no end test: the caller knows the number of moves from arcStepCount.
struct ArcWalk {
  int x = 0, y = 0;           // circle point, relative to the centre
  std::int64_t f = 0;         // x² + y² - x0² - y0²
  int q = 0;                  // current quadrant
  int d = 0;                  // 0 clockwise, 1 counter-clockwise
  bool onAxis = false;        // the last move touched or crossed an axis
};

inline ArcWalk startArcWalk(int x0, int y0, int d) {
  ArcWalk w;
  w.x = x0;
  w.y = y0;
  w.d = d != 0 ? 1 : 0;
  w.q = quadrantOf(x0, y0, w.d, 0);
  w.onAxis = x0 == 0 || y0 == 0;
  return w;
}

// Makes one move of `w` and returns it in (mx, my), each -1, 0 or +1.
void arcWalkMove(ArcWalk& w, int& mx, int& my);

}  // namespace tarnex
