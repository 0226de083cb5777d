// Runs of whole programs on the simulated machine in virtual time, through the run engine's
// feeder and monitor: ends, pauses, stops, limits, start lines and the feeder's blocks.
#include "tests/machine/run_bench.h"

#include <gtest/gtest.h>

namespace tarnex {
namespace {

using test::RunBench;
using RunEngine = RunBench;

std::array<std::int32_t, 4> steps(double x, double y, double z, double a = 0) {
  return {static_cast<std::int32_t>(x * 400), static_cast<std::int32_t>(y * 400),
          static_cast<std::int32_t>(z * 400), static_cast<std::int32_t>(a * 400)};
}

TEST_F(RunEngine, ProgramsRunToTheirEndAndEveryRecordIsExecutedOnce) {
  struct Case {
    const char* name;
    const char* program;
    std::array<std::int32_t, 4> end;  // counters when the last record has executed
  };
  const Case cases[] = {
      {"lines", "G0 X5 Y5\nG1 X20 Y10 F1200\nG1 Z-1\nG1 X0 Y2\n", steps(0, 2, -1)},
      {"arcs and a helix", "G0 X10\nG2 X20 Y0 I5 J0 F900\nG3 X10 Y0 I-5 J0 Z-2\nG1 Y4\n", steps(10, 4, -2)},
      {"single segment", "G1 X1 F600\n", steps(1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = counters();
    const HeadlessResult r = runProgram(c.program);
    EXPECT_TRUE(r.reachedEnd);
    EXPECT_FALSE(r.limitTripped || r.controllerError || r.stopped);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.endCounters[k] - before[k], c.end[k]) << "axis " << k;
    EXPECT_EQ(r.recordsSent, r.recordsExecuted);
    EXPECT_EQ(r.recordsSent % 16, 0);
    EXPECT_GT(r.machineSeconds, 0.0);
    EXPECT_EQ(r.queueRanDry, 0u);
    EXPECT_EQ(runTrack.count.load(), 0) << "every node retired";
    EXPECT_EQ(r.rows, std::vector<std::string>{"curve end!"});
    EXPECT_EQ(counters(), r.endCounters) << "no M2/M30: the tool stays where the program ended";
    EXPECT_FALSE(runActive.load());
  }
}

}  // namespace
}  // namespace tarnex
