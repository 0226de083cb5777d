// Cross-check against the simulated machine: programs of lines, arcs, helices, ramps of every
// length and cornered chains are built and planned with the host code, written through
// MotionDevice to the simulated controller (which shares no code with the planner) and run in
// virtual time. The tool must end exactly where the host computed, every record must be
// executed once, no axis may step faster than its configured speed, and every record must take
// exactly the time the preview counts for it (record_time.h), to the tick. The highest
// accelerations the machine saw are printed per axis against the configured ones, and the time
// error per record class.
#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "motion/arc_count.h"
#include "motion/planner.h"
#include "motion/record_time.h"
#include "motion/segments.h"
#include "motion/updown_table.h"
#include "sim/sim_machine.h"
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tarnex {
namespace {

using sim::MachineConfig;
using sim::SimMachine;

struct Move {
  Motion motion = Motion::Linear;
  int w[4] = {0, 0, 0, 0};  // counts X Y Z A, or x0 y0 x1 y1 of an arc
  float feed = 1500;
  bool ccw = false;
  int plane = kPlaneXY;
  int helix = 0;
  float dwell = 0;
};

Move line(int dx, int dy, int dz = 0, int da = 0, float feed = 1500) {
  Move m;
  m.w[0] = dx, m.w[1] = dy, m.w[2] = dz, m.w[3] = da;
  m.feed = feed;
  return m;
}
Move rapid(int dx, int dy, int dz = 0) {
  Move m = line(dx, dy, dz);
  m.motion = Motion::Rapid;
  return m;
}
Move arc(bool ccw, int x0, int y0, int x1, int y1, int plane = kPlaneXY, int helix = 0, float feed = 1500) {
  Move m;
  m.motion = Motion::Circular;
  m.w[0] = x0, m.w[1] = y0, m.w[2] = x1, m.w[3] = y1;
  m.ccw = ccw;
  m.plane = plane;
  m.helix = helix;
  m.feed = feed;
  return m;
}

constexpr int kPlaneAxes[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};

struct Program {
  const char* name;
  std::vector<Move> moves;
};

std::vector<Program> programs() {
  std::vector<Program> p;
  // Straight moves of every kind: axis-parallel, diagonal, four axes, Z up and down as feed and
  // as rapid, an empty move, very short and long ones.
  p.push_back({"lines",
               {rapid(8000, 4000), line(4000, 0), rapid(20000, 0), rapid(20000, 0), rapid(-40000, 0), rapid(0, 20000),
                rapid(0, 20000), rapid(0, -40000), line(0, -3000, -1200), line(1, 0), line(0, 0),
                line(-2500, 1700, 300, 50), line(0, 0, 2000), rapid(0, 0, -2000), line(3, -2, 1),
                line(-9000, -2701), line(0, 0, 0, 3000), line(500, 0, 0, 2000, 600)}});
  // Arcs: quarters and a full circle in each plane, both directions, a helix.
  p.push_back({"arcs",
               {arc(true, 4000, 0, 0, 4000), arc(false, 0, 4000, 4000, 0), arc(true, 800, 0, 800, 0),
                arc(false, 2000, 0, 0, -2000, kPlaneXZ), arc(true, 0, 1500, -1500, 0, kPlaneYZ),
                arc(true, 1200, 0, -1200, 0, kPlaneXY, -900), arc(false, 3, 0, 0, 3)}});
  // Arcs whose end lies a step or so outside the circle beside a diagonal, which the interpolation
  // passes without the end test firing: the count stops at the point nearest the end, and the
  // controller must stop there too (the first from a CAM file, the others mirrored and turned).
  p.push_back({"passed ends",
               {arc(true, 293, -290, 293, 292), arc(false, 293, 290, 293, -292), arc(true, -290, -293, 292, -293),
                arc(false, -293, 290, -293, -292, kPlaneXZ), arc(true, 290, 293, -292, 293, kPlaneYZ),
                arc(true, 100, 0, 200, 190)}});
  // A chain with corners of every kind: collinear joins, gentle turns, 45 and 90 degrees, a
  // reversal, tangent arcs and a sharp arc-to-line corner, short segments that force backward
  // corrections, and a dwell.
  {
    std::vector<Move> m;
    for (int i = 0; i < 40; ++i) {
      const double a = i * 4.0 * 3.141592653589793 / 180.0;
      m.push_back(line(static_cast<int>(std::lround(600 * std::cos(a))),
                       static_cast<int>(std::lround(600 * std::sin(a)))));
    }
    m.push_back(line(3000, 0));
    m.push_back(line(3000, 0));
    m.push_back(line(2000, 2000));
    m.push_back(line(0, 3000));
    m.push_back(line(0, -1500));
    m.push_back(line(5, 0));
    m.push_back(line(4, 1));
    m.push_back(line(3, 0));
    m.push_back(line(2500, 0));
    m.push_back(arc(true, 0, -2000, 2000, 0));
    m.push_back(line(0, 1800));
    m.push_back(arc(false, -1000, 0, 0, 1000));
    m.push_back(line(-3000, -3000));
    Move d = line(1200, 0);
    d.dwell = 0.05f;
    m.push_back(d);
    m.push_back(line(1200, 0));
    for (int i = 0; i < 30; ++i) m.push_back(line(i % 2 ? 40 : 35, i % 2 ? -30 : 30));
    p.push_back({"corners", m});
  }
  // Helices: steep ones (more helix steps than arc moves, which the controller then runs) down
  // and up, in each plane and chained after a line; shallow ones; one barely steeper than its arc.
  p.push_back({"helices",
               {arc(true, 400, 0, 400, 0, kPlaneXY, -8000, 600), arc(false, 400, 0, 400, 0, kPlaneXY, 8000, 1500),
                arc(true, 4000, 0, 4000, 0, kPlaneXY, -400), arc(false, 2000, 0, 0, 2000, kPlaneXY, 3000),
                arc(true, 1500, 0, 0, -1500, kPlaneXZ, -6000, 900), arc(false, 0, 1500, -1500, 0, kPlaneYZ, 5000),
                line(0, 2000, 0, 0, 600), arc(false, 800, 0, 800, 0, kPlaneXY, -4600, 600),
                arc(true, 600, 0, 0, -600, kPlaneXY, 850), arc(true, 900, 0, 0, 900, kPlaneXY, -700, 300)}});
  // Ramps of every length from rest: lines too short for any ramp, ramps that meet, trapezoids,
  // slow and fast feeds, rapids, each alone between two stops.
  {
    std::vector<Move> m;
    for (int steps : {1, 2, 3, 5, 20, 120, 500, 2000, 30000}) {
      for (float feed : {60.0f, 300.0f, 1500.0f}) {
        Move d = line(steps, 0, 0, 0, feed);
        d.dwell = 0.01f;
        m.push_back(d);
      }
      Move r = rapid(0, steps);
      r.dwell = 0.002f;
      m.push_back(r);
    }
    p.push_back({"ramps", m});
  }
  return p;
}

class CrossCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunState();
    MachineConfig config;
    config.queueCapacity = 8192;  // the whole program fits: virtual time runs only after writing
    // Room for the random walks of the random records.
    config.travelMinSteps = {-100'000'000, -100'000'000, -100'000'000, -100'000'000};
    config.travelMaxSteps = {100'000'000, 100'000'000, 100'000'000, 100'000'000};
    machine = std::make_unique<SimMachine>(config);
    setDeviceBackend(machine.get());
    ASSERT_EQ(openDevice(false), 0);
  }
  // Uploads and confirms the ramp table of `s`, as a settings commit does.
  void configure(const MachineSettings& s) {
    list.settings = withSharedRamp(s);
    auto t = std::make_shared<UpDownTable>(computeUpDownTable(list.settings));
    ASSERT_FALSE(t->udUploadBuffer.empty());
    ASSERT_EQ(downloadUpDownTable(t->udUploadBuffer.data(), static_cast<std::uint32_t>(t->udUploadBuffer.size())), 0);
    confirmUpDownTable(*t);
    table = t;
  }
  void TearDown() override {
    clearTrack(list);
    closeDevice();
    setDeviceBackend(nullptr);
    resetRunState();
  }

  // Builds and plans `program` as the run parse does; the nodes stay in `list`, all released.
  // `expected` receives the tool position the host computes for the end.
  void buildAndPlan(const Program& program, std::array<std::int64_t, 4>& expected) {
    clearTrack(list);
    SpeedPlanner planner(list);
    planner.reset(table);
    for (const Move& mv : program.moves) {
      TrackControl* n = appendNode(list);
      ASSERT_NE(n, nullptr);
      n->kind = kind::make(mv.motion, mv.ccw, mv.plane);
      n->dx = mv.w[0], n->dy = mv.w[1], n->dz = mv.w[2], n->da = mv.w[3];
      n->helixTravel = mv.helix;
      n->mv = mv.feed;
      n->dwell = mv.dwell;
      ASSERT_EQ(buildMotionRecord(list.settings, table.get(), *n, nullptr), 1);
      if (mv.motion == Motion::Circular) {
        // The end the interpolation reaches, as the arc builder left it.
        const int* axes = kPlaneAxes[mv.plane];
        expected[axes[0]] += n->x1() - n->x0();
        expected[axes[1]] += n->y1() - n->y0();
        expected[axes[2]] += n->helixTravel;
      } else {
        for (int a = 0; a < 4; ++a) expected[a] += (&n->dx)[a];
      }
      planner.planStep(n);
    }
    planner.finish();
    for (const TrackControl* n = list.first; n; n = n->next) ASSERT_TRUE(n->isReady());
  }

  // Writes `records` as the feeder does (blocks of 16, the last one filled with empty records)
  // in a stream of their own and runs the machine until it rests; the ticks it took.
  std::uint64_t execute(const std::vector<MotionRecord>& records) {
    const std::size_t blocks = (records.size() + 15) / 16;
    std::vector<MotionRecord> stream(blocks * 16);
    std::copy(records.begin(), records.end(), stream.begin());
    for (std::size_t i = records.size(); i < stream.size(); ++i) stream[i].ctl = ctl::kEmpty;
    EXPECT_EQ(setMotionControl(0), 0);
    EXPECT_EQ(openStream(), 0);
    const std::uint64_t start = machine->nowTicks();
    for (std::size_t b = 0; b < blocks; ++b) EXPECT_EQ(writeRecordBlock(&stream[b * 16]), 2048);
    EXPECT_TRUE(machine->runUntilIdle(3600ull * sim::kTicksPerSecond));
    EXPECT_EQ(readDoneCount(), static_cast<std::int32_t>(stream.size()));
    EXPECT_EQ(closeStream(), 0);
    return machine->nowTicks() - start;
  }

  test::RecordingHost host;
  std::unique_ptr<SimMachine> machine;
  TrackList list;
  std::shared_ptr<const UpDownTable> table;
};

// The record's time as the preview counts it, in ticks: its motion and its dwell.
std::uint64_t hostTicks(const RecordTimer& timer, const MotionRecord& r) {
  return timer.motionTicks(r) + (r.dwell > 0 ? static_cast<std::uint64_t>(r.dwell) * 25'000 : 0);
}

// The machine a new panel starts with (S ramps), with slower Y and A; and one with T ramps, a shared
// table and speeds whose periods fall between table entries.
std::vector<MachineSettings> machines() {
  MachineSettings s;
  s.mv[1] = 1700;  // the ramp's last period is longer than this speed's: the top level is short
  s.mv[3] = 600;
  s.acc[3] = 200;
  MachineSettings t;
  t.updownStyle = 0;
  t.shareUdList = 1;
  t.stepPulse[0] = 320;
  t.mv[0] = 1900;
  t.acc[0] = 250;
  t.tv[0] = 45;
  t.g0Speed = 1900;
  t.maxProcessSpeed = 1900;
  return {s, t};
}

TEST_F(CrossCheck, ToolEndsWhereTheHostComputed) {
  for (const MachineSettings& machineSettings : machines()) {
  configure(machineSettings);
  SCOPED_TRACE(machineSettings.updownStyle ? "S ramps" : "T ramps, shared");
  std::array<double, 4> maxAccel{};
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.name);
    clearTrack(list);
    machine->resetLog();
    const auto before = machine->log().toolSteps;

    std::array<std::int64_t, 4> expected = before;
    buildAndPlan(program, expected);
    std::vector<MotionRecord> records;
    for (const TrackControl* n = list.first; n; n = n->next) records.push_back(n->record);
    execute(records);
    EXPECT_EQ(machine->log().recordsExecuted, (records.size() + 15) / 16 * 16);

    const sim::MachineLog log = machine->log();
    EXPECT_EQ(log.toolSteps, expected);
    for (int a = 0; a < 4; ++a) {
      if (log.axes[a].steps == 0) continue;
      // The configured speed as a step rate; periods are whole ticks, so allow the one tick a
      // truncated period can be shorter than the exact one.
      const double spm = list.settings.stepPulse[a];
      const double exactPeriod = 1.5e9 / (spm * list.settings.mv[a]);
      const double limitHz = 25e6 / (std::floor(exactPeriod) - 1);
      EXPECT_LE(log.axes[a].maxRateHz, limitHz) << "axis " << a;
      maxAccel[a] = std::max(maxAccel[a], log.axes[a].maxAccelHz2 / spm);
    }
  }
  static const char* names = "XYZA";
  std::printf("%s:\n", machineSettings.updownStyle ? "S ramps" : "T ramps, shared table");
  for (int a = 0; a < 4; ++a) {
    std::printf("axis %c: highest acceleration %.1f mm/s^2, configured %.1f mm/s^2\n", names[a], maxAccel[a],
                static_cast<double>(list.settings.acc[a]));
  }
  }
}

// Every record, alone and in its program's stream, takes exactly the ticks the preview counts
// for it, with both overrides at 100 %. The error per record class is printed (it is zero).
TEST_F(CrossCheck, EveryRecordTakesTheTimeThePreviewCounts) {
  struct ClassFigures {
    int records = 0;
    std::uint64_t hostTicks = 0, machineTicks = 0;
    std::int64_t worstTicks = 0;
  };
  std::map<std::string, ClassFigures> classes;
  ASSERT_EQ(setG1Override(10), 0);
  ASSERT_EQ(setG0Override(10), 0);
  for (const MachineSettings& machineSettings : machines()) {
    configure(machineSettings);
    SCOPED_TRACE(machineSettings.updownStyle ? "S ramps" : "T ramps, shared");
    const RecordTimer timer(table.get());
    for (const Program& program : programs()) {
      SCOPED_TRACE(program.name);
      std::array<std::int64_t, 4> end{};
      buildAndPlan(program, end);
      std::vector<MotionRecord> records;
      std::uint64_t programTicks = 0;
      for (const TrackControl* n = list.first; n; n = n->next) {
        const MotionRecord& r = n->record;
        records.push_back(r);
        const std::uint64_t host = hostTicks(timer, r);
        const std::uint64_t onMachine = execute({r});
        EXPECT_EQ(host, onMachine) << timeClass(r, n->traceControlBit()) << ": step " << r.step << " u1 "
                                   << r.u1 << " d1 " << r.d1 << " v " << r.v << " ramp " << r.rampAddress;
        ClassFigures& c = classes[timeClass(r, n->traceControlBit())];
        ++c.records;
        c.hostTicks += host;
        c.machineTicks += onMachine;
        const std::int64_t error = static_cast<std::int64_t>(host) - static_cast<std::int64_t>(onMachine);
        c.worstTicks = std::max(c.worstTicks, error < 0 ? -error : error);
        programTicks += host;
      }
      EXPECT_EQ(execute(records), programTicks);
    }
  }
  std::printf("%-40s %7s %12s %12s %9s\n", "record class", "records", "host s", "machine s", "worst ms");
  for (const auto& [name, c] : classes) {
    std::printf("%-40s %7d %12.6f %12.6f %9.4f\n", name.c_str(), c.records, static_cast<double>(c.hostTicks) / 25e6,
                static_cast<double>(c.machineTicks) / 25e6, static_cast<double>(c.worstTicks) / 25e3);
  }
}

// A helix runs at its feed over the whole of its length - also a steep one, whose helix steps
// outnumber its arc's moves - and never drives its helix axis faster than that axis' limit (for
// Z, as for a feed line, its up or down speed).
TEST_F(CrossCheck, HelicesRunAtTheirFeedWithinTheAxesLimits) {
  for (const MachineSettings& machineSettings : machines()) {
    configure(machineSettings);
    SCOPED_TRACE(machineSettings.updownStyle ? "S ramps" : "T ramps, shared");
    const MachineSettings& s = list.settings;
    for (const Program& program : programs()) {
      if (std::string(program.name) != "helices") continue;
      for (const Move& mv : program.moves) {
        if (mv.motion != Motion::Circular) continue;
        SCOPED_TRACE(std::to_string(mv.helix) + " helix steps");
        std::array<std::int64_t, 4> end{};
        buildAndPlan({"helix", {mv}}, end);
        const MotionRecord r = list.first->record;
        machine->resetLog();
        const double seconds = static_cast<double>(execute({r})) / 25e6;
        const sim::MachineLog log = machine->log();

        const int* axes = kPlaneAxes[mv.plane];
        const int c = axes[2];
        const double limit = c == kAxisZ ? (mv.helix >= 0 ? s.zUpSpeed : s.zDownSpeed) : s.mv[c];
        const std::int64_t units = controllerUnits(r);
        const std::int64_t h = std::abs(mv.helix);
        // The helix axis steps at most once per unit, at least floor(units / h) units apart.
        const double clockHz = std::max(log.axes[axes[0]].maxRateHz, log.axes[axes[1]].maxRateHz);
        const double helixHz = clockHz / static_cast<double>(units / h);
        const double limitHz = 25e6 / (std::floor(1.5e9 / (s.stepPulse[c] * limit)) - 1);
        EXPECT_LE(helixHz, limitHz);

        // At the feed (or a limit) all along the path - the arc on its start's radius with the
        // helix, in steps, on X's steps per millimetre - plus the time the ramps at both ends
        // can add. A unit carries pathSteps / units of that path.
        const TrackControl& n = *list.first;
        const double radius = std::hypot(static_cast<double>(n.x0()), static_cast<double>(n.y0()));
        double sweep = std::atan2(static_cast<double>(n.y1()), static_cast<double>(n.x1())) -
                       std::atan2(static_cast<double>(n.y0()), static_cast<double>(n.x0()));
        if (!mv.ccw) sweep = -sweep;
        while (sweep <= 0) sweep += 2 * M_PI;
        const double pathSteps = std::hypot(radius * sweep, static_cast<double>(h));
        const double spmX = s.stepPulse[0];
        // An arc from rest climbs inside itself; the planner may stop that climb below the feed
        // (the turn and the climb share the plane axes' acceleration), never above it. The cruise
        // is the level the plan reaches.
        const int top = n.ststep + n.upstep;
        const double topPeriod = table->confirmedEntry(table->blockBase(0) + 1 + top);
        const double plannedUnitFeed = topPeriod > 0 ? 1.5e9 / (s.stepPulse[0] * topPeriod) : 0.0;
        double pathFeed = std::min<double>(mv.feed, arcSpeedLimitMmMin(s, n));
        const double plannedPathFeed = plannedUnitFeed * pathSteps / static_cast<double>(units);
        EXPECT_LE(plannedPathFeed, pathFeed * 1.01 + 1.0);
        pathFeed = std::min(pathFeed, plannedPathFeed);
        const double feed = std::min<double>(pathFeed * static_cast<double>(units) / pathSteps,
                                             limit * s.stepPulse[c] * static_cast<double>(units / h) / spmX);
        const double cruise = static_cast<double>(units) * 60.0 / (spmX * feed);
        const double ramps = 2.0 * (feed / 60.0 / s.acc[0] + s.acc[0] / s.dda);
        EXPECT_GE(seconds, cruise * 0.99);
        EXPECT_LE(seconds, cruise * 1.01 + ramps) << "units " << units << " feed " << feed;
      }
    }
  }
}

// Records no planner writes - ramps that run off either end of their block, deceleration from
// the first unit, ramp addresses outside every block or on a block's last entry, resumed
// records, helices of every steepness - on the tables of both machines and on a table whose
// periods are not in order: the host counts every one to the tick.
TEST_F(CrossCheck, AnyRecordTakesTheTimeTheHostCounts) {
  std::vector<std::shared_ptr<UpDownTable>> tables;
  for (const MachineSettings& s : machines()) {
    configure(s);
    tables.push_back(std::const_pointer_cast<UpDownTable>(table));
  }
  // Two blocks of 9 and 6 words; the first one's periods go down and up again.
  auto unordered = std::make_shared<UpDownTable>();
  unordered->udUploadBuffer = {16, 9, 9000, 7000, 7500, 5000, 5200, 3000, 2500, 2600, 6, 8000, 6000, 4000, 3000, 2000};
  unordered->udConfirmedTable = unordered->udUploadBuffer;
  tables.push_back(unordered);

  std::mt19937 rng(16);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (const auto& t : tables) {
    const auto words = static_cast<std::uint32_t>(t->udUploadBuffer.size());
    ASSERT_EQ(downloadUpDownTable(t->udUploadBuffer.data(), words), 0);
    const RecordTimer timer(t.get());
    for (int i = 0; i < 400; ++i) {
      MotionRecord r;
      const bool linear = pick(0, 2) != 0;
      const int n = pick(0, 1) ? pick(0, 12) : pick(13, 3000);
      if (linear) {
        r.ctl = ctl::kLinear | ctl::kFeed | (pick(0, 1) ? ctl::kMajorPlus : 0u);
        r.step = r.fz1 = n;
      } else {
        const int d = pick(0, 1);
        r.xi = 20000;
        r.ctl = (d ? ctl::kCcw : 0u) | ctl::kFeed | (pick(0, 1) ? ctl::kMinor3Plus : 0u) |
                static_cast<std::uint32_t>(quadrantOf(r.xi, r.yi, d, 1)) << ctl::kQuadrantShift;
        r.step = n + 1;
        r.helixSteps = pick(0, 2) == 0 ? 0 : pick(0, 2 * n + 5);
      }
      r.v = static_cast<std::uint32_t>(pick(1500, 90000));
      r.u1 = pick(-1, n + 3);
      r.d1 = pick(0, 3) == 0 ? -1 : pick(0, n + 3);
      r.rampAddress = static_cast<std::uint16_t>(pick(0, 2 * static_cast<int>(words) + 6));
      if (pick(0, 5) == 0) r.skipSteps = pick(-5, n + 5);
      if (pick(0, 7) == 0) r.dwell = static_cast<std::int16_t>(pick(-5, 30));
      EXPECT_EQ(hostTicks(timer, r), execute({r}))
          << timeClass(r, false) << ": step " << r.step << " helix " << r.helixSteps << " u1 " << r.u1 << " d1 "
          << r.d1 << " v " << r.v << " ramp " << r.rampAddress << " skip " << r.skipSteps;
    }
  }
}

}  // namespace
}  // namespace tarnex
