// Simulation speed of the simulated machine: executed steps per CPU second on a long job of
// hand-written records (ramped lines with three minor axes, and arcs), in manual virtual time.
#include "sim/sim_machine.h"

#include "device/device_backend.h"
#include "device/motion_device.h"
#include "tests/sim/records.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace tarnex;

// A ramp block of 200 levels from 5000 ticks down, roughly a constant acceleration.
std::vector<std::uint32_t> rampTable() {
  std::vector<std::uint32_t> t = {0, 201};
  double period = 5000;
  for (int i = 0; i < 200; ++i) {
    t.push_back(static_cast<std::uint32_t>(period));
    period = period / (1 + 2e-5 * period);
  }
  t[0] = static_cast<std::uint32_t>(t.size());
  return t;
}

test::Rec rampedLine(std::int32_t major, std::int32_t m1, std::int32_t m2, std::int32_t m3) {
  test::Rec r;
  r.ctl = test::kLinear | test::majorAxis(0) | test::kDirMajor | test::kDirMinor1 |
          test::kDirMinor2 | test::kDirMinor3 | test::kFeed;
  r.v = 5000;
  r.step = r.fz1 = major;
  r.ff1 = -2 * m1;
  r.fz2 = -2 * m2;
  r.ff2 = -2 * m3;
  r.ramp = 2 * (1 + 2);
  r.u1 = 99;
  r.d1 = major - 100;
  return r;
}

test::Rec quarterArc(std::int32_t radius, bool ccw) {
  test::Rec r;
  // Start (radius, 0): quadrant 3 counter-clockwise, 0 clockwise (the record's tie rule).
  r.ctl = (ccw ? test::kCcw | test::quadrant(3) : test::quadrant(0)) | test::kHelixPlus | test::kFeed;
  r.xi = radius;
  r.v = 2000;
  r.ff1 = r.ff2 = -1;
  r.step = 1 + 1414 * radius / 1000;  // about a quarter; the machine just runs the count
  return r;
}

void BM_SimulatedJob(benchmark::State& state) {
  sim::MachineConfig config;
  config.queueCapacity = 1u << 20;
  config.travelMinSteps = {-2'000'000'000, -2'000'000'000, -2'000'000'000, -2'000'000'000};
  config.travelMaxSteps = {2'000'000'000, 2'000'000'000, 2'000'000'000, 2'000'000'000};
  sim::SimMachine machine(config);
  setDeviceBackend(&machine);
  openDevice(false);
  const auto table = rampTable();
  downloadUpDownTable(table.data(), static_cast<std::uint32_t>(table.size()));

  std::vector<test::Block> blocks;
  for (int b = 0; b < 64; ++b) {
    std::vector<test::Rec> recs;
    for (int i = 0; i < 16; ++i)
    {
      // Job kind: 0 three lines to one arc, 1 lines only, 2 arcs only.
      const bool arc = state.range(0) == 2 || (state.range(0) == 0 && i % 4 == 3);
      recs.push_back(arc ? quarterArc(800, (b + i) % 2 == 0)
                         : rampedLine(2000 + 10 * i, 700, 30 * i, 5));
    }
    blocks.push_back(test::makeBlock(recs));
  }

  std::int64_t steps = 0, clock = 0;
  for (auto _ : state) {
    machine.resetLog();
    openStream();
    for (const auto& b : blocks) writeRecordBlock(b.data());
    closeStream();
    machine.runUntilIdle(~0ull / 2);
    const auto log = machine.log();
    for (const auto& a : log.axes) steps += a.steps;
    clock += static_cast<std::int64_t>(log.clockSteps);
  }
  // Axis step pulses, and periods of the step clock (a diagonal move is one clock step).
  state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
  state.counters["clock/s"] = benchmark::Counter(double(clock), benchmark::Counter::kIsRate);
  setDeviceBackend(nullptr);
}
BENCHMARK(BM_SimulatedJob)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
