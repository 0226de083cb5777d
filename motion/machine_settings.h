// MachineSettings: every parameter that describes the machine - per-axis drive and speed data,
// system speeds, signal polarities and enables, the tool-setting gauge, the soft workspace limits
// and the six work offsets - with the values a new machine starts from.
//
// Threads: the record is plain data. The GUI thread fills the copies in the two track lists
// (track_list.h) at start-up and when the operator commits the setting pages; parse threads and
// the feeder read those copies while no commit can happen.
//
// Units: lengths in millimetres, speeds in mm/min, accelerations in mm/s², jerk in mm/s³,
// `stepPulse` in steps per millimetre, `stepPer` and `dirPulse` in microseconds. "Flag" fields
// are 32-bit integers holding 0 or 1.
#pragma once

#include <cstdint>

namespace tarnex {

// Axis indices of the per-axis arrays.
enum AxisIndex : int { kAxisX = 0, kAxisY = 1, kAxisZ = 2, kAxisA = 3 };
inline constexpr int kAxisCount = 4;
inline constexpr int kWorkSystemCount = 6;  // G54 .. G59

struct MachineSettings {
  // --- from the settings file ---
  float acc[4] = {300.0f, 300.0f, 300.0f, 300.0f};   // acceleration, mm/s²
  float mv[4] = {2000.0f, 2000.0f, 2000.0f, 60.0f};  // movement (maximum) velocity, mm/min
  float tv[4] = {50.0f, 50.0f, 50.0f, 50.0f};        // toggle (start) velocity, mm/min
  float dda = 1200.0f;                               // jerk of the S ramp, mm/s³
  std::uint32_t stepPulse[4] = {400, 400, 400, 400};  // steps per millimetre
  std::uint32_t stepPer = 5;                          // step pulse width, µs
  std::uint32_t dirPulse = 1;                         // direction set-up time, µs
  std::int32_t updownStyle = 1;                       // 0 T-shaped ramp, 1 S-shaped ramp
  std::int32_t outType = 0;                           // 0 pulse/direction, 1 cw/ccw
  std::int32_t motorPolarity[4] = {0, 0, 0, 0};       // flag: motor direction inverted
  std::int32_t machZeroDir[4] = {0, 0, 0, 0};         // flag: return to zero in + direction
  std::int32_t machZeroValid = 0;                     // flag: reference switches present
  std::int32_t psenPolarity = 0;                      // flag: polarity of the psen input
  std::int32_t graCmdValid = 0;                       // flag: tool-setting gauge present
  std::int32_t graSignalValid = 0;                    // flag: "Change Gra Valid"
  std::int32_t floatGra = 0;                          // flag: floating gauge
  std::uint32_t handHiSpeed[4] = {2000, 2000, 2000, 60};  // jog high speed, mm/min
  std::uint32_t handLoSpeed[4] = {500, 500, 500, 50};     // jog low speed, mm/min
  std::uint32_t zeroSpeed[4] = {250, 250, 250, 50};       // return-to-zero speed, mm/min
  std::uint32_t defProcessSpeed = 750;  // feed when a program gives none, mm/min
  std::uint32_t maxProcessSpeed = 2000;  // maximum feed, mm/min
  std::uint32_t zUpSpeed = 500;          // mm/min
  std::uint32_t zDownSpeed = 450;        // mm/min
  std::uint32_t g0Speed = 2000;          // rapid speed, mm/min
  std::uint32_t polylineAcc = 2600;      // corner acceleration, mm/s²

  // --- from the coordinate file ---
  float workspaceLimitPlus[3] = {400.0f, 400.0f, 50.0f};     // soft limits X+, Y+, Z+, mm
  float workspaceLimitMinus[3] = {-400.0f, -400.0f, -50.0f};  // soft limits X-, Y-, Z-, mm
  float graHeight = 0.0f;                                    // gauge height, mm

  // --- from the settings file ---
  float graX = 0.0f;       // gauge position, mm
  float graY = 0.0f;       // gauge position, mm
  float graSpeed = 50.0f;  // gauge approach speed, mm/min
  float graZUp = 30.0f;    // gauge Z lift, mm

  // --- from the coordinate file ---
  float programScale[3] = {1.0f, 1.0f, 1.0f};  // X, Y, Z scale of programmed coordinates
  float workOffsets[kWorkSystemCount][3] = {};  // G54 .. G59, each X, Y, Z, mm

  // --- from the settings file ---
  std::uint32_t returnZeroZHigh = 3;       // safe height above work zero, mm
  std::int32_t mainAxisCtrlValid = 0;      // flag: spindle control signal used
  std::int32_t coolingCtrlValid = 0;       // flag: coolant signal used
  std::int32_t zeroPolarity[3] = {0, 0, 0};  // flag: X, Y, Z reference switch polarity
  std::int32_t graPolarity = 0;            // flag: gauge input polarity
  float mainAxisTime = 1.0f;               // spindle start delay
  // 0: every axis has its own ramp table; 1..4: all axes share the table of X, Y, Z, A.
  std::int32_t shareUdList = 0;

  bool operator==(const MachineSettings&) const = default;
};

// The share rule: when `shareUdList` is k (1..4), the ramp data (`acc`, `mv`, `tv`, `stepPulse`)
// of axis k-1 replaces that of all four axes, so one ramp table serves every axis. Any other
// value leaves the settings as they are.
MachineSettings withSharedRamp(const MachineSettings& s);

// Copies the fields that live in the coordinate file (limits, gauge height, scale, work offsets)
// from `from` into `to`; every other field of `to` stays.
void copyCoordinateFields(const MachineSettings& from, MachineSettings& to);

}  // namespace tarnex
