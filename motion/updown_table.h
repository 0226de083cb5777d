// The acceleration ("updown") table: the step periods the motion controller walks through to
// accelerate and decelerate, one block per axis X, Y, Z, A (or one block shared by all axes),
// built from the machine settings, uploaded to the controller and kept here for the planner.
//
// Layout of the table (32-bit words):
//   [0]                 total length in words = 1 + the sum of the block sizes
//   [base + 0]          size n of the block (this word included)
//   [base + 1 .. n - 1] step periods in ticks of the controller's 25 MHz clock, non-increasing
// An axis' block base is 1 + the sizes of the blocks before it, or 1 when the table is shared.
// A speed level k of an axis is the ramp position whose period is entry base + 1 + k; level 0 is
// the start velocity.
//
// Threads: buildUpDownTable runs on the GUI thread (start-up and settings commits). It builds a
// complete new table and then publishes it in one step, so a parse thread that holds a table
// (currentUpDownTable) keeps reading a consistent one while a rebuild happens; nodes built before
// a rebuild keep the levels of the table they were built with.
//
// Units: speeds mm/min, accelerations mm/s², jerk mm/s³, spm steps per millimetre, periods ticks.
#pragma once

#include "motion/even_buckets.h"
#include "motion/machine_settings.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarnex {

class SpeedLevels;

// One built table: the storage the main window keeps for the controller's table.
struct UpDownTable {
  // The table the planner reads. It holds the total and the block sizes from the start and
  // receives the periods only when the upload succeeded or no device could be used; until then
  // its periods are 0.
  std::vector<std::uint32_t> udConfirmedTable;
  // The table as built and sent.
  std::vector<std::uint32_t> udUploadBuffer;
  // Block sizes of X, Y, Z, A; only the first is meaningful when the table is shared.
  std::int32_t udBlockSizes[4] = {0, 0, 0, 0};
  // The table was built as one block shared by every axis.
  bool shared = false;
  // Per block: its confirmed periods never increase (so speedLevel may bisect it). Kept up to
  // date by computeUpDownTable and confirmUpDownTable; a table put together by hand is searched
  // linearly.
  bool ordered[4] = {false, false, false, false};
  // Per ordered block: where each period's level lies, so that speedLevel finds it with one
  // look-up instead of a search. Built together with `ordered`; empty for a block without one
  // (speedLevel then bisects).
  struct LevelIndex {
    int base = 0;     // the block's base and number of entries when it was indexed
    int entries = 0;
    EvenBuckets buckets;  // the entries by the key 1 / p²
  };
  LevelIndex levelIndex[4];
  // Per axis: the steps per millimetre its block was built for (a shared block: X's), and, once
  // the block is confirmed, the levels of speeds at those steps (speed_levels.h); axes with the
  // same periods and steps share one. Null for a block without them.
  std::uint32_t blockSpm[4] = {0, 0, 0, 0};
  std::shared_ptr<const SpeedLevels> speedLevels[4];

  // Index of the axis' block in the table (its size word).
  int blockBase(int axis) const;
  // Size of the axis' block (the shared block when the table is shared).
  int blockSize(int axis) const;
  // Entry `index` of the confirmed table; 0 outside the table.
  std::uint32_t confirmedEntry(int index) const;
};

// Inline: the planner asks for these several times for every segment.
inline int UpDownTable::blockBase(int axis) const {
  if (shared || axis <= 0) return 1;
  int base = 1;
  for (int a = 0; a < axis && a < kAxisCount; ++a) base += udBlockSizes[a];
  return base;
}

inline int UpDownTable::blockSize(int axis) const {
  if (shared || axis < 0 || axis >= kAxisCount) return udBlockSizes[0];
  return udBlockSizes[axis];
}

inline std::uint32_t UpDownTable::confirmedEntry(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= udConfirmedTable.size()) return 0;
  return udConfirmedTable[static_cast<std::size_t>(index)];
}

// The longest block the controller's memory could ever take: a ramp that does not end within
// this many steps cannot be uploaded, so counting stops there (settings such as a zero
// acceleration would otherwise never end the ramp).
inline constexpr int kMaxRampLength = 0x8000;

// The block size for one axis: the number of ramp steps from `vstart` to `vmax` plus the size
// word. sCurve 0 is the T shape (constant acceleration), 1 the S shape (acceleration growing at
// `jerk` until it reaches `acc`). Prints "result:%d\n" with the size in the S case. Never more
// than kMaxRampLength.
int rampLength(int sCurve, unsigned spm, float vmax, float vstart, float acc, float jerk);

// Writes the periods of one block of `count` words into `block`. T shape: block[1 .. count-1];
// S shape: block[0 .. count-1], where block[0] is the caller's to overwrite with the size.
void fillRamp(int count, int sCurve, unsigned spm, float vstart, float acc, float jerk,
              std::uint32_t* block);

// Sizes, allocation and fill of a table for `s` (settings with the share rule applied), with
// nothing confirmed yet. No words when the total size is 0 (every block size 0) or when memory
// runs out (the block sizes are kept).
UpDownTable computeUpDownTable(const MachineSettings& s);

// Copies the periods (not the size words) of every block from the upload buffer into the
// confirmed table.
void confirmUpDownTable(UpDownTable& t);

// The 16-bit configuration word of the controller: bits 0-3 motorPolarity X..A, bit 4
// machZeroValid, bit 5 graSignalValid, bits 6-8 zeroPolarity X..Z, bit 10 graPolarity, bit 11
// psenPolarity; every other bit 0.
std::uint16_t configWord(const MachineSettings& s);

// The table in force (null until the first build). Hold the pointer for as long as a consistent
// view is needed.
std::shared_ptr<const UpDownTable> currentUpDownTable();
// Publishes `t` as the table in force (buildUpDownTable does this; tests use it directly).
void setCurrentUpDownTable(std::shared_ptr<const UpDownTable> t);

// The speed level of a step period on an axis: the smallest j in 1 .. n-1 whose entry
// base + j is <= period, minus 1; n - 1 when there is none (n = the axis' block size). A period at
// or above the start period gives 0, one shorter than every entry the last level. 0 when there is
// no table.
int speedLevel(const UpDownTable& t, std::uint32_t period, int axis);
int speedLevel(std::uint32_t period, int axis);  // on the table in force

// Rebuilds the table from the committed settings (the track lists' copy), uploads it through the
// motion device and confirms it, then sends the configuration word:
//  - words >= 32768: "updown size too big!(%1)\nplease adjust moter param.\n", no upload, nothing
//    confirmed;
//  - upload refused: "download updown error!\nplease suddenlyStop.\n if error,lianxi changjia\n",
//    nothing confirmed;
//  - no usable device (absent, or a run owns it; the device shows its own message): confirmed
//    locally without upload.
// A total size of 0 keeps the old table. GUI thread.
void buildUpDownTable();

}  // namespace tarnex
