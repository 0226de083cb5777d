// MotionDevice against a recording backend: every request's number and argument bytes, the
// device-free check and its two messages, the busy test and the record block write.
#include "device/device_backend.h"
#include "device/motion_device.h"

#include "core/run_state.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <vector>

namespace tarnex {
namespace {

// One request as the backend saw it. `nullArg` is kept apart from `arg` because an empty `arg` can
// also mean that a real pointer came while `argBytes` was 0.
struct Call {
  unsigned long request = 0;
  std::vector<unsigned char> arg;  // the bytes the driver would read, `argBytes` long
  bool nullArg = false;
};

// Answers reads with `readValue` (little-endian, as wide as the caller's argument) and records
// what is written. `argBytes` tells it how many bytes the next request's argument has.
class RecordingBackend : public DeviceBackend {
 public:
  // Returns `openResult` whatever the path, so a test plays a missing device by setting it to -1
  // or 0.
  int open(const char* path, int flags) override {
    openedPath = path;
    openFlags = flags;
    ++opens;
    return openResult;
  }
  int ioctl(int fd, unsigned long request, void* arg) override {
    lastFd = fd;
    Call c;
    c.request = request;
    c.nullArg = arg == nullptr;
    // The width of the caller's argument cannot be seen from here, so a test sets `argBytes`
    // before the request; a value above the real width would overrun the caller's variable. The
    // top two bits of a Linux request give its direction: 0x80026C01 >> 30 is 2, a read, and
    // 0x40106C05 >> 30 is 1, a write. A read copies from the 8-byte `readValue`, so `argBytes`
    // must not exceed 8 for reads.
    if (arg && argBytes > 0) {
      // Reads: the driver fills the argument; writes: the driver copies it in.
      if ((request >> 30) == 2) std::memcpy(arg, &readValue, argBytes);
      const auto* p = static_cast<const unsigned char*>(arg);
      c.arg.assign(p, p + argBytes);
    }
    calls.push_back(c);
    // By now the call is recorded and a read has filled its argument, so a 0 from a failed read
    // shows that the wrapper dropped the bytes it was given.
    if (failRequests) {
      errno = EIO;
      return -1;
    }
    return 0;
  }
  long write(int fd, const void* data, std::size_t bytes) override {
    lastFd = fd;
    written.push_back(bytes);
    firstByte = static_cast<const unsigned char*>(data)[0];
    return static_cast<long>(bytes);
  }
  int close(int fd) override {
    closed.push_back(fd);
    return 0;
  }

  // Differs from the starting value of `lastFd`, so a 7 found there proves that the stored
  // descriptor was passed on.
  int openResult = 7;
  int opens = 0;
  std::string openedPath;
  int openFlags = 0;
  int lastFd = 0;
  // Stays in force until a test changes it; it is not reset after a request.
  std::size_t argBytes = 0;
  std::int64_t readValue = 0;
  bool failRequests = false;
  std::vector<Call> calls;
  std::vector<std::size_t> written;
  std::vector<int> closed;
  unsigned char firstByte = 0;
};

class MotionDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunState();
    // Installing a backend also closes a descriptor left open, so a test starts with `deviceFd` at
    // -1.
    setDeviceBackend(&backend);
  }
  void TearDown() override {
    // Must happen while `backend` still exists, because the device layer goes on using the
    // installed object and closes the descriptor through it.
    setDeviceBackend(nullptr);
    resetRunState();
  }
  // The ASSERT leaves only this helper, so after a failed open the test body still runs on.
  void open() { ASSERT_EQ(openDevice(false), 0); }

  test::RecordingHost host;
  RecordingBackend backend;
};

// The low `n` bytes of `v`, lowest first: le(0xFFFFFFFB, 4) gives FB FF FF FF, which is -5 as a
// 32-bit integer. `n` may be at most 8, since a shift by 64 bits is undefined.
std::vector<unsigned char> le(std::uint64_t v, std::size_t n) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  return out;
}

TEST_F(MotionDeviceTest, EveryRequestHasItsNumberAndArgumentWidth) {
  open();
  struct Case {
    const char* name;
    std::function<void()> call;
    unsigned long request;
    std::size_t argBytes;          // 0: no argument (null pointer)
    std::vector<unsigned char> in;  // expected bytes for writes; empty for reads
  };
  const SeekWords seek{0x80000005u, 4, 50, 125};
  std::vector<unsigned char> seekBytes;
  for (std::uint32_t w : {0x80000005u, 4u, 50u, 125u}) {
    auto b = le(w, 4);
    seekBytes.insert(seekBytes.end(), b.begin(), b.end());
  }
  std::vector<unsigned char> posBytes;
  for (std::int32_t p : {1, -2, 300000, -4}) {
    auto b = le(static_cast<std::uint32_t>(p), 4);
    posBytes.insert(posBytes.end(), b.begin(), b.end());
  }
  // The numbers are written out instead of taken from the header, so a changed constant fails
  // here. Example: 0x40106C05 is direction 1 (write), size 0x10 = 16 bytes, type 0x6C and number
  // 5.
  const std::vector<Case> cases = {
      {"readStatus", [] { readStatus(); }, 0x80026C01, 2, {}},
      {"readProbePosition", [] { readProbePosition(); }, 0x80046C02, 4, {}},
      {"readStepPeriod", [] { readStepPeriod(); }, 0x80046C03, 4, {}},
      {"startSeek", [&] { startSeek(seek); }, 0x40106C05, 16, seekBytes},
      {"openStream", [] { openStream(); }, 0x6C0B, 0, {}},
      {"closeStream", [] { closeStream(); }, 0x6C0C, 0, {}},
      {"readDoneCount", [] { readDoneCount(); }, 0x80046C0F, 4, {}},
      {"pauseMotion", [] { pauseMotion(); }, 0x6C10, 0, {}},
      {"readPositionX", [] { readPositionX(); }, 0x80046C12, 4, {}},
      {"readPositionY", [] { readPositionY(); }, 0x80046C13, 4, {}},
      {"readPositionZ", [] { readPositionZ(); }, 0x80046C14, 4, {}},
      {"readPositionA", [] { readPositionA(); }, 0x80046C17, 4, {}},
      {"setMotionControl", [] { setMotionControl(0x2013); }, 0x40026C19, 2, {0x13, 0x20}},
      {"setConfigWord", [] { setConfigWord(0x0C31); }, 0x40026C1A, 2, {0x31, 0x0C}},
      {"stopMotion", [] { stopMotion(); }, 0x6C1B, 0, {}},
      {"setLimitXPlus", [] { setLimitXPlus(100000); }, 0x40046C1C, 4, le(100000, 4)},
      {"setLimitXMinus", [] { setLimitXMinus(-5); }, 0x40046C1D, 4, le(0xFFFFFFFBu, 4)},
      {"setLimitYPlus", [] { setLimitYPlus(1); }, 0x40046C1E, 4, le(1, 4)},
      {"setLimitYMinus", [] { setLimitYMinus(2); }, 0x40046C1F, 4, le(2, 4)},
      {"setLimitZPlus", [] { setLimitZPlus(3); }, 0x40046C20, 4, le(3, 4)},
      {"setLimitZMinus", [] { setLimitZMinus(4); }, 0x40046C21, 4, le(4, 4)},
      {"setLimit(Z,-)", [] { setLimit(2, false, 9); }, 0x40046C21, 4, le(9, 4)},
      {"setLimit(Y,+)", [] { setLimit(1, true, 8); }, 0x40046C1E, 4, le(8, 4)},
      {"setPositions", [] { setPositions(1, -2, 300000, -4); }, 0x40006C24, 16, posBytes},
      {"setHostState", [] { setHostState(3); }, 0x40026C25, 2, {3, 0}},
      {"setHandWheelAxes", [] { setHandWheelAxes(handWheelWord(0)); }, 0x40026C26, 2, {3, 0}},
      {"setG1Override", [] { setG1Override(12); }, 0x40026C27, 2, {12, 0}},
      {"setG0Override", [] { setG0Override(7); }, 0x40026C28, 2, {7, 0}},
      {"setHandWheelRatio", [] { setHandWheelRatio(10); }, 0x40026C29, 2, {10, 0}},
      {"setAxisLock", [] { setAxisLock(kLockAll); }, 0x40026C2A, 2, {15, 0}},
      {"readBreakStep", [] { readBreakStep(); }, 0x80046C2B, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.calls.clear();
    // Has to be set before the call, because the backend uses it while the request runs.
    backend.argBytes = c.argBytes;
    c.call();
    ASSERT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(backend.calls[0].request, c.request) << std::hex << backend.calls[0].request;
    EXPECT_EQ(backend.calls[0].nullArg, c.argBytes == 0);
    EXPECT_EQ(backend.lastFd, 7);
    // Read cases leave `in` empty, so for them only the number, the pointer and the descriptor are
    // compared.
    if (!c.in.empty()) {
      EXPECT_EQ(backend.calls[0].arg, c.in);
    }
    // Every request is type 'l'; sized requests carry their width (setPositions has 0).
    EXPECT_EQ((c.request >> 8) & 0xFF, 0x6Cu);
    if (c.request != request::setPositions) {
      EXPECT_EQ((c.request >> 16) & 0x3FFF, c.argBytes);
    }
  }
}

TEST_F(MotionDeviceTest, ReadsReturnTheDriverValueAndZeroOrMinusOneOnFailure) {
  open();
  backend.argBytes = 2;
  backend.readValue = 0x102C;
  EXPECT_EQ(readStatus(), 0x102C);
  backend.argBytes = 4;
  backend.readValue = -123456;
  EXPECT_EQ(readPositionZ(), -123456);
  EXPECT_EQ(readPosition(3), -123456);
  EXPECT_EQ(readDoneCount(), -123456);
  // `readValue` is still -123456, so the results below come from the failure path and not from the
  // driver's bytes.
  backend.failRequests = true;
  EXPECT_EQ(readPositionX(), 0);
  EXPECT_EQ(readDoneCount(), -1);
  // Back to two bytes before the status read: the backend fills the argument even when it fails,
  // and four bytes would not fit a two-byte status.
  backend.argBytes = 2;
  EXPECT_EQ(readStatus(), 0);
}

TEST_F(MotionDeviceTest, RequestsWithoutAnOpenDescriptorDoNotReachTheBackend) {
  EXPECT_EQ(setMotionControl(0), -1);
  EXPECT_EQ(readDoneCount(), -1);
  // The literal is far shorter than a record block; this works because the descriptor is checked
  // before the data is touched.
  EXPECT_EQ(writeRecordBlock("x"), -1);
  EXPECT_TRUE(backend.calls.empty());
  EXPECT_TRUE(backend.written.empty());
}

TEST_F(MotionDeviceTest, OpenDeviceStoresTheDescriptorAndReusesIt) {
  EXPECT_EQ(openDevice(true), 0);
  EXPECT_EQ(deviceFd, 7);
  EXPECT_EQ(backend.openedPath, "/dev/tarnex_fpga");
  EXPECT_EQ(backend.openFlags & O_ACCMODE, O_RDWR);
  EXPECT_EQ(openDevice(false), 0);
  EXPECT_EQ(backend.opens, 1);
  EXPECT_TRUE(host.warnings.empty());
  closeDevice();
  EXPECT_EQ(deviceFd, -1);
  EXPECT_EQ(backend.closed, std::vector<int>{7});
  closeDevice();  // closing twice closes nothing more
  EXPECT_EQ(backend.closed.size(), 1u);
}

TEST_F(MotionDeviceTest, OpenDeviceDuringARunRefusesWithItsMessageEvenWhenOpen) {
  open();
  // Set after the open, so the refusal below shows that the run check comes before the reuse of an
  // open descriptor. `TearDown` clears it again.
  runActive = true;
  EXPECT_EQ(openDevice(true), -1);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "tarnex_fpga device already opend.\n");
  EXPECT_EQ(deviceFd, 7);  // the run keeps its descriptor
  EXPECT_EQ(openDevice(false), 0);  // the run's own callers pass
  EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(MotionDeviceTest, MissingDeviceWarnsAndEveryCallTriesAgain) {
  // Both -1 and 0 count as no device, but only 0 is a real descriptor and has to be closed.
  for (int result : {-1, 0}) {
    SCOPED_TRACE(result);
    host.warnings.clear();
    backend.openResult = result;
    EXPECT_EQ(openDevice(false), -1);
    EXPECT_EQ(deviceFd, -1);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], "Unable to find tarnex_fpga device.\n");
  }
  // Descriptor 0 is not taken for the device: it is handed back, not leaked.
  EXPECT_EQ(backend.closed, std::vector<int>{0});
  backend.openResult = 9;
  EXPECT_EQ(openDevice(false), 0);
  EXPECT_EQ(deviceFd, 9);
  // Two failed opens and one good one: a failure is not remembered.
  EXPECT_EQ(backend.opens, 3);
}

TEST_F(MotionDeviceTest, BusyMeansBitTwoThreeOrFive) {
  open();
  backend.argBytes = 2;
  // The busy mask is 0x04 | 0x08 | 0x20 = 0x2C. 0xFFD3 has every bit except those three and is
  // idle, while 0x102C has all three and is busy.
  const std::pair<std::uint16_t, bool> cases[] = {
      {0x0000, false}, {0x0004, true},  {0x0008, true},  {0x0020, true},  {0x0001, false},
      {0x0002, false}, {0x0010, false}, {0x0040, false}, {0x1000, false}, {0x1053, false},
      {0xFFD3, false}, {0x102C, true}};
  for (auto [status, busy] : cases) {
    backend.readValue = status;
    EXPECT_EQ(isBusy(), busy) << std::hex << status;
  }
}

TEST_F(MotionDeviceTest, TableDownloadCarriesTheWordCountInTheSizeField) {
  open();
  // One word longer than the largest accepted count, so the refused call with 32768 still points
  // at enough memory.
  std::vector<std::uint32_t> table(32768, 0);
  table[0] = 1000;
  backend.argBytes = 4;
  EXPECT_EQ(downloadUpDownTable(table.data(), 1000), 0);
  ASSERT_EQ(backend.calls.size(), 1u);
  // 1000 is 0x3E8, and 0x40006C06 + 0x3E8 * 0x10000 = 0x43E86C06. The argument is the table
  // itself, so its first word comes back as the recorded bytes.
  EXPECT_EQ(backend.calls[0].request, 0x43E86C06ul);
  EXPECT_EQ(backend.calls[0].arg, le(1000, 4));
  // The sum is 0xBFFF6C06: counts from 16384 up carry into the direction bits. The recording
  // backend therefore takes this request for a read and overwrites `table[0]` with `readValue`,
  // which is 0.
  EXPECT_EQ(request::downloadUpDownTable(32767), 0x40006C06ul + 32767ul * 0x10000ul);
  EXPECT_EQ(downloadUpDownTable(table.data(), 32767), 0);
  // Too large or empty tables never reach the driver.
  EXPECT_EQ(downloadUpDownTable(table.data(), 32768), -1);
  EXPECT_EQ(downloadUpDownTable(table.data(), 0), -1);
  EXPECT_EQ(backend.calls.size(), 2u);
  backend.failRequests = true;
  EXPECT_EQ(downloadUpDownTable(table.data(), 10), -1);
}

TEST_F(MotionDeviceTest, RecordBlocksAreWrittenWhole) {
  open();
  unsigned char block[2048] = {0x5A};
  EXPECT_EQ(writeRecordBlock(block), 2048);
  EXPECT_EQ(backend.written, std::vector<std::size_t>{2048});
  EXPECT_EQ(backend.firstByte, 0x5A);
  EXPECT_EQ(backend.lastFd, 7);
}

TEST(MotionWords, ConfigurationHandWheelLockAndSeekWords) {
  ConfigWordFields f;
  EXPECT_EQ(makeConfigWord(f), 0);
  f.motorPolarity[0] = f.motorPolarity[3] = true;
  f.machZeroValid = true;
  f.zeroPolarity[2] = true;
  f.graPolarity = true;
  f.psenPolarity = true;
  // The whole word is compared, 0xD19, so this fixes the set of bits but not which field owns
  // which one.
  EXPECT_EQ(makeConfigWord(f), 0x0001 | 0x0008 | 0x0010 | 0x0100 | 0x0400 | 0x0800);
  ConfigWordFields g;
  g.graSignalValid = true;
  g.zeroPolarity[0] = true;
  EXPECT_EQ(makeConfigWord(g), 0x0020 | 0x0040);

  // Bit 0 is set for each of these axes, plus bit axis + 1: axis 2 gives 1 | 8 = 9.
  EXPECT_EQ(handWheelWord(0), 3);
  EXPECT_EQ(handWheelWord(1), 5);
  EXPECT_EQ(handWheelWord(2), 9);
  EXPECT_EQ(lockBit(2), kLockZ);

  EXPECT_EQ(motionRunBit(2) | motionPlusBit(2), 0x30);
  EXPECT_EQ(motionHomeBit(0), 0x100);
  EXPECT_EQ(motionHomeBit(2), 0x400);

  // The ramp address fits 2 * n + 2 in both samples: 1 gives 4 and 301 gives 604.
  const SeekWords a = makeSeekWords(0x80000123u, false, 1, 2, 3);
  EXPECT_EQ(a.speedLevel, 0x123u);  // outType 0 clears bit 31 even for a large level
  EXPECT_EQ(a.rampAddress, 4u);
  EXPECT_EQ(a.dirDelayTicks, 50u);
  EXPECT_EQ(a.stepDelayTicks, 125u);
  const SeekWords b = makeSeekWords(7, true, 301, 0, 4);
  EXPECT_EQ(b.speedLevel, 0x80000007u);
  EXPECT_EQ(b.rampAddress, 604u);
}

TEST(DeviceBackendSeam, InstallingABackendClosesTheOldDescriptor) {
  RecordingBackend first, second;
  setDeviceBackend(&first);
  ASSERT_EQ(openDevice(false), 0);
  // The close must reach `first`, which opened the descriptor, and not the backend that replaces
  // it.
  setDeviceBackend(&second);
  EXPECT_EQ(first.closed, std::vector<int>{7});
  EXPECT_EQ(deviceFd, -1);
  EXPECT_EQ(&deviceBackend(), &second);
  // Both backends are locals, so the default one has to be back in place before they go out of
  // scope.
  setDeviceBackend(nullptr);
  EXPECT_NE(dynamic_cast<PosixBackend*>(&deviceBackend()), nullptr);
}

}  // namespace
}  // namespace tarnex
