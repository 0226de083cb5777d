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
// accumulated).
int arcStepCount(int x0, int y0, int& x1, int& y1, int d, bool allowZeroArc, ArcCount* count,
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
