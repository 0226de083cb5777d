#include "sim/sim_machine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tarnex::sim {
namespace {

// Request fields of the Linux ioctl encoding.
constexpr unsigned kType = 0x6C;  // 'l'
constexpr unsigned kDirNone = 0, kDirWrite = 1, kDirRead = 2;
constexpr std::uint32_t kTableRequestBase = 0x40006C06;
constexpr std::uint32_t kMaxTableWords = 32768;

// ctl bits of a record.
constexpr std::uint32_t kCtlLinear = 1u << 0;
constexpr std::uint32_t kCtlCcw = 1u << 1;
constexpr std::uint32_t kCtlEmpty = 1u << 10;
constexpr std::uint32_t kCtlPauseAfter = 1u << 11;
constexpr std::uint32_t kCtlSpindleCmd = 1u << 13, kCtlSpindleOn = 1u << 14, kCtlSpindleReverse = 1u << 15;
constexpr std::uint32_t kCtlCoolantCmd = 1u << 16, kCtlCoolantOn = 1u << 17;
constexpr std::uint32_t kCtlFeed = 1u << 18;

// Motion control word.
constexpr std::uint16_t kMoveBits = 0x1755;  // run X..A, home X..Z, gauge seek
constexpr std::uint16_t kGaugeSeek = 0x1000;
constexpr std::uint16_t kHomeBits = 0x0700;
constexpr std::uint16_t kIgnoreLimits = 0x2000;

constexpr std::size_t kRecordBytes = 128, kBlockRecords = 16, kBlockBytes = 2048;

std::uint32_t u32le(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::int32_t i32le(const unsigned char* p) { return static_cast<std::int32_t>(u32le(p)); }
std::uint16_t u16le(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The candidate moves A (inwards), B (diagonal) and C (outwards) of the arc interpolator,
// per direction (0 clockwise, 1 counter-clockwise) and quadrant, as (dx, dy).
struct Move {
  int dx, dy;
};
constexpr Move kArcMoves[2][4][3] = {
    {{{0, -1}, {1, -1}, {1, 0}},
     {{1, 0}, {1, 1}, {0, 1}},
     {{0, 1}, {-1, 1}, {-1, 0}},
     {{-1, 0}, {-1, -1}, {0, -1}}},
    {{{-1, 0}, {-1, 1}, {0, 1}},
     {{0, -1}, {-1, -1}, {-1, 0}},
     {{1, 0}, {1, -1}, {0, -1}},
     {{0, 1}, {1, 1}, {1, 0}}},
};


}  // namespace

SimMachine::SimMachine(MachineConfig config) : config_(config), gaugeZ_(config.gaugeZSteps) {
  for (int a = 0; a < 3; ++a) {
    limit_[2 * a] = INT32_MAX;
    limit_[2 * a + 1] = INT32_MIN;
  }
  const std::uint64_t grid = std::max<std::uint64_t>(config_.peakGridTicks, 1);
  const std::uint64_t n = std::max<std::uint64_t>(config_.peakWindowTicks / grid, 1);
  for (SpeedWindow& w : windows_) w.samples.assign(2 * n + 1, 0.0);
}

SimMachine::~SimMachine() { stopRealTime(); }

// ---------------------------------------------------------------------------------------------
// Driver entry points

int SimMachine::open(const char* path, int /*flags*/) {
  std::lock_guard lock(mutex_);
  if (!present_ || path == nullptr || std::strcmp(path, kDevicePath) != 0) {
    errno = ENOENT;
    return -1;
  }
  const int fd = nextFd_++;
  openFds_.push_back(fd);
  return fd;
}

int SimMachine::close(int fd) {
  std::lock_guard lock(mutex_);
  auto it = std::find(openFds_.begin(), openFds_.end(), fd);
  if (it == openFds_.end()) {
    errno = EBADF;
    return -1;
  }
  openFds_.erase(it);
  return 0;
}

int SimMachine::ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard lock(mutex_);
  int result;
  if (std::find(openFds_.begin(), openFds_.end(), fd) == openFds_.end()) {
    errno = EBADF;
    result = -1;
  } else {
    result = ioctlLocked(request, arg);
  }
  if (result < 0) ++log_.refusedRequests;
  return result;
}

int SimMachine::ioctlLocked(unsigned long requestNumber, void* arg) {
  auto fail = [](int e) {
    errno = e;
    return -1;
  };
  if (requestNumber > 0xFFFFFFFFul) return fail(ENOTTY);
  const auto req = static_cast<std::uint32_t>(requestNumber);
  if (((req >> 8) & 0xFF) != kType) return fail(ENOTTY);
  const unsigned nr = req & 0xFF;
  const unsigned dir = req >> 30;
  const unsigned size = (req >> 16) & 0x3FFF;

  // The table download carries its word count where the byte size would be, spilling into the
  // direction field for large tables, so it is recognised by its low half and decoded whole.
  if (nr == 0x06) {
    if ((req & 0xFFFF) != (kTableRequestBase & 0xFFFF) || req < kTableRequestBase)
      return fail(EINVAL);
    const std::uint32_t words = (req - kTableRequestBase) >> 16;
    if (words == 0 || words >= kMaxTableWords) return fail(EINVAL);
    if (arg == nullptr) return fail(EFAULT);
    const auto* t = static_cast<const std::uint32_t*>(arg);
    if (t[0] != words) return fail(EINVAL);
    table_.assign(t, t + words);
    // Blocks follow word 0, each starting with its own size.
    blocks_.clear();
    std::uint32_t base = 1;
    while (base < words) {
      const std::uint32_t blockSize = table_[base];
      if (blockSize == 0 || base + blockSize > words) break;
      blocks_.emplace_back(int(base), int(blockSize));
      base += blockSize;
    }
    return 0;
  }

  struct Shape {
    unsigned dir, size, argBytes;
  };
  Shape shape;
  switch (nr) {
    case 0x01: shape = {kDirRead, 2, 2}; break;
    case 0x02: case 0x03: case 0x0F: case 0x12: case 0x13: case 0x14: case 0x17: case 0x2B:
      shape = {kDirRead, 4, 4};
      break;
    case 0x05: shape = {kDirWrite, 16, 16}; break;
    case 0x0B: case 0x0C: case 0x10: case 0x1B: shape = {kDirNone, 0, 0}; break;
    case 0x19: case 0x1A: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29: case 0x2A:
      shape = {kDirWrite, 2, 2};
      break;
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20: case 0x21:
      shape = {kDirWrite, 4, 4};
      break;
    case 0x24: shape = {kDirWrite, 0, 16}; break;  // four counters, size field 0
    default: return fail(ENOTTY);
  }
  if (dir != shape.dir || size != shape.size) return fail(EINVAL);
  if (shape.argBytes > 0 && arg == nullptr) return fail(EFAULT);

  auto put32 = [&](std::int64_t v) {
    const auto w = static_cast<std::int32_t>(v);
    std::memcpy(arg, &w, 4);
  };
  std::uint16_t w16 = 0;
  if (shape.argBytes == 2 && dir == kDirWrite) std::memcpy(&w16, arg, 2);
  std::int32_t w32 = 0;
  if (shape.argBytes == 4 && dir == kDirWrite) std::memcpy(&w32, arg, 4);

  switch (nr) {
    case 0x01: {
      const std::uint16_t s = statusLocked();
      std::memcpy(arg, &s, 2);
      break;
    }
    case 0x02: put32(probePosition_); break;
    case 0x03: put32(curPeriod_); break;
    case 0x05: std::memcpy(seek_.data(), arg, 16); break;
    case 0x0B:  // open a stream: a fresh done count; earlier records still run out first
      if (phase_ == Phase::Direct) endDirect();
      if (paused_) queue_.clear();  // a paused stream is over: it is resumed by a new one
      ++streamId_;
      streamOpen_ = true;
      log_.lastStreamOpenTick = now_;
      ++streamOpens_;
      streamRecords_ = 0;
      if (tracing_) trace(TraceEvent::StreamOpened);
      doneCount_ = 0;
      breakStep_ = 0;
      paused_ = pausing_ = heldRecord_ = false;
      // Reports of earlier motion end with it: a new stream starts clean (the tool-setting
      // approach, a stream, must not read an old failed seek as its own).
      limitBits_ = 0;
      seekFailed_ = false;
      room_.notify_all();
      break;
    case 0x0C: streamOpen_ = false; break;
    case 0x0F: put32(doneCount_); break;
    case 0x10:
      if (paused_) break;
      if (phase_ == Phase::Record || phase_ == Phase::Direct) {
        pausing_ = true;  // takes effect step by step along the ramp
      } else if (phase_ == Phase::Dwell) {
        dwellCut_ = true;
        finishRecord();  // counts the record; the dwell is cut short
        dwellCut_ = false;
        if (!paused_) holdPaused(exec_.rec.step);
      } else {
        holdPaused(0);
      }
      break;
    case 0x12: put32(counter_[0]); break;
    case 0x13: put32(counter_[1]); break;
    case 0x14: put32(counter_[2]); break;
    case 0x17: put32(counter_[3]); break;
    case 0x19:
      motionWord_ = w16;
      if (w16 & kMoveBits) {
        // Records own the machine while a stream runs; only the limit mode is taken.
        if (!streamOpen_ && !recordsPending() && !paused_) startDirect(w16);
      } else if (phase_ == Phase::Direct) {
        direct_.stopping = true;
      }
      break;
    case 0x1A: configWord_ = w16; break;
    case 0x1B: stopAll(); break;
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20: case 0x21:
      limit_[nr - 0x1C] = w32;
      break;
    case 0x24: {
      std::int32_t p[4];
      std::memcpy(p, arg, 16);
      for (int a = 0; a < 4; ++a) counter_[a] = p[a];
      break;
    }
    case 0x25: hostState_ = w16; break;
    case 0x26: handWheelWord_ = w16; break;
    case 0x27: g1Override_ = w16; break;
    case 0x28: g0Override_ = w16; break;
    case 0x29: handWheelRatio_ = w16; break;
    case 0x2A: lockMask_ = w16 & 0xF; break;
    case 0x2B: put32(breakStep_); break;
  }
  return 0;
}

long SimMachine::write(int fd, const void* data, std::size_t bytes) {
  std::unique_lock lock(mutex_);
  auto refuse = [&](int e) {
    ++log_.refusedWrites;
    errno = e;
    return -1L;
  };
  if (std::find(openFds_.begin(), openFds_.end(), fd) == openFds_.end()) return refuse(EBADF);
  if (data == nullptr) return refuse(EFAULT);
  if (bytes != kBlockBytes) return refuse(EINVAL);
  if (!streamOpen_) return refuse(EINVAL);
  const std::size_t capacity = std::max<std::size_t>(config_.queueCapacity, kBlockRecords);
  const std::uint32_t stream = streamId_;
  // A full queue makes the writer wait; only a stop or a new stream releases it unwritten.
  ++writersWaiting_;
  room_.wait(lock, [&] {
    return (queue_.size() + kBlockRecords <= capacity && !writesHeld_) || streamId_ != stream;
  });
  --writersWaiting_;
  if (streamId_ != stream) return refuse(EINTR);
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < kBlockRecords; ++i, p += kRecordBytes) {
    Record r;
    r.ctl = u32le(p + 0);
    r.v = u32le(p + 4);
    r.xi = i32le(p + 8);
    r.yi = i32le(p + 12);
    r.step = i32le(p + 16);
    r.u1 = i32le(p + 20);
    r.d1 = i32le(p + 24);
    r.fz1 = i32le(p + 28);
    r.ff1 = i32le(p + 32);
    r.fz2 = i32le(p + 36);
    r.ff2 = i32le(p + 40);
    r.ramp = u16le(p + 56);
    r.dwellMs = static_cast<std::int16_t>(u16le(p + 58));
    r.helix = i32le(p + 60);
    r.skip = i32le(p + 64);
    r.stream = stream;
    r.opened = streamOpens_;
    queue_.push_back(r);
  }
  log_.lastWriteTick = now_;
  runUntil(now_, false);  // the controller starts on a record as soon as it arrives
  return static_cast<long>(kBlockBytes);
}

// ---------------------------------------------------------------------------------------------
// Time

void SimMachine::advance(std::uint64_t ticks) {
  std::lock_guard lock(mutex_);
  runUntil(now_ + ticks, false);
}

bool SimMachine::runUntilIdle(std::uint64_t maxTicks) {
  std::lock_guard lock(mutex_);
  return runUntil(now_ + maxTicks, true);
}

bool SimMachine::writerWaiting() const {
  std::lock_guard lock(mutex_);
  const std::size_t capacity = std::max<std::size_t>(config_.queueCapacity, kBlockRecords);
  return writersWaiting_ > 0 && (queue_.size() + kBlockRecords > capacity || writesHeld_);
}

void SimMachine::holdWrites(bool on) {
  {
    std::lock_guard lock(mutex_);
    writesHeld_ = on;
  }
  room_.notify_all();
}

std::uint64_t SimMachine::nowTicks() const {
  std::lock_guard lock(mutex_);
  return now_;
}

bool SimMachine::runUntil(std::uint64_t target, bool stopWhenIdle) {
  for (;;) {
    switch (phase_) {
      case Phase::Idle:
        if (paused_ || queue_.empty()) {
          if (!stopWhenIdle) now_ = target;
          log_.ticks = now_;
          return true;
        }
        startNextRecord();
        break;
      case Phase::Record:
        if (nextTick_ > target) goto due;
        // The hot loop: steps of one record back to back.
        do executeRecordStep();
        while (phase_ == Phase::Record && nextTick_ <= target);
        break;
      case Phase::Dwell:
        if (nextTick_ > target) goto due;
        now_ = nextTick_;
        finishRecord();
        break;
      case Phase::Direct:
        if (nextTick_ > target) goto due;
        executeDirectStep();
        break;
    }
  }
due:
  now_ = target;
  log_.ticks = now_;
  return false;
}

void SimMachine::startRealTime(int scale) {
  setTimeScale(scale);
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] { realTimeLoop(); });
}

void SimMachine::stopRealTime() {
  if (!running_.exchange(false)) return;
  if (thread_.joinable()) thread_.join();
}

void SimMachine::setTimeScale(int scale) { scale_ = std::clamp(scale, 1, 100); }

void SimMachine::realTimeLoop() {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  double carry = 0;
  while (running_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto t = Clock::now();
    // A long stall (debugger, suspended machine) is not made up all at once.
    const double seconds = std::min(std::chrono::duration<double>(t - last).count(), 0.1);
    last = t;
    const double ticks = seconds * double(kTicksPerSecond) * scale_ + carry;
    const auto whole = static_cast<std::uint64_t>(ticks);
    carry = ticks - double(whole);
    advance(whole);
  }
}

// ---------------------------------------------------------------------------------------------
// Ramps
//
// A record's ramp walks one block of the uploaded table. Entry lo of the block (its level 0) is
// the start velocity's period; higher entries are faster. The record gives its first period
// `v`, the entry its acceleration takes next (ramp address / 2), the last step index of the
// acceleration `u1` and the step index after which it decelerates `d1`. Step i (counted from
// the first executed step) runs at:
//   i = 0                   v
//   d1 >= 0 and i > d1      one entry slower than the step before (never faster than it, never
//                           below level 0); a record that did not accelerate starts its
//                           deceleration at the ramp address itself
//   1 <= i <= u1            the next entry, walking up (held at the block's last entry)
//   otherwise               the period of the step before
// Example: from rest with n = 20, u1 = 8, d1 = 11 the steps run at levels
// 0 1 2 3 4 5 6 7 8 8 8 8 7 6 5 4 3 2 1 0, and the record takes the sum of those periods.

bool SimMachine::findBlock(int entry, Ramp& r) const {
  r.hasBlock = false;
  for (auto [base, size] : blocks_) {
    if (size >= 2 && entry > base && entry < base + size) {
      r.hasBlock = true;
      r.lo = base + 1;
      r.hi = base + size - 1;
      return true;
    }
  }
  return false;
}

std::uint32_t SimMachine::rampPeriod(Ramp& r, std::int64_t i) const {
  if (i == 0 || !r.hasBlock) return r.period;
  if (r.d1 >= 0 && i > r.d1) {
    int target = r.idx >= 0 ? r.idx - 1 : r.ptr;
    target = std::clamp(target, r.lo, r.hi);
    r.period = std::max(r.period, table_[target]);
    r.idx = target;
  } else if (i <= r.u1) {
    r.ptr = std::clamp(r.ptr, r.lo, r.hi);
    r.period = table_[r.ptr];
    r.idx = r.ptr;
    if (r.ptr < r.hi) ++r.ptr;
  }
  return r.period;
}

// One step of a pause's deceleration: false when the speed is already down to the start
// velocity (or there is no table to walk), i.e. the machine may stop now.
bool SimMachine::pauseWalk(Ramp& r) const {
  if (!r.hasBlock || r.period >= table_[r.lo]) return false;
  if (r.idx < 0) {
    // The entry whose period the current one matches: the slowest entry not slower than it.
    int j = r.lo;
    while (j < r.hi && table_[j + 1] >= r.period) ++j;
    r.idx = j + 1 <= r.hi ? j + 1 : r.hi;
  }
  r.idx = std::max(r.idx - 1, r.lo);
  r.period = std::max(r.period, table_[r.idx]);
  return true;
}

std::uint32_t SimMachine::overrideSlider(bool rapidOverride, bool feedOverride) const {
  std::uint32_t slider = 10;
  if (feedOverride) slider = g1Override_;
  else if (rapidOverride) slider = g0Override_;
  return std::max<std::uint32_t>(slider, 1);
}

std::uint32_t SimMachine::effective(std::uint32_t period, bool rapidOverride,
                                    bool feedOverride) const {
  const std::uint32_t slider = overrideSlider(rapidOverride, feedOverride);
  std::uint64_t p = std::max<std::uint32_t>(period, 1);
  if (slider != 10) p = p * 10 / slider;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(p, 1, UINT32_MAX));
}

// Called when the clock's period or its driving axes change (cruising costs nothing here).
void SimMachine::noteClock(std::uint32_t eff) {
  for (int a = 0; a < 4; ++a) {
    if (!(driveMask_ & (1u << a))) continue;
    AxisLog& l = log_.axes[a];
    if (l.minPeriodTicks == 0 || eff < l.minPeriodTicks) {
      l.minPeriodTicks = eff;
      l.maxRateHz = double(kTicksPerSecond) / eff;
    }
    if ((prevDriveMask_ & (1u << a)) && lastClockPeriod_ != 0 && eff != lastClockPeriod_) {
      // Rate change over the slower of the two periods: a table built for a constant
      // acceleration a on s steps/mm gives exactly a * s steps/s^2 both ways.
      const double r0 = double(kTicksPerSecond) / lastClockPeriod_;
      const double r1 = double(kTicksPerSecond) / eff;
      const double dt = double(std::max(eff, lastClockPeriod_)) / double(kTicksPerSecond);
      l.maxAccelHz2 = std::max(l.maxAccelHz2, std::abs(r1 - r0) / dt);
    }
  }
  prevDriveMask_ = driveMask_;
  lastClockPeriod_ = eff;
}

// ---------------------------------------------------------------------------------------------
// Speed and acceleration peaks
//
// Each axis' position is known exactly only at its steps. Between two steps it is taken to move
// evenly, from the one to the other - but over one window W at most: an axis that stood still
// longer starts moving W before its step (as it would from rest at a speed of one step per W). The
// position so drawn is sampled every grid interval G; with n = W / G and x_k the sample at k G:
//   speed at k = (x_k - x_{k-n}) / W              the mean speed over the last window
//   acceleration at k = (x_k - 2 x_{k-n} + x_{k-2n}) / W^2   the change of that mean from the
//                                                  window before, over W
// An even step train at period p gives exactly 1 / p, and a ramp of constant acceleration exactly
// that acceleration, whichever way the steps fall in the window; the window also spans the
// table's own steps between neighbouring levels (periods truncated to whole ticks) and the
// uneven spacing of a minor axis' steps, which a measurement from one step to the next would
// count as acceleration. Samples are taken when the step after them is known (or, at rest, when
// the log is read), so a run of samples at one position is skipped once the window has passed
// over it.

void SimMachine::sample(SpeedWindow& w, std::uint64_t k, double x) const {
  const std::uint64_t size = w.samples.size();
  const std::uint64_t n = (size - 1) / 2;
  const double windowS = double(n * std::max<std::uint64_t>(config_.peakGridTicks, 1)) / kTicksPerSecond;
  const double before = w.samples[(k + size - n) % size];
  const double twoBefore = w.samples[(k + size - 2 * n) % size];
  const double last = w.samples[(k + size - 1) % size];
  w.heldPoints = x == last ? w.heldPoints + 1 : 0;
  w.samples[k % size] = x;
  w.peakSpeed = std::max(w.peakSpeed, std::abs(x - before) / windowS);
  w.peakAccel = std::max(w.peakAccel, std::abs(x - 2 * before + twoBefore) / (windowS * windowS));
}

// Samples every grid point before `tick`, where the axis moves from `from` to `to` (one step, or
// none when it stands).
void SimMachine::sampleUntil(SpeedWindow& w, std::uint64_t tick, std::int64_t from, std::int64_t to) const {
  const std::uint64_t grid = std::max<std::uint64_t>(config_.peakGridTicks, 1);
  const std::uint64_t window = (w.samples.size() - 1) / 2 * grid;
  // The step's move begins at the step before, or one window before it after a longer rest.
  const std::uint64_t start = w.stepped && tick - w.lastStepTick <= window ? w.lastStepTick
                              : tick > window                               ? tick - window
                                                                            : 0;
  while (w.nextGridTick < tick) {
    const std::uint64_t g = w.nextGridTick;
    const bool held = from == to || g <= start;
    if (held && w.heldPoints >= w.samples.size()) {
      // The window has passed over the rest: every sample up to the last held one is the same.
      const std::uint64_t lastHeld = from == to ? (tick - 1) / grid : start / grid;
      if (lastHeld > w.nextGrid) {
        w.heldPoints += lastHeld - w.nextGrid;
        w.nextGrid = lastHeld;
        w.nextGridTick = lastHeld * grid;
        continue;
      }
    }
    const double x = held ? double(from)
                          : double(from) + double(to - from) * double(g - start) / double(tick - start);
    sample(w, w.nextGrid, x);
    ++w.nextGrid;
    w.nextGridTick = w.nextGrid * grid;
  }
}

void SimMachine::notePeakStep(int axis, int dir) {
  SpeedWindow& w = windows_[axis];
  if (now_ >= w.nextGridTick) sampleUntil(w, now_, w.pos, w.pos + dir);
  w.pos += dir;
  w.lastStepTick = now_;
  w.stepped = true;
}

// One step of one axis: the soft limits (unless ignored) and the end of travel stop
// everything; a locked axis counts without moving the tool. Called for every step pulse, so it
// is kept small enough to be inlined into the step loops.
[[gnu::always_inline]] inline bool SimMachine::stepAxis(int axis, int dir) {
  const std::int64_t next = counter_[axis] + dir;
  if (axis < 3 && !(motionWord_ & kIgnoreLimits) &&
      (dir > 0 ? next > limit_[2 * axis] : next < limit_[2 * axis + 1])) [[unlikely]] {
    tripLimit(dir > 0);
    return false;
  }
  if (!(lockMask_ & (1u << axis))) {
    const std::int64_t t = tool_[axis] + dir;
    if (t > config_.travelMaxSteps[axis] || t < config_.travelMinSteps[axis]) [[unlikely]] {
      tripLimit(dir > 0);  // the hard limit switch at the end of travel
      return false;
    }
    tool_[axis] = t;
  }
  counter_[axis] = next;
  ++log_.axes[axis].steps;
  if (!handWheelSteps_) [[likely]] notePeakStep(axis, dir);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Records

void SimMachine::startNextRecord() {
  const std::uint32_t carriedPeriod = exec_.ramp.period;
  exec_ = Exec{};
  exec_.rec = queue_.front();
  queue_.pop_front();
  exec_.index = exec_.rec.stream == streamId_ ? streamRecords_++ : 0;
  room_.notify_all();
  const Record& r = exec_.rec;
  exec_.feed = (r.ctl & kCtlFeed) != 0;
  // The outputs switch as the record carrying their command starts, before its motion or dwell.
  if (r.ctl & (kCtlSpindleCmd | kCtlCoolantCmd)) {
    if (r.ctl & kCtlSpindleCmd) spindle_ = !(r.ctl & kCtlSpindleOn) ? 0 : (r.ctl & kCtlSpindleReverse) ? 4 : 3;
    if (r.ctl & kCtlCoolantCmd) coolant_ = (r.ctl & kCtlCoolantOn) != 0;
    if (tracing_) trace(TraceEvent::Switched);
  }
  if (r.ctl & kCtlEmpty) {
    finishRecord();
    return;
  }
  exec_.linear = (r.ctl & kCtlLinear) != 0;
  const int field = int((r.ctl >> 4) & 3);
  if (exec_.linear) {
    exec_.major = field;
    exec_.majorDir = (r.ctl >> 9) & 1 ? 1 : -1;
    const int dirBits[3] = {8, 7, 6};
    const std::int32_t incs[3] = {r.ff1, r.fz2, r.ff2};
    int k = 0;
    for (int a = 0; a < 4; ++a) {
      if (a == field) continue;
      exec_.minor[k] = a;
      exec_.minorDir[k] = (r.ctl >> dirBits[k]) & 1 ? 1 : -1;
      exec_.inc[k] = std::llabs(static_cast<long long>(incs[k]));
      ++k;
    }
    exec_.units = std::max<std::int64_t>(r.step, 0);
    const std::int64_t major = r.fz1 > 0 ? r.fz1 : exec_.units;
    exec_.twiceMajor = 2 * major;
    for (auto& e : exec_.err) e = major;
    driveMask_ = 1u << exec_.major;
  } else {
    static constexpr int kPlaneAxes[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    const int plane = std::min(field, 2);
    exec_.ax = kPlaneAxes[plane][0];
    exec_.ay = kPlaneAxes[plane][1];
    exec_.ah = kPlaneAxes[plane][2];
    exec_.ccw = (r.ctl & kCtlCcw) ? 1 : 0;
    exec_.helixDir = (r.ctl >> 6) & 1 ? 1 : -1;
    exec_.x = r.xi;
    exec_.y = r.yi;
    // The record names the start quadrant by the tie rule opposite to its direction, so a start
    // on an axis lies in the quadrant before the one the arc enters: its first move crosses
    // into that one like any later crossing does.
    exec_.quadrant = int((r.ctl >> 2) & 3);
    exec_.onAxis = false;
    exec_.moves = std::max<std::int64_t>(std::int64_t(r.step) - 1, 0);
    exec_.helix = std::llabs(static_cast<long long>(r.helix));
    exec_.units = std::max(exec_.moves, exec_.helix);
    exec_.twiceUnits = 2 * exec_.units;
    exec_.errMove = exec_.errHelix = exec_.units;
    driveMask_ = (1u << exec_.ax) | (1u << exec_.ay);
  }
  Ramp& ramp = exec_.ramp;
  ramp.period = std::max<std::uint32_t>(r.v, 1);
  ramp.u1 = r.u1;
  ramp.d1 = r.d1;
  ramp.ptr = r.ramp / 2;
  findBlock(ramp.ptr, ramp);
  if (pausing_) ramp.period = std::max(ramp.period, carriedPeriod);  // keep slowing down
  exec_.skipped = std::clamp<std::int64_t>(r.skip, 0, exec_.units);
  skipUnits(exec_.skipped);
  if (exec_.next >= exec_.units) {
    finishRecord();
    return;
  }
  phase_ = Phase::Record;
  scheduleRecordStep();
}

// Steps executed before an interruption: the interpolation state moves on, the axes do not.
void SimMachine::skipUnits(std::int64_t units) {
  if (exec_.linear) {
    for (int k = 0; k < 3; ++k) {
      if (exec_.inc[k] == 0 || exec_.twiceMajor == 0) continue;
      // After n units the error term has lost n * inc and regained 2M per minor step taken.
      std::int64_t e = exec_.err[k] - units * exec_.inc[k];
      if (e <= 0) e += ((-e) / exec_.twiceMajor + 1) * exec_.twiceMajor;
      exec_.err[k] = e;
    }
    exec_.next = units;
  } else {
    while (exec_.next < units) {
      exec_.errMove -= 2 * exec_.moves;
      if (exec_.errMove <= 0) {
        exec_.errMove += exec_.twiceUnits;
        executeArcMove(false);
      }
      exec_.errHelix -= 2 * exec_.helix;
      if (exec_.errHelix <= 0) exec_.errHelix += exec_.twiceUnits;
      ++exec_.next;
    }
  }
}

void SimMachine::scheduleRecordStep() {
  Ramp& ramp = exec_.ramp;
  const std::int64_t i = exec_.next - exec_.skipped;
  // Holding the speed with the same override: the period does not change.
  if (!pausing_ && i > 0 && i > ramp.u1 && (ramp.d1 < 0 || i <= ramp.d1) && curPeriod_ != 0 &&
      overrideSlider(!exec_.feed, exec_.feed) == exec_.slider) [[likely]] {
    nextTick_ = now_ + curPeriod_;
    return;
  }
  std::uint32_t period;
  if (pausing_) {
    if (!pauseWalk(ramp)) {
      holdPaused(static_cast<std::int32_t>(exec_.next));
      heldRecord_ = true;
      // The interrupted record counts as executed up to its break step: the host takes the
      // last record counted as the interrupted one unless the break step equals its length.
      if (exec_.rec.stream == streamId_) ++doneCount_;
      return;
    }
    period = ramp.period;
  } else {
    period = rampPeriod(ramp, i);
  }
  exec_.slider = overrideSlider(!exec_.feed, exec_.feed);
  curPeriod_ = effective(period, !exec_.feed, exec_.feed);
  nextTick_ = now_ + curPeriod_;
}

void SimMachine::executeRecordStep() {
  now_ = nextTick_;
  ++log_.clockSteps;
  if (curPeriod_ != lastClockPeriod_ || driveMask_ != prevDriveMask_) noteClock(curPeriod_);
  if (exec_.linear) {
    if (!stepAxis(exec_.major, exec_.majorDir)) return;
    for (int k = 0; k < 3; ++k) {
      exec_.err[k] -= exec_.inc[k];
      if (exec_.err[k] <= 0) {
        exec_.err[k] += exec_.twiceMajor;
        if (!stepAxis(exec_.minor[k], exec_.minorDir[k])) return;
      }
    }
  } else if (exec_.helix == 0) {
    executeArcMove(true);  // a plain arc: one move per unit
    if (phase_ != Phase::Record) return;
  } else {
    // Arc moves and helix steps are spread over the units like the minor axes of a line.
    exec_.errMove -= 2 * exec_.moves;
    if (exec_.errMove <= 0) {
      exec_.errMove += exec_.twiceUnits;
      executeArcMove(true);
      if (phase_ != Phase::Record) return;
    }
    exec_.errHelix -= 2 * exec_.helix;
    if (exec_.errHelix <= 0) {
      exec_.errHelix += exec_.twiceUnits;
      if (!stepAxis(exec_.ah, exec_.helixDir)) return;
    }
  }
  ++exec_.next;
  if (exec_.next >= exec_.units) finishRecord();
  else scheduleRecordStep();
}

// One interpolation move from (x, y) relative to the centre, keeping F = x^2 + y^2 - r0^2.
// Of the three candidate moves of the current quadrant, A (inwards) is taken while the point
// halfway between A and B is outside or on the circle, B while the point between B and C is,
// else C. Crossing an axis (a coordinate that was or becomes 0, or changes sign) enters the
// next quadrant, except right after an axis point, where the move off the axis lies in
// the next quadrant already. Worked case: start (2, 0) clockwise, record quadrant 0: move C
// (2,-1) crosses into quadrant 3, then B (1,-2), A (0,-2) - a crossing, quadrant 2 - and after
// 12 moves the tool is back at (2, 0).
[[gnu::always_inline]] inline void SimMachine::executeArcMove(bool moveAxes) {
  const Move* m = kArcMoves[exec_.ccw][exec_.quadrant];
  const std::int64_t x = exec_.x, y = exec_.y, f = exec_.f + 1;
  const Move mv = f + (m[0].dx + m[1].dx) * x + (m[0].dy + m[1].dy) * y >= 0   ? m[0]
                  : f + (m[1].dx + m[2].dx) * x + (m[1].dy + m[2].dy) * y >= 0 ? m[1]
                                                                                : m[2];
  const std::int64_t nx = x + mv.dx, ny = y + mv.dy;
  // (x + d)^2 - x^2 = d (2x + d) for d in {-1, 0, 1}.
  exec_.f += mv.dx * (2 * x + mv.dx) + mv.dy * (2 * y + mv.dy);
  exec_.x = nx;
  exec_.y = ny;
  const bool crossed = (x == 0) | (nx == 0) | ((x ^ nx) < 0) | (y == 0) | (ny == 0) |
                       ((y ^ ny) < 0);
  if (crossed & !exec_.onAxis) exec_.quadrant = (exec_.quadrant + (exec_.ccw ? 1 : 3)) & 3;
  exec_.onAxis = crossed;
  if (!moveAxes) return;
  if (mv.dx != 0 && !stepAxis(exec_.ax, mv.dx)) return;
  if (mv.dy != 0) stepAxis(exec_.ay, mv.dy);
}

void SimMachine::finishRecord() {
  const Record& r = exec_.rec;
  if (phase_ != Phase::Dwell) exec_.endPeriod = curPeriod_;
  if (r.dwellMs > 0 && phase_ != Phase::Dwell && !pausing_) {
    phase_ = Phase::Dwell;
    nextTick_ = now_ + std::uint64_t(r.dwellMs) * (kTicksPerSecond / 1000);
    curPeriod_ = 0;
    lastClockPeriod_ = 0;
    return;
  }
  // A record whose dwell a pause dropped or cut short is counted, but it has not finished.
  const bool dwellDropped = r.dwellMs > 0 && (dwellCut_ || (phase_ != Phase::Dwell && pausing_));
  const bool dwellMade = r.dwellMs > 0 && phase_ == Phase::Dwell && !dwellCut_;
  phase_ = Phase::Idle;
  ++log_.recordsExecuted;
  if (r.stream == streamId_) ++doneCount_;
  if (tracing_ && dwellMade) trace(TraceEvent::DwellMade);
  if (tracing_ && !(r.ctl & kCtlEmpty) && !dwellDropped) trace(TraceEvent::RecordDone);
  if ((r.ctl & kCtlPauseAfter) || (pausing_ && queue_.empty())) {
    holdPaused(r.step);
    return;
  }
  if (queue_.empty()) {
    curPeriod_ = 0;
    lastClockPeriod_ = 0;
    if (streamOpen_) {
      ++log_.queueRanDry;
      log_.lastDryTick = now_;
    }
  }
}

void SimMachine::holdPaused(std::int32_t breakStep) {
  if (tracing_) trace(TraceEvent::Paused, breakStep);
  log_.lastPauseTick = now_;
  for (int a = 0; a < 4; ++a) log_.lastPauseCounters[a] = static_cast<std::int32_t>(counter_[a]);
  paused_ = true;
  pausing_ = false;
  heldRecord_ = false;
  breakStep_ = breakStep;
  phase_ = Phase::Idle;
  curPeriod_ = 0;
  lastClockPeriod_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Axes, limits, stop

void SimMachine::tripLimit(bool plusSide) {
  if (tracing_) trace(TraceEvent::LimitTripped);
  stopAll();
  limitBits_ |= plusSide ? 0x1 : 0x2;
}

void SimMachine::stopAll() {
  // A stop of a machine in motion (a limit trip has said so itself already; a machine held at
  // rest by a pause does not move).
  if (tracing_ && !paused_ && phase_ != Phase::Idle &&
      (trace_.empty() || trace_.back().kind != TraceEvent::LimitTripped || trace_.back().tick != now_))
    trace(TraceEvent::Stopped);
  queue_.clear();
  ++streamId_;  // writers of the stopped stream give up
  streamOpen_ = false;
  paused_ = pausing_ = heldRecord_ = false;
  phase_ = Phase::Idle;
  direct_ = Direct{};
  curPeriod_ = 0;
  lastClockPeriod_ = 0;
  driveMask_ = prevDriveMask_ = 0;
  room_.notify_all();
}

bool SimMachine::recordsPending() const {
  return !queue_.empty() || phase_ == Phase::Record || phase_ == Phase::Dwell || heldRecord_;
}

std::uint16_t SimMachine::statusLocked() const {
  const bool pending = recordsPending();
  const bool direct = phase_ == Phase::Direct;
  std::uint16_t s = limitBits_ | heldLimitBits_;
  if (pending) s |= 0x0004;
  if (direct) s |= 0x0008;
  if (seekFailed_) s |= 0x0010;
  if (streamOpen_ || pending || direct) s |= 0x0020;
  if (shutdownRequest_) s |= 0x0040;
  if (paused_) s |= 0x1000;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Direct motion: jog, homing, gauge seek
//
// The seek words give the speed level (bit 31 is the output type and no part of it) and the
// ramp address of the axis' block (2 x (base + 1), i.e. entry base + 1 is level 0). A seek
// starts at level 0, climbs one entry per step up to its level and holds; a word without move
// bits makes it walk back down to level 0 and stop. Homing and the gauge stop at their switch.

void SimMachine::startDirect(std::uint16_t word) {
  Direct d;
  if (word & kGaugeSeek) {
    d.kind = DirectKind::Gauge;
    d.dir[2] = -1;
  } else if (word & kHomeBits) {
    d.kind = DirectKind::Home;
    for (int a = 0; a < 3; ++a)
      if (word & (0x100u << a)) d.dir[a] = (word & (2u << (2 * a))) ? 1 : -1;
  } else {
    d.kind = DirectKind::Jog;
    for (int a = 0; a < 4; ++a)
      if (word & (1u << (2 * a))) d.dir[a] = (word & (2u << (2 * a))) ? 1 : -1;
  }
  if (phase_ == Phase::Direct && direct_.kind == d.kind && direct_.dir == d.dir) {
    direct_.stopping = false;  // the same move requested again: carry on
    return;
  }
  if (phase_ == Phase::Direct) endDirect();
  seekFailed_ = false;
  limitBits_ = 0;
  pausing_ = false;
  findBlock(int(seek_[1] / 2), d.ramp);
  if (d.ramp.hasBlock) {
    const std::uint32_t level = seek_[0] & 0x7FFFFFFFu;
    d.target = int(std::min<std::uint64_t>(std::uint64_t(d.ramp.lo) + level, d.ramp.hi));
    d.ramp.idx = d.ramp.lo;
    d.ramp.period = table_[d.ramp.lo];
  } else {
    d.ramp.period = std::max<std::uint32_t>(config_.seekPeriodWithoutTableTicks, 1);
  }
  // An axis already standing on its switch is home without moving.
  if (d.kind == DirectKind::Home) {
    for (int a = 0; a < 3; ++a) {
      if (d.dir[a] != 0 && onHomeSwitch(a)) {
        counter_[a] = 0;
        d.dir[a] = 0;
      }
    }
    if (d.dir == std::array<int, 4>{}) return;
  }
  direct_ = d;
  driveMask_ = 0;
  for (int a = 0; a < 4; ++a)
    if (d.dir[a] != 0) driveMask_ |= 1u << a;
  phase_ = Phase::Direct;
  curPeriod_ = direct_.ramp.period;
  nextTick_ = now_ + curPeriod_;
}

// A reference switch sits near one end of the travel and is pressed from its position to that
// end, so homing towards it always finds it and homing away from it runs to the end of travel.
bool SimMachine::onHomeSwitch(int axis) const {
  const std::int64_t sw = config_.homeSwitchSteps[axis];
  const std::int64_t middle = (config_.travelMinSteps[axis] + config_.travelMaxSteps[axis]) / 2;
  return sw < middle ? tool_[axis] <= sw : tool_[axis] >= sw;
}

void SimMachine::scheduleDirectStep() {
  Ramp& r = direct_.ramp;
  if (pausing_) {
    if (!pauseWalk(r)) {
      endDirect();
      holdPaused(0);
      return;
    }
  } else if (direct_.stopping) {
    if (!r.hasBlock || r.idx <= r.lo) {
      endDirect();
      return;
    }
    --r.idx;
    r.period = table_[r.idx];
  } else if (r.hasBlock && r.idx < direct_.target) {
    ++r.idx;
    r.period = table_[r.idx];
  }
  curPeriod_ = r.period;
  nextTick_ = now_ + curPeriod_;
}

void SimMachine::executeDirectStep() {
  now_ = nextTick_;
  ++log_.clockSteps;
  if (curPeriod_ != lastClockPeriod_ || driveMask_ != prevDriveMask_) noteClock(curPeriod_);
  bool any = false;
  for (int a = 0; a < 4; ++a) {
    const int dir = direct_.dir[a];
    if (dir == 0) continue;
    const bool locked = lockMask_ & (1u << a);
    const std::int64_t span = config_.travelMaxSteps[a] - config_.travelMinSteps[a];
    if (direct_.kind != DirectKind::Jog) {
      // A seek that finds its end of travel (or has covered the whole travel without moving
      // the locked tool) gives up without its event.
      const std::int64_t t = tool_[a] + dir;
      const bool pastTravel = !locked && (t > config_.travelMaxSteps[a] ||
                                          t < config_.travelMinSteps[a]);
      if (pastTravel || direct_.travelled[a] > span) {
        seekFailed_ = true;
        endDirect();
        return;
      }
    }
    if (!stepAxis(a, dir)) return;
    ++direct_.travelled[a];
    if (direct_.kind == DirectKind::Home && a < 3 && onHomeSwitch(a)) {
      counter_[a] = 0;
      direct_.dir[a] = 0;
      driveMask_ &= ~(1u << a);
    } else if (direct_.kind == DirectKind::Gauge && tool_[2] <= gaugeZ_) {
      probePosition_ = static_cast<std::int32_t>(counter_[2]);
      endDirect();
      return;
    }
    if (direct_.dir[a] != 0) any = true;
  }
  if (!any) {
    endDirect();
    return;
  }
  scheduleDirectStep();
}

void SimMachine::endDirect() {
  phase_ = Phase::Idle;
  direct_ = Direct{};
  curPeriod_ = 0;
  lastClockPeriod_ = 0;
  driveMask_ = prevDriveMask_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Panel inputs and inspection

void SimMachine::setShutdownRequest(bool on) {
  std::lock_guard lock(mutex_);
  shutdownRequest_ = on;
}

void SimMachine::tripLimitSwitch(bool plusSide) {
  std::lock_guard lock(mutex_);
  tripLimit(plusSide);
}

void SimMachine::setLimitSwitch(bool plusSide, bool pressed) {
  std::lock_guard lock(mutex_);
  const std::uint16_t bit = plusSide ? 0x1 : 0x2;
  if (pressed) {
    if (!(heldLimitBits_ & bit)) tripLimit(plusSide);
    heldLimitBits_ |= bit;
  } else {
    heldLimitBits_ &= ~bit;
    limitBits_ &= ~bit;
  }
}

void SimMachine::handWheelDetent(int detents) {
  std::lock_guard lock(mutex_);
  if (!(handWheelWord_ & 1) || detents == 0) return;
  if (streamOpen_ || recordsPending() || phase_ == Phase::Direct) return;
  const int dir = detents > 0 ? 1 : -1;
  const std::int64_t steps = std::int64_t(std::abs(detents)) * handWheelRatio_;
  // Every selected axis follows the wheel, step for step; a limit stops them all. The steps take
  // no time, so they have no speed to measure.
  handWheelSteps_ = true;
  for (std::int64_t i = 0; i < steps; ++i)
    for (int a = 0; a < 3; ++a)
      if ((handWheelWord_ & (2u << a)) && !stepAxis(a, dir)) {
        handWheelSteps_ = false;
        return;
      }
  handWheelSteps_ = false;
}

void SimMachine::setGaugeZ(std::int64_t z) {
  std::lock_guard lock(mutex_);
  gaugeZ_ = z;
}

void SimMachine::setPresent(bool present) {
  std::lock_guard lock(mutex_);
  present_ = present;
}

MachineLog SimMachine::log() const {
  std::lock_guard lock(mutex_);
  MachineLog l = log_;
  l.toolSteps = tool_;
  l.ticks = now_;
  // The peaks so far. At rest the axes stay where they are until the next command, so the
  // windows are carried on past the stop: the last deceleration counts in full.
  const bool atRest = phase_ == Phase::Idle && (paused_ || queue_.empty());
  for (int a = 0; a < 4; ++a) {
    SpeedWindow w = windows_[a];
    const std::uint64_t until = atRest ? now_ + w.samples.size() * std::max<std::uint64_t>(config_.peakGridTicks, 1) : now_;
    sampleUntil(w, until, w.pos, w.pos);
    l.axes[a].peakSpeedHz = w.peakSpeed;
    l.axes[a].peakAccelHz2 = w.peakAccel;
  }
  return l;
}

void SimMachine::trace(TraceEvent::Kind kind, std::int32_t breakStep) {
  TraceEvent e;
  e.kind = kind;
  e.stream = kind == TraceEvent::StreamOpened ? streamOpens_ : exec_.rec.opened;
  e.index = kind == TraceEvent::RecordDone ? exec_.index : 0;
  e.tick = now_;
  for (int a = 0; a < 4; ++a) {
    e.counters[a] = static_cast<std::int32_t>(counter_[a]);
    e.axisSteps[a] = log_.axes[a].steps;
  }
  e.breakStep = breakStep;
  if (kind == TraceEvent::DwellMade || kind == TraceEvent::Switched) {
    e.ctl = exec_.rec.ctl;
    e.dwellMs = exec_.rec.dwellMs;
  }
  if (kind == TraceEvent::RecordDone) {
    e.endPeriodTicks = exec_.endPeriod;
    e.startPeriodTicks = exec_.ramp.hasBlock ? effective(table_[exec_.ramp.lo], !exec_.feed, exec_.feed) : 0;
    e.ctl = exec_.rec.ctl;
    e.helix = exec_.rec.helix;
    e.dwellMs = exec_.rec.dwellMs;
  }
  trace_.push_back(e);
}

void SimMachine::keepTrace(bool on) {
  std::lock_guard lock(mutex_);
  tracing_ = on;
  trace_.clear();
}

std::vector<TraceEvent> SimMachine::takeTrace() {
  std::lock_guard lock(mutex_);
  std::vector<TraceEvent> t;
  t.swap(trace_);
  return t;
}

void SimMachine::resetLog() {
  std::lock_guard lock(mutex_);
  log_ = MachineLog{};
  for (SpeedWindow& w : windows_) w.peakSpeed = w.peakAccel = 0;
  lastClockPeriod_ = 0;
  prevDriveMask_ = 0;
}

MachineSnapshot SimMachine::snapshot() const {
  std::lock_guard lock(mutex_);
  MachineSnapshot s;
  s.status = statusLocked();
  for (int a = 0; a < 4; ++a) s.counters[a] = static_cast<std::int32_t>(counter_[a]);
  s.toolSteps = tool_;
  s.hostState = hostState_;
  s.configWord = configWord_;
  s.motionWord = motionWord_;
  s.lockMask = lockMask_;
  s.handWheelWord = handWheelWord_;
  s.handWheelRatio = handWheelRatio_;
  s.g1Override = g1Override_;
  s.g0Override = g0Override_;
  s.doneCount = doneCount_;
  s.breakStep = breakStep_;
  s.probePosition = probePosition_;
  s.stepPeriodTicks = curPeriod_;
  s.queuedRecords = queue_.size();
  s.tableWords = static_cast<std::uint32_t>(table_.size());
  s.gaugeZSteps = gaugeZ_;
  s.ticks = now_;
  s.streamsOpened = streamOpens_;
  s.timeScale = scale_;
  s.realTime = running_;
  s.present = present_;
  s.shutdownRequest = shutdownRequest_;
  s.spindle = spindle_;
  s.coolant = coolant_;
  return s;
}

}  // namespace tarnex::sim
