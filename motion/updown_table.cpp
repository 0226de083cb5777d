#include "motion/updown_table.h"

#include "core/host.h"
#include "device/motion_device.h"
#include "motion/speed_levels.h"
#include "motion/track_list.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

namespace tarnex {
namespace {

// |int(t * 25 * 1 000 000)|: a period in seconds as controller ticks, truncated toward zero.
// Periods outside the 32-bit range (a zero start velocity gives an infinite one) are clamped
// instead of leaving the conversion undefined.
std::uint32_t periodTicks(double seconds) {
  const double ticks = seconds * 25 * 1000000;
  if (std::isnan(ticks)) return 0;
  if (ticks >= 2147483647.0 || ticks <= -2147483648.0) return 2147483647u;
  const int truncated = static_cast<int>(ticks);
  return static_cast<std::uint32_t>(truncated < 0 ? -truncated : truncated);
}

// The start period 60 / (spm * vstart) seconds: the product in single precision, the division
// in double.
double startPeriod(unsigned spm, float v) {
  const float stepsPerMinute = static_cast<float>(spm) * v;
  return 60.0 / static_cast<double>(stepsPerMinute);
}

std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const UpDownTable>& tableSlot() {
  static std::shared_ptr<const UpDownTable> t;
  return t;
}

// The level index of a block spreads its entries over buckets by the key 1 / p²: the square of
// the speed, which a ramp of constant acceleration raises by the same amount on every step, so
// that most buckets hold one entry. The key only ever falls as the period grows (each operation
// rounds monotonically), which is all the buckets need; inside a bucket the entries themselves
// are compared with the period. Blocks shorter than this are bisected.
constexpr int kMinIndexedEntries = 8;

double periodKey(std::uint32_t p) {
  const double d = static_cast<double>(p);
  return 1.0 / (d * d);
}

void indexLevels(UpDownTable& t, int a) {
  UpDownTable::LevelIndex& ix = t.levelIndex[a];
  ix = {};
  const int base = t.blockBase(a);
  const int m = t.blockSize(a) - 1;
  if (!t.ordered[a] || m < kMinIndexedEntries ||
      static_cast<std::size_t>(base) + 1 + static_cast<std::size_t>(m) > t.udConfirmedTable.size()) {
    return;
  }
  const std::uint32_t* e = t.udConfirmedTable.data() + base + 1;
  if (e[m - 1] == 0) return;  // not confirmed yet
  ix.buckets.build(m, [&](int i) { return periodKey(e[i]); });
  if (ix.buckets.empty()) return;
  ix.base = base;
  ix.entries = m;
}

// The same periods at the same steps per millimetre: the same speed levels.
bool sameSpeedLevels(const UpDownTable& t, int a, int b) {
  if (t.blockSpm[a] != t.blockSpm[b] || t.blockSize(a) != t.blockSize(b)) return false;
  const int baseA = t.blockBase(a), baseB = t.blockBase(b);
  for (int j = 1; j < t.blockSize(a); ++j)
    if (t.confirmedEntry(baseA + j) != t.confirmedEntry(baseB + j)) return false;
  return true;
}

// The speed thresholds of every confirmed ordered block (none while the periods are 0).
void levelSpeeds(UpDownTable& t) {
  for (int a = 0; a < kAxisCount; ++a) {
    t.speedLevels[a] = nullptr;
    for (int b = 0; b < a && !t.speedLevels[a]; ++b)
      if (t.speedLevels[b] && sameSpeedLevels(t, a, b)) t.speedLevels[a] = t.speedLevels[b];
    if (t.speedLevels[a]) continue;
    auto levels = std::make_shared<const SpeedLevels>(t, a, t.blockSpm[a]);
    if (levels->usable()) t.speedLevels[a] = std::move(levels);
  }
}

// Marks each block whose confirmed periods never increase, so that speedLevel may bisect it,
// and indexes those blocks.
void refreshOrder(UpDownTable& t) {
  for (int a = 0; a < kAxisCount; ++a) {
    const int base = t.blockBase(a);
    const int n = t.blockSize(a);
    bool ordered = true;
    for (int j = 2; j < n && ordered; ++j)
      ordered = t.confirmedEntry(base + j) <= t.confirmedEntry(base + j - 1);
    t.ordered[a] = ordered;
    // A shared table has one block: its index is axis 0's.
    if (a == 0 || !t.shared) indexLevels(t, a);
    else t.levelIndex[a] = {};
  }
  levelSpeeds(t);
}

}  // namespace

int rampLength(int sCurve, unsigned spm, float vmax, float vstart, float acc, float jerk) {
  if (sCurve == 0) {
    // T shape: count steps until their periods add up to the ramp time. The counter starts at
    // 1 for the size word, so a ramp of no time (vmax <= vstart) is a block of size 1.
    const float dv = vmax - vstart;
    const double rampSeconds = static_cast<double>(dv) / (static_cast<double>(acc) * 60.0);
    const double k = static_cast<double>(acc * static_cast<float>(spm));
    double t = startPeriod(spm, vstart);
    double elapsed = 0.0;
    int n = 1;
    while (elapsed < rampSeconds && n < kMaxRampLength) {
      elapsed += t;
      t = t / (1.0 + k * t * t);
      ++n;
    }
    return n;
  }
  // S shape: the acceleration grows at the jerk rate, so the very first step keeps the start
  // period; count steps while the period has not yet fallen below that of vmax.
  const double tmin = startPeriod(spm, vmax);
  double t = startPeriod(spm, vstart);
  double elapsed = 0.0;
  int n = 0;
  while (t >= tmin && n < kMaxRampLength) {
    double a = static_cast<double>(jerk) * elapsed;
    if (a >= static_cast<double>(acc)) a = acc;
    t = t / (1.0 + a * spm * t * t);
    elapsed += t;
    ++n;
  }
  std::printf("result:%d\n", n);
  return n;
}

void fillRamp(int count, int sCurve, unsigned spm, float vstart, float acc, float jerk,
              std::uint32_t* block) {
  double t = startPeriod(spm, vstart);
  if (sCurve == 0) {
    const double k = static_cast<double>(acc * static_cast<float>(spm));
    for (int i = 1; i < count; ++i) {
      block[i] = periodTicks(t);
      t = t / (1.0 + k * t * t);
    }
    return;
  }
  double elapsed = 0.0;
  for (int i = 0; i < count; ++i) {
    double a = static_cast<double>(jerk) * elapsed;
    if (a >= static_cast<double>(acc)) a = acc;
    block[i] = periodTicks(t);
    t = t / (1.0 + a * spm * t * t);
    elapsed += t;
  }
}

UpDownTable computeUpDownTable(const MachineSettings& s) {
  UpDownTable t;
  t.shared = s.shareUdList != 0;
  for (int a = 0; a < kAxisCount; ++a) t.blockSpm[a] = s.stepPulse[t.shared ? 0 : a];
  long total = 0;
  if (t.shared) {
    t.udBlockSizes[0] = rampLength(s.updownStyle, s.stepPulse[0], s.mv[0], s.tv[0], s.acc[0], s.dda);
    total = t.udBlockSizes[0];
  } else {
    for (int a = 0; a < kAxisCount; ++a) {
      t.udBlockSizes[a] =
          rampLength(s.updownStyle, s.stepPulse[a], s.mv[a], s.tv[a], s.acc[a], s.dda);
      total += t.udBlockSizes[a];
    }
  }
  if (total <= 0) return t;

  const std::size_t words = static_cast<std::size_t>(total) + 1;
  try {
    t.udUploadBuffer.assign(words, 0);
    t.udConfirmedTable.assign(words, 0);
  } catch (const std::bad_alloc&) {
    t.udUploadBuffer = {};
    t.udConfirmedTable = {};
    return t;
  }
  t.udUploadBuffer[0] = t.udConfirmedTable[0] = static_cast<std::uint32_t>(words);

  const int blocks = t.shared ? 1 : kAxisCount;
  int base = 1;
  for (int a = 0; a < blocks; ++a) {
    const int size = t.udBlockSizes[a];
    // A block of size 0 (an S ramp whose maximum velocity lies below its start velocity) has no
    // words at all: writing its size word would land on the next block, or past the end.
    if (size <= 0) continue;
    fillRamp(size, s.updownStyle, s.stepPulse[a], s.tv[a], s.acc[a], s.dda,
             t.udUploadBuffer.data() + base);
    t.udUploadBuffer[static_cast<std::size_t>(base)] = static_cast<std::uint32_t>(size);
    t.udConfirmedTable[static_cast<std::size_t>(base)] = static_cast<std::uint32_t>(size);
    base += size;
  }
  refreshOrder(t);
  return t;
}

void confirmUpDownTable(UpDownTable& t) {
  const int blocks = t.shared ? 1 : kAxisCount;
  for (int a = 0; a < blocks; ++a) {
    const int base = t.blockBase(a);
    const int n = t.blockSize(a);
    for (int j = 1; j < n; ++j) {
      const auto i = static_cast<std::size_t>(base + j);
      if (i < t.udUploadBuffer.size() && i < t.udConfirmedTable.size())
        t.udConfirmedTable[i] = t.udUploadBuffer[i];
    }
  }
  refreshOrder(t);
}

std::uint16_t configWord(const MachineSettings& s) {
  ConfigWordFields f;
  for (int a = 0; a < kAxisCount; ++a) f.motorPolarity[a] = s.motorPolarity[a] != 0;
  f.machZeroValid = s.machZeroValid != 0;
  f.graSignalValid = s.graSignalValid != 0;
  for (int a = 0; a < 3; ++a) f.zeroPolarity[a] = s.zeroPolarity[a] != 0;
  f.graPolarity = s.graPolarity != 0;
  f.psenPolarity = s.psenPolarity != 0;
  return makeConfigWord(f);
}

std::shared_ptr<const UpDownTable> currentUpDownTable() {
  std::lock_guard lock(tableMutex());
  return tableSlot();
}

void setCurrentUpDownTable(std::shared_ptr<const UpDownTable> t) {
  std::lock_guard lock(tableMutex());
  tableSlot() = std::move(t);
}

int speedLevel(const UpDownTable& t, std::uint32_t period, int axis) {
  {
    // An indexed block (the index knows where the block lies): the level is the number of
    // entries longer than the period, those of the buckets below the period's and the first few
    // of its own bucket.
    const int a = t.shared || axis < 0 || axis >= kAxisCount ? 0 : axis;
    const UpDownTable::LevelIndex& ix = t.levelIndex[a];
    if (!ix.buckets.empty() && t.ordered[a] && (t.shared || axis < kAxisCount) &&
        static_cast<std::size_t>(ix.base) + 1 + static_cast<std::size_t>(ix.entries) <= t.udConfirmedTable.size()) {
      const std::uint32_t* const entries = t.udConfirmedTable.data() + ix.base + 1;
      const int m = ix.entries;
      if (period >= entries[0]) return 0;
      if (period < entries[m - 1]) return m;
      return static_cast<int>(ix.buckets.count(periodKey(period), [&](std::size_t j) { return entries[j] > period; }));
    }
  }
  if (t.udConfirmedTable.empty()) return 0;
  const int n = t.blockSize(axis);
  if (n <= 1) return 0;
  const int base = t.blockBase(axis);
  const int a = t.shared || axis < 0 || axis >= kAxisCount ? 0 : axis;
  if (!t.ordered[a]) {
    for (int j = 1; j < n; ++j)
      if (t.confirmedEntry(base + j) <= period) return j - 1;
    return n - 1;
  }
  // Entries never increase with j, so "entry <= period" is false up to some j and true from
  // there on: bisect for the first true one in [1, n - 1], with n meaning "none".
  if (base >= 0 && static_cast<std::size_t>(base) + static_cast<std::size_t>(n) <= t.udConfirmedTable.size()) {
    // The whole block lies inside the table: the entries are read directly, and the halving
    // selects the half without a branch (the comparison is a coin toss for the branch
    // predictor, called twice for every segment). `first` stays the last entry known to be
    // above the period, or entry 1 while none is known; `len` entries are left from it.
    const std::uint32_t* first = t.udConfirmedTable.data() + base + 1;
    const std::uint32_t* const entries = first;
    std::size_t len = static_cast<std::size_t>(n - 1);
    while (len > 1) {
      const std::size_t half = len / 2;
      // All ones when the entry is above the period: move on by `half`, else stay.
      const std::size_t mask = 0 - static_cast<std::size_t>(first[half - 1] > period);
      first += half & mask;
      len -= half;
    }
    // The level is the number of entries above the period.
    return static_cast<int>(first - entries) + (*first > period ? 1 : 0);
  }
  int lo = 1, hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (t.confirmedEntry(base + mid) <= period) hi = mid;
    else lo = mid + 1;
  }
  return lo - 1;
}

int speedLevel(std::uint32_t period, int axis) {
  const auto t = currentUpDownTable();
  return t ? speedLevel(*t, period, axis) : 0;
}

void buildUpDownTable() {
  const MachineSettings& s = runTrack.settings;
  auto table = std::make_shared<UpDownTable>(computeUpDownTable(s));
  const bool anyBlock = table->udBlockSizes[0] != 0 || table->udBlockSizes[1] != 0 ||
                        table->udBlockSizes[2] != 0 || table->udBlockSizes[3] != 0;
  if (table->udUploadBuffer.empty()) {
    // Total size 0: the tables in force stay. Out of memory: there is no table until the next
    // rebuild (speedLevel then gives 0).
    if (anyBlock) setCurrentUpDownTable(nullptr);
    return;
  }
  const auto words = static_cast<std::uint32_t>(table->udUploadBuffer.size());

  if (openDevice(true) != 0) {
    // No device to talk to: the planner still gets the periods.
    confirmUpDownTable(*table);
    setCurrentUpDownTable(std::move(table));
    return;
  }
  if (words < kMaxTableWords) {
    if (downloadUpDownTable(table->udUploadBuffer.data(), words) != 0) {
      host().warn("download updown error!\nplease suddenlyStop.\n if error,lianxi changjia\n");
    } else {
      confirmUpDownTable(*table);
    }
  } else {
    std::string text = host().translate("updown size too big!(%1)\nplease adjust moter param.\n");
    const auto at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(words));
    host().warn(text);
  }
  setCurrentUpDownTable(std::move(table));
  setConfigWord(configWord(s));
}

}  // namespace tarnex
