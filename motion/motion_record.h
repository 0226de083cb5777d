// MotionRecord: the 128-byte record of one segment exactly as the motion controller receives it
// (little-endian, written to the device in blocks of 16 = 2048 bytes), and the names of its
// control bits.
//
// Threads: a record is built and planned on the parse thread inside its node; once the node's
// ready flag is published the feeder thread copies it out. Nobody changes a published record.
//
// Units: `v` and `rampPeriod` are step periods in ticks of the controller's 25 MHz clock;
// `step`, `u1`, `d1`, the distribution words and `skipSteps` count steps (major-axis steps for
// lines, interpolation moves for arcs); `xi`, `yi` are steps relative to the arc centre; dwell is
// milliseconds; the ramp address is a 16-bit word address into the controller's ramp table.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tarnex {

// A value-initialised record is all zero bytes; the builders write every field they own.
struct MotionRecord {
  std::uint32_t ctl = 0;  // control bits, see Ctl below
  std::uint32_t v = 0;    // step period at the start of the segment, ticks
  std::int32_t xi = 0;    // arc: start point, first plane axis, relative to the centre; line: 0
  std::int32_t yi = 0;    // arc: start point, second plane axis; line: 0
  std::int32_t step = 0;  // line: major-axis steps; arc: interpolation moves + 1
  std::int32_t u1 = 0;    // last step index of the acceleration (0: none)
  std::int32_t d1 = 0;    // step index at which deceleration begins (-1: none)
  // The step distribution of a line (Bresenham words). Arcs reuse the same four words as a
  // second and third ramp pair u2, d2, u3, d3 (always 0, -1, 0, -1).
  std::int32_t fz1 = 0;  // line: |major|            arc: u2
  std::int32_t ff1 = 0;  // line: -2 * |minor 1|     arc: d2
  std::int32_t fz2 = 0;  // line: -2 * |minor 2|     arc: u3
  std::int32_t ff2 = 0;  // line: -2 * |minor 3|     arc: d3
  std::int32_t s1 = 0;  // arc bookkeeping words; -1 in every record sent
  std::int32_t s2 = 0;
  std::int32_t s3 = 0;
  std::uint16_t rampAddress = 0;  // 2 * (table index of the start entry)
  std::int16_t dwell = 0;         // dwell after the segment, ms
  std::int32_t helixSteps = 0;    // arc: |helix travel|; line: 0
  std::int32_t skipSteps = 0;     // steps already executed before a resume
  std::uint32_t rampPeriod = 0;   // the ramp-table entry at the ramp address as built
  std::uint8_t reserved[56] = {};  // bytes 72..127, always zero
};

// The controller reads the record byte for byte; the host must match it exactly. The panel and
// the development machines are little-endian, so the native layout is the wire layout.
static_assert(std::endian::native == std::endian::little, "records are sent in native byte order");
static_assert(sizeof(MotionRecord) == 128);
static_assert(offsetof(MotionRecord, ctl) == 0);
static_assert(offsetof(MotionRecord, v) == 4);
static_assert(offsetof(MotionRecord, xi) == 8);
static_assert(offsetof(MotionRecord, yi) == 12);
static_assert(offsetof(MotionRecord, step) == 16);
static_assert(offsetof(MotionRecord, u1) == 20);
static_assert(offsetof(MotionRecord, d1) == 24);
static_assert(offsetof(MotionRecord, fz1) == 28);
static_assert(offsetof(MotionRecord, ff1) == 32);
static_assert(offsetof(MotionRecord, fz2) == 36);
static_assert(offsetof(MotionRecord, ff2) == 40);
static_assert(offsetof(MotionRecord, s1) == 44);
static_assert(offsetof(MotionRecord, s2) == 48);
static_assert(offsetof(MotionRecord, s3) == 52);
static_assert(offsetof(MotionRecord, rampAddress) == 56);
static_assert(offsetof(MotionRecord, dwell) == 58);
static_assert(offsetof(MotionRecord, helixSteps) == 60);
static_assert(offsetof(MotionRecord, skipSteps) == 64);
static_assert(offsetof(MotionRecord, rampPeriod) == 68);
static_assert(offsetof(MotionRecord, reserved) == 72);

// Bits of MotionRecord::ctl.
namespace ctl {
inline constexpr std::uint32_t kLinear = 1u << 0;        // 1 line, 0 arc
inline constexpr std::uint32_t kCcw = 1u << 1;           // arc: counter-clockwise
inline constexpr int kQuadrantShift = 2;                 // arc: start quadrant, 2 bits
inline constexpr std::uint32_t kQuadrantMask = 3u << kQuadrantShift;
inline constexpr int kAxisShift = 4;                     // line: major axis; arc: plane; 2 bits
inline constexpr std::uint32_t kAxisMask = 3u << kAxisShift;
inline constexpr std::uint32_t kMinor3Plus = 1u << 6;    // line: minor 3 +; arc: helix axis +
inline constexpr std::uint32_t kMinor2Plus = 1u << 7;    // line: minor 2 +
inline constexpr std::uint32_t kMinor1Plus = 1u << 8;    // line: minor 1 +
inline constexpr std::uint32_t kMajorPlus = 1u << 9;     // line: major axis +
inline constexpr std::uint32_t kEmpty = 1u << 10;        // nothing to move (also empty block slots)
inline constexpr std::uint32_t kPauseAfter = 1u << 11;   // pause after this segment
inline constexpr std::uint32_t kHelixLonger = 1u << 12;  // arc: helix travel exceeds the moves
inline constexpr std::uint32_t kSpindleCmd = 1u << 13;
inline constexpr std::uint32_t kSpindleOn = 1u << 14;
inline constexpr std::uint32_t kSpindleReverse = 1u << 15;
inline constexpr std::uint32_t kCoolantCmd = 1u << 16;
inline constexpr std::uint32_t kCoolantOn = 1u << 17;
inline constexpr std::uint32_t kFeed = 1u << 18;         // G1/G2/G3; 0 for rapid
inline constexpr std::uint32_t kEndM2 = 1u << 30;        // program end by M2 (bits 31..30 = 01)
inline constexpr std::uint32_t kEndM30 = 1u << 31;       // program end by M30 (bits 31..30 = 10)

// The table axis of a record: the major axis of a line, the plane number of an arc.
constexpr int axisField(std::uint32_t c) { return static_cast<int>((c & kAxisMask) >> kAxisShift); }
}  // namespace ctl

// The units the controller runs a record in, one step period each: the major-axis steps of a
// line; for an arc its interpolation moves (`step` - 1) or its helix steps, whichever are more,
// the other spread over them; none for an empty record. Steps already executed (`skipSteps`)
// are counted here too.
constexpr std::int64_t controllerUnits(const MotionRecord& r) {
  if (r.ctl & ctl::kEmpty) return 0;
  if (r.ctl & ctl::kLinear) return r.step > 0 ? r.step : 0;
  const std::int64_t moves = r.step > 1 ? std::int64_t{r.step} - 1 : 0;
  const std::int64_t helix = r.helixSteps < 0 ? -std::int64_t{r.helixSteps} : r.helixSteps;
  return moves > helix ? moves : helix;
}

// The steps a record's ramp is planned over: its `step`, or the helix steps of an arc whose
// helix is longer - the controller then runs the helix steps, so the ramp must cover them
// (planned over the moves alone, a steep helix would run most of its length at the start speed).
// A resumed record runs without its skipped units, and its ramp, which counts from the first
// unit that runs, must end within what is left: those are left out (at least one remains).
constexpr std::int32_t rampSteps(const MotionRecord& r) {
  const std::int64_t helix = r.helixSteps < 0 ? -std::int64_t{r.helixSteps} : r.helixSteps;
  const std::int64_t n = (r.ctl & ctl::kLinear) || helix <= r.step ? r.step : helix;
  // What is left are the units the controller still runs (an arc runs step - 1 moves).
  const std::int64_t left = r.skipSteps > 0 ? std::max<std::int64_t>(controllerUnits(r) - r.skipSteps, 1) : n;
  return static_cast<std::int32_t>(left > INT32_MAX ? INT32_MAX : left);
}

}  // namespace tarnex
