// Direct moves: the two ways the controller is moved outside a program stream.
//  - seekAxis: one axis runs continuously at a speed until the controller ends it (a jog
//    released, a reference switch or the tool-setting gauge reached, a limit);
//  - moveRelative: a positioning move - a stream of three rapid records that carries the tool by
//    a relative distance, raising Z by `lift` on the way over the work.
// Both read the committed settings held by previewTrack and the acceleration table in force.
//
// Threads: GUI thread (operator commands, the run monitor's return after M2/M30) or a headless
// caller in its place. Neither checks whether the device is free or busy; callers do
// (openDevice(true), isBusy()).
//
// Units: axis 0 X, 1 Y, 2 Z, 3 A; speeds mm/min; distances and lift in steps; periods in ticks
// of the controller's 25 MHz clock.
#pragma once

#include "device/motion_device.h"
#include "motion/motion_record.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tarnex {

// The four seek words for `axis` at `speedMmMin`: the speed's level in the axis' ramp block
// (bit 31 set for cw/ccw outputs, outType 1), the ramp address 2 x (block base + 1), and the
// direction and step delays. Without a table in force the level is 0 and the base 1.
SeekWords seekWordsFor(int axis, int speedMmMin);

// Sends startSeek with seekWordsFor(axis, speedMmMin), then setMotionControl(controlWord). The
// caller chooses the run, direction, home or gauge bits and whether limits are ignored
// (kMotionIgnoreLimits).
void seekAxis(int axis, int speedMmMin, std::uint16_t controlWord);

// The three rapid records of a positioning move, in the order they are sent:
//   A  plane move   (dx, dy, 0, da)
//   B  Z move       dz + lift when any of dx, dy, da moves, else dz
//   C  Z return     -lift; an empty record (ctl bit 10) when dx, dy and da are all 0
// B, A, C when B climbs or stands (Z >= 0): the tool rises before it crosses the work;
// A, B, C when B descends: it crosses first and then goes down.
std::array<MotionRecord, 3> positioningRecords(int dx, int dy, int dz, int da, int lift);

// Every step count of a positioning move lies within the host's step range
// (motion/step_range.h), as the interpreter demands of a program's moves: dx, dy, dz, da, the
// lift and the Z move with the lift added.
bool directMoveFits(int dx, int dy, int dz, int da, int lift);

// The positioning move: openStream, one 2048-byte block with the three records in its first
// slots and empty records in the other 13, a 20 ms wait, closeStream. Returns once the stream is
// closed; it does not wait for the motion to end. Moves back to a work position pass
// returnZeroZHigh x stepPulse of Z as lift; jog steps and single-axis moves pass 0. A move that
// does not fit the step range (directMoveFits) is not sent at all: "direct move out of range" on
// standard output, false.
bool moveRelative(int dx, int dy, int dz, int da, int lift);
// The same, with `beforeDescent` (a record without motion: a spindle's run-up) sent in front of
// the record that takes the tool down, so the tool goes down only once it has run: between B
// and C when B climbs or stands, between A and B when B descends.
bool moveRelative(int dx, int dy, int dz, int da, int lift, const std::optional<MotionRecord>& beforeDescent);

// The counters the last positioning move ends on: the counters when it was sent plus its
// distances. A run that starts behind such a move (to a start line, to work zero, to a break
// point) begins its first record there.
std::array<std::int32_t, 4> positioningTarget();
// Positioning moves sent so far: a start compares it before and after it moved the tool.
std::uint64_t positioningMoveCount();
// The last positioning move carried a spindle run-up in front of its descent, and nothing was
// sent to the controller since that could have stopped the spindle or moved the tool (no other
// stream, seek, pause or stop: motionCommandCount): the spindle runs up to speed where the move
// left the tool. A run that starts there need not wait for it a second time.
bool spindleRunUpStands();
// The spindle run-ups positioning moves have sent to the controller (in front of a descent: the
// move to a start line, to a break point, a resume's return), and the control word of the last
// one. The window shows the spindle as commanded from there: the run that follows such a move
// does not command it again.
struct SpindleRunUpSent {
  std::uint64_t count = 0;
  std::uint32_t ctl = 0;
};
SpindleRunUpSent lastSpindleRunUpSent();

// How moveRelative waits for the controller to take its block in, microseconds; nullptr (the
// default) sleeps on the wall clock. A headless run in virtual time passes a wait of its own:
// the simulated controller takes a block in as it is written.
void setPositioningWait(void (*wait)(long us));

}  // namespace tarnex
