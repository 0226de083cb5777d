#include "motion/segments.h"

#include "motion/speed_levels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A spare node is poisoned, so that a use of a removed node is still reported.
#define TARNEX_POISON_NODE(n) ASAN_POISON_MEMORY_REGION((n), sizeof(TrackControl))
#define TARNEX_UNPOISON_NODE(n) ASAN_UNPOISON_MEMORY_REGION((n), sizeof(TrackControl))
#else
#define TARNEX_POISON_NODE(n) ((void)(n))
#define TARNEX_UNPOISON_NODE(n) ((void)(n))
#endif

namespace tarnex {

namespace {

// Spare nodes a list keeps: a planning chain holds at most 1001 nodes, and the preview releases
// and removes them together, so the next chain is built from the nodes of the last one.
constexpr std::size_t kMaxSpareNodes = 1024;

std::atomic<long> allocationBudget{-1};

// The test budget: every new node, allocated or reused, counts as an allocation.
bool takeFromBudget() {
  long budget = allocationBudget.load(std::memory_order_relaxed);
  while (budget >= 0) {
    if (budget == 0) return false;
    if (allocationBudget.compare_exchange_weak(budget, budget - 1, std::memory_order_relaxed)) break;
  }
  return true;
}

void reportNoMemory() {
  std::fputs("malloc error\n", stdout);
  std::fflush(stdout);
}

TrackControl* allocateNode() {
  if (!takeFromBudget()) return nullptr;
  return new (std::nothrow) TrackControl{};
}

TrackControl* allocateOrReport() {
  TrackControl* n = allocateNode();
  if (!n) reportNoMemory();
  return n;
}

// A spare node of the list made new (every field zero), or a newly allocated one; the caller
// holds the list's mutex.
TrackControl* newNodeLocked(TrackList& list) {
  if (list.spareNodes.empty()) return new (std::nothrow) TrackControl{};
  TrackControl* n = list.spareNodes.back();
  list.spareNodes.pop_back();
  TARNEX_UNPOISON_NODE(n);
  n->~TrackControl();
  return new (n) TrackControl{};
}

// Keeps a node unlinked from the list for reuse; false when the list keeps enough already and
// the caller is to free it. The caller holds the list's mutex.
bool keepSpareLocked(TrackList& list, TrackControl* n) {
  if (list.spareNodes.size() >= kMaxSpareNodes) return false;
  if (list.spareNodes.capacity() == 0) list.spareNodes.reserve(kMaxSpareNodes);
  list.spareNodes.push_back(n);
  TARNEX_POISON_NODE(n);
  return true;
}

// Every change of a list's count is made under its mutex, so the writers need no atomic
// read-modify-write of their own (a locked add, which waits for every store before it); the
// atomic serves the readers outside the lock.
void addToCountLocked(TrackList& list, std::int32_t n) {
  list.count.store(list.count.load(std::memory_order_relaxed) + n, std::memory_order_release);
}

std::int32_t absSteps(std::int32_t v) {
  return static_cast<std::int32_t>(std::llabs(static_cast<long long>(v)));
}

// The ramp of a segment that starts and ends at rest: accelerate over the first fullstep steps
// and decelerate over the last ones; a segment too short for both meets in the middle.
void standAloneSplit(MotionRecord& r, int fullstep, std::int64_t n) {
  if (fullstep <= 0 || n <= 1) return;
  if (n >= 2 * static_cast<std::int64_t>(fullstep)) {
    r.u1 = fullstep - 1;
    r.d1 = static_cast<std::int32_t>(n - fullstep);
  } else {
    r.u1 = static_cast<std::int32_t>(n / 2 - 1);
    r.d1 = static_cast<std::int32_t>((n + 1) / 2);
  }
}

std::int16_t dwellMs(float seconds) {
  if (seconds == 0) return 0;  // nearly every segment, without the library's trunc
  const double ms = std::trunc(static_cast<double>(seconds) * 1000.0);
  if (!(ms == ms)) return 0;  // NaN
  // The record field is 16 bits; saturate rather than wrap into a dwell of the wrong sign.
  return static_cast<std::int16_t>(std::clamp(ms, -32768.0, 32767.0));
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string(buf, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

}  // namespace

void setNodeAllocationBudgetForTest(long n) { allocationBudget.store(n < 0 ? -1 : n); }

// ---- Nodes ----------------------------------------------------------------------------------

TrackControl* appendNode(TrackList& list) {
  if (!takeFromBudget()) {
    reportNoMemory();
    return nullptr;
  }
  std::unique_lock lock(list.mutex);
  TrackControl* n = list.preparedNode;
  list.preparedNode = nullptr;
  if (!n) n = newNodeLocked(list);
  if (!n) {
    lock.unlock();
    reportNoMemory();
    return nullptr;
  }
  n->prev = list.last;
  if (list.last) {
    list.last->next = n;
  } else {
    list.first = n;
    list.feedCursor = n;
  }
  list.last = n;
  addToCountLocked(list, 1);
  // The next spare is taken out now and cleared once the lock is given back: its memory may
  // have been written last by another thread (the run monitor removes the run list's nodes), and
  // fetching it while this node is being filled keeps that wait out of the next append and out
  // of the lock.
  TrackControl* next = nullptr;
  if (!list.spareNodes.empty()) {
    next = list.spareNodes.back();
    list.spareNodes.pop_back();
    list.preparedNode = next;
  }
  lock.unlock();
  if (next) {
    TARNEX_UNPOISON_NODE(next);
    next->~TrackControl();
    new (next) TrackControl{};
  }
  return n;
}

TrackControl* insertNodeBefore(TrackList& list, TrackControl* node) {
  if (!node) return nullptr;
  {
    // The run monitor may unlink node's predecessor meanwhile: look at the link under the lock.
    std::lock_guard lock(list.mutex);
    if (!node->prev) return nullptr;
  }
  TrackControl* n = allocateOrReport();
  if (!n) return nullptr;
  std::lock_guard lock(list.mutex);
  if (!node->prev) {
    delete n;
    return nullptr;
  }
  n->prev = node->prev;
  n->next = node;
  node->prev->next = n;
  node->prev = n;
  if (list.feedCursor == node) list.feedCursor = n;
  if (list.displayCursor == node) list.displayCursor = n;
  addToCountLocked(list, 1);
  return n;
}

TrackControl* prependNode(TrackList& list) {
  TrackControl* n = allocateOrReport();
  if (!n) return nullptr;
  std::lock_guard lock(list.mutex);
  TrackControl* first = list.first;
  n->next = first;
  if (first) {
    first->prev = n;
  } else {
    list.last = n;
  }
  list.first = n;
  if (list.feedCursor == first) list.feedCursor = n;
  if (list.displayCursor == first) list.displayCursor = n;
  addToCountLocked(list, 1);
  return n;
}

void copyNode(const TrackControl& from, TrackControl& to) {
  to.kind = from.kind;
  to.flags = from.flags;
  to.blockWord = from.blockWord;
  to.mv = from.mv;
  to.dx = from.dx;
  to.dy = from.dy;
  to.dz = from.dz;
  to.da = from.da;
  to.helixTravel = from.helixTravel;
  to.fullstep = from.fullstep;
  to.dwell = from.dwell;
  to.overrideCap = from.overrideCap;
  to.record = from.record;
  to.lineNo = from.lineNo;
  to.blockNo = from.blockNo;
  to.filePos = from.filePos;
  std::memcpy(to.position, from.position, sizeof to.position);
  std::memcpy(to.start, from.start, sizeof to.start);
  to.resume = from.resume;
  std::memcpy(to.savedBlock, from.savedBlock, sizeof to.savedBlock);
}

void removeNode(TrackList& list, TrackControl* node) {
  if (!node) return;
  {
    std::lock_guard lock(list.mutex);
    if (node->prev) node->prev->next = node->next;
    else list.first = node->next;
    if (node->next) node->next->prev = node->prev;
    else list.last = node->prev;
    if (list.feedCursor == node) list.feedCursor = node->next;
    if (list.displayCursor == node) list.displayCursor = node->next;
    addToCountLocked(list, -1);
    if (keepSpareLocked(list, node)) return;
  }
  delete node;
}

void removeNodes(TrackList& list, TrackControl* first, TrackControl* end) {
  if (!first || first == end) return;
  TrackControl* toFree = nullptr;  // the nodes not kept as spares, linked through `next`
  {
    std::lock_guard lock(list.mutex);
    TrackControl* before = first->prev;
    if (before) before->next = end;
    else list.first = end;
    if (end) end->prev = before;
    else list.last = before;
    std::int32_t removed = 0;
    for (TrackControl* q = first; q != end;) {
      TrackControl* next = q->next;
      if (list.feedCursor == q) list.feedCursor = end;
      if (list.displayCursor == q) list.displayCursor = end;
      ++removed;
      if (!keepSpareLocked(list, q)) {
        q->next = toFree;
        toFree = q;
      }
      q = next;
    }
    addToCountLocked(list, -removed);
  }
  while (toFree) {
    TrackControl* next = toFree->next;
    delete toFree;
    toFree = next;
  }
}

void releaseSpareNodes(TrackList& list) {
  std::vector<TrackControl*> spare;
  {
    std::lock_guard lock(list.mutex);
    spare.swap(list.spareNodes);
    if (list.preparedNode) spare.push_back(list.preparedNode);
    list.preparedNode = nullptr;
  }
  for (TrackControl* q : spare) {
    TARNEX_UNPOISON_NODE(q);
    delete q;
  }
}

void clearTrack(TrackList& list) {
  TrackControl* n;
  {
    std::lock_guard lock(list.mutex);
    n = list.first;
    list.first = list.last = list.feedCursor = list.displayCursor = nullptr;
    list.count.store(0);
  }
  while (n) {
    TrackControl* next = n->next;
    delete n;
    n = next;
  }
  releaseSpareNodes(list);
}

// ---- Cursors --------------------------------------------------------------------------------

bool setFeedCursorToFirst(TrackList& list) {
  std::lock_guard lock(list.mutex);
  list.feedCursor = list.first;
  return list.feedCursor != nullptr;
}

void setFeedCursorToDisplay(TrackList& list) {
  std::lock_guard lock(list.mutex);
  list.feedCursor = list.displayCursor;
}

TrackControl* feedNode(const TrackList& list) {
  std::lock_guard lock(list.mutex);
  return list.feedCursor;
}

TrackControl* readyFeedNode(const TrackList& list) {
  std::lock_guard lock(list.mutex);
  TrackControl* n = list.feedCursor;
  return n && n->isReady() ? n : nullptr;
}

bool advanceFeedCursor(TrackList& list) {
  std::lock_guard lock(list.mutex);
  if (!list.feedCursor || !list.feedCursor->next) return false;
  list.feedCursor = list.feedCursor->next;
  return true;
}

bool setDisplayCursorToFirst(TrackList& list) {
  std::lock_guard lock(list.mutex);
  list.displayCursor = list.first;
  return list.displayCursor != nullptr;
}

TrackControl* displayNode(const TrackList& list) {
  std::lock_guard lock(list.mutex);
  return list.displayCursor;
}

TrackControl* advanceDisplayCursor(TrackList& list) {
  std::lock_guard lock(list.mutex);
  if (list.displayCursor) list.displayCursor = list.displayCursor->next;
  return list.displayCursor;
}

std::int32_t displayLineNo(const TrackList& list) {
  std::lock_guard lock(list.mutex);
  return list.displayCursor ? list.displayCursor->lineNo : -1;
}

std::int32_t displayShownLine(const TrackList& list) {
  std::lock_guard lock(list.mutex);
  return list.displayCursor ? list.displayCursor->displayLine : -1;
}

// ---- Records --------------------------------------------------------------------------------

std::uint32_t periodTicks(std::uint32_t spm, float speedMmMin) {
  const float denom = static_cast<float>(spm) * speedMmMin;
  if (!(denom > 0.0f)) return UINT32_MAX;
  const float period = 1.5e9f / denom;
  if (!(period < 4294967296.0f)) return UINT32_MAX;
  return static_cast<std::uint32_t>(period);
}

void buildLineRecord(const MachineSettings& s, const UpDownTable* table, TrackControl& node) {
  MotionRecord& r = node.record;
  r.ctl = ctl::kLinear;
  if (node.motion() == Motion::Linear) r.ctl |= ctl::kFeed;
  r.v = 0;
  r.d1 = -1;
  node.fullstep = 0;
  r.xi = r.yi = 0;
  r.s1 = r.s2 = r.s3 = -1;
  r.u1 = 0;
  r.skipSteps = 0;
  r.helixSteps = 0;
  std::memset(r.reserved, 0, sizeof r.reserved);

  const std::int32_t counts[4] = {node.dx, node.dy, node.dz, node.da};
  std::int32_t mags[4];
  for (int i = 0; i < 4; ++i) mags[i] = absSteps(counts[i]);

  // Major axis: the first whose count is not exceeded by any other (ties go to the earlier).
  // Picked by selects rather than branches: the leading axis changes from line to line.
  int major = 0;
  std::int32_t majorMag = mags[0];
  for (int i = 1; i < 4; ++i) {
    const bool longer = mags[i] > majorMag;
    major = longer ? i : major;
    majorMag = longer ? mags[i] : majorMag;
  }
  // The other three axes in order.
  static constexpr int kMinors[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  const int* const minors = kMinors[major];

  // The direction bits by selects as well, and the control word stored once.
  const auto plus = [&counts](int axis, std::uint32_t bit) { return counts[axis] >= 0 ? bit : 0u; };
  r.ctl |= (static_cast<std::uint32_t>(major) << ctl::kAxisShift) | plus(major, ctl::kMajorPlus) |
           plus(minors[0], ctl::kMinor1Plus) | plus(minors[1], ctl::kMinor2Plus) |
           plus(minors[2], ctl::kMinor3Plus);
  r.step = mags[major];
  r.fz1 = mags[major];
  r.ff1 = -2 * mags[minors[0]];
  r.fz2 = -2 * mags[minors[1]];
  r.ff2 = -2 * mags[minors[2]];

  const bool rapid = node.motion() == Motion::Rapid;
  if (rapid) node.mv = static_cast<float>(s.g0Speed);
  else node.mv = std::min(node.mv, static_cast<float>(s.maxProcessSpeed));

  const int base = table ? table->blockBase(major) : 1;
  if (r.step == 0) {
    r.ctl |= ctl::kEmpty;
  } else {
    float limit[4] = {s.mv[0], s.mv[1], s.mv[2], s.mv[3]};
    if (!rapid) limit[2] = static_cast<float>(node.dz >= 0 ? s.zUpSpeed : s.zDownSpeed);

    // Share the feed out over the axes by their lengths; wherever an axis would exceed its own
    // limit, slow the whole move (expressed as the major axis' speed) until it does not. The
    // ratio uses millimetre lengths so that axes with different steps per millimetre are each
    // held to their own limit.
    float lengthMm[4];
    float sumSq = 0;
    for (int i = 0; i < 4; ++i) {
      // An axis that does not move has length 0 either way; most lines move two axes of four.
      lengthMm[i] = mags[i] != 0 && s.stepPulse[i] ? static_cast<float>(mags[i]) / static_cast<float>(s.stepPulse[i]) : 0.0f;
      sumSq += lengthMm[i] * lengthMm[i];
    }
    const float lenMm = std::sqrt(sumSq);
    const float feedPerMm = lenMm > 0 ? node.mv / lenMm : 0.0f;
    float vMajor = lenMm > 0 ? lengthMm[major] * feedPerMm : node.mv;
    for (int i = 0; i < 4; ++i) {
      if (mags[i] == 0 || lenMm <= 0) continue;
      const float vi = lengthMm[i] * feedPerMm;
      if (vi > limit[i]) {
        const double ratio = (static_cast<double>(mags[major]) * s.stepPulse[i]) /
                             (static_cast<double>(mags[i]) * s.stepPulse[major]);
        vMajor = std::min(vMajor, static_cast<float>(limit[i] * ratio));
      }
    }

    const float tv = s.tv[major];
    const std::uint32_t spm = s.stepPulse[major];
    if (vMajor <= tv) {
      r.v = periodTicks(spm, vMajor);
    } else {
      r.v = periodTicks(spm, tv);
      node.fullstep = table ? speedLevelOfSpeed(*table, spm, vMajor, major) : 0;
      standAloneSplit(r, node.fullstep, r.step);
    }
  }

  r.rampAddress = static_cast<std::uint16_t>(2 * (base + 2));
  r.rampPeriod = table ? table->confirmedEntry(base + 2) : 0;
}

namespace {

void makeEmptyArcRecord(MotionRecord& r, TrackControl& node) {
  const std::int16_t dwell = r.dwell;
  r = MotionRecord{};
  r.dwell = dwell;
  r.ctl = ctl::kEmpty;
  r.d1 = -1;
  r.ff1 = -1;
  r.ff2 = -1;
  r.s1 = r.s2 = r.s3 = -1;
  node.fullstep = 0;
  node.arcMmPerUnit = 0;
}

// The path of an arc record per unit of the controller, in steps: the arc from the start point
// to the reached end (a whole turn when they meet) on the radius of the start, with the helix
// travel along it, over the units; 1 when there are none.
double arcPathPerUnit(const TrackControl& node, std::int32_t helixSteps, std::int64_t units) {
  if (units <= 0) return 1.0;
  const double x0 = node.x0(), y0 = node.y0(), x1 = node.x1(), y1 = node.y1();
  const double radius = std::sqrt(x0 * x0 + y0 * y0);
  // The angle from the start to the end, counter-clockwise, in (-pi, pi]; then in the arc's
  // sense, in (0, 2 pi].
  double sweep = std::atan2(x0 * y1 - y0 * x1, x0 * x1 + y0 * y1);
  if (!kind::ccw(node.kind)) sweep = -sweep;
  constexpr double kTurn = 6.283185307179586;
  if (sweep <= 0) sweep += kTurn;
  const double arc = radius * sweep;
  const double h = helixSteps;
  const double perUnit = std::sqrt(arc * arc + h * h) / static_cast<double>(units);
  return perUnit > 0 && std::isfinite(perUnit) ? perUnit : 1.0;
}

}  // namespace

double arcPathMmPerUnit(const MachineSettings& s, const TrackControl& node) {
  const double spm = s.stepPulse[0] ? s.stepPulse[0] : 1;
  return arcPathPerUnit(node, absSteps(node.helixTravel), controllerUnits(node.record)) / spm;
}

double arcSpeedLimitMmMin(const MachineSettings& s, const TrackControl& node) {
  static constexpr int kPlaneAxes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  const int plane = std::clamp(kind::plane(node.kind), 0, 2);
  const int ax = kPlaneAxes[plane][0], ay = kPlaneAxes[plane][1];
  const double acc = std::min(static_cast<double>(s.acc[ax]), static_cast<double>(s.acc[ay]));
  const double spm = s.stepPulse[0] ? s.stepPulse[0] : 1;
  const double x0 = node.x0(), y0 = node.y0();
  const double r = std::sqrt(x0 * x0 + y0 * y0) / spm;
  if (!(acc > 0) || !(r > 0)) return 0;
  // K(q) v^2 / r = acc with K(q) = kArcKink / (1 + kArcSpread q), q = kArcWindowS v / r:
  //   kArcKink v^2 - kArcSpread acc kArcWindowS v - acc r = 0.
  const double b = kArcSpread * acc * kArcWindowS;
  const double v = (b + std::sqrt(b * b + 4.0 * kArcKink * acc * r)) / (2.0 * kArcKink);
  return v * 60.0;
}

namespace {

// buildArcRecord with the arc's speed limit on its radius (arcSpeedLimitMmMin) worked out by the
// caller, which needs it again for the override cap.
int buildArcRecordWithin(const MachineSettings& s, const UpDownTable* table, TrackControl& node,
                         ArcExtent* extent, double radiusLimitMmMin) {
  MotionRecord& r = node.record;
  const bool ccwArc = kind::ccw(node.kind);
  const int d = ccwArc ? 1 : 0;
  r.ctl = 0;
  if (ccwArc) r.ctl |= ctl::kCcw;
  r.fz1 = 0;
  r.ff1 = -1;
  r.fz2 = 0;
  r.ff2 = -1;
  r.s1 = r.s2 = r.s3 = -1;
  r.u1 = 0;
  r.d1 = -1;
  r.skipSteps = 0;
  node.fullstep = 0;
  std::memset(r.reserved, 0, sizeof r.reserved);

  r.ctl |= static_cast<std::uint32_t>(quadrantOf(node.x0(), node.y0(), d, 1)) << ctl::kQuadrantShift;
  r.ctl |= static_cast<std::uint32_t>(kind::plane(node.kind) & 3) << ctl::kAxisShift;
  if (node.helixTravel >= 0) r.ctl |= ctl::kMinor3Plus;
  r.ctl |= ctl::kFeed;

  // The controller interpolates every arc on the X axis' ramp, whatever the plane.
  const std::uint32_t spmX = s.stepPulse[0];
  const float tvX = s.tv[0];
  r.xi = node.x0();
  r.yi = node.y0();
  r.rampPeriod = table ? table->confirmedEntry(3) : 0;
  r.rampAddress = 6;

  // The record takes only the number of moves from the count (its switch fields are set below).
  int x1 = node.x1(), y1 = node.y1();
  std::int32_t step = 0;
  if (!arcStepCount(node.x0(), node.y0(), x1, y1, d, false, step, extent)) {
    makeEmptyArcRecord(r, node);
    return 0;
  }
  node.x1() = x1;
  node.y1() = y1;
  r.step = step;

  const std::int32_t h = absSteps(node.helixTravel);
  if (h > r.step - 1) r.ctl |= ctl::kHelixLonger;
  r.helixSteps = h;
  r.s1 = r.s2 = r.s3 = -1;

  // The controller runs every unit at one period, but a unit is not one step of path: a move
  // across the diagonal goes sqrt(2) steps, and over a whole circle a move averages pi / 2^1.5 =
  // 1.11 steps. The record is timed for the path: its units take the time the arc's path (with
  // the helix) takes at the feed, i.e. they run at the feed over the path's length per unit.
  const double pathPerUnit = arcPathPerUnit(node, h, controllerUnits(r));
  node.arcMmPerUnit = pathPerUnit / (spmX ? static_cast<double>(spmX) : 1.0);  // as arcPathMmPerUnit
  const double arcFeed = std::min(static_cast<double>(node.mv), radiusLimitMmMin);
  float feed = static_cast<float>(arcFeed / pathPerUnit);
  r.v = feed <= tvX ? periodTicks(spmX, feed) : periodTicks(spmX, tvX);

  // The helix axis steps at most once per unit of the record, and where the helix is steep in
  // nearly every unit: then the arc's feed drives it, and its own limit (for Z, as for a feed
  // line: up or down) caps the feed. Its steps come at least floor(units / h) units apart.
  bool capped = false;
  if (h > 0 && spmX > 0) {
    static constexpr int kHelixAxis[3] = {kAxisZ, kAxisY, kAxisX};  // of the XY, XZ, YZ planes
    const int c = kHelixAxis[std::clamp(kind::plane(node.kind), 0, 2)];
    const float limit = c == kAxisZ ? static_cast<float>(node.helixTravel >= 0 ? s.zUpSpeed : s.zDownSpeed)
                                    : s.mv[c];
    const std::int64_t units = controllerUnits(r);
    const double spacing = static_cast<double>(units / h);
    const double cap = static_cast<double>(limit) * s.stepPulse[c] * spacing / spmX;
    if (cap < static_cast<double>(feed)) {
      feed = static_cast<float>(cap);
      capped = true;
      r.v = feed <= tvX ? periodTicks(spmX, feed) : periodTicks(spmX, tvX);
    }
  }
  if (feed > tvX) {
    node.fullstep = table ? speedLevelOfSpeed(*table, spmX, feed, 0) : 0;
    // A level is the fastest entry not slower than the speed, so it may lie a little above it;
    // a limit takes the level below in that case.
    if (capped && node.fullstep > 0 &&
        table->confirmedEntry(table->blockBase(0) + 1 + node.fullstep) < periodTicks(spmX, feed)) {
      --node.fullstep;
    }
    standAloneSplit(r, node.fullstep, rampSteps(r));
  }
  return 1;
}

// feedOverrideCap, an arc's limit on its radius given (unused for lines).
std::uint8_t feedOverrideCapWithin(const MachineSettings& s, const TrackControl& node, double radiusLimitMmMin);

}  // namespace

int buildArcRecord(const MachineSettings& s, const UpDownTable* table, TrackControl& node,
                   ArcExtent* extent) {
  return buildArcRecordWithin(s, table, node, extent, arcSpeedLimitMmMin(s, node));
}

// [Override cap] The controller runs a feed record's every period faster by the G1 override, so
// an override may raise the record's speed only as far as the limits the record was planned
// within allow: the path feed up to maxProcessSpeed, each axis up to its top speed (Z up or
// down) and an arc up to its speed on the radius. The cap is that headroom as a slider value
// (the planned speed already keeps the limits, so it is 10 at least).
std::uint8_t feedOverrideCap(const MachineSettings& s, const TrackControl& node) {
  return feedOverrideCapWithin(s, node, node.motion() == Motion::Circular ? arcSpeedLimitMmMin(s, node) : 0.0);
}

namespace {

std::uint8_t feedOverrideCapWithin(const MachineSettings& s, const TrackControl& node, double radiusLimitMmMin) {
  constexpr int kNoCap = 15;
  const MotionRecord& r = node.record;
  if ((r.ctl & ctl::kEmpty) || !(r.ctl & ctl::kFeed) || r.step <= 0) return kNoCap;
  double headroom = 1e9;  // limit / planned speed, over every limit
  if (node.motion() == Motion::Circular) {
    static constexpr int kPlaneAxes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    const int plane = std::clamp(kind::plane(node.kind), 0, 2);
    const double limit = std::min({static_cast<double>(s.maxProcessSpeed), static_cast<double>(s.mv[kPlaneAxes[plane][0]]),
                                   static_cast<double>(s.mv[kPlaneAxes[plane][1]]), radiusLimitMmMin});
    const double feed = std::min(static_cast<double>(node.mv), radiusLimitMmMin);
    if (feed > 0) headroom = limit / feed;
  } else {
    const std::int32_t d[4] = {node.dx, node.dy, node.dz, node.da};
    const double feed = node.mv;  // capped to maxProcessSpeed by the record builder
    if (!(feed > 0)) return kNoCap;
    const auto axisLimit = [&s, &d](int i) -> double {
      return i == 2 ? (d[2] >= 0 ? s.zUpSpeed : s.zDownSpeed) : s.mv[i];
    };
    // No axis of the line runs faster than the feed and the slowing below is at most 1, so the
    // headroom is at least the lowest limit (of the path and of the axes that move) over the
    // feed. Where that lies a slider step above the top, the cap is the top, without working out
    // the lengths: most lines of a job run well below every limit.
    double lowest = static_cast<double>(s.maxProcessSpeed);
    for (int i = 0; i < 4; ++i)
      if (d[i] != 0 && s.stepPulse[i]) lowest = std::min(lowest, axisLimit(i));
    if (lowest >= (kNoCap + 1) / 10.0 * feed) return kNoCap;
    double lengthMm[4], sumSq = 0;
    for (int i = 0; i < 4; ++i) {
      // Most lines move two axes of four: the others are 0 without a division.
      lengthMm[i] = d[i] != 0 && s.stepPulse[i] ? std::fabs(static_cast<double>(d[i])) / s.stepPulse[i] : 0.0;
      sumSq += lengthMm[i] * lengthMm[i];
    }
    const double length = std::sqrt(sumSq);
    if (length > 0) {
      // The record runs at the feed, slowed as a whole where an axis would exceed its limit.
      double slow = 1.0;
      double axisHeadroom = 1e9;
      for (int i = 0; i < 4; ++i) {
        if (lengthMm[i] <= 0) continue;
        const double limit = axisLimit(i);
        const double v = feed * lengthMm[i] / length;
        slow = std::min(slow, limit / v);
        axisHeadroom = std::min(axisHeadroom, limit / v);
      }
      const double planned = feed * slow;
      headroom = std::min(static_cast<double>(s.maxProcessSpeed) / planned, axisHeadroom / slow);
    }
  }
  const double slider = std::floor(10.0 * headroom + 1e-9);
  return static_cast<std::uint8_t>(std::clamp(slider, 10.0, static_cast<double>(kNoCap)));
}

}  // namespace

int buildMotionRecord(const MachineSettings& s, const UpDownTable* table, TrackControl& node,
                      ArcExtent* extent) {
  if (extent) *extent = ArcExtent{};
  int ok = 1;
  double radiusLimit = 0;  // an arc's, worked out once for its record and its override cap
  switch (node.motion()) {
    case Motion::Rapid:
    case Motion::Linear:
      buildLineRecord(s, table, node);
      break;
    case Motion::Circular:
      radiusLimit = arcSpeedLimitMmMin(s, node);
      ok = buildArcRecordWithin(s, table, node, extent, radiusLimit);
      break;
    case Motion::None:
      break;
  }
  node.record.dwell = dwellMs(node.dwell);
  node.overrideCap = feedOverrideCapWithin(s, node, radiusLimit);
  return ok;
}

int buildMotionRecord(const TrackList& list, TrackControl& node, ArcExtent* extent) {
  const auto table = currentUpDownTable();
  return buildMotionRecord(list.settings, table.get(), node, extent);
}

void buildLineRecord(const TrackList& list, TrackControl& node) {
  const auto table = currentUpDownTable();
  buildLineRecord(list.settings, table.get(), node);
}

int buildArcRecord(const TrackList& list, TrackControl& node, ArcExtent* extent) {
  const auto table = currentUpDownTable();
  return buildArcRecord(list.settings, table.get(), node, extent);
}

// ---- Debug text -----------------------------------------------------------------------------

std::string segmentGeometryText(const TrackControl& n) {
  switch (n.motion()) {
    case Motion::Rapid:
      return format("G0 dx:%d,dy:%d,dz:%d,da:%d", n.dx, n.dy, n.dz, n.da);
    case Motion::Linear:
      return format("G1 dx:%d,dy:%d,dz:%d,da:%d", n.dx, n.dy, n.dz, n.da);
    case Motion::Circular: {
      // The program's code: in the XZ plane a G2 is counter-clockwise in (X, Z) (it turns
      // clockwise seen from +Y), so the node's direction names the other code there.
      const bool g3 = kind::ccw(n.kind) != (kind::plane(n.kind) == kPlaneXZ);
      const char* g = g3 ? "G3" : "G2";
      switch (kind::plane(n.kind)) {
        case kPlaneXY:
          return format("%s(XYplane) x0:%d,y0:%d,x1:%d,y1:%d", g, n.dx, n.dy, n.dz, n.da);
        case kPlaneXZ:
          return format("%s(XZ plane) x0:%d,z0:%d,x1:%d,z1:%d", g, n.dx, n.dy, n.dz, n.da);
        default:
          return format("%s(YZ plane) y0:%d,z0:%d,y1:%d,z1:%d", g, n.dx, n.dy, n.dz, n.da);
      }
    }
    case Motion::None:
      break;
  }
  return {};
}

std::string dumpFeedSegment(const TrackList& list) {
  const TrackControl* n = feedNode(list);
  if (!n) return {};
  const MotionRecord& r = n->record;
  const int ramaddr = (static_cast<std::int16_t>(r.rampAddress) >> 1) - 1;
  std::string text = segmentGeometryText(*n) + " ";
  text += format("ramaddr:%d,fullstep:%d,upstep:%d,downstep:%d,ststep:%d,traceControlBit:%d,mv:%f,",
                 ramaddr, n->fullstep, n->upstep, n->downstep, n->ststep, n->traceControlBit() ? 1 : 0,
                 static_cast<double>(n->mv));
  text += format("ctl:%d,v:%d,xi:%d,yi:%d,fz1(u2):%d,ff1(d2):%d,fz2(u3):%d,ff2(d3):%d,step:%d,u1:%d,"
                 "d1:%d,s1:%d,s2:%d,s3:%d",
                 static_cast<int>(r.ctl), static_cast<int>(r.v), r.xi, r.yi, r.fz1, r.ff1, r.fz2, r.ff2,
                 r.step, r.u1, r.d1, r.s1, r.s2, r.s3);
  return text;
}

std::string dumpDisplaySegment(const TrackList& list) {
  const TrackControl* n = displayNode(list);
  if (!n) return {};
  return segmentGeometryText(*n) + " ";
}

}  // namespace tarnex
