/*
 * Turns calls from the rest of the program into requests on one shared descriptor, sent through
 * the installed backend. Control requests pass through deviceIoctl, which fails with EBADF until
 * openDevice has succeeded; record blocks make the same check and then use the backend's write.
 * Four commands (seek, open stream, pause, stop) are also counted on the way. The feed override is
 * the one setting with remembered state here: the operator's value and the feeder's cap meet under
 * a mutex, and the lower one is sent.
 */
#include "device/motion_device.h"

#include <algorithm>
#include <mutex>

#include "core/host.h"
#include "core/run_state.h"
#include "device/device_backend.h"

#include <cerrno>
#include <fcntl.h>

namespace tarnex {

// Only values above 0 count as open. It is atomic because the GUI thread and the feeder both use
// it.
std::atomic<int> deviceFd{-1};

// The run check comes before the check for an open descriptor, so with refuseWhileRunning set the
// call returns -1 during a run even if the device is already open. Otherwise an open device is
// kept and 0 returned.
int openDevice(bool refuseWhileRunning) {
  if (refuseWhileRunning && runActive) {
    host().warn(kDeviceBusyText);
    return -1;
  }
  if (deviceFd > 0) return 0;
  const int fd = deviceBackend().open(kDevicePath, O_RDWR);
  if (fd > 0) {
    deviceFd = fd;
    return 0;
  }
  // Descriptor 0 would be stdin taken over; a valid but unusable number is closed again.
  if (fd == 0) deviceBackend().close(fd);
  host().warn(kDeviceMissingText);
  return -1;
}

void closeDevice() {
  // Taking the descriptor and marking the device closed is one atomic step, so two callers cannot
  // both close the same number.
  const int fd = deviceFd.exchange(-1);
  if (fd > 0) deviceBackend().close(fd);
}

// A failed status read yields 0 and therefore counts as not busy.
bool isBusy() { return (readStatus() & kStatusBusyMask) != 0; }

int deviceIoctl(unsigned long requestNumber, void* arg) {
  const int fd = deviceFd;
  if (fd <= 0) {
    errno = EBADF;
    return -1;
  }
  return deviceBackend().ioctl(fd, requestNumber, arg);
}

namespace {

// A failed request returns onFailure, which a caller cannot tell from a real reading of the same
// value.
std::int32_t read32(unsigned long req, std::int32_t onFailure = 0) {
  std::int32_t value = 0;
  if (deviceIoctl(req, &value) < 0) return onFailure;
  return value;
}

int write16(unsigned long req, std::uint16_t value) { return deviceIoctl(req, &value); }
int write32(unsigned long req, std::int32_t value) { return deviceIoctl(req, &value); }
int noArg(unsigned long req) { return deviceIoctl(req, nullptr); }

std::atomic<std::uint64_t> motionCommands{0};

int motionCommand(unsigned long req, void* arg) {
  // Counted before the request is made, so failed attempts count too. Relaxed order is enough
  // because the counter publishes no other data.
  motionCommands.fetch_add(1, std::memory_order_relaxed);
  return deviceIoctl(req, arg);
}

}  // namespace

// Bits 0-3 hold the motor polarities, 6-8 the zero polarities; bit 9 stays 0. With only
// motorPolarity[0], motorPolarity[2] and machZeroValid set, the word is 1 + 4 + 16 = 21.
std::uint16_t makeConfigWord(const ConfigWordFields& f) {
  unsigned w = 0;
  for (int i = 0; i < 4; ++i) w |= unsigned(f.motorPolarity[i]) << i;
  w |= unsigned(f.machZeroValid) << 4;
  w |= unsigned(f.graSignalValid) << 5;
  for (int i = 0; i < 3; ++i) w |= unsigned(f.zeroPolarity[i]) << (6 + i);
  w |= unsigned(f.graPolarity) << 10;
  w |= unsigned(f.psenPolarity) << 11;
  return static_cast<std::uint16_t>(w);
}

// The out-type bit of speedLevel is overwritten by outTypeOne, whatever the caller left there. The
// step delay includes the direction delay: dirPulse 2 and stepPer 3 give 50 and 125 ticks. A
// blockBase of 4 gives ramp address 10.
SeekWords makeSeekWords(std::uint32_t speedLevel, bool outTypeOne, int blockBase,
                        std::uint32_t dirPulse, std::uint32_t stepPer) {
  SeekWords s;
  s.speedLevel = (speedLevel & ~kSeekOutTypeBit) | (outTypeOne ? kSeekOutTypeBit : 0u);
  s.rampAddress = static_cast<std::uint32_t>(2 * (blockBase + 1));
  s.dirDelayTicks = dirPulse * 25u;
  s.stepDelayTicks = (dirPulse + stepPer) * 25u;
  return s;
}

std::uint16_t readStatus() {
  std::uint16_t status = 0;
  if (deviceIoctl(request::readStatus, &status) < 0) return 0;
  return status;
}
std::int32_t readProbePosition() { return read32(request::readProbePosition); }
std::int32_t readStepPeriod() { return read32(request::readStepPeriod); }

int startSeek(const SeekWords& words) {
  std::uint32_t args[4] = {words.speedLevel, words.rampAddress, words.dirDelayTicks,
                           words.stepDelayTicks};
  return motionCommand(request::startSeek, args);
}

// The word count becomes part of the request number, so it is checked first: 1 to kMaxTableWords -
// 1.
int downloadUpDownTable(const std::uint32_t* table, std::uint32_t words) {
  if (table == nullptr || words == 0 || words >= kMaxTableWords) {
    errno = EINVAL;
    return -1;
  }
  return deviceIoctl(request::downloadUpDownTable(words), const_cast<std::uint32_t*>(table));
}

int openStream() { return motionCommand(request::openStream, nullptr); }
int closeStream() { return noArg(request::closeStream); }
// Failure gives -1 here, not 0, so it stays distinct from a count of zero.
std::int32_t readDoneCount() { return read32(request::readDoneCount, -1); }
int pauseMotion() { return motionCommand(request::pauseMotion, nullptr); }
std::int32_t readPositionX() { return read32(request::readPositionX); }
std::int32_t readPositionY() { return read32(request::readPositionY); }
std::int32_t readPositionZ() { return read32(request::readPositionZ); }
std::int32_t readPositionA() { return read32(request::readPositionA); }

std::int32_t readPosition(int axis) {
  switch (axis) {
    case 0: return readPositionX();
    case 1: return readPositionY();
    case 2: return readPositionZ();
    case 3: return readPositionA();
    default: return 0;
  }
}

int setMotionControl(std::uint16_t word) { return write16(request::setMotionControl, word); }
int setConfigWord(std::uint16_t word) { return write16(request::setConfigWord, word); }
int stopMotion() { return motionCommand(request::stopMotion, nullptr); }

std::uint64_t motionCommandCount() { return motionCommands.load(std::memory_order_relaxed); }
int setLimitXPlus(std::int32_t steps) { return write32(request::setLimitXPlus, steps); }
int setLimitXMinus(std::int32_t steps) { return write32(request::setLimitXMinus, steps); }
int setLimitYPlus(std::int32_t steps) { return write32(request::setLimitYPlus, steps); }
int setLimitYMinus(std::int32_t steps) { return write32(request::setLimitYMinus, steps); }
int setLimitZPlus(std::int32_t steps) { return write32(request::setLimitZPlus, steps); }
int setLimitZMinus(std::int32_t steps) { return write32(request::setLimitZMinus, steps); }

// Y minus is axis 1, so the offset is 2 * 1 + 1 = 3, the fourth request. Axis 3 has no limit
// request and is refused with EINVAL.
int setLimit(int axis, bool plus, std::int32_t steps) {
  if (axis < 0 || axis > 2) {
    errno = EINVAL;
    return -1;
  }
  // The six requests are consecutive: X+, X-, Y+, Y-, Z+, Z-.
  return write32(request::setLimitXPlus + unsigned(2 * axis + (plus ? 0 : 1)), steps);
}

int setPositions(const std::int32_t positions[4]) {
  // The backend takes a non-const pointer, so it gets a copy and the caller's array stays
  // untouched.
  std::int32_t args[4] = {positions[0], positions[1], positions[2], positions[3]};
  return deviceIoctl(request::setPositions, args);
}
int setPositions(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a) {
  const std::int32_t p[4] = {x, y, z, a};
  return setPositions(p);
}

int setHostState(std::uint16_t state) { return write16(request::setHostState, state); }
int setHandWheelAxes(std::uint16_t word) { return write16(request::setHandWheelAxes, word); }
namespace {
// The feed override the controller runs with is the operator's value held down to the cap of
// the records in its queue; both change from two threads (the slider on the GUI thread, the cap
// on the feeder's), so the value sent is decided and sent under one lock.
std::mutex g1OverrideMutex;
std::uint16_t g1Requested = 10;
std::uint16_t g1Cap = kNoG1OverrideCap;
std::uint16_t g1Sent = 0;  // 0: nothing sent yet

// The caller must hold g1OverrideMutex. With a cap of 8, a request of 12 gives 8 and a request of
// 5 stays 5.
std::uint16_t heldG1Override() {
  return g1Cap >= kNoG1OverrideCap ? g1Requested : std::min(g1Requested, g1Cap);
}

// Call with g1OverrideMutex held. g1Sent changes only on success, so a failed value is tried again
// at the next call, while an unchanged one costs no request.
int sendG1Override() {
  const std::uint16_t v = heldG1Override();
  if (v == g1Sent) return 0;
  const int result = write16(request::setG1Override, v);
  if (result == 0) g1Sent = v;
  return result;
}
}  // namespace

int setG1Override(std::uint16_t v) {
  std::lock_guard lock(g1OverrideMutex);
  g1Requested = v;
  g1Sent = 0;  // the operator's request always reaches the controller
  return sendG1Override();
}

// The operator's value is kept while capped: after a request of 12, a cap of 8 sends 8, and
// lifting it with kNoG1OverrideCap sends 12 again.
int capG1Override(std::uint16_t cap) {
  std::lock_guard lock(g1OverrideMutex);
  g1Cap = cap;
  return sendG1Override();
}

// Worked out afresh from request and cap, not read from g1Sent, so it gives 10 before anything has
// been requested or capped.
std::uint16_t sentG1Override() {
  std::lock_guard lock(g1OverrideMutex);
  return heldG1Override();
}
int setG0Override(std::uint16_t v) { return write16(request::setG0Override, v); }
int setHandWheelRatio(std::uint16_t v) { return write16(request::setHandWheelRatio, v); }
int setAxisLock(std::uint16_t mask) { return write16(request::setAxisLock, mask); }
std::int32_t readBreakStep() { return read32(request::readBreakStep); }

// The block must hold kRecordBlockBytes readable bytes. The backend's count is passed on
// unchecked, and the call may block while the controller's queue is full.
long writeRecordBlock(const void* block) {
  const int fd = deviceFd;
  if (fd <= 0 || block == nullptr) {
    errno = EBADF;
    return -1;
  }
  return deviceBackend().write(fd, block, kRecordBlockBytes);
}

}  // namespace tarnex
