#include "gcode/plan_worker.h"

#include <sched.h>

#include <system_error>

namespace tarnex::gcode {

namespace {

// Checks of a counter before a thread goes to sleep: a few microseconds at most, so that a
// batch arriving just then is taken without a sleep and a wake-up, and nothing longer.
constexpr int kSpinChecks = 64;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}

// a has reached b, on counters that wrap.
inline bool reached(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) >= 0; }

constexpr std::uint32_t kAll = ~std::uint32_t{0};

// Whether this process may run on more than one processor: with one, a worker could only take
// turns with the parse thread, and the steps run on the parse thread instead.
bool severalProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 1;
  return std::thread::hardware_concurrency() != 1;
}

}  // namespace

void PlanWorker::publish(bool force) {
  publishedLocal_ = written_;
  // seq_cst: pairs with the worker's store of workerSleeping_ before it looks at published_.
  published_.store(written_, std::memory_order_seq_cst);
  if (mode_.load(std::memory_order_relaxed) == Mode::Inline && !thread_.joinable()) {
    tryStepHere(kAll);
    return;
  }
  const std::uint32_t waiting = written_ - stepped_.load(std::memory_order_acquire);
  if (waiting == 0 || (!force && waiting < wakeBatch())) return;
  if (!thread_.joinable()) {
    static const bool several = severalProcessors();
    if (alone_ || !several) return;
    stopping_.store(false, std::memory_order_relaxed);
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to be had: the parse thread takes every step itself (makeRoom, drain).
    }
    return;
  }
  if (!workerSleeping_.load(std::memory_order_seq_cst)) return;
  std::lock_guard lock(mutex_);
  // Cleared here, so that the publishes until the worker is up do not wake it again.
  workerSleeping_.store(false, std::memory_order_relaxed);
  workerWake_.notify_one();
}

void PlanWorker::stepLocked(std::uint32_t end, std::uint32_t count) {
  std::uint32_t s = stepped_.load(std::memory_order_relaxed);
  const std::uint32_t last = end - s > count ? s + count : end;
  for (; s != last; ++s) step_(ring_[s & (kCapacity - 1)]);
  // seq_cst: pairs with the parse thread's store of parseWaiting_ before it looks at stepped_.
  stepped_.store(s, std::memory_order_seq_cst);
}

bool PlanWorker::tryStepHere(std::uint32_t count) {
  std::unique_lock lock(stepMutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  // Everything written is published first: stepped_ never passes published_.
  if (publishedLocal_ != written_) {
    publishedLocal_ = written_;
    published_.store(written_, std::memory_order_release);
  }
  stepLocked(written_, count);
  stepSeen_ = stepped_.load(std::memory_order_relaxed);
  return true;
}

void PlanWorker::makeRoom() {
  stepSeen_ = stepped_.load(std::memory_order_acquire);
  if (written_ - stepSeen_ < kCapacity) return;
  // The steps lag by a whole ring: taken here unless the worker is at them. Half the ring, so
  // that this happens once per half ring rather than once per node.
  if (!tryStepHere(kCapacity / 2)) {
    publish(true);
    waitUntilStepped(written_ - kCapacity / 2);
  }
  if (++fallsBehind_ >= kMaxFallsBehind && thread_.joinable()) {
    stop();
    alone_ = true;
  }
}

void PlanWorker::waitUntilStepped(std::uint32_t target) {
  for (int i = 0; i < kSpinChecks; ++i) {
    const std::uint32_t s = stepped_.load(std::memory_order_acquire);
    if (reached(s, target)) {
      stepSeen_ = s;
      return;
    }
    cpuRelax();
  }
  std::unique_lock lock(mutex_);
  waitTarget_.store(target, std::memory_order_relaxed);
  parseWaiting_.store(true, std::memory_order_seq_cst);
  while (!reached(stepped_.load(std::memory_order_seq_cst), target)) parseWake_.wait(lock);
  parseWaiting_.store(false, std::memory_order_seq_cst);
  stepSeen_ = stepped_.load(std::memory_order_acquire);
}

void PlanWorker::drain() {
  if (stepped_.load(std::memory_order_acquire) == written_) {
    stepSeen_ = written_;
    return;
  }
  // What is left is stepped here when the worker is not at it (it sleeps, or waits for a core,
  // or no worker was started in this pass); otherwise it is waited for.
  if (tryStepHere(kAll)) return;
  publish(true);
  waitUntilStepped(written_);
}

void PlanWorker::stop() {
  drain();
  fallsBehind_ = 0;
  alone_ = false;
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
    workerWake_.notify_one();
  }
  thread_.join();
}

void PlanWorker::run() {
  for (;;) {
    std::uint32_t end = published_.load(std::memory_order_acquire);
    std::uint32_t s = stepped_.load(std::memory_order_acquire);
    for (int i = 0; end == s && i < kSpinChecks; ++i) {
      cpuRelax();
      end = published_.load(std::memory_order_acquire);
      s = stepped_.load(std::memory_order_acquire);
    }
    if (end == s) {
      std::unique_lock lock(mutex_);
      for (;;) {
        // seq_cst: pairs with publish's store of published_ before it looks at this flag. Set
        // again after every wake-up, as publish clears it when it wakes the worker.
        workerSleeping_.store(true, std::memory_order_seq_cst);
        end = published_.load(std::memory_order_seq_cst);
        s = stepped_.load(std::memory_order_acquire);
        if (end != s || stopping_.load(std::memory_order_relaxed)) break;
        workerWake_.wait(lock);
      }
      workerSleeping_.store(false, std::memory_order_relaxed);
      if (end == s) return;  // stopping, and nothing is left
    }
    {
      std::lock_guard lock(stepMutex_);
      stepLocked(published_.load(std::memory_order_acquire), kChunk);
    }
    if (parseWaiting_.load(std::memory_order_seq_cst) &&
        reached(stepped_.load(std::memory_order_relaxed), waitTarget_.load(std::memory_order_relaxed))) {
      std::lock_guard lock(mutex_);
      parseWake_.notify_one();
    }
  }
}

}  // namespace tarnex::gcode
