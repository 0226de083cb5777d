// The simulated machine driven through MotionDevice with records written by hand: request
// decoding, line and arc execution, ramps and timing, overrides, pause, stop, streams, direct
// motion (jog, homing, gauge), limits and locks.
#include "sim/sim_machine.h"

#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "tests/sim/records.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tarnex {
namespace {

using sim::MachineConfig;
using sim::SimMachine;
using test::Rec;

// The ramp block used by most tests: level 0 is 1000 ticks, level 4 is 500.
const std::vector<std::uint32_t> kPeriods = {1000, 800, 650, 550, 500};
constexpr std::uint16_t kRampFromRest = 2 * (1 + 2);  // block base 1: entry 3 comes next
constexpr std::uint32_t kSeekRamp = 2 * (1 + 1);      // seek words: level 0 at entry 2

Rec lineX(std::int32_t steps, std::uint32_t period = 1000) {
  Rec r;
  r.ctl = test::kLinear | test::majorAxis(0) | test::kDirMinor1 | test::kDirMinor2 |
          test::kDirMinor3 | (steps >= 0 ? test::kDirMajor : 0) | test::kFeed;
  r.v = period;
  r.step = r.fz1 = steps >= 0 ? steps : -steps;
  return r;
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { install(MachineConfig{}); }
  void TearDown() override {
    setDeviceBackend(nullptr);
    resetRunState();
  }
  void install(const MachineConfig& config) {
    setDeviceBackend(nullptr);
    machine = std::make_unique<SimMachine>(config);
    resetRunState();
    setDeviceBackend(machine.get());
    ASSERT_EQ(openDevice(false), 0);
  }
  void uploadTable(const std::vector<std::uint32_t>& periods) {
    std::vector<std::uint32_t> t;
    t.push_back(std::uint32_t(periods.size() + 2));
    t.push_back(std::uint32_t(periods.size() + 1));
    t.insert(t.end(), periods.begin(), periods.end());
    ASSERT_EQ(downloadUpDownTable(t.data(), std::uint32_t(t.size())), 0);
  }
  // One stream of up to 16 records, closed at once; the machine has not moved yet.
  void stream(const std::vector<Rec>& records) {
    ASSERT_EQ(openStream(), 0);
    const test::Block b = test::makeBlock(records);
    ASSERT_EQ(writeRecordBlock(b.data()), 2048);
    ASSERT_EQ(closeStream(), 0);
  }
  std::array<std::int32_t, 4> counters() {
    return {readPositionX(), readPositionY(), readPositionZ(), readPositionA()};
  }
  void seek(std::uint32_t level) {
    SeekWords w;
    w.speedLevel = level;
    w.rampAddress = kSeekRamp;
    ASSERT_EQ(startSeek(w), 0);
  }

  test::RecordingHost host;
  std::unique_ptr<SimMachine> machine;
};

TEST_F(SimTest, DecodesRequestsAsADriverDoes) {
  struct Case {
    unsigned long request;
    int err;
  };
  std::uint32_t arg[8] = {};
  const Case cases[] = {
      {0x80026C07, ENOTTY},  // no such request
      {0x80046C30, ENOTTY},
      {0x80025401, ENOTTY},  // another driver's type
      {0x80046C01, EINVAL},  // status read with a 4-byte argument
      {0x40026C01, EINVAL},  // status "written"
      {0x40046C19, EINVAL},  // motion control word as 32 bits
      {0x40106C24, EINVAL},  // positions with a size field
      {0x80046C24, EINVAL},
      {0x40026C0B, EINVAL},  // open stream with an argument
      {0x100000000ul + 0x6C0B, ENOTTY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.request));
    errno = 0;
    EXPECT_EQ(deviceIoctl(c.request, arg), -1);
    EXPECT_EQ(errno, c.err);
  }
  errno = 0;
  EXPECT_EQ(deviceIoctl(0x80026C01, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(machine->log().refusedRequests, std::size(cases) + 1);
  // A descriptor the driver did not issue.
  EXPECT_EQ(machine->ioctl(deviceFd + 1, 0x6C0B, nullptr), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(SimTest, TableSizeFieldMustEqualItsWordCount) {
  std::vector<std::uint32_t> t(32768, 0);
  t[0] = 5;  // says 5 words, the request says 6
  EXPECT_EQ(deviceIoctl(request::downloadUpDownTable(6), t.data()), -1);
  EXPECT_EQ(errno, EINVAL);
  t[0] = 32768;
  EXPECT_EQ(deviceIoctl(request::downloadUpDownTable(32768), t.data()), -1);
  EXPECT_EQ(errno, EINVAL);
  // The largest table fits although its count spills into the direction bits.
  t[0] = 32767;
  t[1] = 32766;
  EXPECT_EQ(downloadUpDownTable(t.data(), 32767), 0);
  EXPECT_EQ(machine->snapshot().tableWords, 32767u);
}

TEST_F(SimTest, RegistersReadBackAndOverridesAndHostStateAreKept) {
  ASSERT_EQ(setPositions(11, -22, 33, -44), 0);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{11, -22, 33, -44}));
  setHostState(1);
  setG1Override(15);
  setG0Override(3);
  setHandWheelRatio(10);
  setHandWheelAxes(handWheelWord(1));
  setAxisLock(kLockZ);
  setConfigWord(0x0C31);
  const auto s = machine->snapshot();
  EXPECT_EQ(s.hostState, 1);
  EXPECT_EQ(s.g1Override, 15);
  EXPECT_EQ(s.g0Override, 3);
  EXPECT_EQ(s.handWheelRatio, 10);
  EXPECT_EQ(s.handWheelWord, 5);
  EXPECT_EQ(s.lockMask, 4);
  EXPECT_EQ(s.configWord, 0x0C31);
  EXPECT_EQ(readStatus(), 0);
  EXPECT_EQ(readStepPeriod(), 0);
}

TEST_F(SimTest, LineRecordsEndExactlyWhereTheirCountsSay) {
  // (100, -100, 0, 0): X is the major axis (first of equal counts), Y minor 1 negative.
  Rec a;
  a.ctl = test::kLinear | test::majorAxis(0) | test::kDirMajor | test::kDirMinor2 |
          test::kDirMinor3 | test::kFeed;
  a.step = a.fz1 = 100;
  a.ff1 = -200;
  // (0, 0, -5, 7): A is major; X, Y zero (positive bits), Z minor 3 negative.
  Rec b;
  b.ctl = test::kLinear | test::majorAxis(3) | test::kDirMajor | test::kDirMinor1 |
          test::kDirMinor2 | test::kFeed;
  b.step = b.fz1 = 7;
  b.ff2 = -10;
  // All zero: an empty record.
  Rec c;
  c.ctl = test::kEmpty | test::kLinear;
  stream({a});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{100, -100, 0, 0}));
  stream({b, c});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{100, -100, -5, 7}));
  const auto log = machine->log();
  EXPECT_EQ(log.axes[0].steps, 100);
  EXPECT_EQ(log.axes[1].steps, 100);
  EXPECT_EQ(log.axes[2].steps, 5);
  EXPECT_EQ(log.axes[3].steps, 7);
  EXPECT_EQ(log.toolSteps, (std::array<std::int64_t, 4>{100, -100, -5, 7}));
  EXPECT_EQ(readDoneCount(), 16);  // every slot of the block, empty ones included
}

TEST_F(SimTest, MinorAxesAreSpreadEvenlyOverTheMajor) {
  // (10, 3, -4, 0) after each major step the minor counts stay within one step of the line.
  Rec r;
  r.ctl = test::kLinear | test::majorAxis(0) | test::kDirMajor | test::kDirMinor1 |
          test::kDirMinor3;
  r.step = r.fz1 = 10;
  r.ff1 = -6;
  r.fz2 = -8;
  stream({r});
  for (int i = 1; i <= 10; ++i) {
    machine->advance(1000);
    const auto p = counters();
    EXPECT_EQ(p[0], i);
    EXPECT_LE(std::abs(p[1] * 10 - 3 * i), 10) << i;
    EXPECT_LE(std::abs(p[2] * 10 + 4 * i), 10) << i;
  }
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{10, 3, -4, 0}));
}

TEST_F(SimTest, AConstantPeriodRecordTakesStepsTimesPeriod) {
  stream({lineX(100, 1000)});
  machine->advance(50'500);
  EXPECT_EQ(readPositionX(), 50);  // a step completes at the end of its period
  EXPECT_EQ(readStepPeriod(), 1000);
  EXPECT_EQ(readStatus() & kStatusMovingMask, kStatusQueued);
  machine->advance(49'499);
  EXPECT_EQ(readDoneCount(), 0);
  machine->advance(1);
  EXPECT_EQ(readPositionX(), 100);
  EXPECT_EQ(readDoneCount(), 16);
  EXPECT_EQ(readStepPeriod(), 0);
  EXPECT_EQ(readStatus(), 0);
}

TEST_F(SimTest, ArcRecordsReplayTheIntegerInterpolation) {
  struct Case {
    const char* name;
    std::int32_t x0, y0, step;
    bool ccw;
    int recordQuadrant;
    std::int32_t dx, dy;  // displacement at the end
    std::int64_t stepsX, stepsY;
  };
  const Case cases[] = {
      // (100, 0) counter-clockwise: 141 moves to (0, 100).
      {"quarter", 100, 0, 142, true, 3, -100, 100, 100, 100},
      // (2, 0) clockwise full circle: 12 moves, back at the start, x from -4 to 0.
      {"full circle", 2, 0, 13, false, 0, 0, 0, 8, 8},
      // (100, 0) to (0, 100) clockwise: three quarters, 423 moves.
      {"three quarters", 100, 0, 424, false, 0, -100, 100, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install(MachineConfig{});
    Rec r;
    r.ctl = (c.ccw ? test::kCcw : 0) | test::quadrant(c.recordQuadrant) | test::kHelixPlus |
            test::kFeed;
    r.xi = c.x0;
    r.yi = c.y0;
    r.step = c.step;
    r.ff1 = r.ff2 = -1;
    r.v = 100;
    stream({r});
    machine->advance(std::uint64_t(c.step - 2) * 100);
    EXPECT_EQ(readDoneCount(), 0);  // one move left
    ASSERT_TRUE(machine->runUntilIdle());
    EXPECT_EQ(machine->nowTicks(), std::uint64_t(c.step - 1) * 100);
    EXPECT_EQ(readPositionX(), c.dx);
    EXPECT_EQ(readPositionY(), c.dy);
    EXPECT_EQ(readPositionZ(), 0);
    EXPECT_EQ(machine->log().axes[0].steps, c.stepsX);
    EXPECT_EQ(machine->log().axes[1].steps, c.stepsY);
  }
}

TEST_F(SimTest, TheRecordsQuadrantFieldSteersTheInterpolation) {
  // (100, 0) counter-clockwise must name quadrant 3; naming quadrant 0 (the step count's own
  // tie rule) sends the tool elsewhere, as it would on the real controller.
  Rec r;
  r.ctl = test::kCcw | test::quadrant(0) | test::kHelixPlus | test::kFeed;
  r.xi = 100;
  r.step = 142;
  r.ff1 = r.ff2 = -1;
  stream({r});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_NE(counters(), (std::array<std::int32_t, 4>{-100, 100, 0, 0}));
}

TEST_F(SimTest, HelixStepsAreSpreadOverTheArc) {
  // Fewer helix steps than moves: the moves set the time.
  Rec a;
  a.ctl = test::kCcw | test::quadrant(3) | test::kHelixPlus | test::kFeed;
  a.xi = 100;
  a.step = 142;
  a.helix = 50;
  a.ff1 = a.ff2 = -1;
  a.v = 100;
  stream({a});
  machine->advance(70 * 100);
  EXPECT_NEAR(readPositionZ(), 25, 1);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{-100, 100, 50, 0}));
  EXPECT_EQ(machine->nowTicks(), 141u * 100);
  // More helix steps than moves (bit 12): the helix sets the time; YZ plane moves X.
  install(MachineConfig{});
  Rec b;
  b.ctl = test::quadrant(0) | test::majorAxis(2) | test::kHelixLong | test::kFeed;
  b.xi = 2;
  b.step = 13;
  b.helix = 30;  // negative: bit 6 clear
  b.ff1 = b.ff2 = -1;
  b.v = 100;
  stream({b});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{-30, 0, 0, 0}));
  EXPECT_EQ(machine->log().axes[1].steps, 8);
  EXPECT_EQ(machine->log().axes[2].steps, 8);
  EXPECT_EQ(machine->nowTicks(), 30u * 100);
}

TEST_F(SimTest, ATRampRecordTakesExactlyTheSumOfItsTablePeriods) {
  uploadTable(kPeriods);
  Rec r = lineX(12, 1000);
  r.ramp = kRampFromRest;
  r.u1 = 4;
  r.d1 = 7;
  stream({r});
  // Levels 0 1 2 3 4 4 4 4 3 2 1 0.
  const std::uint32_t expected[] = {1000, 800, 650, 550, 500, 500, 500, 500, 550, 650, 800, 1000};
  std::uint64_t sum = 0;
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(readStepPeriod(), std::int32_t(expected[i])) << i;
    machine->advance(expected[i]);
    sum += expected[i];
    EXPECT_EQ(readPositionX(), i + 1);
  }
  EXPECT_EQ(sum, 8000u);
  EXPECT_EQ(machine->nowTicks(), 8000u);
  EXPECT_EQ(readDoneCount(), 16);
  const auto log = machine->log();
  EXPECT_EQ(log.axes[0].minPeriodTicks, 500u);
  EXPECT_DOUBLE_EQ(log.axes[0].maxRateHz, 50'000);
  // Largest rate change between neighbouring steps, over the slower step's period.
  double maxAccel = 0;
  for (int i = 1; i < 12; ++i) {
    const double p0 = expected[i - 1], p1 = expected[i];
    maxAccel = std::max(maxAccel, std::abs(25e6 / p1 - 25e6 / p0) / (std::max(p0, p1) / 25e6));
  }
  EXPECT_NEAR(log.axes[0].maxAccelHz2, maxAccel, 1.0);
}

TEST_F(SimTest, ARecordStartingAtSpeedDeceleratesFromItsRampAddress) {
  uploadTable(kPeriods);
  // Starts at level 3 (entry 5), no acceleration, ramp address at level 2 (entry 4).
  Rec r = lineX(5, 550);
  r.ramp = 2 * 4;
  r.u1 = 0;
  r.d1 = 1;
  stream({r});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(machine->nowTicks(), 550u + 550 + 650 + 800 + 1000);
}

TEST_F(SimTest, OverridesScaleFeedAndRapidRecords) {
  struct Case {
    bool feed;
    std::uint16_t g1, g0;
    std::uint64_t ticks;
  };
  const Case cases[] = {{true, 10, 10, 100'000}, {true, 20, 1, 50'000}, {true, 5, 20, 200'000},
                        {false, 20, 5, 200'000}, {false, 1, 10, 100'000}};
  for (const Case& c : cases) {
    install(MachineConfig{});
    setG1Override(c.g1);
    setG0Override(c.g0);
    Rec r = lineX(100, 1000);
    if (!c.feed) r.ctl &= ~test::kFeed;
    stream({r});
    ASSERT_TRUE(machine->runUntilIdle());
    EXPECT_EQ(machine->nowTicks(), c.ticks) << c.feed << " " << c.g1 << " " << c.g0;
  }
  // A change while the record runs applies from the next step on.
  install(MachineConfig{});
  stream({lineX(100, 1000)});
  machine->advance(50'000);
  setG1Override(20);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(machine->nowTicks(), 51'000u + 49 * 500);
}

TEST_F(SimTest, DwellAndPauseAfterSegment) {
  Rec a = lineX(10, 1000);
  a.dwellMs = 2;
  Rec b = lineX(10, 1000);
  b.ctl |= test::kPauseAfter;
  Rec c = lineX(10, 1000);
  stream({a, b, c});
  machine->advance(10'000 + 49'999);
  EXPECT_EQ(readDoneCount(), 0);  // still dwelling
  EXPECT_EQ(readStepPeriod(), 0);
  machine->advance(1);
  EXPECT_EQ(readDoneCount(), 1);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readPositionX(), 20);
  EXPECT_EQ(readDoneCount(), 2);
  EXPECT_EQ(readBreakStep(), 10);
  const std::uint16_t s = readStatus();
  EXPECT_TRUE(s & kStatusPaused);
  EXPECT_TRUE(s & kStatusQueued);  // record c waits
  machine->advance(1'000'000);
  EXPECT_EQ(readPositionX(), 20);
  // A new stream replaces the paused one: record c never runs.
  stream({});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readPositionX(), 20);
  EXPECT_EQ(readDoneCount(), 16);
}

TEST_F(SimTest, PauseDeceleratesAlongTheRampAndReportsTheExecutedSteps) {
  uploadTable(kPeriods);
  Rec r = lineX(1000, 1000);
  r.ramp = kRampFromRest;
  r.u1 = 4;
  r.d1 = 995;
  stream({r});
  machine->advance(100'000);  // cruising at 500 ticks
  const std::int32_t atRequest = readPositionX();
  ASSERT_EQ(pauseMotion(), 0);
  EXPECT_FALSE(readStatus() & kStatusPaused);  // not yet: it slows down first
  machine->advance(100'000);
  const std::uint16_t s = readStatus();
  EXPECT_TRUE(s & kStatusPaused);
  EXPECT_TRUE(s & kStatusQueued);
  EXPECT_EQ(readStepPeriod(), 0);
  const std::int32_t stopped = readPositionX();
  // The steps in progress and the way down 550, 650, 800, 1000.
  EXPECT_GE(stopped - atRequest, 4);
  EXPECT_LE(stopped - atRequest, 5);
  EXPECT_EQ(readBreakStep(), stopped);
  EXPECT_EQ(readDoneCount(), 1);  // the interrupted record is the last one counted
  // Stop, then resume the record from its break step: it ends exactly at 1000.
  ASSERT_EQ(stopMotion(), 0);
  EXPECT_EQ(readStatus() & (kStatusBusyMask | kStatusPaused), 0);
  Rec rest = r;
  rest.skip = stopped;
  rest.d1 = 995 - stopped;
  stream({rest});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readPositionX(), 1000);
  EXPECT_EQ(machine->log().axes[0].steps, 1000);
}

TEST_F(SimTest, APauseNearTheEndOfARecordSlowsDownInTheNextOne) {
  uploadTable(kPeriods);
  Rec a = lineX(8, 1000);  // accelerates to level 4 and ends at speed
  a.ramp = kRampFromRest;
  a.u1 = 4;
  Rec b = lineX(100, 500);  // starts at speed, its ramp address one level below
  b.ramp = 2 * 5;
  stream({a, b});
  machine->advance(4600);  // a's last step is under way
  pauseMotion();
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_TRUE(readStatus() & kStatusPaused);
  // b's first steps at 550, 650, 800 and 1000 ticks, then the machine holds.
  EXPECT_EQ(machine->nowTicks(), 5000u + 550 + 650 + 800 + 1000);
  EXPECT_EQ(readPositionX(), 12);
  EXPECT_EQ(readBreakStep(), 4);
  EXPECT_EQ(readDoneCount(), 2);
}

TEST_F(SimTest, PauseWhileIdleTakesEffectAtOnce) {
  ASSERT_EQ(pauseMotion(), 0);
  EXPECT_EQ(readStatus(), kStatusPaused);
  EXPECT_EQ(readBreakStep(), 0);
  ASSERT_EQ(openStream(), 0);
  EXPECT_EQ(readStatus() & kStatusPaused, 0);
}

TEST_F(SimTest, ResumedArcSkipsItsExecutedMoves) {
  Rec r;
  r.ctl = test::kCcw | test::quadrant(3) | test::kHelixPlus | test::kFeed;
  r.xi = 100;
  r.step = 142;
  r.ff1 = r.ff2 = -1;
  r.v = 100;
  r.skip = 60;
  stream({r});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(machine->nowTicks(), 81u * 100);
  // The first 60 moves were made before: the counters show only the rest of the way.
  install(MachineConfig{});
  Rec head = r;
  head.skip = 0;
  stream({head});
  machine->advance(60 * 100);
  const auto at60 = counters();
  ASSERT_TRUE(machine->runUntilIdle());
  const auto end = counters();
  install(MachineConfig{});
  stream({r});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readPositionX(), end[0] - at60[0]);
  EXPECT_EQ(readPositionY(), end[1] - at60[1]);
}

TEST_F(SimTest, StopEmptiesTheQueueAtOnce) {
  ASSERT_EQ(openStream(), 0);
  for (int i = 0; i < 3; ++i) {
    const test::Block b = test::makeBlock(std::vector<Rec>(16, lineX(100, 1000)));
    ASSERT_EQ(writeRecordBlock(b.data()), 2048);
  }
  machine->advance(250'500);
  EXPECT_EQ(readPositionX(), 250);
  ASSERT_EQ(stopMotion(), 0);
  EXPECT_EQ(readStatus(), 0);
  EXPECT_EQ(machine->snapshot().queuedRecords, 0u);
  machine->advance(10'000'000);
  EXPECT_EQ(readPositionX(), 250);
  EXPECT_EQ(readDoneCount(), 2);
  // The stream is over: a further block is refused.
  const test::Block b = test::makeBlock({lineX(5)});
  EXPECT_EQ(writeRecordBlock(b.data()), -1);
}

TEST_F(SimTest, StreamLifecycleAndBusyBits) {
  EXPECT_EQ(openStream(), 0);
  EXPECT_EQ(readStatus(), kStatusBusy);  // open, nothing queued yet
  const test::Block b = test::makeBlock({lineX(10)});
  ASSERT_EQ(writeRecordBlock(b.data()), 2048);
  EXPECT_EQ(readStatus(), kStatusBusy | kStatusQueued);
  machine->advance(20'000);
  EXPECT_EQ(readDoneCount(), 16);
  EXPECT_EQ(readStatus(), kStatusBusy);  // data may still come
  ASSERT_EQ(closeStream(), 0);
  EXPECT_EQ(readStatus(), 0);
  // A new stream counts from 0.
  stream({lineX(3)});
  EXPECT_EQ(readDoneCount(), 0);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readDoneCount(), 16);
}

TEST_F(SimTest, BlocksOfTheWrongSizeAreRefused) {
  ASSERT_EQ(openStream(), 0);
  unsigned char buf[4096] = {};
  for (std::size_t size : {0ul, 128ul, 2047ul, 2049ul, 4096ul}) {
    errno = 0;
    EXPECT_EQ(machine->write(deviceFd, buf, size), -1) << size;
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(machine->snapshot().queuedRecords, 0u);
  EXPECT_EQ(machine->log().refusedWrites, 5u);
}

TEST_F(SimTest, AFullQueueMakesTheWriterWaitAndLosesNothing) {
  MachineConfig config;
  config.queueCapacity = 32;
  install(config);
  ASSERT_EQ(openStream(), 0);
  const test::Block b = test::makeBlock(std::vector<Rec>(16, lineX(10, 100)));
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int i = 0; i < 6; ++i)
      if (writeRecordBlock(b.data()) == 2048) ++written;
  });
  // Only two blocks fit; the writer waits until execution frees room. The deadline only keeps a
  // broken build from hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(written == 2 && machine->writerWaiting()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(machine->writerWaiting());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(written, 2);
  while (written < 6) {
    machine->advance(1000);
    std::this_thread::yield();
  }
  writer.join();
  closeStream();
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readPositionX(), 6 * 16 * 10);
  EXPECT_EQ(readDoneCount(), 6 * 16);
}

TEST_F(SimTest, StopReleasesAWaitingWriterWithoutQueueingItsBlock) {
  MachineConfig config;
  config.queueCapacity = 16;
  install(config);
  ASSERT_EQ(openStream(), 0);
  const test::Block b = test::makeBlock(std::vector<Rec>(16, lineX(10, 100)));
  ASSERT_EQ(writeRecordBlock(b.data()), 2048);
  std::atomic<long> result{0};
  std::thread writer([&] { result = writeRecordBlock(b.data()); });
  // The stop must find the writer waiting: one that came after it would find an empty queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!machine->writerWaiting() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(machine->writerWaiting());
  EXPECT_EQ(result, 0);  // still waiting
  stopMotion();
  writer.join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(machine->snapshot().queuedRecords, 0u);
}

TEST_F(SimTest, JogAcceleratesToTheSeekLevelAndDeceleratesWhenReleased) {
  uploadTable(kPeriods);
  seek(3 | kSeekOutTypeBit);  // bit 31 is the output type, not part of the level
  ASSERT_EQ(setMotionControl(motionRunBit(0) | motionPlusBit(0)), 0);
  EXPECT_EQ(readStatus(), kStatusDirectMotion | kStatusBusy);
  machine->advance(1000 + 800 + 650);
  EXPECT_EQ(readPositionX(), 3);
  EXPECT_EQ(readStepPeriod(), 550);
  machine->advance(550 * 10);
  EXPECT_EQ(readPositionX(), 13);
  EXPECT_EQ(readStepPeriod(), 550);  // held at level 3
  ASSERT_EQ(setMotionControl(0), 0);
  ASSERT_TRUE(machine->runUntilIdle());
  // The step in progress, then 650, 800, 1000.
  EXPECT_EQ(readPositionX(), 17);
  EXPECT_EQ(readStatus(), 0);
  // Y minus without a table falls back to the default period.
  install(MachineConfig{});
  setMotionControl(motionRunBit(1));
  machine->advance(25'000 * 4);
  EXPECT_EQ(readPositionY(), -4);
  setMotionControl(kMotionIgnoreLimits);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readPositionY(), -5);  // the step in progress completes
}

TEST_F(SimTest, DirectMotionIsIgnoredWhileAStreamOwnsTheMachine) {
  stream({lineX(10)});
  setMotionControl(motionRunBit(1) | motionPlusBit(1));
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{10, 0, 0, 0}));
}

TEST_F(SimTest, HomingStopsAtTheSwitchAndZeroesTheCounter) {
  MachineConfig config;
  config.homeSwitchSteps = {-40, -50, 30};
  config.travelMinSteps = {-100, -100, -100, -100};
  config.travelMaxSteps = {100, 100, 100, 100};
  install(config);
  uploadTable(kPeriods);
  seek(4);
  // Away from the switch: the end of travel is reached without the event.
  setMotionControl(motionHomeBit(0) | motionPlusBit(0));
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readStatus(), kStatusSeekFailed);
  EXPECT_EQ(machine->log().toolSteps[0], 100);
  // X and Y towards minus, Z towards plus, at the same time.
  setPositions(12345, 500, -7, 9);
  ASSERT_EQ(setMotionControl(motionHomeBit(0) | motionHomeBit(1) | motionHomeBit(2) |
                             motionPlusBit(2)),
            0);
  EXPECT_EQ(readStatus() & kStatusSeekFailed, 0);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{0, 0, 0, 9}));
  EXPECT_EQ(machine->log().toolSteps, (std::array<std::int64_t, 4>{-40, -50, 30, 0}));
  EXPECT_EQ(readStatus(), 0);
  // On the switch already: home at once.
  setPositions(5, 5, 5, 5);
  setMotionControl(motionHomeBit(0));
  EXPECT_EQ(readStatus(), 0);
  EXPECT_EQ(readPositionX(), 0);
}

TEST_F(SimTest, GaugeSeekLatchesTheZCounterOrGivesUp) {
  MachineConfig config;
  config.gaugeZSteps = -300;
  config.travelMinSteps = {-1000, -1000, -1000, -1000};
  install(config);
  seek(2);
  setPositions(0, 0, 1000, 0);
  ASSERT_EQ(setMotionControl(kMotionSeekGauge | kMotionIgnoreLimits), 0);
  EXPECT_TRUE(readStatus() & kStatusDirectMotion);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readProbePosition(), 700);
  EXPECT_EQ(readPositionZ(), 700);
  EXPECT_EQ(readStatus(), 0);
  // The gauge below the travel: Z reaches the end and the seek fails.
  machine->setGaugeZ(-5000);
  setMotionControl(kMotionSeekGauge);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readStatus(), kStatusSeekFailed);
  EXPECT_EQ(machine->log().toolSteps[2], -1000);
  EXPECT_EQ(readProbePosition(), 700);
  // A new stream (the next approach) or a new seek clears the failure.
  ASSERT_EQ(openStream(), 0);
  EXPECT_EQ(readStatus() & kStatusSeekFailed, 0);
  closeStream();
  setMotionControl(kMotionSeekGauge);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readStatus(), kStatusSeekFailed);
  setMotionControl(motionRunBit(0) | motionPlusBit(0));
  EXPECT_EQ(readStatus() & kStatusSeekFailed, 0);
}

TEST_F(SimTest, SoftLimitsStopEverythingUnlessIgnored) {
  setLimitXPlus(50);
  setLimitYMinus(-20);
  setMotionControl(0);  // limits active, as a program stream starts
  stream({lineX(100), lineX(100)});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readPositionX(), 50);
  EXPECT_EQ(readStatus(), kStatusLimitPlus);
  EXPECT_EQ(machine->snapshot().queuedRecords, 0u);
  // The same with limits ignored passes the limit.
  setMotionControl(kMotionIgnoreLimits);
  stream({lineX(100)});
  EXPECT_EQ(readStatus() & kStatusLimitMask, 0);  // a new stream clears the report
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readPositionX(), 150);
  // A jog towards the minus limit.
  setMotionControl(motionRunBit(1));
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readPositionY(), -20);
  EXPECT_EQ(readStatus(), kStatusLimitMinus);
}

TEST_F(SimTest, HardLimitSwitchAndShutdownRequestFromThePanel) {
  stream({lineX(1000)});
  machine->advance(10'500);
  machine->tripLimitSwitch(false);
  EXPECT_EQ(readStatus(), kStatusLimitMinus);
  machine->advance(1'000'000);
  EXPECT_EQ(readPositionX(), 10);
  machine->setShutdownRequest(true);
  EXPECT_EQ(readStatus(), kStatusLimitMinus | kStatusShutdown);
  machine->setShutdownRequest(false);
  EXPECT_EQ(readStatus() & kStatusShutdown, 0);
}

TEST_F(SimTest, LockedAxesCountWithoutMovingTheTool) {
  setPositions(0, 0, 1000, 0);
  setAxisLock(kLockZ);
  Rec r;  // (300, 0, -3000, 0): Z major, X minor 1
  r.ctl = test::kLinear | test::majorAxis(2) | test::kDirMinor1 | test::kDirMinor2 |
          test::kDirMinor3 | test::kFeed;
  r.step = r.fz1 = 3000;
  r.ff1 = -600;
  r.v = 10;
  stream({r});
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{300, 0, -2000, 0}));
  EXPECT_EQ(machine->log().toolSteps, (std::array<std::int64_t, 4>{300, 0, 0, 0}));
  // Machine lock: a jog counts X while the tool stays.
  setAxisLock(kLockAll);
  setMotionControl(motionRunBit(0) | motionPlusBit(0));
  machine->advance(25'000 * 400);
  setMotionControl(0);
  ASSERT_TRUE(machine->runUntilIdle());
  EXPECT_EQ(readPositionX(), 300 + 401);  // 400 steps and the one in progress
  EXPECT_EQ(machine->log().toolSteps[0], 300);
}

TEST_F(SimTest, HandWheelMovesTheSelectedAxesByItsRatio) {
  machine->handWheelDetent(1);  // off: nothing
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  setHandWheelAxes(handWheelWord(1));
  setHandWheelRatio(10);
  machine->handWheelDetent(1);
  machine->handWheelDetent(1);
  machine->handWheelDetent(-1);
  EXPECT_EQ(readPositionY(), 10);
  setHandWheelRatio(4);
  machine->handWheelDetent(-1);
  EXPECT_EQ(readPositionY(), 6);
  EXPECT_EQ(machine->log().toolSteps[1], 6);
  // Several axes at once follow the wheel together: X, Y and Z (word 15), then X and Z.
  setHandWheelAxes(15);
  machine->handWheelDetent(2);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{8, 14, 8, 0}));
  setHandWheelAxes(1 | 2 | 8);
  machine->handWheelDetent(-1);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{4, 14, 4, 0}));
}

TEST_F(SimTest, MissingNodeFailsOpenWithTheDeviceMessage) {
  closeDevice();
  machine->setPresent(false);
  EXPECT_EQ(openDevice(false), -1);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "Unable to find tarnex_fpga device.\n");
  machine->setPresent(true);
  EXPECT_EQ(openDevice(false), 0);
  EXPECT_GT(deviceFd, 0);
}

TEST_F(SimTest, RealTimeModeRunsOnItsOwnThread) {
  machine->startRealTime(100);
  stream({lineX(200, 2500)});  // 20 ms of machine time
  bool idle = false;
  for (int i = 0; i < 400 && !idle; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    idle = (readStatus() & kStatusBusyMask) == 0;
  }
  machine->stopRealTime();
  EXPECT_TRUE(idle);
  EXPECT_EQ(readPositionX(), 200);
  EXPECT_EQ(machine->snapshot().timeScale, 100);
}

// The peaks over the 20 ms window: a T ramp built for 100 000 steps/s² from 200 to 20 000
// steps/s, cruising at 1250 ticks, gives X its cruise speed and its table's acceleration (the
// jump from rest to the start speed, 200 steps/s in a 20 ms window, and the steps' whole ticks
// add up to 5 %). Y, stepping on every third X step by the error terms, gets a third of each:
// its uneven steps add no acceleration of their own worth speaking of (a measurement from one
// step to the next would see each of its steps as a jump from rest). The hand wheel's steps take
// no time and are not counted.
TEST_F(SimTest, PeaksAreEachAxisSpeedAndAccelerationOverTheWindow) {
  std::vector<std::uint32_t> periods;
  for (double t = 1.0 / 200; t >= 1.0 / 20000; t = t / (1 + 100000 * t * t))
    periods.push_back(static_cast<std::uint32_t>(t * 25e6));
  periods.push_back(1250);
  uploadTable(periods);
  const int levels = static_cast<int>(periods.size()) - 1;
  const int steps = 3 * levels + 60000;
  Rec r = lineX(steps, periods[0]);
  r.ff1 = -2 * (steps / 3);  // Y: a third of the steps
  r.ramp = kRampFromRest;
  r.u1 = levels;
  r.d1 = steps - levels - 1;
  stream({r});
  ASSERT_TRUE(machine->runUntilIdle());
  const auto log = machine->log();
  EXPECT_NEAR(log.axes[0].peakSpeedHz, 20000, 1);
  EXPECT_NEAR(log.axes[0].peakAccelHz2, 100000, 5000);
  EXPECT_NEAR(log.axes[1].peakSpeedHz, 20000.0 / 3, 20);
  EXPECT_NEAR(log.axes[1].peakAccelHz2, log.axes[0].peakAccelHz2 / 3, 1500);
  EXPECT_EQ(log.axes[2].peakSpeedHz, 0);

  setHandWheelAxes(handWheelWord(2));
  setHandWheelRatio(100);
  machine->handWheelDetent(5);
  EXPECT_EQ(readPositionZ(), 500);
  EXPECT_EQ(machine->log().axes[2].peakSpeedHz, 0);
  EXPECT_EQ(machine->log().axes[2].peakAccelHz2, 0);
}

}  // namespace
}  // namespace tarnex
