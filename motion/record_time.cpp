// How the controller runs a record
// --------------------------------
// A record runs in N units, one step period each (controllerUnits: a line's major-axis steps; an
// arc's moves, step - 1, or its helix steps when they are more). Units already executed before a
// resume (skipSteps) are not run again; the ramp counts from the first unit that runs. The ramp
// walks one block of the table [lo, hi]: the block that holds the entry at the ramp address
// (ptr = rampAddress / 2); entry lo is level 0, higher entries are faster. Unit i runs at:
//
//   i = 0                  v, the record's start period
//   d1 >= 0 and i > d1     one entry below the last entry taken (the entry at ptr when none was
//                          taken yet), never below lo, and never faster than the unit before
//   1 <= i <= u1           the entry at ptr, which then moves up one (it stays at hi)
//   otherwise              the period of the unit before (the cruise)
//
// So a record has up to three runs after its first unit: A accelerating units, C cruising ones
// and D decelerating ones, with A = min(u1, d1, N - 1) (deceleration wins where the two meet:
// planned as a triangle, u1 = 5 and d1 = 4 accelerate over four units, not five), C the units up
// to d1, and D the rest. Worked example, from rest with n = 10, u1 = 5, d1 = 4, ptr at level 1:
// levels 0 | 1 2 3 4 | 3 2 1 0 0: the start, four up, five down, the last held at level 0.
//
// In a block whose periods never get longer from lo to hi, each run is a contiguous range of
// entries (or one entry repeated where the walk is held at hi or lo), so the time is a few prefix
// sums: the accelerating run sums entries ptr .. ptr + A - 1, the cruise repeats the last entry
// taken, and the decelerating run takes entries downwards from the one below it, each at least as
// long as the cruise period - the first entry of that run not shorter than the cruise is found
// by bisection, the units before it run at the cruise period. A block that is not ordered (never
// built by the program, only put together by hand) is walked unit by unit.

#include "motion/record_time.h"

#include <algorithm>

namespace tarnex {

namespace {

constexpr std::uint64_t kTicksPerMs = 25'000;
constexpr double kTicksPerSecond = 25'000'000.0;

}  // namespace

RecordTimer::RecordTimer(const UpDownTable* table) {
  const std::vector<std::uint32_t> none;
  const std::vector<std::uint32_t>& t = table ? table->udConfirmedTable : none;
  prefix_.assign(t.size() + 1, 0);
  for (std::size_t i = 0; i < t.size(); ++i) prefix_[i + 1] = prefix_[i] + std::max<std::uint64_t>(t[i], 1);
  // The blocks as the controller finds them: each opens with its own size word, from word 1.
  std::size_t base = 1;
  while (base < t.size()) {
    const std::size_t size = t[base];
    if (size == 0 || base + size > t.size()) break;
    if (size >= 2) {
      Block b;
      b.lo = static_cast<int>(base + 1);
      b.hi = static_cast<int>(base + size - 1);
      b.ordered = true;
      for (int i = b.lo; i < b.hi; ++i) b.ordered = b.ordered && period(i + 1) <= period(i);
      blocks_.push_back(b);
    }
    base += size;
  }
}

const RecordTimer::Block* RecordTimer::blockOf(int entry) const {
  for (const Block& b : blocks_) {
    if (entry >= b.lo && entry <= b.hi) return &b;
  }
  return nullptr;
}

std::uint64_t RecordTimer::motionTicks(const MotionRecord& r) const {
  const std::int64_t units = controllerUnits(r);
  const std::int64_t skipped = std::clamp<std::int64_t>(r.skipSteps, 0, units);
  const std::int64_t n = units - skipped;
  if (n <= 0) return 0;
  const std::uint64_t v = std::max<std::uint32_t>(r.v, 1);
  const int ptr = r.rampAddress / 2;
  const Block* b = blockOf(ptr);
  if (!b) return v * static_cast<std::uint64_t>(n);
  if (!b->ordered) return walkTicks(r, *b, n);

  const std::int64_t last = n - 1;  // index of the last unit
  std::uint64_t ticks = v;
  std::int64_t accel = std::min<std::int64_t>(r.u1, last);
  if (r.d1 >= 0) accel = std::min<std::int64_t>(accel, r.d1);
  accel = std::max<std::int64_t>(accel, 0);

  // Accelerating: entries e, e + 1, ... held at hi.
  long taken = -1;      // the last entry taken, -1 none
  std::uint64_t cruise = v;
  if (accel > 0) {
    const long e = std::clamp(ptr, b->lo, b->hi);
    const long top = static_cast<long>(std::min<std::int64_t>(e + accel - 1, b->hi));
    ticks += range(e, top + 1) + static_cast<std::uint64_t>(e + accel - 1 - top) * period(top);
    taken = top;
    cruise = period(top);
  }

  // Cruising, up to d1.
  const std::int64_t cruiseEnd = r.d1 >= 0 ? std::min<std::int64_t>(r.d1, last) : last;
  const std::int64_t cruiseUnits = std::max<std::int64_t>(cruiseEnd - accel, 0);
  ticks += static_cast<std::uint64_t>(cruiseUnits) * cruise;

  // Decelerating: unit j runs at max(cruise, entry t0 - j), the entry held at lo.
  const std::int64_t decel = last - accel - cruiseUnits;
  if (decel > 0) {
    const long t0 = std::clamp(taken >= 0 ? taken - 1 : static_cast<long>(ptr), static_cast<long>(b->lo),
                               static_cast<long>(b->hi));
    const std::int64_t distinct = std::min<std::int64_t>(decel, t0 - b->lo + 1);  // before lo holds
    // The first j in [0, distinct) whose entry is not shorter than the cruise period: nearly
    // always the first, since the cruise ran at the entry above it.
    std::int64_t lo = 0, hi = period(t0) >= cruise ? 0 : distinct;
    while (lo < hi) {
      const std::int64_t mid = (lo + hi) / 2;
      if (period(t0 - static_cast<long>(mid)) >= cruise) hi = mid;
      else lo = mid + 1;
    }
    const std::int64_t k = lo;
    ticks += static_cast<std::uint64_t>(k) * cruise +
             range(t0 - static_cast<long>(distinct) + 1, t0 - static_cast<long>(k) + 1);
    if (decel > distinct) {
      ticks += static_cast<std::uint64_t>(decel - distinct) * std::max(cruise, period(b->lo));
    }
  }
  return ticks;
}

// The same walk unit by unit, for a block whose periods are not in order.
std::uint64_t RecordTimer::walkTicks(const MotionRecord& r, const Block& b, std::int64_t n) const {
  std::uint64_t p = std::max<std::uint32_t>(r.v, 1);
  std::uint64_t ticks = p;
  long ptr = r.rampAddress / 2;
  long taken = -1;
  for (std::int64_t i = 1; i < n; ++i) {
    if (r.d1 >= 0 && i > r.d1) {
      const long target = std::clamp(taken >= 0 ? taken - 1 : ptr, static_cast<long>(b.lo), static_cast<long>(b.hi));
      p = std::max(p, period(target));
      taken = target;
    } else if (i <= r.u1) {
      ptr = std::clamp(ptr, static_cast<long>(b.lo), static_cast<long>(b.hi));
      p = period(ptr);
      taken = ptr;
      if (ptr < b.hi) ++ptr;
    }
    ticks += p;
  }
  return ticks;
}

double RecordTimer::seconds(const MotionRecord& r, std::uint64_t motionTicks) {
  std::uint64_t ticks = motionTicks;
  if (r.dwell > 0) ticks += static_cast<std::uint64_t>(r.dwell) * kTicksPerMs;
  return static_cast<double>(ticks) / kTicksPerSecond;
}

std::string timeClass(const MotionRecord& r, bool startsAtSpeed) {
  if (r.ctl & ctl::kEmpty) return "empty";
  std::string kind;
  if (r.ctl & ctl::kLinear) {
    kind = (r.ctl & ctl::kFeed) ? "line" : "rapid";
  } else {
    const std::int64_t moves = std::max(r.step - 1, 0);
    kind = r.helixSteps == 0 ? "arc" : r.helixSteps > moves ? "helix, steep" : "helix, shallow";
  }
  const char* ramp = r.u1 <= 0 && r.d1 < 0 ? "no ramp"
                     : r.d1 >= 0 && r.d1 <= r.u1 ? "ramps meet"
                     : r.d1 < 0 ? "accelerating"
                     : r.u1 <= 0 ? "decelerating"
                     : "trapezoid";
  std::string out = kind + ", " + ramp + (startsAtSpeed ? ", at speed" : ", from rest");
  if (r.dwell > 0) out += ", dwell";
  return out;
}

double segmentSeconds(const MotionRecord& r, const UpDownTable* table) {
  return RecordTimer(table).seconds(r);
}

}  // namespace tarnex
