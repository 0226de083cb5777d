// PlanWorker: runs one step per node - the preview's speed planning, timing and removal of
// released nodes - beside the parse thread, in the order the nodes are handed over, so that
// the parse thread only builds nodes.
//
// Owns: a ring of node pointers and its counters, the worker thread of the current pass.
// Threads: hand, drain and stop are called by the parse thread only (one producer). The steps
// run under `stepMutex_`, one after the other in ring order: normally on the worker, in chunks;
// on the parse thread when it finds the ring full or drains while the worker is not stepping
// (a busy machine that leaves the worker waiting for a core, a machine with one core, a pass
// with fewer nodes than a batch, which never starts a worker). A node is handed over only once
// it is final for its step, and the steps never follow a link past the nodes handed over.
// The counters are the hand-over: the parse thread's store of `published_` (release) makes the
// handed nodes visible; a store of `stepped_` (release, under `stepMutex_`) makes everything
// the steps wrote visible to a parse thread that waited for it (acquire).
// Waiting: neither side spins for long. The worker sleeps when it has caught up and is woken
// once a batch is waiting (or at a drain); the parse thread sleeps only while the worker is
// stepping and it must wait for it (the ring is full, or it drains), and is woken when the
// worker gets there.
// Units: counts of nodes, modulo 2^32 (differences are what count).
#pragma once

#include "motion/track_control.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tarnex::gcode {

class PlanWorker {
 public:
  using Step = void (*)(TrackControl* node);

  // Nodes the steps may lag behind the parse thread (a power of two): it bounds the nodes
  // alive beyond the planning chain.
  static constexpr std::uint32_t kCapacity = 512;
  // A sleeping worker is woken when this many nodes wait (or at a drain); a pass starts its
  // worker when this many wait for the first time.
  static constexpr std::uint32_t kWakeBatch = 128;
  // The parse thread makes handed nodes visible in groups of this many.
  static constexpr std::uint32_t kPublishBatch = 32;
  // The worker steps at most this many nodes per hold of the step mutex.
  static constexpr std::uint32_t kChunk = 64;
  // Times in a pass the parse thread may find the ring full - the worker fell a whole ring
  // behind: it waits for a core on a busy machine, or is slower than the parse - before the
  // parse thread ends the worker and takes every step itself for the rest of the pass. Such a
  // worker only adds the cost of handing nodes between threads.
  static constexpr std::uint32_t kMaxFallsBehind = 4;

  explicit PlanWorker(Step step) : step_(step) {}
  ~PlanWorker() { stop(); }
  PlanWorker(const PlanWorker&) = delete;
  PlanWorker& operator=(const PlanWorker&) = delete;

  // Queues `node` for its step, after every node handed before it.
  void hand(TrackControl* node) {
    if (written_ - stepSeen_ == kCapacity) makeRoom();
    ring_[written_ & (kCapacity - 1)] = node;
    ++written_;
    if (written_ - publishedLocal_ >= publishBatch()) publish(false);
  }
  // Returns once every handed node has had its step; the worker (if any) then sleeps. After it
  // the parse thread may touch the nodes and whatever the step function changes.
  void drain();
  // drain, then ends and joins the worker thread: none is left after a pass. The next pass may
  // start a worker again.
  void stop();

  // Whether a worker thread exists (it is started once a batch waits; stop ends it).
  bool workerRunning() const { return thread_.joinable(); }

  // How nodes are handed over; the tests compare the three.
  enum class Mode {
    Batched,    // the normal way (kPublishBatch, kWakeBatch)
    EveryNode,  // every node is a batch of its own: published, and the worker woken, at once
    Inline,     // every node is stepped on the parse thread as it is handed: no worker at all
  };
  static void setModeForTest(Mode m) { mode_.store(m); }

 private:
  // Makes the written nodes visible to the worker; starts or wakes it when a batch (`force`:
  // anything) waits.
  void publish(bool force);
  // Parse thread: steps up to `count` of the written nodes itself when the worker is not
  // stepping; false when it is.
  bool tryStepHere(std::uint32_t count);
  // Parse thread, the ring full: room for at least half of it.
  void makeRoom();
  // Parse thread: sleeps until `stepped_` has reached `target`.
  void waitUntilStepped(std::uint32_t target);
  // The steps of the nodes from `stepped_` on, up to `end` and at most `count` of them; the
  // caller holds stepMutex_.
  void stepLocked(std::uint32_t end, std::uint32_t count);
  void run();
  static std::uint32_t wakeBatch() {
    return mode_.load(std::memory_order_relaxed) == Mode::Batched ? kWakeBatch : 1;
  }
  static std::uint32_t publishBatch() {
    return mode_.load(std::memory_order_relaxed) == Mode::Batched ? kPublishBatch : 1;
  }

  Step step_;
  TrackControl* ring_[kCapacity] = {};
  // Parse thread only: nodes written into the ring, the last value stored into published_,
  // and the last value of stepped_ it read.
  std::uint32_t written_ = 0;
  std::uint32_t publishedLocal_ = 0;
  std::uint32_t stepSeen_ = 0;
  // Parse thread only: the times the ring was full in this pass, and whether the pass goes on
  // without a worker.
  std::uint32_t fallsBehind_ = 0;
  bool alone_ = false;
  // Writer: the parse thread.
  std::atomic<std::uint32_t> published_{0};
  // Writer: whoever holds stepMutex_; never ahead of published_.
  std::atomic<std::uint32_t> stepped_{0};
  std::mutex stepMutex_;
  // The sleeping flags and the parse thread's target. A flag and the counter its sleeper waits
  // for are stored and then the other one read with seq_cst on both sides, so that either the
  // sleeper sees the new count or the other side sees the flag and wakes it under `mutex_`.
  std::atomic<bool> workerSleeping_{false};   // set by the worker, cleared by whoever wakes it
  std::atomic<bool> parseWaiting_{false};     // writer: the parse thread
  std::atomic<std::uint32_t> waitTarget_{0};  // writer: the parse thread
  std::atomic<bool> stopping_{false};         // writer: the parse thread
  std::mutex mutex_;
  std::condition_variable workerWake_;
  std::condition_variable parseWake_;
  std::thread thread_;
  static inline std::atomic<Mode> mode_{Mode::Batched};
};

}  // namespace tarnex::gcode
