// Programs that would mean something else than written are refused at their line: an R too
// small for its arc, a dwell the record cannot hold, O and N numbers beyond the range, a feed
// slower than the controller steps, a program numbered like a system-library program. The edges
// of each range still run.
#include "gcode/refusals.h"
#include "tests/gcode/interp_fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace tarnex::gcode::test {
namespace {

TEST_F(GcodeInterpTest, ValuesTheMachineCannotCarryOutAreRefusedAtTheirLine) {
  struct Case {
    const char* program;
    std::vector<ReportedError> expected;
  };
  const std::vector<Case> cases = {
      // R against half the chord (5 mm from (0,0) to (10,0)).
      {"G1 F600\nG2 X10 Y0 R4.9\n", {{kArcRadiusTooSmallError, 2}}},
      {"G1 F600\nG3 X10 Y0 R-4.99\n", {{kArcRadiusTooSmallError, 2}}},
      {"G1 F600\nG2 X10 Y0 R0\n", {{kArcRadiusTooSmallError, 2}}},
      {"G1 F600\nG2 X10 Y0 R5\n", {}},
      {"G1 F600\nG2 X10 Y0 R-5\n", {}},
      {"G1 F600\nG2 X10 Y10 R7.0710678\n", {}},  // half of 14.142136, as a CAM post writes it
      {"G1 F600\nG18 G2 X10 Z0 R4\n", {{kArcRadiusTooSmallError, 2}}},
      {"G91 G1 F600\nG2 X10 Y0 R4.9\n", {{kArcRadiusTooSmallError, 2}}},
      // Dwell: 0 .. 32.767 s, the value whole.
      {"G4 P32.767\nG1 X1 F600\n", {}},
      {"G4 P0\n", {}},
      {"G4 P32.768\nG1 X1 F600\n", {{kDwellRangeError, 1}}},
      {"G4 P600\n", {{kDwellRangeError, 1}}},
      {"G4 P-1\n", {{kDwellRangeError, 1}}},
      {"G4\n", {}},  // no P: a pause, not a dwell
      // Feeds the controller can step (400 steps/mm: the slowest is about 0.00088 mm/min).
      {"G1 X10 F0.0000001\n", {{kFeedTooSlowError, 1}}},
      {"G1 X10 F0.0008\n", {{kFeedTooSlowError, 1}}},
      {"G1 X10 F0.001\n", {}},
      {"G1 F0.0000001\nG2 X10 Y0 R5\n", {{kFeedTooSlowError, 2}}},
      {"G1 F0.0000001\nG0 X10\n", {}},  // a rapid does not take the feed
      // O and N numbers the scanner read whole.
      {"N2147483646 G1 X1 F600\n", {}},
      {"N2147483647 G1 X1 F600\n", {{kInvalidValueError, 1}}},
      {"G1 X1 F600\nN99999999999 X2\n", {{kInvalidValueError, 2}}},
      {"G1 X1 F600\nM30\nO2147483648\nG1 X2\nM99\n", {{kInvalidValueError, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    host.results.clear();
    errorCount = 0;
    preview(c.program);
    EXPECT_EQ(errors(), c.expected);
  }
}

TEST_F(GcodeInterpTest, AProgramNumberedLikeALibraryProgramIsRefusedAtItsLine) {
  loadLibrary();
  for (const int n : {9012, 9013, 9081, 9085, 9089}) {
    SCOPED_TRACE(n);
    host.results.clear();
    errorCount = 0;
    preview("G1 X1 F600\nM30\nO" + std::to_string(n) + "\nG1 X2\nM99\n");
    EXPECT_EQ(errors(), (std::vector<ReportedError>{{kLibraryNumberError, 3}}));
  }
  // Numbers of the user's own, and the library called as it is meant to be.
  host.results.clear();
  errorCount = 0;
  preview("G1 X1 F600\nM98 P9080\nM30\nO9080\nG1 X2\nM99\n");
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
  host.results.clear();
  errorCount = 0;
  preview("G0 X0 Y0 Z5\nG1 F300\nG81 X10 Y10 Z-2 R2\nG80\nM30\n");
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
}

TEST(Refusals, TheRangesAndTheirEdges) {
  EXPECT_TRUE(radiusReachesEnd(0, 0, 10, 0, 5));
  EXPECT_TRUE(radiusReachesEnd(0, 0, 10, 0, -5));
  EXPECT_TRUE(radiusReachesEnd(0, 0, 10, 0, 5 * (1 - 5e-7)));  // float rounding of the words
  EXPECT_FALSE(radiusReachesEnd(0, 0, 10, 0, 5 * (1 - 2e-6)));
  EXPECT_FALSE(radiusReachesEnd(0, 0, 10, 0, std::nan("")));
  EXPECT_TRUE(radiusReachesEnd(3, 3, 3, 3, 0));  // no chord: the arc's own check decides
  EXPECT_TRUE(dwellRecordable(0) && dwellRecordable(kMaxDwellSeconds));
  EXPECT_FALSE(dwellRecordable(std::nextafter(kMaxDwellSeconds, 100.0f)) || dwellRecordable(-0.001f) ||
               dwellRecordable(std::nanf("")));
  EXPECT_TRUE(numberInRange(0) && numberInRange(2147483646));
  EXPECT_FALSE(numberInRange(2147483647) || numberInRange(-1));
  MachineSettings s;
  EXPECT_TRUE(feedRunnable(0.001f, s));
  EXPECT_FALSE(feedRunnable(0.0008f, s));
  s.stepPulse[3] = 1;  // the coarsest axis decides
  EXPECT_FALSE(feedRunnable(0.1f, s));
}

}  // namespace
}  // namespace tarnex::gcode::test
