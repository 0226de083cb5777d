// TrackControl: the segment node. Every motion block of a program becomes one node in a track
// list (track_list.h); the node carries the block's geometry in steps, the speed-planning state,
// the compensation geometry, the bookkeeping for the display and for resuming a job, and the
// MotionRecord that is sent unchanged to the controller.
//
// Threads: a node is created, built and planned on the parse thread. Publishing it to the
// feeder is one release store of `ready` = 1, after which only the feeder reads its record and
// nobody writes it; the run monitor (GUI thread) frees it once executed. `ready` is loaded with
// acquire ordering.
//
// Units: geometry and positions in steps, feed `mv` in mm/min, dwell in seconds, speed levels
// (`fullstep`, `ststep`, `endLevel`) are positions in an axis' block of the ramp table,
// `upstep`/`downstep` step indices within the segment, compGeometry in millimetres.
#pragma once

#include "motion/motion_record.h"

#include <atomic>
#include <cstdint>

namespace tarnex {

// Motion of a node (bits 3-4 of `kind`).
enum class Motion : std::uint8_t { Rapid = 0, Linear = 1, Circular = 2, None = 3 };
// Plane of an arc (bits 6-7 of `kind`): 0 XY (G17), 1 XZ (G18), 2 YZ (G19).
enum Plane : int { kPlaneXY = 0, kPlaneXZ = 1, kPlaneYZ = 2 };

namespace kind {
inline constexpr int kMotionShift = 3;
inline constexpr std::uint8_t kMotionMask = 3u << kMotionShift;
inline constexpr std::uint8_t kCcw = 1u << 5;  // G3
inline constexpr int kPlaneShift = 6;
inline constexpr std::uint8_t kPlaneMask = 3u << kPlaneShift;

constexpr std::uint8_t make(Motion m, bool ccw = false, int plane = kPlaneXY) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(m) << kMotionShift) | (ccw ? kCcw : 0u) |
                                   ((static_cast<unsigned>(plane) & 3u) << kPlaneShift));
}
constexpr Motion motion(std::uint8_t k) { return static_cast<Motion>((k & kMotionMask) >> kMotionShift); }
constexpr bool ccw(std::uint8_t k) { return (k & kCcw) != 0; }
constexpr int plane(std::uint8_t k) { return (k & kPlaneMask) >> kPlaneShift; }
}  // namespace kind

// Bits of TrackControl::flags.
namespace nodeflag {
inline constexpr std::uint8_t kTraceControl = 1u << 0;  // the segment starts at a non-zero speed
inline constexpr std::uint8_t kMCodeGroup = 1u << 1;    // set by the interpreter for one M group
// A straight piece compensation inserted to connect two offset segments (no block of its own).
inline constexpr std::uint8_t kConnecting = 1u << 2;
// Set by the planner: a line between two bends of a curve that holds the path below its feed; it
// climbs no higher than the faster of its two junctions.
inline constexpr std::uint8_t kHeldInCurve = 1u << 3;
}  // namespace nodeflag

// The interpreter state a node remembers for resuming a job.
struct ResumeWords {
  std::int32_t appliedOffset[3] = {0, 0, 0};  // X, Y, Z offset between travel and program position
  std::int32_t workSystemIndex = 0;
  std::int32_t g92Active = 0;
  // The interpreter's fraction of a step past `position` before the block (a G91 chain's
  // remainder), so that a resume at the segment goes on from the exact sum of the increments.
  // A break file keeps it on a line of its own (machine/break_file.h).
  double remainder[4] = {0, 0, 0, 0};
};

inline constexpr int kSavedBlockBytes = 212;

struct TrackControl {
  TrackControl* next = nullptr;  // list links; changed only under the list's mutex
  TrackControl* prev = nullptr;
  std::uint8_t kind = 0;   // see namespace kind
  std::uint8_t flags = 0;  // see namespace nodeflag
  std::int32_t blockWord = 0;  // a word value of the block (the interpreter's S value)
  float mv = 0;                // feed, mm/min
  // Linear move: signed step counts X, Y, Z, A. Circular move: start (x0, y0) and end (x1, y1)
  // relative to the centre in the plane's two axes - see the accessors below.
  std::int32_t dx = 0, dy = 0, dz = 0, da = 0;
  std::int32_t helixTravel = 0;  // arc: signed steps of the third axis moved along
  std::int32_t fullstep = 0;     // speed level of the programmed feed
  std::int32_t upstep = 0;       // acceleration steps
  std::int32_t downstep = 0;     // step index where deceleration begins
  std::int32_t ststep = 0;       // start speed level
  std::int32_t endLevel = 0;     // speed level at the junction with the next node
  float dwell = 0;               // dwell after the segment, s
  // The highest feed override (slider value, 10 = 100 %) at which the segment still keeps every
  // speed limit the record was planned within: 15 (no cap) for rapids and empty records.
  std::uint8_t overrideCap = 15;
  // An arc's path per unit of its record, mm (arcPathMmPerUnit), kept by the record builder for
  // the planner; 0 for any other node and before the record is built.
  double arcMmPerUnit = 0;
  MotionRecord record;
  double compGeometry[3] = {0, 0, 0};  // Line2D or Circle2D (motion/geometry.h), mm
  std::int32_t lineNo = 0;
  std::int32_t blockNo = 0;
  std::int32_t displayLine = 0;  // line shown while the segment runs
  std::int32_t filePos = 0;      // byte offset of the block's line
  std::int32_t position[4] = {0, 0, 0, 0};    // program position X, Y, Z, A, steps
  std::int32_t start[4] = {0, 0, 0, 0};       // absolute start position X, Y, Z, A, steps
  std::int32_t compPoints[4] = {0, 0, 0, 0};  // compensated start X, Y and end X, Y, steps
  ResumeWords resume;
  // The interpreter's block state of the previous block, stored as raw bytes (the interpreter
  // copies its trivially copyable block record in and out).
  alignas(8) unsigned char savedBlock[kSavedBlockBytes] = {};
  // 1 when the record may be sent. Writer: the planner (release); reader: the feeder (acquire).
  std::atomic<std::int32_t> ready{0};

  // Arc geometry names of the four geometry words.
  std::int32_t& x0() { return dx; }
  std::int32_t& y0() { return dy; }
  std::int32_t& x1() { return dz; }
  std::int32_t& y1() { return da; }
  std::int32_t x0() const { return dx; }
  std::int32_t y0() const { return dy; }
  std::int32_t x1() const { return dz; }
  std::int32_t y1() const { return da; }

  Motion motion() const { return kind::motion(kind); }
  bool traceControlBit() const { return (flags & nodeflag::kTraceControl) != 0; }
  void setTraceControlBit(bool on) {
    flags = on ? (flags | nodeflag::kTraceControl) : (flags & ~nodeflag::kTraceControl);
  }
  bool isReady() const { return ready.load(std::memory_order_acquire) != 0; }
};

}  // namespace tarnex
