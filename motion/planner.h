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
// of a helix longer than its arc, which the controller runs; corner speeds mm/min, polylineAcc
// mm/s².
//
// See planner.cpp for a worked picture of how a chain is planned.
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
  // Junctions evaluated in one chain before a stop is forced.
  static constexpr int kMaxChainJunctions = 1000;

  explicit SpeedPlanner(TrackList& list);

  // Forgets the chain (start of a parse, or after the list was cleared) and takes `table`, or
  // the ramp table in force when none is given, for the whole parse.
  void reset();
  void reset(std::shared_ptr<const UpDownTable> table);
  void setSingleBlock(bool on) { singleBlock_ = on; }

  // The planning step for `cursor` (normally the node just appended): evaluates the junction
  // between cursor's predecessor and cursor; when it is a stop, plans the chain up to (not
  // including) cursor and releases it. A cursor without a chain before it starts one.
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
  // node prints "track control null" and counts as a stop.
  int junctionLevel(TrackControl* node, int chainCount, bool singleBlock);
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
  // The entry direction of the line the last junction led into, in millimetres, with the step
  // counts and steps per millimetre it was worked out from: the next junction's exit direction
  // when that line is its node.
  struct LineDirection {
    bool valid = false;
    std::int32_t steps[4] = {0, 0, 0, 0};
    std::uint32_t spm[4] = {0, 0, 0, 0};
    double mm[4] = {0, 0, 0, 0};
    double lengthSq = 0;
    bool matches(const TrackControl& n, const MachineSettings& s) const;
  };
  LineDirection lastLine_;

  TrackControl* chainStart_ = nullptr;
  TrackControl* planCursor_ = nullptr;
  int chainCount_ = 0;
  bool singleBlock_ = false;
};

}  // namespace tarnex
