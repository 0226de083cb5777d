// MotionDevice: the program's whole interface to the FPGA motion controller - the process-wide
// descriptor, every ioctl request as a named operation, the status, motion-control,
// configuration, hand-wheel, lock and seek words, and the 2048-byte record block write.
//
// Threads: the GUI thread (operator commands, the 40 ms polls) and the segment feeder (record
// blocks, and status reads while it waits) call these functions without a lock; `deviceFd` is an
// atomic word for that reason. Only the feeder writes record blocks during a run.
//
// Units: positions, limits and break steps are signed 32-bit step counts; periods are ticks of
// the controller's 25 MHz clock; overrides are slider values (value x 10 percent). Requests use
// the Linux ioctl encoding with type 'l' (0x6C): bits 0-7 the number, 8-15 the type, 16-29 the
// argument size in bytes, 30-31 the direction (1 = the program writes, 2 = the program reads).
// Failed requests are not reported except where a function says so: a failed read gives 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tarnex {

// ---------------------------------------------------------------------------------------------
// Descriptor and the two shared checks

// The open descriptor, -1 while closed; a value greater than 0 counts as open.
// Writers: openDevice, closeDevice (GUI thread). Readers: every request.
extern std::atomic<int> deviceFd;

inline constexpr const char* kDeviceBusyText = "tarnex_fpga device already opend.\n";
inline constexpr const char* kDeviceMissingText = "Unable to find tarnex_fpga device.\n";

// The device-free check used before every operator command that moves the machine.
// 0 = usable, -1 = not usable. With `refuseWhileRunning` and `runActive` set: warns
// kDeviceBusyText and gives -1 even though the descriptor is valid. Otherwise an open descriptor
// gives 0; else "/dev/tarnex_fpga" is opened for reading and writing through the backend, and
// a failure warns kDeviceMissingText and gives -1. Warnings go through tarnex::host().warn.
int openDevice(bool refuseWhileRunning);
// Closes the descriptor (if open) and sets `deviceFd` to -1.
void closeDevice();
// readStatus and whether any of the busy bits (kStatusBusyMask) is set.
bool isBusy();

// ---------------------------------------------------------------------------------------------
// Request numbers

inline constexpr unsigned kIocWrite = 1;  // direction field: the program passes data
inline constexpr unsigned kIocRead = 2;   // direction field: the driver returns data
inline constexpr unsigned kIocType = 0x6C;  // 'l'

constexpr unsigned long iocRequest(unsigned dir, unsigned nr, unsigned sizeBytes) {
  return (static_cast<unsigned long>(dir) << 30) | (static_cast<unsigned long>(sizeBytes) << 16) |
         (static_cast<unsigned long>(kIocType) << 8) | nr;
}

namespace request {
inline constexpr unsigned long readStatus = 0x80026C01;         // R, uint16 status word
inline constexpr unsigned long readProbePosition = 0x80046C02;  // R, int32 Z latched at the gauge
inline constexpr unsigned long readStepPeriod = 0x80046C03;     // R, int32 current step period
inline constexpr unsigned long startSeek = 0x40106C05;          // W, 4 x uint32 seek words
inline constexpr unsigned long downloadUpDownTableBase = 0x40006C06;  // + words x 0x10000
inline constexpr unsigned long openStream = 0x6C0B;             // no argument
inline constexpr unsigned long closeStream = 0x6C0C;            // no argument
inline constexpr unsigned long readDoneCount = 0x80046C0F;      // R, int32
inline constexpr unsigned long pauseMotion = 0x6C10;            // no argument
inline constexpr unsigned long readPositionX = 0x80046C12;      // R, int32
inline constexpr unsigned long readPositionY = 0x80046C13;      // R, int32
inline constexpr unsigned long readPositionZ = 0x80046C14;      // R, int32
inline constexpr unsigned long readPositionA = 0x80046C17;      // R, int32
inline constexpr unsigned long setMotionControl = 0x40026C19;   // W, uint16 motion control word
inline constexpr unsigned long setConfigWord = 0x40026C1A;      // W, uint16 configuration word
inline constexpr unsigned long stopMotion = 0x6C1B;             // no argument
inline constexpr unsigned long setLimitXPlus = 0x40046C1C;      // W, int32 steps
inline constexpr unsigned long setLimitXMinus = 0x40046C1D;
inline constexpr unsigned long setLimitYPlus = 0x40046C1E;
inline constexpr unsigned long setLimitYMinus = 0x40046C1F;
inline constexpr unsigned long setLimitZPlus = 0x40046C20;
inline constexpr unsigned long setLimitZMinus = 0x40046C21;
inline constexpr unsigned long setPositions = 0x40006C24;       // W, size field 0, 4 x int32
inline constexpr unsigned long setHostState = 0x40026C25;       // W, uint16
inline constexpr unsigned long setHandWheelAxes = 0x40026C26;   // W, uint16 hand-wheel word
inline constexpr unsigned long setG1Override = 0x40026C27;      // W, uint16 slider value
inline constexpr unsigned long setG0Override = 0x40026C28;      // W, uint16 slider value
inline constexpr unsigned long setHandWheelRatio = 0x40026C29;  // W, uint16 2, 4 or 10
inline constexpr unsigned long setAxisLock = 0x40026C2A;        // W, uint16 lock mask
inline constexpr unsigned long readBreakStep = 0x80046C2B;      // R, int32

// The table download carries the word count in the size field (bits 16-30), not a byte size.
constexpr unsigned long downloadUpDownTable(std::uint32_t words) {
  return downloadUpDownTableBase + static_cast<unsigned long>(words) * 0x10000ul;
}
}  // namespace request

// A table download must hold fewer words than this.
inline constexpr std::uint32_t kMaxTableWords = 32768;

// ---------------------------------------------------------------------------------------------
// Status word (readStatus)

inline constexpr std::uint16_t kStatusLimitPlus = 0x0001;     // a + side limit was reached
inline constexpr std::uint16_t kStatusLimitMinus = 0x0002;    // a - side limit was reached
inline constexpr std::uint16_t kStatusLimitMask = 0x0003;
inline constexpr std::uint16_t kStatusQueued = 0x0004;        // records queued or executing
inline constexpr std::uint16_t kStatusDirectMotion = 0x0008;  // direct motion in progress
inline constexpr std::uint16_t kStatusSeekFailed = 0x0010;    // last seek missed its event
inline constexpr std::uint16_t kStatusBusy = 0x0020;          // controller busy
inline constexpr std::uint16_t kStatusShutdown = 0x0040;      // shutdown request
inline constexpr std::uint16_t kStatusPaused = 0x1000;        // a pause has taken effect
inline constexpr std::uint16_t kStatusBusyMask = 0x002C;      // bits 2, 3, 5
inline constexpr std::uint16_t kStatusMovingMask = 0x000C;    // bits 2, 3

// ---------------------------------------------------------------------------------------------
// Motion control word (setMotionControl). Axes are 0 X, 1 Y, 2 Z, 3 A.

constexpr std::uint16_t motionRunBit(int axis) { return std::uint16_t(1u << (2 * axis)); }
constexpr std::uint16_t motionPlusBit(int axis) { return std::uint16_t(2u << (2 * axis)); }
constexpr std::uint16_t motionHomeBit(int axis) { return std::uint16_t(0x100u << axis); }  // X..Z
inline constexpr std::uint16_t kMotionSeekGauge = 0x1000;
inline constexpr std::uint16_t kMotionIgnoreLimits = 0x2000;
// A word without run, home or seek bits ends a continuous move.
inline constexpr std::uint16_t kMotionMoveMask = 0x1755;

// ---------------------------------------------------------------------------------------------
// Configuration word (setConfigWord)

struct ConfigWordFields {
  bool motorPolarity[4] = {};  // X, Y, Z, A
  bool machZeroValid = false;
  bool graSignalValid = false;
  bool zeroPolarity[3] = {};  // X, Y, Z
  bool graPolarity = false;
  bool psenPolarity = false;
};
// Bits 0-3 motor polarities, 4 machZeroValid, 5 graSignalValid, 6-8 zero polarities,
// 9 always 0, 10 graPolarity, 11 psenPolarity, 12-15 zero.
std::uint16_t makeConfigWord(const ConfigWordFields& fields);

// ---------------------------------------------------------------------------------------------
// Hand-wheel word (setHandWheelAxes) and lock mask (setAxisLock)

inline constexpr std::uint16_t kHandWheelOff = 0;
// Hand wheel on with one of X, Y, Z (axis 0..2): bit 0 plus bit 1 + axis (X alone is 3).
constexpr std::uint16_t handWheelWord(int axis) { return std::uint16_t(1u | (2u << axis)); }

inline constexpr std::uint16_t kLockNone = 0;
inline constexpr std::uint16_t kLockZ = 4;
inline constexpr std::uint16_t kLockAll = 15;
constexpr std::uint16_t lockBit(int axis) { return std::uint16_t(1u << axis); }

// ---------------------------------------------------------------------------------------------
// Seek words (startSeek)

struct SeekWords {
  std::uint32_t speedLevel = 0;   // level in the axis' UpDownTable block; bit 31 when outType 1
  std::uint32_t rampAddress = 0;  // 2 x (block base + 1)
  std::uint32_t dirDelayTicks = 0;   // dirPulse x 25
  std::uint32_t stepDelayTicks = 0;  // (dirPulse + stepPer) x 25
};
inline constexpr std::uint32_t kSeekOutTypeBit = 0x80000000u;
// The four words from their sources: `dirPulse` and `stepPer` in microseconds.
SeekWords makeSeekWords(std::uint32_t speedLevel, bool outTypeOne, int blockBase,
                        std::uint32_t dirPulse, std::uint32_t stepPer);

// ---------------------------------------------------------------------------------------------
// Requests. Each returns the ioctl result (0 success, -1 failure) unless it is a read.

std::uint16_t readStatus();
std::int32_t readProbePosition();
std::int32_t readStepPeriod();
int startSeek(const SeekWords& words);
// One ioctl with request::downloadUpDownTable(words); `table[0]` is the word count. Refused
// (-1, nothing sent) when `words` is 0 or kMaxTableWords or more. The result is meant to be
// checked.
int downloadUpDownTable(const std::uint32_t* table, std::uint32_t words);
int openStream();
int closeStream();
// Records executed in the current stream; -1 reports an error (also when the request fails).
std::int32_t readDoneCount();
int pauseMotion();
std::int32_t readPositionX();
std::int32_t readPositionY();
std::int32_t readPositionZ();
std::int32_t readPositionA();
// Axis 0..3 = X, Y, Z, A.
std::int32_t readPosition(int axis);
int setMotionControl(std::uint16_t word);
int setConfigWord(std::uint16_t word);
int stopMotion();
// Commands that set the machine going or halt it, counted as they are sent: streams opened,
// seeks started, pauses and stops. Equal counts at two moments: nothing in between can have
// moved the tool or switched the spindle (a stream's records carry its commands). Any thread.
std::uint64_t motionCommandCount();
int setLimitXPlus(std::int32_t steps);
int setLimitXMinus(std::int32_t steps);
int setLimitYPlus(std::int32_t steps);
int setLimitYMinus(std::int32_t steps);
int setLimitZPlus(std::int32_t steps);
int setLimitZMinus(std::int32_t steps);
// Axis 0..2 = X, Y, Z; plus true for the + side.
int setLimit(int axis, bool plus, std::int32_t steps);
// The four counters X, Y, Z, A.
int setPositions(const std::int32_t positions[4]);
int setPositions(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a);
int setHostState(std::uint16_t state);  // 1 started, 0 window closed, 3 positions saved
int setHandWheelAxes(std::uint16_t word);
// The operator's feed override; the controller gets it held down to the cap below.
int setG1Override(std::uint16_t sliderValue);
// The most the feed records in the controller's queue allow (set by the feeder before it writes
// them, kNoG1OverrideCap when none limits it): an override never makes a record exceed the
// speed limits it was planned within.
inline constexpr std::uint16_t kNoG1OverrideCap = 15;
int capG1Override(std::uint16_t cap);
// The override the controller runs feed records with now: min(operator's value, cap).
std::uint16_t sentG1Override();
int setG0Override(std::uint16_t sliderValue);
int setHandWheelRatio(std::uint16_t stepsPerDetent);  // 2, 4 or 10
int setAxisLock(std::uint16_t mask);
std::int32_t readBreakStep();

// Any request on the open descriptor, through the backend: the raw ioctl result.
int deviceIoctl(unsigned long requestNumber, void* arg);

// ---------------------------------------------------------------------------------------------
// Record blocks

inline constexpr std::size_t kRecordBytes = 128;
inline constexpr std::size_t kRecordsPerBlock = 16;
inline constexpr std::size_t kRecordBlockBytes = kRecordBytes * kRecordsPerBlock;  // 2048

// write(deviceFd, block, 2048): 16 little-endian 128-byte records. The result is the write
// result; callers do not examine it and nothing is retried. May block while the controller's
// queue is full.
long writeRecordBlock(const void* block);

}  // namespace tarnex
