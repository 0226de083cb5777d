// Segment lists and record builders: the operations on a TrackList's nodes (append, insert,
// copy, remove), its feed and display cursors, the builders that turn a node's geometry into its
// MotionRecord, and the debug dumps.
//
// Threads:
//  - appendNode, insertNodeBefore, copyNode and the builders: the parse thread (the owner of
//    every node not yet published). Direct moves build stack nodes on the GUI thread.
//  - feed cursor: the feeder (or the track paint thread, which consumes runTrack in its place);
//  - display cursor and removeNode of executed nodes: the run monitor on the GUI thread.
//  Every change of links, ends, cursors or count takes the list's mutex for that change only.
//
// Units: steps, mm/min, seconds (node dwell) and milliseconds (record dwell); periods in ticks
// of the 25 MHz controller clock: a speed v (mm/min) on an axis of spm steps/mm has the step
// period 1.5e9 / (spm * v) ticks (60 s/min * 25e6 ticks/s).
//
// Failures, decided so that no half-built record can reach the controller:
//  - Out of memory: appendNode and insertNodeBefore print "malloc error" on standard output and
//    return nullptr with the list unchanged. The caller must stop the parse with an error; the
//    nodes already released are complete, and nothing of the failed block exists.
//  - An arc whose step count fails (start within one step of the centre, or no end found):
//    buildArcRecord / buildMotionRecord return 0 and leave the node's record as an empty record
//    (ctl bit 10 only, zero steps) - complete, and moving nothing if it were ever sent. The caller
//    must report the error and end the parse: the controller's position would no longer match
//    the program after a skipped arc.
#pragma once

#include "motion/arc_count.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"

#include <cstdint>
#include <string>

namespace tarnex {

// ---- Nodes ----------------------------------------------------------------------------------

// A new node after `last` (it becomes `last`; on an empty list also `first` and the feed
// cursor). Every field of the new node is zero. nullptr (and "malloc error") when out of memory.
TrackControl* appendNode(TrackList& list);

// A new, zeroed node between `node` and its predecessor; nullptr when `node` or its predecessor
// is missing, or when out of memory ("malloc error"). A feed or display cursor that stood on
// `node` moves to the new node: the node is inserted ahead of a segment not yet sent, so the
// feeder and the monitor must meet it before `node`.
TrackControl* insertNodeBefore(TrackList& list, TrackControl* node);

// Copies a previewTrack node into the new runTrack node: kind, flags, blockWord, mv, geometry,
// helixTravel, fullstep, dwell, the whole record, lineNo, blockNo, filePos, position, start, the
// resume words and savedBlock. Not copied: displayLine, the planning fields, the compensation
// geometry and points, the links and ready.
// A new cleared node at the head of `list`, before any node the feeder or the display has
// taken (the cursors at the old head move to it). For a run that has not started feeding.
TrackControl* prependNode(TrackList& list);
void copyNode(const TrackControl& from, TrackControl& to);

// Unlinks `node` from the list and frees it. Cursors standing on it move to its successor.
void removeNode(TrackList& list, TrackControl* node);

// Unlinks the consecutive nodes [first, end) (end may be nullptr: to the last node) and frees
// them, as removeNode does one by one, under one lock: cursors standing on one of them move to
// `end`. `first` must be in the list and `end` after it (or nullptr).
void removeNodes(TrackList& list, TrackControl* first, TrackControl* end);

// Frees every node and clears ends, cursors and count; settings, extents and time stay.
void clearTrack(TrackList& list);

// Frees the removed nodes the list keeps for reuse (clearTrack does this too).
void releaseSpareNodes(TrackList& list);

// ---- Cursors --------------------------------------------------------------------------------

// Feed cursor := first node; false on an empty list.
bool setFeedCursorToFirst(TrackList& list);
// Feed cursor := display cursor (resuming at the first node not yet executed).
void setFeedCursorToDisplay(TrackList& list);
TrackControl* feedNode(const TrackList& list);
// The node under the feed cursor if it is ready (acquire), else nullptr. Reading the cursor and
// its ready flag under the list's mutex means a node inserted ahead of the cursor is never
// skipped; the feeder should poll with this rather than keep a node pointer across a wait.
TrackControl* readyFeedNode(const TrackList& list);
// Moves the feed cursor to the next node. When there is none the cursor stays where it is and
// the result is false, so the caller can poll again once the parse has appended.
bool advanceFeedCursor(TrackList& list);

// Display cursor := first node; false on an empty list.
bool setDisplayCursorToFirst(TrackList& list);
TrackControl* displayNode(const TrackList& list);
// Moves the display cursor to the next node, which may be none; returns the new cursor.
TrackControl* advanceDisplayCursor(TrackList& list);
// lineNo and displayLine of the node under the display cursor; -1 when there is none.
std::int32_t displayLineNo(const TrackList& list);
std::int32_t displayShownLine(const TrackList& list);

// ---- Records --------------------------------------------------------------------------------

// Step period in ticks of speed `speedMmMin` on an axis of `spm` steps/mm, formed in single
// precision and truncated. Speeds too slow for 32 bits (including 0) give the longest period.
std::uint32_t periodTicks(std::uint32_t spm, float speedMmMin);

// Fills node's record from its kind and geometry with the given settings and ramp table (table
// may be null: no levels, zero periods): Rapid/Linear -> buildLineRecord, Circular ->
// buildArcRecord, None -> nothing; then the record dwell = node dwell * 1000 ms, saturated to the
// 16-bit field. `extent` (may be null) is cleared, and filled by the step count for arcs.
// Returns 0 when an arc's step count failed (see the header comment), else 1.
int buildMotionRecord(const MachineSettings& s, const UpDownTable* table, TrackControl& node,
                      ArcExtent* extent);
// The same with the list's settings and the ramp table in force.
int buildMotionRecord(const TrackList& list, TrackControl& node, ArcExtent* extent);
// The highest G1 override slider value (10 .. 15) at which the node's record keeps its speed
// limits; buildMotionRecord stores it in node.overrideCap.
std::uint8_t feedOverrideCap(const MachineSettings& s, const TrackControl& node);

// Straight move record (G0, G1): major axis and step distribution, feed and axis limits, the
// stand-alone ramp and the ramp address. Updates node.mv (rapid speed, feed cap) and fullstep.
void buildLineRecord(const MachineSettings& s, const UpDownTable* table, TrackControl& node);
void buildLineRecord(const TrackList& list, TrackControl& node);

// The highest feed (mm/min) at which the controller can run an arc of the node's radius within
// the acceleration of its plane's axes. The controller moves the tool one interpolation move per
// unit at one period, so an axis' speed is not the sine of a circle at constant speed: from the
// axis it runs to the diagonal it holds its top speed (every move steps it), and from the
// diagonal to the other axis it falls with the tangent of the angle. Where the two meet, at each
// diagonal, its acceleration jumps from 0 to 2 * sqrt(2) u^2 / r (u: the speed of one step per
// move, 0.9 of the mean path speed v), about 2.3 v^2 / r against the circle's own v^2 / r. Over
// the 20 ms window of the machine's peak measurement a fast, tight arc smooths this out, a slow
// or wide one does not: measured on the simulated machine, the peak is K v^2 / r with
//   K = kArcKink / (1 + kArcSpread * q), q = kArcWindowS * v / r
// (q 0.04: K 2.25; q 0.13: 1.66; q 0.33: 1.26; q 0.67: 0.87), and the limit is the v at which
// K v^2 / r is the smaller axis acceleration. Worked example: r 5 mm, acc 300 mm/s²: v = 28.0
// mm/s = 1682 mm/min (q 0.11, K 1.75, 274 mm/s²); r 50 mm: 105 mm/s, above any feed.
// Measured again over full circles between tangent lines (r 1 to 20 mm, 400 to 2000 mm/min,
// without this limit) the peak is a function of q alone, and about 6 % below this K where the
// limit binds (q 0.067: K 1.95; 0.133: 1.67; 0.19: 1.49; 0.33: 1.25). That margin is kept on
// purpose: an arc that starts or ends below its own speed ramps inside itself at the table's
// rate, on top of the turn; fitting K to the steady circle (2.30 / (1 + 2.52 q), r 5 mm: 1742
// mm/min, 3.6 % faster there) raised the highest peak of the generated arc program from 293 to
// 311 mm/s², with the planner's ramp cap for arcs (planner.h) in place.
inline constexpr double kArcKink = 2.4;
inline constexpr double kArcSpread = 2.3;
inline constexpr double kArcWindowS = 0.020;
double arcSpeedLimitMmMin(const MachineSettings& s, const TrackControl& node);
// The path (mm) an arc record's units cover each, on average (the arc on the radius of its start
// with the helix, over its units): a unit rate times this is the arc's path speed.
double arcPathMmPerUnit(const MachineSettings& s, const TrackControl& node);

// Circular move record (G2, G3) in the node's plane; the end point (x1, y1) is replaced by the
// point the controller's interpolation stops at. Returns 0 when the step count failed.
int buildArcRecord(const MachineSettings& s, const UpDownTable* table, TrackControl& node,
                   ArcExtent* extent);
int buildArcRecord(const TrackList& list, TrackControl& node, ArcExtent* extent);

// ---- Debug text -----------------------------------------------------------------------------

// The node's geometry ("G1 dx:..", "G2(XYplane) x0:.." ...), empty for a node without motion.
std::string segmentGeometryText(const TrackControl& node);
// Geometry, a blank, then the ramp and record fields of the node under the feed cursor; empty
// when the cursor is none.
std::string dumpFeedSegment(const TrackList& list);
// Geometry and a blank of the node under the display cursor; empty when the cursor is none.
std::string dumpDisplaySegment(const TrackList& list);

// For tests of the out-of-memory path: the next `n` node allocations succeed and the ones after
// fail, as if memory had run out; a negative n (the default) never fails.
void setNodeAllocationBudgetForTest(long n);

}  // namespace tarnex
