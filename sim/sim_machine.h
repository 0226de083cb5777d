// The simulated machine: an FPGA motion controller, its Linux driver and a small router behind
// them, answering the device backend seam at the ioctl level. It decodes every request number
// (type, number, direction, size) as the driver does, keeps the controller state (position
// counters, soft limits, acceleration table, configuration, host state, overrides, hand wheel,
// lock mask, seek words, record queue) and executes records and direct motion on the
// controller's 25 MHz tick clock: line records with their error terms, arcs by integer
// interpolation from their start point, ramps through the uploaded table, dwells, pauses,
// stops, jogs, homing, the gauge seek, soft and hard limits and axis locks. It is written from
// the record and request layouts alone and shares no code with the host's planning.
//
// Threads: every public function may be called from any thread; one mutex guards the state.
// `write` blocks while the record queue is full, until execution frees room or a stop discards
// the stream. Time moves only through `advance` (manual virtual time, deterministic tests) or
// the real-time thread started by `startRealTime` (the window); do not mix the two.
//
// Done count and break step: `readDoneCount` counts the records of the current stream that were
// executed, empty ones included; a record interrupted by a pause counts too, with
// `readBreakStep` giving its executed steps (skipped ones included), so the last record counted
// is the interrupted one unless its break step equals its length.
//
// Units: positions and travel are steps; the tool position is the physical one (locked axes
// count without moving it); periods and time are ticks of 25 MHz; rates are steps/s and
// accelerations steps/s^2 (divide by the axis' steps per millimetre for mm).
#pragma once

#include "device/device_backend.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnex::sim {

inline constexpr std::uint64_t kTicksPerSecond = 25'000'000;

struct MachineConfig {
  // Records the controller holds; a write waits for room for its 16 records (at least 16).
  std::size_t queueCapacity = 1024;
  // Physical travel of X, Y, Z, A; leaving it trips the hard limit (status bit 0 or 1).
  std::array<std::int64_t, 4> travelMinSteps{-100'000, -100'000, -200'000, -1'000'000'000};
  std::array<std::int64_t, 4> travelMaxSteps{600'000, 600'000, 21'000, 1'000'000'000};
  // Physical positions of the X, Y, Z reference switches.
  std::array<std::int64_t, 3> homeSwitchSteps{-20'000, -20'000, 20'000};
  // Physical Z at which the tool-setting gauge triggers.
  std::int64_t gaugeZSteps = -30'000;
  // Seek period when no table was uploaded.
  std::uint32_t seekPeriodWithoutTableTicks = 25'000;
  // The window of the speed and acceleration peaks (AxisLog::peakSpeedHz, peakAccelHz2), and
  // the spacing of the instants they are evaluated at (see SpeedWindow in sim_machine.cpp).
  std::uint64_t peakWindowTicks = kTicksPerSecond / 50;  // 20 ms
  std::uint64_t peakGridTicks = kTicksPerSecond / 1000;  // 1 ms
};

// Per axis: what the step clock did while this axis drove it (the major axis of a line, both
// plane axes of an arc, the axis of a seek).
struct AxisLog {
  std::int64_t steps = 0;          // step pulses counted (both directions), locked or not
  std::uint32_t minPeriodTicks = 0;  // shortest step period seen while driving; 0 none
  double maxRateHz = 0;            // 25e6 / minPeriodTicks
  double maxAccelHz2 = 0;          // largest |rate change| / period between consecutive steps
  // What the axis itself did, however it was driven (major or minor axis, arc, seek), measured
  // from the times of its own steps over a sliding window W (MachineConfig::peakWindowTicks):
  // the highest mean speed over W, and the highest change of that mean from one window to the
  // next, over W. Hand-wheel steps, which take no time, are not counted.
  double peakSpeedHz = 0;   // steps/s
  double peakAccelHz2 = 0;  // steps/s^2
};

struct MachineLog {
  std::array<AxisLog, 4> axes;
  std::array<std::int64_t, 4> toolSteps{};  // physical tool position
  std::uint64_t recordsExecuted = 0;        // all streams, empty records included
  std::uint64_t clockSteps = 0;             // step clock periods executed (records and seeks)
  std::uint64_t ticks = 0;                  // virtual time since construction
  std::uint64_t refusedRequests = 0;        // ioctls answered with -1
  std::uint64_t refusedWrites = 0;          // writes answered with -1
  // Times the last queued record of an open stream finished with nothing behind it (the
  // stream's end included), and when that last happened.
  std::uint64_t queueRanDry = 0;
  std::uint64_t lastDryTick = 0;
  std::uint64_t lastWriteTick = 0;       // the last block accepted
  std::uint64_t lastStreamOpenTick = 0;  // the last openStream
  std::uint64_t lastPauseTick = 0;       // the last time the machine came to rest on a pause
  std::array<std::int32_t, 4> lastPauseCounters{};  // and the counters there
};

// What the controller did, as it saw it, in order (kept while `keepTrace` is on): the streams it
// opened, each record it finished (empty ones left out; one whose dwell a pause dropped or cut
// short has not finished) with the counters at its end, and each time it came to rest on a
// pause, a stop or a limit; and each dwell it made in full, empty records' included (a spindle's
// run-up), right before that record's own event; and each spindle or coolant command it took up
// (Switched), as the record carrying it started.
struct TraceEvent {
  enum Kind : std::uint8_t { StreamOpened, RecordDone, Paused, Stopped, LimitTripped, DwellMade, Switched } kind = RecordDone;
  // The stream's number (MachineSnapshot::streamsOpened once it opened): the one opened, the
  // record's, or at a rest the stream of the record last started, whose steps led up to it.
  std::uint64_t stream = 0;
  std::uint32_t index = 0;   // RecordDone: the record's place in its stream, from 0
  std::uint64_t tick = 0;
  std::array<std::int32_t, 4> counters{};
  std::array<std::int64_t, 4> axisSteps{};  // AxisLog::steps so far (since the log was reset)
  std::int32_t breakStep = 0;  // Paused: the interrupted record's executed units
  std::uint32_t ctl = 0;       // RecordDone, DwellMade, Switched: the record's control word
  std::int32_t helix = 0;      // RecordDone: the record's helix travel (arcs)
  std::int16_t dwellMs = 0;    // RecordDone, DwellMade: the record's dwell
  // RecordDone: the effective period of its last unit, and of the start entry of its ramp block
  // (a record that ends into a stop must have come down to that speed); 0 without a table.
  std::uint32_t endPeriodTicks = 0, startPeriodTicks = 0;
};

// Everything the panel shows.
struct MachineSnapshot {
  std::uint16_t status = 0;
  std::array<std::int32_t, 4> counters{};
  std::array<std::int64_t, 4> toolSteps{};
  std::uint16_t hostState = 0, configWord = 0, motionWord = 0, lockMask = 0;
  std::uint16_t handWheelWord = 0, handWheelRatio = 2, g1Override = 10, g0Override = 10;
  std::int32_t doneCount = 0, breakStep = 0, probePosition = 0;
  std::uint32_t stepPeriodTicks = 0;
  std::size_t queuedRecords = 0;
  std::uint32_t tableWords = 0;
  std::int64_t gaugeZSteps = 0;
  std::uint64_t ticks = 0;
  std::uint64_t streamsOpened = 0;  // openStream requests since construction
  int timeScale = 1;
  bool realTime = false, present = true, shutdownRequest = false;
  // The spindle and coolant outputs as the records' commands left them: 0 off, 3 clockwise,
  // 4 counter-clockwise; coolant on or off.
  int spindle = 0;
  bool coolant = false;
};

class SimMachine : public DeviceBackend {
 public:
  explicit SimMachine(MachineConfig config = {});
  ~SimMachine() override;
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  // The driver side of the backend seam.
  int open(const char* path, int flags) override;
  int ioctl(int fd, unsigned long request, void* arg) override;
  long write(int fd, const void* data, std::size_t bytes) override;
  int close(int fd) override;

  // Manual virtual time: executes everything due within the next `ticks`.
  void advance(std::uint64_t ticks);
  // Advances until nothing moves and no record is left (paused counts as idle), at most
  // `maxTicks`; true when idle.
  bool runUntilIdle(std::uint64_t maxTicks = 60 * kTicksPerSecond);

  // Real time: a thread advances the clock by wall time x `scale` (1..100).
  void startRealTime(int scale = 1);
  void stopRealTime();
  void setTimeScale(int scale);

  // The panel's inputs.
  void setShutdownRequest(bool on);               // status bit 6
  void tripLimitSwitch(bool plusSide);            // hard limit: stop everything, bit 0 or 1
  // A limit switch held down and let go again: pressing trips the hard limit as above; its bit
  // stays set while the switch is held, whatever is started meanwhile; releasing clears it.
  void setLimitSwitch(bool plusSide, bool pressed);
  // Turns the wheel by `detents` (+-1 each, `ratio` steps each) on every axis the hand-wheel
  // word selects; nothing while the wheel is off or the machine is busy.
  void handWheelDetent(int detents);
  void setGaugeZ(std::int64_t physicalZSteps);
  void setPresent(bool present);                  // a missing node fails open with ENOENT

  // A writer waits for room in the record queue, and the queue still has none (a writer that
  // execution has just released does not count), or writes are held back.
  bool writerWaiting() const;
  // A slow host: while on, a write waits as if the queue were full, and the controller runs its
  // queue dry. Off lets the waiting writer go on.
  void holdWrites(bool on);
  MachineLog log() const;
  void resetLog();
  // The trace of TraceEvent: `keepTrace(true)` starts an empty one, `takeTrace` hands over what
  // was kept so far and starts again.
  void keepTrace(bool on);
  std::vector<TraceEvent> takeTrace();
  MachineSnapshot snapshot() const;
  std::uint64_t nowTicks() const;

 private:
  // One 128-byte record as the controller decodes it.
  struct Record {
    std::uint32_t ctl = 0, v = 0;
    std::int32_t xi = 0, yi = 0, step = 0, u1 = 0, d1 = -1;
    std::int32_t fz1 = 0, ff1 = 0, fz2 = 0, ff2 = 0;
    std::uint16_t ramp = 0;
    std::int16_t dwellMs = 0;
    std::int32_t helix = 0, skip = 0;
    std::uint32_t stream = 0;  // the stream it arrived in
    std::uint64_t opened = 0;  // that stream's number in the trace
  };
  // A walk through one block of the acceleration table.
  struct Ramp {
    bool hasBlock = false;
    int lo = 0, hi = 0;  // level-0 entry and last entry of the block
    int ptr = 0;         // next entry of an acceleration
    int idx = -1;        // entry of the current period, -1 when the period is not an entry
    std::uint32_t period = 1;
    std::int32_t u1 = 0, d1 = -1;
  };
  // The record in progress.
  struct Exec {
    Record rec;
    bool linear = true, feed = false;
    std::int64_t units = 0;  // step clock periods of the record
    std::int64_t next = 0;   // index of the next unit
    // Line: major axis and three minors with their error terms.
    int major = 0, majorDir = 1;
    std::array<int, 3> minor{}, minorDir{};
    std::array<std::int64_t, 3> err{}, inc{};
    std::int64_t twiceMajor = 0;
    // Arc: plane axes, helix axis, interpolation state (see executeArcMove).
    int ax = 0, ay = 1, ah = 2, helixDir = 1, ccw = 0, quadrant = 0;
    std::int64_t x = 0, y = 0, f = 0;
    bool onAxis = false;
    std::int64_t moves = 0, helix = 0;
    std::int64_t errMove = 0, errHelix = 0, twiceUnits = 0;
    std::int64_t skipped = 0;   // units executed before an interruption (skipSteps)
    std::uint32_t index = 0;    // the record's place in its stream
    std::uint32_t endPeriod = 0;  // effective period of its last unit
    std::uint32_t slider = 10;  // override slider the current period was computed with
    Ramp ramp;
  };
  enum class Phase { Idle, Record, Dwell, Direct };
  enum class DirectKind { Jog, Home, Gauge };
  struct Direct {
    DirectKind kind = DirectKind::Jog;
    std::array<int, 4> dir{};  // -1, +1, or 0 for an axis that does not move
    std::array<std::int64_t, 4> travelled{};
    Ramp ramp;
    int target = 0;  // entry of the seek speed
    bool stopping = false;
  };

  int ioctlLocked(unsigned long request, void* arg);
  // Executes what is due up to `target`; with `stopWhenIdle` it returns at the moment the
  // machine comes to rest (the clock stays there). True when it came to rest.
  bool runUntil(std::uint64_t target, bool stopWhenIdle);
  void startNextRecord();
  void scheduleRecordStep();
  void executeRecordStep();
  void executeArcMove(bool moveAxes);
  void skipUnits(std::int64_t units);
  void finishRecord();
  void startDirect(std::uint16_t word);
  void scheduleDirectStep();
  void executeDirectStep();
  void endDirect();
  bool onHomeSwitch(int axis) const;
  void stopAll();
  bool stepAxis(int axis, int dir);
  void tripLimit(bool plusSide);
  bool findBlock(int entry, Ramp& r) const;
  std::uint32_t rampPeriod(Ramp& r, std::int64_t i) const;
  bool pauseWalk(Ramp& r) const;
  std::uint32_t overrideSlider(bool rapidOverride, bool feedOverride) const;
  std::uint32_t effective(std::uint32_t period, bool rapidOverride, bool feedOverride) const;
  void noteClock(std::uint32_t effPeriod);
  void notePeakStep(int axis, int dir);
  std::uint16_t statusLocked() const;
  bool recordsPending() const;
  void holdPaused(std::int32_t breakStep);
  void trace(TraceEvent::Kind kind, std::int32_t breakStep = 0);
  void realTimeLoop();

  const MachineConfig config_;
  mutable std::mutex mutex_;
  std::condition_variable room_;  // writers wait here for queue room

  // Driver
  bool present_ = true;
  int spindle_ = 0;        // the spindle output: 0 off, 3 clockwise, 4 counter-clockwise
  bool coolant_ = false;   // the coolant output
  std::vector<int> openFds_;
  int nextFd_ = 40;

  // Controller registers
  std::array<std::int64_t, 4> counter_{};
  std::array<std::int64_t, 4> tool_{};
  std::array<std::int32_t, 6> limit_;  // X+, X-, Y+, Y-, Z+, Z-
  std::vector<std::uint32_t> table_;
  std::vector<std::pair<int, int>> blocks_;  // (base, size) of each table block
  std::uint16_t configWord_ = 0, hostState_ = 0, motionWord_ = 0, lockMask_ = 0;
  std::uint16_t handWheelWord_ = 0, handWheelRatio_ = 2, g1Override_ = 10, g0Override_ = 10;
  std::array<std::uint32_t, 4> seek_{};
  std::int32_t probePosition_ = 0;
  std::int64_t gaugeZ_;
  std::uint16_t limitBits_ = 0;
  std::uint16_t heldLimitBits_ = 0;  // switches held down from the panel
  bool seekFailed_ = false, shutdownRequest_ = false;

  // Streams and execution
  std::deque<Record> queue_;
  int writersWaiting_ = 0;
  bool writesHeld_ = false;
  bool dwellCut_ = false;  // a pause is cutting the dwell in progress short
  std::uint32_t streamId_ = 0;
  bool streamOpen_ = false;
  std::uint64_t streamOpens_ = 0;    // openStream requests since construction
  std::uint32_t streamRecords_ = 0;  // records of the open stream started so far
  std::int32_t doneCount_ = 0, breakStep_ = 0;
  bool paused_ = false, pausing_ = false;
  bool heldRecord_ = false;  // paused inside a record: it still counts as executing
  Phase phase_ = Phase::Idle;
  std::uint64_t now_ = 0, nextTick_ = 0;
  std::uint32_t curPeriod_ = 0;  // effective period of the step in progress, 0 at rest
  Exec exec_;
  Direct direct_;

  // Log
  MachineLog log_;
  bool tracing_ = false;
  std::vector<TraceEvent> trace_;
  // Per axis: the position as a function of time, sampled on the peak grid (sim_machine.cpp).
  struct SpeedWindow {
    std::int64_t pos = 0;             // steps taken, signed
    std::uint64_t lastStepTick = 0;   // when the last one was
    bool stepped = false;             // any step yet
    std::uint64_t nextGrid = 0;       // the first grid point not yet sampled
    std::uint64_t nextGridTick = 0;   // its time
    std::uint64_t heldPoints = 0;     // consecutive samples at the same position
    std::vector<double> samples;      // ring of the last 2n + 1 samples (n = window / grid)
    double peakSpeed = 0, peakAccel = 0;
  };
  std::array<SpeedWindow, 4> windows_;
  bool handWheelSteps_ = false;  // stepAxis is moving the axes by the hand wheel
  void sample(SpeedWindow& w, std::uint64_t grid, double x) const;
  void sampleUntil(SpeedWindow& w, std::uint64_t tick, std::int64_t from, std::int64_t to) const;
  std::uint32_t lastClockPeriod_ = 0;  // effective period of the previous step, 0 after rest
  unsigned driveMask_ = 0;      // axes that drive the step clock now
  unsigned prevDriveMask_ = 0;  // axes that drove the previous step

  // Real time
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<int> scale_{1};
};

}  // namespace tarnex::sim
