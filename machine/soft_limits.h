// Soft workspace limits: the limits taken from a parsed program ("depend curve file msg"), and
// their download to the controller.
//
// Threads: GUI thread.
//
// Units: limits in millimetres in the settings, steps at the controller; program extents, the
// machine zero and the work offset in steps; the margin in millimetres.
#pragma once

#include "machine/machine_frame.h"
#include "motion/machine_settings.h"
#include "motion/track_list.h"

#include <cstdint>

namespace tarnex {

inline constexpr const char* kNoParseLimitText = "file no parse!limit op cancel\n";

// Limits around a parsed program, per axis X, Y, Z: with the program origin
// o = (machineZero + workOffset) / stepPulse, minus = program minimum / stepPulse - margin + o
// and plus = program maximum / stepPulse + margin + o.
void programLimits(const ProgramExtents& extents, const std::uint32_t stepPulse[3],
                   const MachineFrame& frame, float marginMm, float plusMm[3], float minusMm[3]);

// A limit in steps: (int)(stepPulse · limit), the product in single precision and truncated
// (clamped to the 32-bit range).
std::int32_t limitSteps(std::uint32_t stepPulse, float limitMm);

// Sends the limits of `s` for X, Y, Z in this order, each axis plus then minus.
void sendLimits(const MachineSettings& s);

}  // namespace tarnex
