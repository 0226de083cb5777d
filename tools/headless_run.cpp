#include "tools/headless_run.h"

#include "core/host.h"
#include "device/motion_device.h"
#include "gcode/parse_runs.h"
#include "motion/track_list.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tarnex {
namespace {

constexpr std::uint64_t kTickTicks = sim::kTicksPerSecond / 25;  // 40 ms

// The feeder's sleeps on the machine's clock: a sleep ends when the monitor's ticks have moved
// the clock past its end, so that the feeder's waits take machine time, not wall time.
class VirtualSleep {
 public:
  void sleep(long us) {
    std::unique_lock lock(mutex_);
    const std::int64_t until = nowUs_ + us;
    wakeUs_ = until;
    woken_.wait(lock, [&] { return nowUs_ >= until || released_; });
    wakeUs_ = -1;
  }
  void advance(std::int64_t us) {
    {
      std::lock_guard lock(mutex_);
      nowUs_ += us;
    }
    woken_.notify_all();
  }
  // The feeder sleeps and its sleep has not ended yet.
  bool sleeping() const {
    std::lock_guard lock(mutex_);
    return wakeUs_ > nowUs_;
  }
  // Wall-clock sleeps from now on (the real-time part of a run, or its end).
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    woken_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable woken_;
  std::int64_t nowUs_ = 0;
  std::int64_t wakeUs_ = -1;
  bool released_ = false;
};

// The host side waits on the machine: the parse is over or held back, and the feeder cannot go
// on before the machine's clock moves (it sleeps, or the controller's queue is full).
bool hostWaits(const sim::SimMachine& machine, const VirtualSleep& sleeper) {
  const bool parseWaits = parseDone.load() || (startBlockReached.load() && runTrack.count.load() >= 3000);
  // runActive, not feederRunning: the feeder thread may not have started yet.
  const bool feederWaits = !runActive.load() || sleeper.sleeping() || machine.writerWaiting();
  return parseWaits && feederWaits;
}

void waitForHost(const sim::SimMachine& machine, const VirtualSleep& sleeper) {
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  while (!hostWaits(machine, sleeper) && Clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::microseconds(20));
}

}  // namespace

HeadlessResult runHeadless(sim::SimMachine& machine, RunSession& run, const HeadlessOptions& options,
                           bool keepTicks) {
  HeadlessResult result;
  std::atomic<bool> pauseToggled{false};  // the pause button; also set from the feeder's post
  bool ended = false;
  std::size_t nextAction = 0;
  const bool virtualTime = options.timeScale <= 0;
  if (!virtualTime) machine.startRealTime(options.timeScale);
  const std::uint64_t startTick = machine.nowTicks();
  const std::uint64_t dryBefore = machine.log().queueRanDry;
  std::optional<std::uint64_t> streamTick;  // when the first block was seen written (scriptFromStream)
  auto machineMs = [&] { return double(machine.nowTicks() - startTick) * 1000.0 / sim::kTicksPerSecond; };
  auto addRows = [&](const MonitorOutcome& o) {
    if (o.clearRows) result.rows.clear();
    for (const auto& r : o.rows) result.rows.push_back(r);
  };

  run.onPausedBeforeStream = [&pauseToggled] { pauseToggled = true; };
  VirtualSleep sleeper;
  if (virtualTime) {
    run.sleepUs = [&sleeper](long us) { sleeper.sleep(us); };
  } else {
    run.sleepUs = nullptr;
  }
  if (options.mode == RunMode::FromLine) moveToParseStart();
  beginRun(run, options.mode, options.run);

  auto wallStart = std::chrono::steady_clock::now();
  std::int32_t doneBefore = 0;
  for (;;) {
    // [Operator] the next scripted action, once its time has come.
    if (options.scriptFromStream && !streamTick && run.recordsSent.load() > 0) streamTick = machine.nowTicks();
    const bool scriptClock = !options.scriptFromStream || streamTick;
    const double scriptMs = options.scriptFromStream && streamTick
                                ? double(machine.nowTicks() - *streamTick) * 1000.0 / sim::kTicksPerSecond
                                : machineMs();
    if (nextAction < options.script.size() && scriptClock && scriptMs >= options.script[nextAction].atMs) {
      const OperatorAction& a = options.script[nextAction];
      bool done = true;
      switch (a.kind) {
        case OperatorAction::Pause:
          if (runActive.load() && !pauseToggled) {
            requestPause();
            pauseToggled = true;
          }
          break;
        case OperatorAction::Resume:
          // As the button allows it: paused, the feeder gone and the machine at rest.
          done = false;
          if (pauseToggled && !feederRunning.load() && !runActive.load() && !isBusy()) {
            pauseToggled = false;
            resumeRun(run, options.run);
            done = true;
          }
          break;
        case OperatorAction::Stop:
          stopRun(previewRunning.load() || paintingTrack.load(), false);
          result.stopped = true;
          pauseToggled = false;
          result.rows = {"system suddenly!"};
          break;
        case OperatorAction::LimitSwitch:
          machine.tripLimitSwitch(true);
          break;
      }
      if (done) ++nextAction;
    }

    // [Monitor] one tick, as the display timer gives it.
    MonitorInput in;
    in.pauseToggled = pauseToggled;
    in.nowMs = static_cast<std::int64_t>(machineMs());
    const MonitorOutcome o = runMonitorTick(run, in);
    addRows(o);
    if (o.pauseConfirmed) {
      pauseToggled = true;
      result.executedAtPause = doneCount.load();
    }
    if (o.pattern == ShowPattern::Idle) pauseToggled = false;
    if (o.limitTrip) result.limitTripped = true;
    for (const auto& r : o.rows)
      if (r == "ncstep error!" || r == kWriteFailedText) result.controllerError = true;
    if (o.programEnded) {
      const sim::MachineLog log = machine.log();
      result.reachedEnd = true;
      result.recordsSent = run.recordsSent.load();
      result.recordsExecuted = doneCount.load();
      result.endCounters = machine.snapshot().counters;
      result.machineSeconds = double(log.lastDryTick - log.lastStreamOpenTick) / sim::kTicksPerSecond;
      // The queue running empty after the last block is the program's end, not a starved machine.
      result.queueRanDry = log.queueRanDry - dryBefore - (log.lastDryTick >= log.lastWriteTick ? 1 : 0);
    }
    if (run.writeFailed.load()) result.controllerError = true;
    if (keepTicks) result.ticks.push_back(o);

    // [End] the feeder is gone, the return (if any) is sent and the machine is at rest; a run
    // that stays paused ends the script's run too once nothing is left to do.
    const bool quiet = !runActive.load() && !feederRunning.load() && !streamStarted.load() && !mdiMode.load() &&
                       run.endCode == 0 && !isBusy();
    if (quiet && (!pauseToggled || nextAction >= options.script.size()) && !o.streaming) {
      if (!pauseToggled || !autoBreakPending.load()) ended = true;
    }
    if (ended) break;
    if (machineMs() > options.maxMachineSeconds * 1000.0) {
      stopRun(false, false);
      result.stopped = true;
    }

    // [Time] The clock moves on without waiting for the host while the controller's queue
    // holds far more than the next tick can execute: whatever the host does meanwhile cannot
    // change what the machine does. Only a queue running low waits for the host to refill it,
    // which keeps a run thousands of times faster than the machine.
    if (virtualTime) {
      const std::int32_t done = doneCount.load();
      const std::int64_t perTick = std::max<std::int64_t>(0, done - doneBefore);
      doneBefore = done;
      const auto queued = static_cast<std::int64_t>(machine.snapshot().queuedRecords);
      if (queued < std::max<std::int64_t>(4 * perTick, 512)) waitForHost(machine, sleeper);
      machine.advance(kTickTicks);
      sleeper.advance(40000);
    } else {
      wallStart += std::chrono::milliseconds(40);
      std::this_thread::sleep_until(wallStart);
    }
  }
  // The feeder has ended; a session reused for a wall-clock run must not keep this sleeper.
  sleeper.release();
  run.sleepUs = nullptr;
  if (!result.reachedEnd) result.recordsSent = run.recordsSent.load();
  if (virtualTime) machine.runUntilIdle();
  else machine.stopRealTime();
  return result;
}

}  // namespace tarnex
