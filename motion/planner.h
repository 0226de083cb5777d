// Speed planning: joins consecutive segments without stopping where the path allows it. For each
// junction between two nodes it decides the highest speed level at which the machine may pass,
// turns the levels into each segment's ramp (start level, acceleration steps, the step where the
// deceleration begins) and writes the ramp fields of the records. Nodes collect in a chain
// (look-ahead) until a junction forces a stop; then the whole chain is planned and released.
//
// Threads: the parse thread only. Releasing a node is a release store of its `ready` flag after
// its record is final; the planner never touches a node again after releasing it.
//
// Units: speed levels are positions in an axis' block of the ramp table (level k has the period
// of entry base + 1 + k); a segment's length is its rampSteps (motion_record.h): the record's
// `step` units (major-axis steps of a line, interpolation moves of an arc), or the helix steps
// of a helix longer than its arc, which the controller runs; corner speeds mm/s and mm/min,
// accelerations (`acc`, polylineAcc) mm/s², times s, lengths mm.
//
// See planner.cpp for a worked picture of how a chain is planned.
//
// The corner speed, worked examples (default machine: acc 300 mm/s² on every axis, polylineAcc
// 2600, S ramps with jerk 1200 mm/s³, feed 2000 mm/min = 33.3 mm/s; kCornerTimeS 10 ms,
// kCurveTimeS 20 ms; planner.cpp has the rules):
//  - A 90 degree corner or more: a stop, as before.
//  - A lone 30 degree corner between two 10 mm lines, the first along X: the unit directions
//    differ by (cos 30 - 1, sin 30) = (-0.134, 0.5); the corner rule allows v * 0.5 <= 300 *
//    0.010, v <= 6 mm/s, Y's jump being the larger (the curve rule, over 10 mm of path, allows
//    sqrt(300 * 10 / 0.5) = 77 mm/s). 6 mm/s is far below the feed, so the ramps beside the
//    corner count: the table accelerates by about 111 mm/s² at that speed, which leaves 189 for
//    the jump: v = 189 * 0.010 / 0.5 = 3.8 mm/s (227 mm/min).
//  - A circle of radius 5 mm drawn as 0.3 mm chords (every vertex turns by 0.06 rad): the jump
//    at one vertex is v * 0.06, allowing 50 mm/s. The curve rule, from the chord k back: after k
//    chords (0.3 k mm) and k + 1 vertices the direction has turned (k + 1) * 0.06 rad, over a span
//    of 0.3 k + 0.3 mm: sqrt(300 * 0.3 (k + 1) / (0.06 (k + 1))) = sqrt(300 * 5) = 38.7 mm/s for
//    every k, the speed at which the circle's own centripetal acceleration v^2 / r is the axis'
//    acceleration (an axis sees at most the whole turn). So the feed passes: the chords run as
//    fast as the arc would.
//  - The same circle in 0.05 mm chords with end points rounded to whole steps (2.5 um), whose
//    directions turn in lumps of up to 0.1 rad: the corner rule still allows 31 mm/s at the
//    worst vertex, and the curve rule, whose longer spans average the lumps out, again about
//    sqrt(acc * r); just below the feed no room is set aside for ramps (kRampReserveBelow), so
//    the chords run within a few per cent of the feed.
//  - A bend of three 10 degree vertices 20 um apart between long lines at 900 mm/min: each jump
//    alone passes the corner rule and the curve rule spreads the turn over the long lines, but
//    the machine's 20 ms window (0.3 mm) takes in all three jumps: 360 mm/s² on Y. The window
//    rule (windowSpeed) weighs each jump by its distance from the window's middle and holds the
//    bend to 12.6 mm/s. On the chords of a circle it comes to v^2 / r, and the lumps of chords
//    rounded to whole steps cancel in it (a jump one way, the next one back).
//  - Semicircles of radius 3 mm drawn as 0.3 mm chords at 2000 mm/min: v^2 / r at the feed
//    would be 370 mm/s², so the window rule holds every bend: the curve's speed is where the
//    turn, as one vector, takes kHeldCurveShare (0.9) of the acceleration, sqrt(0.9 * 300 * 3) =
//    28.5 mm/s, whatever the heading. Past the curve's first two windows (1.3 mm at the feed) a
//    bend sets nothing aside for ramps: the lines between bends do not climb and fall between
//    them (before, each did, and every bend was held to what the table's ramp of about 280
//    mm/s² left: 9-10 mm/s, 2.1-2.4 times the arcs' time). A line in the curve climbs only by the
//    acceleration the turn leaves at its speed, 300 (1 - 0.9 (v / 28.5)^2), over its time or a
//    window, so the climb from rest at the curve's start stays within 300 mm/s²; the same holds
//    for the slowdown to a stop in it. Where the curve turns the other way its turns cancel in
//    the window for a few bends, but each vertex still turns as sharply: the curve goes on at its
//    speed (as through a vertex that short lines rounded to whole steps leave straight).
//  - An arc that climbs from rest, or slows down to a corner, inside itself: its turn (K v^2 / r,
//    the arc speed limit of segments.h) and the table's ramp add on its plane axes, so its top
//    level is the highest at which the two together stay within acc (arcRampLevel). An arc at
//    its feed from end to end is not capped. A corner beside an arc leaves the arc's own turn
//    out of the jump's budget.
#pragma once

#include "motion/track_list.h"
#include "motion/updown_table.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tarnex {

// Nodes released by one planning step: [first, end) in list order, `count` of them.
struct ReleasedNodes {
  TrackControl* first = nullptr;
  TrackControl* end = nullptr;
  int count = 0;
};

// The planning state of one track list, kept by the interpreter for the length of a parse.
class SpeedPlanner {
 public:
  // A long chain without a stop is planned and its front released every this many junctions,
  // keeping behind enough of its end for any later slowdown (planStep).
  static constexpr int kReleaseJunctions = 128;
  // The corner rule: an axis' speed may jump at a junction by at most its acceleration times
  // this (the jump then counts like that acceleration held for this long).
  static constexpr double kCornerTimeS = 0.010;
  // The curve rule: the change of direction is measured over the path the feed covers in this
  // time (or more: whole segments), and its speed change over the path's time is held to the
  // axis' acceleration.
  static constexpr double kCurveTimeS = 0.020;
  // Below this share of the feed, a corner's speed leaves room for the ramps beside it.
  static constexpr double kRampReserveBelow = 0.8;
  // Inside a curve held below the feed, the share of the acceleration its bends take.
  static constexpr double kHeldCurveShare = 0.9;
  // From one bend of such a curve to the next its speed rises by at most this factor.
  static constexpr double kHeldCurveRise = 1.02;

  explicit SpeedPlanner(TrackList& list);

  // Forgets the chain (start of a parse, or after the list was cleared) and takes `table`, or
  // the ramp table in force when none is given, for the whole parse.
  void reset();
  void reset(std::shared_ptr<const UpDownTable> table);
  void setSingleBlock(bool on) { singleBlock_ = on; }

  // The planning step for `cursor` (normally the node just appended): evaluates the junction
  // between cursor's predecessor and cursor; when it is a stop, plans the chain up to (not
  // including) cursor and releases it. A cursor without a chain before it starts one. Every
  // kReleaseJunctions junctions of a chain without a stop, the chain is planned as if it ended
  // at rest after cursor, and its front is released: the nodes before the last stretch of the
  // chain that is long enough to slow down from the top level to rest, whose plans no later node
  // can change any more.
  ReleasedNodes planStep(TrackControl* cursor);
  // End of the parse: plans and releases everything left, the last node ending at rest.
  ReleasedNodes finish();
  // Call before removing a node that has not been released (a block dropped after all): the
  // chain then starts after it, or is empty.
  void forgetNode(const TrackControl* node);

  TrackControl* chainStart() const { return chainStart_; }
  TrackControl* planCursor() const { return planCursor_; }
  int chainCount() const { return chainCount_; }

  // ---- The planning rules, public for the tests ----

  // Converts a level of node's table axis into the equivalent level of node.next's (or
  // node.prev's) table axis, through the level's step period. Unchanged when the table is
  // shared, the level is 0, or both axes are the same.
  int levelToNextAxis(int level, const TrackControl* node) const;
  int levelToPrevAxis(int level, const TrackControl* node) const;
  // Sets node.endLevel and node.next's start level; 1 when the junction is a stop. A missing
  // node prints "track control null" and counts as a stop. Junctions are to be evaluated in path
  // order (the curve rule remembers the directions of the segments before).
  int junctionLevel(TrackControl* node, bool singleBlock);
  // The corner rule: the highest speed (mm/s) at which the path may pass from the exit direction
  // u into the entry direction w (unit vectors in millimetres) with every axis' speed jump held to
  // acc * kCornerTimeS (per axis; the planner gives min(acc, polylineAcc)). Infinite when nothing
  // turns, 0 without a direction.
  static double cornerSpeed(const double (&acc)[4], const double (&u)[4], const double (&w)[4]);
  // The curve rule: the highest speed (mm/s) at which the path may turn from the direction of
  // each of the newest pieces into w (the unit entry direction of the next segment, nextMm long),
  // looking back over at least `wantMm` of path.
  // The ramp of one segment ending at `endLevel`: upstep, downstep, and the start level of the
  // next node (or, when the segment cannot slow down in time, its own start level).
  void planSegment(TrackControl* node, int endLevel);
  // Lowers the start levels of the nodes before `node` (never before the chain start) until
  // each can slow down to the level of the one after it, and plans them again.
  void backPropagate(TrackControl* node);
  // Plans every node from `from` up to, not including, `to`, and writes their records' ramps.
  void planChain(TrackControl* from, TrackControl* to);

  // The ramp-table axis of a node: a line's major axis; for an arc X, whose table its record
  // is built from.
  static int tableAxis(const TrackControl& node) {
    return (node.record.ctl & ctl::kLinear) ? ctl::axisField(node.record.ctl) : 0;
  }
  // Highest level of an axis that has a period in its block (block size - 2, at least 0).
  int topLevel(int axis) const {
    if (axis >= 0 && axis < kAxisCount) return topLevels_[axis];
    return table_ ? std::max(table_->blockSize(axis) - 2, 0) : 0;
  }

 private:
  // The planner asks for these several times for every junction: the cases that leave a level
  // as it is are decided here, and only a conversion between two axes' blocks is a call.
  int convertLevel(int level, const TrackControl* from, const TrackControl* to) const {
    if (!convertsBetweenAxes_ || level <= 0 || !from || !to) return level;
    const int fromAxis = tableAxis(*from), toAxis = tableAxis(*to);
    if (fromAxis == toAxis) return level;
    return convertedLevel(level, fromAxis, toAxis);
  }
  int convertedLevel(int level, int fromAxis, int toAxis) const;
  // Converted between two different blocks a level can come out above the next segment's own
  // feed level; no segment starts faster than its feed.
  int startLevelOfNext(int level, const TrackControl* node) const {
    const TrackControl* next = node->next;
    const int full = std::max(std::min(next->fullstep, topLevel(tableAxis(*next))), 0);
    return std::min(convertLevel(level, node, next), full);
  }
  void finaliseRecord(TrackControl* q);
  ReleasedNodes release(TrackControl* from, TrackControl* to);
  ReleasedNodes releaseSettled(TrackControl* cursor);
  // The directions of travel of the last segments of the chain (unit vectors, newest first) and
  // their lengths: the curve rule looks back over them. `newest` is the node of entry 0.
  struct PathPiece {
    double dir[4] = {0, 0, 0, 0};
    double lengthMm = 0;
  };
  static constexpr int kPathPieces = 64;
  PathPiece pieces_[kPathPieces];
  int pieceHead_ = 0, pieceCount_ = 0;
  const TrackControl* newestPiece_ = nullptr;
  void forgetPieces() {
    pieceCount_ = 0;
    newestPiece_ = nullptr;
    curveNext_ = nullptr;
  }
  // A curve of lines held below the feed by the window rule: the node after its newest bend
  // (whose junction is the next one; the node before may be gone from a preview's list), the
  // path from its first bend to the newest (mm), and its speed there (mm/s).
  const TrackControl* curveNext_ = nullptr;
  double curveMm_ = 0;
  bool slowingInCurve_ = false;  // planSegment is inside the walk back of a line in a curve
  double curveCruiseMmS_ = 0;  // mm/s, the curve's speed at its newest bend
  // A piece of direction dir / dirLength (dir in millimetres) and lengthMm of path.
  void pushPiece(const TrackControl* node, const double (&dir)[4], double dirLength, double lengthMm);
  // The curve rule with the axes' accelerations given as inverses (inverseAccelerations).
  double curveSpeed(const double (&inverseAcc)[4], const double (&w)[4], double nextMm, double wantMm) const;
  // 1 / acc per axis, a huge number for an axis without acceleration (it never holds a turn).
  static void inverseAccelerations(const double (&acc)[4], double (&inverse)[4]) {
    for (int a = 0; a < 4; ++a) inverse[a] = acc[a] > 0 ? 1.0 / acc[a] : 1e300;
  }
  // A line held inside a curve: the highest level (from `from` up to `top`) it may reach from
  // level `from` over its length with the curve's turn and its climb sharing the acceleration;
  // the same bounds the level it may slow down from to `from`. `beside` is the line on the
  // `from` side.
  int heldRampLevel(const TrackControl& node, int from, int top, int limit, const TrackControl* beside) const;
  // The acceleration (mm/s²) of the ramp table of `axis` around the level of a speed.
  double rampAccelerationMmS2(int axis, double speedMmMin) const;
  // The highest level (at most `full`, at least the lower of st and end) at which an arc that
  // climbs from level st or slows down to level end inside itself keeps its plane axes within
  // their acceleration.
  int arcRampLevel(const TrackControl& node, int full, int st, int end) const;
  // The window rule: the highest speed (mm/s, at most the feed; infinite when the feed passes)
  // at which the vertices behind the junction and its own turn, as the machine's window sees
  // them together, keep every axis within `acc`.
  double windowSpeed(const double (&acc)[4], const double (&w)[4], double feedMmS, bool anyDirection = false) const;
  // The acceleration (mm/s²) an arc's turn takes of its plane axes at a path speed (mm/s).
  double arcTurnMmS2(const TrackControl& arc, double speedMmS) const;
  // The same on a radius r (mm) already known.
  static double arcTurnOnRadius(double r, double speedMmS);
  // Works out rampAcc_ from the table (at reset; again only when the table or the steps per
  // millimetre have changed since).
  void measureRamps();
  std::vector<float> rampAcc_[4];  // per axis and level, mm/s²
  const UpDownTable* rampsTable_ = nullptr;  // what rampAcc_ was measured for
  std::uint32_t rampsSpm_[4] = {0, 0, 0, 0};
  // From the settings at reset: 1 / steps per millimetre, and the accelerations of the curve and
  // corner rules (acc, and min(acc, polylineAcc)).
  double inverseSpm_[4] = {1, 1, 1, 1};
  double turnAcc_[4] = {0, 0, 0, 0};
  double inverseTurnAcc_[4] = {0, 0, 0, 0};
  double jumpAcc_[4] = {0, 0, 0, 0};
  static_assert((kPathPieces & (kPathPieces - 1)) == 0, "the ring of pieces wraps by a mask");
  const PathPiece& piece(int k) const { return pieces_[(pieceHead_ + kPathPieces - k) & (kPathPieces - 1)]; }

  TrackList& list_;
  std::shared_ptr<const UpDownTable> table_;
  // Level conversions already worked out, per (from axis, to axis) and level; -1 not yet. A
  // conversion is a search of the other axis' block, and the same few junction levels are
  // converted again and again along a path.
  mutable std::vector<int> conversions_[4][4];
  // Taken from the table at reset: topLevel of each axis, and whether levels differ between
  // axes at all (they do not in a shared table).
  int topLevels_[kAxisCount] = {0, 0, 0, 0};
  // Also from the table at reset, for writing the records: each axis' block base (1 without a
  // table) and the confirmed entries (none without a table).
  int blockBases_[kAxisCount] = {1, 1, 1, 1};
  const std::uint32_t* entries_ = nullptr;
  std::size_t entryCount_ = 0;
  bool convertsBetweenAxes_ = false;

  TrackControl* chainStart_ = nullptr;
  TrackControl* planCursor_ = nullptr;
  int chainCount_ = 0;
  bool singleBlock_ = false;
};

}  // namespace tarnex
