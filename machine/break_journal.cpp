/*
 * Builds break records from program positions and writes one to the automatic slot when its
 * encoded bytes differ from the last successful write. The origin must be set before update can
 * write; hold and finish work without it. All three end in writeIfNew, which keeps the shared
 * last-write state.
 */
#include "machine/break_journal.h"

#include "core/data_dir.h"
#include "core/safe_save.h"

namespace tarnex {
namespace {

// Unsigned arithmetic wraps modulo 2^32, where signed overflow would be undefined.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

void BreakJournal::setOriginAtStreamStart(const std::int32_t counters[4], const TrackControl& first) {
  std::array<std::int32_t, 4> o{};
  for (int a = 0; a < 4; ++a) o[a] = wrapSub(counters[a], first.start[a]);
  origin_ = o;
}

BreakRecord BreakJournal::recordFor(const TrackControl& executing, const std::int32_t machineZero[4],
                                    const JournalJob& job) const {
  std::int32_t at[4] = {0, 0, 0, 0};
  // With counter 1500 at a first start of 500, the origin is 1000; a segment starting at 700 with
  // machine zero 200 gives 1500.
  if (origin_)
    for (int a = 0; a < 4; ++a)
      at[a] = wrapSub(wrapAdd((*origin_)[a], executing.start[a]), machineZero[a]);
  return makeBreakRecord(executing, job.program, 0, at, job.path, job.extents, job.estimatedTime);
}

bool BreakJournal::update(const TrackControl* executing, const std::int32_t machineZero[4],
                          const JournalJob& job, std::int64_t nowMs, bool force) {
  if (!executing || !origin_) return false;
  // Force skips only the interval; an identical record is still not written.
  if (!force && lastWriteMs_ && nowMs - *lastWriteMs_ < kIntervalMs) return false;
  return writeIfNew(recordFor(*executing, machineZero, job), nowMs);
}

bool BreakJournal::hold(const BreakRecord& record, std::int64_t nowMs) {
  return writeIfNew(record, nowMs);
}

bool BreakJournal::finish(std::int64_t nowMs) {
  if (!lastWritten_ || lastWritten_->finished) return false;
  BreakRecord r = *lastWritten_;
  r.finished = true;
  return writeIfNew(r, nowMs);
}

bool BreakJournal::writeIfNew(const BreakRecord& r, std::int64_t nowMs) {
  std::string bytes = encodeBreakFile(r);
  // Leaving the time untouched lets the next changed record go out without a fresh wait.
  if (bytes == lastBytes_) return false;
  // A failed write (a full or read-only disk) is tried again after the interval, not every tick.
  lastWriteMs_ = nowMs;
  if (!writeBreakFile(kAutoBreakSlot, r)) {
    // An earlier run's record must not stand for this run's progress.
    markBreakFileUnusable(kAutoBreakSlot);
    // Forgetting the bytes makes the same record count as new on the retry.
    lastBytes_.clear();
    lastWritten_.reset();
    return false;
  }
  lastBytes_ = std::move(bytes);
  lastWritten_ = r;
  return true;
}

}  // namespace tarnex
