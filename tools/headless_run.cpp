#include "tools/headless_run.h"

#include "core/host.h"
#include "device/motion_device.h"
#include "gcode/parse_runs.h"
#include "machine/direct_moves.h"
#include "motion/track_list.h"

#include <algorithm>
#include <cmath>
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
  const bool parseHeld = startBlockReached.load() && runTrack.count.load() >= kRunTrackThrottleNodes;
  const bool parseWaits = parseDone.load() || parseHeld;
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
  std::atomic<bool> pauseToggled{false};  // the pause button
  std::atomic<bool> pausedBeforeStream{false};  // the feeder's post: the run ended paused early
  bool ended = false;
  std::size_t nextAction = 0;
  const bool virtualTime = options.timeScale <= 0;
  std::array<std::int64_t, 4> stepsAtStart{};
  if (options.keepTrace) {
    machine.keepTrace(true);
    const sim::MachineLog log = machine.log();
    for (int k = 0; k < 4; ++k) stepsAtStart[k] = log.axes[k].steps;
  }
  if (!virtualTime) machine.startRealTime(options.timeScale);
  const std::uint64_t startTick = machine.nowTicks();
  const std::uint64_t dryBefore = machine.log().queueRanDry;
  auto machineMs = [&] { return double(machine.nowTicks() - startTick) * 1000.0 / sim::kTicksPerSecond; };
  auto addRows = [&](const MonitorOutcome& o) {
    if (o.clearRows) result.rows.clear();
    for (const auto& r : o.rows) result.rows.push_back(r);
  };

  // [Streams] who opened each stream the controller saw: the feeder (a program stream, or the
  // raise at the end of a paused run) or this thread (the moves to the start, of a resume, the
  // return at the end). Counted after every call that may open one.
  using Opener = TracedRecord::What;
  std::vector<std::pair<std::uint64_t, Opener>> openers;  // stream number, opener
  std::uint64_t opensSeen = machine.snapshot().streamsOpened;
  const std::uint64_t opensBefore = opensSeen;
  auto account = [&](std::optional<Opener> caller) {
    const std::uint64_t now = machine.snapshot().streamsOpened;
    for (; opensSeen < now; ++opensSeen) {
      // The feeder opens program streams; once a run has ended paused, its only stream is the
      // raise to the safe height (runPaused is set before that and cleared by the next start).
      const Opener o = caller ? *caller : runPaused.load() ? Opener::Pause : Opener::Program;
      openers.emplace_back(opensSeen + 1, o);
    }
  };

  // [Clock] the script's time 0.
  std::optional<std::uint64_t> zeroTick;
  if (options.scriptClock == ScriptClock::RunStart) zeroTick = startTick;
  auto scriptMs = [&]() -> std::optional<double> {
    if (!zeroTick) return std::nullopt;
    return double(machine.nowTicks() - *zeroTick) * 1000.0 / sim::kTicksPerSecond;
  };
  auto updateZero = [&] {
    if (zeroTick) return;
    if (options.scriptClock == ScriptClock::FirstStream && opensSeen > opensBefore) {
      zeroTick = machine.log().lastStreamOpenTick;
      if (!openers.empty() && openers.front().second == Opener::Start) zeroTick = startTick;
    }
    if (options.scriptClock == ScriptClock::FirstBlock && run.recordsSent.load() > 0) zeroTick = machine.nowTicks();
  };

  // [Pauses] operator pauses wait for a scripted resume; the program's own, without one left in
  // the script, end 1 s after they were taken.
  bool operatorPause = false;
  std::optional<double> autoResumeMs;
  auto notePause = [&](bool early) {
    PauseTaken p;
    const sim::MachineLog restLog = machine.log();
    const std::uint64_t restTick = restLog.lastPauseTick;
    const std::uint64_t zero = zeroTick.value_or(startTick);
    p.atSeconds = restTick >= zero ? double(restTick - zero) / sim::kTicksPerSecond : 0.0;
    p.line = run.savedNode.lineNo + 1;
    p.counters = restLog.lastPauseCounters;
    p.programmed = !operatorPause && !early;
    result.pauses.push_back(p);
    if (p.programmed) {
      const bool resumeLeft =
          std::any_of(options.script.begin() + static_cast<std::ptrdiff_t>(nextAction), options.script.end(),
                      [](const OperatorAction& a) { return a.kind == OperatorAction::Resume; });
      if (!resumeLeft || options.programmedPausesResumeThemselves) autoResumeMs = scriptMs().value_or(0) + 1000.0;
    }
    operatorPause = false;
  };
  // A pause before the stream, handed over by the feeder (onPausedBeforeStream) before it clears
  // runActive and feederRunning: taken at every tick, before a resume and before the run may end
  // on it, so that it is never missed nor noted after the resume that ends it.
  auto takeHandedOverPause = [&] {
    if (pausedBeforeStream.exchange(false)) notePause(true);
  };
  // [Slow host] writes held back from dryPauseAtMs until the queue is dry, then a pause.
  enum class Dry { Waiting, Holding, Paused, Over } dry = options.dryPauseAtMs >= 0 ? Dry::Waiting : Dry::Over;
  auto resumable = [&] { return pauseToggled && !feederRunning.load() && !runActive.load() && !isBusy(); };
  auto releaseWrites = [&] {
    machine.holdWrites(false);
    dry = Dry::Over;
  };
  auto resume = [&] {
    // A slow host that has not paused yet gives its point up: the resume's own move is written
    // from this thread.
    if (dry == Dry::Holding) releaseWrites();
    takeHandedOverPause();
    account(std::nullopt);
    autoResumeMs.reset();
    if (!resumeRun(run, options.run)) {
      result.programChanged = true;  // refused: the run stays paused
      return;
    }
    pauseToggled = false;
    account(Opener::Resume);
  };

  // One scripted action; false when it has to wait (a resume before the machine rests).
  auto act = [&](const OperatorAction& a) {
    switch (a.kind) {
      case OperatorAction::Pause:
        if (runActive.load() && !pauseToggled) {
          requestPause(run);
          pauseToggled = true;
          operatorPause = true;
        }
        return true;
      case OperatorAction::Resume:
        // As the button allows it: paused, the feeder gone and the machine at rest.
        if (!resumable()) return false;
        resume();
        return true;
      case OperatorAction::Stop:
        stopRun(previewRunning.load() || paintingTrack.load(), false);
        result.stopped = true;
        pauseToggled = false;
        autoResumeMs.reset();
        result.rows = {"system suddenly!"};
        return true;
      case OperatorAction::LimitSwitch:
        machine.setLimitSwitch(a.plusSide, true);
        return true;
      case OperatorAction::LimitRelease:
        machine.setLimitSwitch(true, false);
        machine.setLimitSwitch(false, false);
        return true;
      case OperatorAction::FeedOverride:
        setG1Override(static_cast<std::uint16_t>(a.sliderValue()));
        return true;
      case OperatorAction::RapidOverride:
        setG0Override(static_cast<std::uint16_t>(a.sliderValue()));
        return true;
    }
    return true;
  };

  auto dryStep = [&] {
    if (dry == Dry::Holding) {
      const sim::MachineSnapshot m = machine.snapshot();
      if (!runActive.load() || run.allRecordsSent.load()) {
        releaseWrites();  // nothing is left to hold back: the point falls at the program's end
      } else if (m.queuedRecords == 0 && !(m.status & kStatusQueued) && !pauseToggled) {
        requestPause(run);
        pauseToggled = true;
        operatorPause = true;
        dry = Dry::Paused;
      }
    } else if (dry == Dry::Paused && (!pausePending.load() || !runActive.load())) {
      releaseWrites();
    }
  };

  run.onPausedBeforeStream = [&pauseToggled, &pausedBeforeStream] {
    pauseToggled = true;
    pausedBeforeStream = true;
  };
  VirtualSleep sleeper;
  if (virtualTime) {
    run.sleepUs = [&sleeper](long us) { sleeper.sleep(us); };
    setPositioningWait([](long) {});  // the simulated controller has the block once it is written
  } else {
    run.sleepUs = nullptr;
  }
  // A program file that is not the previewed one is refused before anything moves.
  const bool previewed = gcode::programUnchangedSinceParse();
  RunOptions runOptions = options.run;
  const std::uint64_t movesBefore = positioningMoveCount();
  if (options.startMove) {
    if (previewed) options.startMove();
  } else if (options.mode == RunMode::FromLine && previewed) {
    moveToParseStart();
  }
  account(Opener::Start);
  if (positioningMoveCount() != movesBefore) runOptions.startTarget = positioningTarget();
  if (!beginRun(run, options.mode, runOptions)) {
    result.programChanged = true;
    result.rows = {kProgramChangedText};
    sleeper.release();
    run.sleepUs = nullptr;
    setPositioningWait(nullptr);
    if (!virtualTime) machine.stopRealTime();
    return result;
  }

  auto wallStart = std::chrono::steady_clock::now();
  const auto wallBegin = wallStart;
  std::int32_t doneBefore = 0;
  double nextEtaMs = 0;
  bool sawStream = false;  // records were written in some stream of this run
  for (;;) {
    account(std::nullopt);
    updateZero();
    takeHandedOverPause();

    // [Operator] the next scripted action, once its time has come.
    const std::optional<double> nowScript = scriptMs();
    if (nextAction < options.script.size() && nowScript && *nowScript >= options.script[nextAction].atMs) {
      if (act(options.script[nextAction])) ++nextAction;
    }
    if (autoResumeMs && nowScript && *nowScript >= *autoResumeMs && resumable()) resume();
    dryStep();

    if (options.onTick) options.onTick(machineMs());
    // [Monitor] one tick, as the display timer gives it.
    MonitorInput in;
    in.pauseToggled = pauseToggled;
    in.nowMs = static_cast<std::int64_t>(machineMs());
    {
      const sim::MachineSnapshot snap = machine.snapshot();
      in.feedSlider = snap.g1Override ? snap.g1Override : 10;
      in.rapidSlider = snap.g0Override ? snap.g0Override : 10;
    }
    account(std::nullopt);
    const MonitorOutcome o = runMonitorTick(run, in);
    account(o.returnSent ? std::optional<Opener>(Opener::End) : std::nullopt);
    if (run.recordsSent.load() > 0) sawStream = true;
    addRows(o);
    if (o.pauseConfirmed) {
      pauseToggled = true;
      result.executedAtPause = doneCount.load();
      notePause(false);
    }
    if (o.pattern == ShowPattern::Idle) pauseToggled = false;
    if (o.limitTrip) result.limitTripped = true;
    if (o.programChanged) {
      result.programChanged = true;
      result.stopped = true;
    }
    for (const auto& r : o.rows)
      if (r == "ncstep error!" || r == kWriteFailedText) result.controllerError = true;

    if (o.programEnded) {
      const sim::MachineLog log = machine.log();
      result.reachedEnd = true;
      result.recordsSent = run.recordsSent.load();
      result.recordsExecuted = doneCount.load();
      result.endCounters = machine.snapshot().counters;
      result.machineSeconds = double(log.lastDryTick - log.lastStreamOpenTick) / sim::kTicksPerSecond;
      result.endMachineMs = double(log.lastDryTick - startTick) * 1000.0 / sim::kTicksPerSecond;
      // The queue running empty after the last block is the program's end, not a starved machine.
      result.queueRanDry = log.queueRanDry - dryBefore - (log.lastDryTick >= log.lastWriteTick ? 1 : 0);
    }
    if (run.writeFailed.load()) result.controllerError = true;
    if (run.breakStepRefused.load()) result.breakRefused = true;
    if (keepTicks) result.ticks.push_back(o);
    // [Remaining time] sampled on the script's clock while the job is under way.
    if (options.etaEverySeconds > 0 && run.eta.active() && !result.reachedEnd) {
      if (const std::optional<double> t = scriptMs()) {
        while (*t >= nextEtaMs) {
          result.eta.emplace_back(*t / 1000.0, run.eta.remainingSeconds());
          nextEtaMs += options.etaEverySeconds * 1000.0;
        }
      }
    }

    // [End] the feeder is gone, the return (if any) is sent and the machine is at rest; a run
    // that stays paused ends the script's run too once nothing is left to do.
    const bool quiet = !runActive.load() && !feederRunning.load() && !streamStarted.load() && !mdiMode.load() &&
                       run.endCode == 0 && !isBusy();
    // The feeder may hand its pause over and let go of the run while this tick runs: looked for
    // again once the feeder was seen gone, the pause is never missed by a run that ends on it.
    takeHandedOverPause();
    if (quiet && (!pauseToggled || (nextAction >= options.script.size() && !autoResumeMs)) && !o.streaming) {
      if (!pauseToggled || !autoBreakPending.load()) ended = true;
    }
    if (ended) break;
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBegin).count();
    if (!result.timedOut && (machineMs() > options.maxMachineSeconds * 1000.0 ||
                             (options.maxWallSeconds > 0 && wallSeconds > options.maxWallSeconds))) {
      stopRun(false, false);
      result.stopped = true;
      result.timedOut = true;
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
      // Actions that take no waiting fall where the script puts them, between two ticks.
      std::uint64_t left = kTickTicks;
      auto dueTick = [&](double ms) { return *zeroTick + static_cast<std::uint64_t>(ms * sim::kTicksPerSecond / 1000.0); };
      auto advanceTo = [&](std::uint64_t due) {
        const std::uint64_t now = machine.nowTicks();
        if (due <= now) return;
        machine.advance(due - now);
        left -= due - now;
      };
      for (;;) {
        if (!zeroTick) break;
        const bool scripted = nextAction < options.script.size() &&
                              options.script[nextAction].kind != OperatorAction::Resume;
        const std::uint64_t end = machine.nowTicks() + left;
        if (dry == Dry::Waiting && dueTick(options.dryPauseAtMs) < end &&
            (!scripted || options.dryPauseAtMs <= options.script[nextAction].atMs)) {
          advanceTo(dueTick(options.dryPauseAtMs));
          machine.holdWrites(true);
          dry = Dry::Holding;
          continue;
        }
        if (!scripted || dueTick(options.script[nextAction].atMs) >= end) break;
        advanceTo(dueTick(options.script[nextAction].atMs));
        act(options.script[nextAction]);
        ++nextAction;
      }
      machine.advance(left);
      sleeper.advance(40000);
    } else {
      wallStart += std::chrono::milliseconds(40);
      std::this_thread::sleep_until(wallStart);
    }
  }
  // The feeder has ended; a session reused for a wall-clock run must not keep this sleeper.
  sleeper.release();
  run.sleepUs = nullptr;
  setPositioningWait(nullptr);
  run.onPausedBeforeStream = nullptr;
  if (!result.reachedEnd) result.recordsSent = run.recordsSent.load();
  // Nothing was ever streamed and nothing stopped the run: a program without a record.
  result.resumed = options.mode != RunMode::FromTop;
  result.nothingToRun = !result.reachedEnd && !result.breakRefused && !result.stopped && !result.limitTripped &&
                        !result.controllerError && !result.programChanged && result.recordsSent == 0 &&
                        !sawStream;
  if (virtualTime) machine.runUntilIdle();
  else machine.stopRealTime();
  account(std::nullopt);
  {
    const sim::MachineSnapshot end = machine.snapshot();
    result.spindleAtEnd = end.spindle;
    result.coolantAtEnd = end.coolant;
  }

  machine.holdWrites(false);
  if (options.keepTrace) {
    const std::vector<sim::TraceEvent> events = machine.takeTrace();
    machine.keepTrace(false);
    auto openerOf = [&](std::uint64_t stream) {
      for (const auto& [n, o] : openers)
        if (n == stream) return o;
      return Opener::Start;  // a stream opened before the run (a move the caller made)
    };
    auto seconds = [&](std::uint64_t tick) {
      const std::uint64_t zero = zeroTick.value_or(startTick);
      return tick >= zero ? double(tick - zero) / sim::kTicksPerSecond : -double(zero - tick) / sim::kTicksPerSecond;
    };
    char line[160];
    std::array<std::int64_t, 4> stepsBefore = stepsAtStart;
    std::uint64_t tickBefore = events.empty() ? 0 : events.front().tick;
    auto ms = [&](std::uint64_t tick) { return seconds(tick) * 1000.0; };
    for (const sim::TraceEvent& e : events) {
      if (e.kind == sim::TraceEvent::DwellMade) {
        if (openerOf(e.stream) == Opener::Program) result.programDwells.push_back({e.dwellMs, e.ctl});
        continue;
      }
      if (e.kind == sim::TraceEvent::Switched) {
        if (openerOf(e.stream) == Opener::Program) result.programSwitches.push_back(e.ctl);
        continue;
      }
      const auto& c = e.counters;
      // The steps since the machine's previous event belong to the record it last started.
      if (e.kind != sim::TraceEvent::StreamOpened && openerOf(e.stream) == Opener::Program)
        for (int k = 0; k < 4; ++k) result.programSteps[k] += e.axisSteps[k] - stepsBefore[k];
      stepsBefore = e.axisSteps;
      const std::uint64_t startTick = tickBefore;
      tickBefore = e.tick;
      switch (e.kind) {
        case sim::TraceEvent::StreamOpened:
        case sim::TraceEvent::DwellMade:
        case sim::TraceEvent::Switched: continue;
        case sim::TraceEvent::RecordDone: {
          TracedRecord r;
          r.what = openerOf(e.stream);
          r.startMs = ms(startTick);
          r.endMs = ms(e.tick);
          r.counters = c;
          r.ctl = e.ctl;
          r.helix = e.helix;
          r.dwellMs = e.dwellMs;
          r.index = e.index;
          r.endPeriodTicks = e.endPeriodTicks;
          r.startPeriodTicks = e.startPeriodTicks;
          result.records.push_back(r);
          static constexpr const char* kMoves[] = {"", "start", "pause", "resume", "end"};
          const Opener o = openerOf(e.stream);
          if (o == Opener::Program)
            std::snprintf(line, sizeof line, "record %d %d %d %d", c[0], c[1], c[2], c[3]);
          else
            std::snprintf(line, sizeof line, "move %s %d %d %d %d", kMoves[static_cast<int>(o)], c[0], c[1], c[2], c[3]);
          break;
        }
        case sim::TraceEvent::Paused:
        case sim::TraceEvent::Stopped:
        case sim::TraceEvent::LimitTripped: {
          const char* what = e.kind == sim::TraceEvent::Paused ? "pause" : e.kind == sim::TraceEvent::Stopped ? "stop" : "limit";
          std::snprintf(line, sizeof line, "%s %.3f %d %d %d %d", what, seconds(e.tick), c[0], c[1], c[2], c[3]);
          break;
        }
      }
      result.trace.emplace_back(line);
    }
  }
  return result;
}

}  // namespace tarnex

namespace tarnex {

EtaAccuracy measureEtaAccuracy(sim::SimMachine& machine, RunSession& run, HeadlessOptions options,
                               double compareFromMs) {
  // Before each monitor tick: the shown value the last tick left, and whether a program stream
  // ran over the interval since.
  struct Sample {
    double atMs;
    double shown;
    bool streaming;  // over [atMs, next atMs)
  };
  std::vector<Sample> samples;
  double lastMs = -1;
  bool sawStream = false;
  const auto chained = options.onTick;
  options.onTick = [&](double ms) {
    if (chained) chained(ms);
    const bool streaming = streamStarted.load() && !abortRun.load() && !mdiMode.load();
    if (lastMs >= 0 && run.eta.active()) samples.push_back({lastMs, run.eta.remainingSeconds(), streaming});
    sawStream = sawStream || streaming;
    lastMs = ms;
  };
  EtaAccuracy a;
  a.result = runHeadless(machine, run, options);
  if (!a.result.reachedEnd) return a;
  const double endMs = a.result.endMachineMs;
  // The actual remaining at each sample: the streaming intervals after it, cut at the end.
  std::vector<double> actual(samples.size(), 0.0);
  double after = 0;
  for (std::size_t i = samples.size(); i-- > 0;) {
    const double from = samples[i].atMs;
    const double to = i + 1 < samples.size() ? samples[i + 1].atMs : endMs;
    if (samples[i].streaming) after += std::max(0.0, std::min(to, endMs) - std::min(from, endMs));
    actual[i] = after / 1000.0;
  }
  bool started = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    started = started || samples[i].streaming;
    if (!started || samples[i].atMs >= endMs || samples[i].atMs < compareFromMs) continue;
    const double error = std::fabs(samples[i].shown - actual[i]);
    ++a.samples;
    if (error > a.worstError) {
      a.worstError = error;
      a.worstErrorAt = samples[i].atMs / 1000.0;
      a.worstActual = actual[i];
      a.worstShown = samples[i].shown;
    }
    a.worstExcess = std::max(a.worstExcess, error - std::max(1.0, 0.005 * actual[i]));
  }
  return a;
}

}  // namespace tarnex
