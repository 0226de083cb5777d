#include "machine/direct_moves.h"

#include "motion/segments.h"
#include "motion/step_range.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"

#include <chrono>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace tarnex {

SeekWords seekWordsFor(int axis, int speedMmMin) {
  const MachineSettings& s = previewTrack.settings;
  // An axis outside the known ones falls back to X, which keeps the stepPulse index valid.
  const int a = (axis >= 0 && axis < kAxisCount) ? axis : 0;
  // 1.5e9 / (spm * v), in single precision; a speed of 0 gives the slowest period.
  const std::uint32_t period = periodTicks(s.stepPulse[a], static_cast<float>(speedMmMin));
  const auto table = currentUpDownTable();
  const int level = table ? speedLevel(*table, period, a) : 0;
  const int base = table ? table->blockBase(a) : 1;
  return makeSeekWords(static_cast<std::uint32_t>(level), s.outType == 1, base, s.dirPulse,
                       s.stepPer);
}

void seekAxis(int axis, int speedMmMin, std::uint16_t controlWord) {
  startSeek(seekWordsFor(axis, speedMmMin));
  setMotionControl(controlWord);
}

std::array<MotionRecord, 3> positioningRecords(int dx, int dy, int dz, int da, int lift) {
  const bool planeMoves = dx != 0 || dy != 0 || da != 0;
  auto build = [](int x, int y, int z, int a) {
    TrackControl node;  // a stack node: never linked, never published
    node.kind = kind::make(Motion::Rapid);
    node.dwell = 0;
    node.dx = x, node.dy = y, node.dz = z, node.da = a;
    buildMotionRecord(previewTrack, node, nullptr);
    return node.record;
  };
  // Callers check the range first (moveRelative); the sum is formed wide so that it cannot
  // overflow whatever they pass.
  const int zMove = static_cast<int>(planeMoves ? std::int64_t{dz} + lift : dz);
  const MotionRecord plane = build(dx, dy, 0, da);
  const MotionRecord z = build(0, 0, zMove, 0);
  MotionRecord back = build(0, 0, -lift, 0);
  if (!planeMoves) back.ctl |= ctl::kEmpty;
  if (zMove >= 0) return {z, plane, back};
  return {plane, z, back};
}

namespace {
std::mutex targetMutex;
std::array<std::int32_t, 4> lastTarget{};
std::uint64_t moveCount = 0;
// motionCommandCount right after the stream of the last move with a run-up was opened; 0 after
// a move without one (no count is 0 once a stream was opened).
std::atomic<std::uint64_t> runUpCommand{0};
std::atomic<void (*)(long)> settleWait{nullptr};
// The run-ups positioning moves have sent, and the record of the last one (under targetMutex).
SpindleRunUpSent runUpSent;
}  // namespace

SpindleRunUpSent lastSpindleRunUpSent() {
  std::lock_guard lock(targetMutex);
  return runUpSent;
}

void setPositioningWait(void (*wait)(long us)) { settleWait = wait; }

std::uint64_t positioningMoveCount() {
  std::lock_guard lock(targetMutex);
  return moveCount;
}

bool spindleRunUpStands() {
  const std::uint64_t at = runUpCommand.load();
  return at != 0 && at == motionCommandCount();
}

std::array<std::int32_t, 4> positioningTarget() {
  std::lock_guard lock(targetMutex);
  return lastTarget;
}

bool directMoveFits(int dx, int dy, int dz, int da, int lift) {
  const bool planeMoves = dx != 0 || dy != 0 || da != 0;
  for (const std::int64_t v : {std::int64_t{dx}, std::int64_t{dy}, std::int64_t{dz}, std::int64_t{da},
                               std::int64_t{lift}, planeMoves ? std::int64_t{dz} + lift : std::int64_t{dz}}) {
    if (!fitsStepRange(v)) return false;
  }
  return true;
}

bool moveRelative(int dx, int dy, int dz, int da, int lift) {
  return moveRelative(dx, dy, dz, da, lift, std::nullopt);
}

bool moveRelative(int dx, int dy, int dz, int da, int lift, const std::optional<MotionRecord>& beforeDescent) {
  if (!directMoveFits(dx, dy, dz, da, lift)) {
    std::fputs("direct move out of range\n", stdout);
    return false;
  }
  {
    const int d[4] = {dx, dy, dz, da};
    std::array<std::int32_t, 4> t{};
    for (int k = 0; k < 4; ++k)
      t[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(readPosition(k)) + static_cast<std::uint32_t>(d[k]));
    std::lock_guard lock(targetMutex);
    lastTarget = t;
    ++moveCount;
    if (beforeDescent) {
      ++runUpSent.count;
      runUpSent.ctl = beforeDescent->ctl;
    }
  }
  const std::array<MotionRecord, 3> records = positioningRecords(dx, dy, dz, da, lift);
  MotionRecord block[kRecordsPerBlock];
  for (std::size_t i = 0; i < kRecordsPerBlock; ++i) block[i].ctl = ctl::kEmpty;
  // The record that goes down: C behind a climbing or standing B, else B (positioningRecords).
  const bool planeMoves = dx != 0 || dy != 0 || da != 0;
  const std::size_t descent = (planeMoves ? std::int64_t{dz} + lift : std::int64_t{dz}) >= 0 ? 2 : 1;
  std::size_t n = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i == descent && beforeDescent) block[n++] = *beforeDescent;
    block[n++] = records[i];
  }
  openStream();
  runUpCommand = beforeDescent ? motionCommandCount() : 0;
  writeRecordBlock(block);
  // The controller takes the block in before it is told that the stream ends.
  if (auto wait = settleWait.load()) {
    wait(20000);
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(20000));
  }
  closeStream();
  return true;
}

}  // namespace tarnex
