// The segment feeder: moves the records of runTrack's ready nodes to the controller in blocks of
// 16 (2048 bytes), from the first node to the last, while the run parse appends nodes and the
// run monitor retires executed ones.
//
// Threads: its own thread, one per run, started right after the run parse thread and never
// joined. It reads runTrack through the feed cursor (under the list's mutex, ready flags with
// acquire) and writes records only; it never frees a node. Its waits are sleep-and-poll loops:
// 400 µs for the parse to reach the start block, 4 ms on the controller's status, 20 ms on the
// next node, 40 ms at the end of the run.
#include "core/host.h"
#include "device/motion_device.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "machine/direct_moves.h"
#include "machine/run_engine.h"
#include "motion/segments.h"
#include "motion/track_list.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>
#include <thread>

namespace tarnex {
namespace {

// The run of this feeder thread, for its waits.
thread_local RunSession* feederRun = nullptr;

void sleepUs(long us) {
  if (feederRun && feederRun->sleepUs) {
    feederRun->sleepUs(us);
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
  }
}

// Writes one block. A write that fails or falls short would drop records the machine was meant to
// cut, so it stops the run as the stop button does and says why. A write refused because a stop
// emptied the controller's queue meanwhile is the stop itself and says nothing more.
bool writeBlock(const MotionRecord* block, RunSession& run, bool ignoreLimits) {
  const long written = writeRecordBlock(block);
  if (written == static_cast<long>(kRecordBlockBytes)) {
    run.recordsSent += static_cast<std::int32_t>(kRecordsPerBlock);
    return true;
  }
  if (!abortRun.load()) {
    run.writeFailed = true;
    stopRun(false, ignoreLimits);
    host().addResultItem(host().translate(kWriteFailedText));
  }
  return false;
}

// [Override cap] Before a block goes to the controller, the feed override it runs with is held
// down to the lowest cap (TrackControl::overrideCap) of the records it still has to execute:
// those of the blocks written before and not yet done, and those of this block. So an override
// raises a record's speed only as far as its limits allow, and rises again once the records that
// held it down are done.
class OverrideCapWindow {
 public:
  void beforeWrite(std::int32_t sentBefore, const std::uint8_t* caps) {
    std::uint8_t blockCap = kNoG1OverrideCap;
    for (std::size_t i = 0; i < kRecordsPerBlock; ++i) blockCap = std::min(blockCap, caps[i]);
    const std::int32_t done = readDoneCount();
    while (!pending_.empty() && pending_.front().first <= done) pending_.pop_front();
    std::uint8_t cap = blockCap;
    for (const auto& p : pending_) cap = std::min(cap, p.second);
    pending_.emplace_back(sentBefore + static_cast<std::int32_t>(kRecordsPerBlock), blockCap);
    capG1Override(cap);
  }

 private:
  std::deque<std::pair<std::int32_t, std::uint8_t>> pending_;  // records sent after it, its cap
};

void waitUntilIdle() {
  while (readStatus() & kStatusBusyMask) sleepUs(4000);
}

}  // namespace

void feedSegments(RunSession* runPtr, bool mdi, bool ignoreLimits) {
  RunSession& run = *runPtr;
  feederRun = runPtr;
  feederRunning = true;  // the starter set it already; a feeder called directly sets it here
  // [Parse start] the run parse needs a moment to reach the block the run starts from.
  sleepUs(10000);
  while (!startBlockReached.load() && !parseDone.load()) sleepUs(400);
  sleepUs(10000);

  bool streamed = false;
  if (!setFeedCursorToFirst(runTrack)) {
    // [Nothing to send] the monitor ends the run on screen.
    streamStarted = true;
    endRun();
    run.allRecordsSent = true;
    sleepUs(100000);
  } else {
    setDisplayCursorToFirst(runTrack);
    retiredCount = 0;

    // [Empty queue] a positioning move before the run must have finished.
    while ((readStatus() & kStatusQueued) && !pausePending.load()) sleepUs(4000);

    if (feedDone.load()) {
      // Stopped meanwhile: the device is not touched.
    } else if (pausePending.load()) {
      // [Pause before the stream] wait for the controller to confirm it, then end the run paused.
      while (!(readStatus() & kStatusPaused) && !abortRun.load()) sleepUs(4000);
      if (!abortRun.load()) {
        pauseBeforeStream(run);
        stopMotion();
        if (run.onPausedBeforeStream) host().post(run.onPausedBeforeStream);
      }
    } else {
      // The tool is at rest where the first record begins: the break journal places every
      // later segment from here.
      for (int k = 0; k < 4; ++k) run.streamStartCounters[k] = readPosition(k);
      setMotionControl(mdi && ignoreLimits ? kMotionIgnoreLimits : 0);
      openStream();
      streamStarted = true;
      streamed = true;
    }
  }

  if (streamed) {
    // [Streaming] copy ready records into the block; a block is written once the node after
    // its last record exists, so a record the controller has executed always has a successor
    // in the list unless it ends the program.
    MotionRecord block[kRecordsPerBlock];
    std::uint8_t caps[kRecordsPerBlock];
    OverrideCapWindow capWindow;
    std::size_t n = 0;
    bool first = true;
    bool haveNode = true;
    for (;;) {
      if ((parseDone.load() && !haveNode) || feedDone.load() || abortRun.load()) break;
      TrackControl* node = nullptr;
      while (!(node = readyFeedNode(runTrack)) && !parseDone.load()) sleepUs(20000);
      if (!node) node = feedNode(runTrack);  // the parse has ended: sent as it stands
      if (!node) break;
      block[n] = node->record;
      caps[n] = node->overrideCap;
      // A spindle's run-up before the resumed segment is no part of it.
      const bool runUp = (block[n].ctl & ctl::kEmpty) != 0;
      if (first && !mdi && !runUp) {
        // A resumed segment: its record keeps its full count and notes the units already done
        // in skipSteps. Units the parse could not place inside this segment (a break record's
        // count at or beyond the segment's own) would lengthen the move: the run stops instead.
        const std::int32_t done = breakStep.load();
        if (done != 0 && block[n].skipSteps + gcode::resumeUnitsLeftOut.load() != done) {
          run.breakStepRefused = true;
          stopRun(false, ignoreLimits);
          host().addResultItem(host().translate(kBreakStepOutsideText));
          break;
        }
      }
      if (!runUp) first = false;
      ++n;

      // [Next node] the parse may still be appending.
      for (;;) {
        if (advanceFeedCursor(runTrack)) break;
        if (parseDone.load()) {
          // The parse appended its last node before it said it was done.
          haveNode = advanceFeedCursor(runTrack);
          break;
        }
        sleepUs(20000);
      }

      if (n == kRecordsPerBlock) {
        capWindow.beforeWrite(run.recordsSent, caps);
        if (!writeBlock(block, run, ignoreLimits)) break;
        n = 0;
        if (!haveNode) run.allRecordsSent = true;
      }
    }

    // [Drain] the last, padded block, then wait for the monitor to see the end.
    if (n > 0 && !abortRun.load()) {
      for (std::size_t i = n; i < kRecordsPerBlock; ++i) {
        block[i] = MotionRecord{};
        block[i].ctl = ctl::kEmpty;
        caps[i] = kNoG1OverrideCap;
      }
      capWindow.beforeWrite(run.recordsSent, caps);
      if (writeBlock(block, run, ignoreLimits)) run.allRecordsSent = true;
    }
    // Half a second for the controller to take up the last block - cut short by a stop, which
    // must let go of the device at once (a Start waits for that).
    for (int slept = 0; slept < 500000 && !abortRun.load(); slept += 20000) sleepUs(20000);
    if (!feedDone.load() && !abortRun.load()) {
      while (!feedDone.load() && !abortRun.load()) sleepUs(40000);
      sleepUs(100000);
      closeStream();
    }
  }

  // [Closing]
  closeStream();
  waitUntilIdle();
  capG1Override(kNoG1OverrideCap);  // jogs and the next run start from the operator's value
  if (abortRun.load() && runPaused.load()) {
    // A paused run leaves the tool at the safe height above work zero, or where it stands when
    // that is higher: the raise never moves Z down at the cut.
    const std::int32_t z = climbToSafeHeight(run.frame, readPositionZ());
    if (z > 0) moveRelative(0, 0, z, 0, 0);
  }
  // From here on the session may go away: nothing below touches it.
  feederRun = nullptr;
  streamStarted = false;
  runActive = false;
  feederRunning = false;
  if (mdi) {
    sleepUs(200000);
    // The line's program goes before mdiMode does: a start that waits for mdiMode to clear (the
    // next MDI line, a preview) owns the program store from then on, and its own program 0 is
    // never the one removed here.
    gcode::releaseMdiProgram();
    mdiMode = false;
  }
}

}  // namespace tarnex
