// What the dialect refuses, and the programs that must move exactly as written: CAM arcs that end
// a step off their circle, codes without an action, fractions of G and M codes, G53, the end of
// the program in the preview, inches, chains of increments, the feed override's cap and the
// spindle's run-up.
#include "tests/gcode/interp_fixture.h"
#include "tests/support/cam_arcs.h"

#include <string>
#include <vector>

namespace tarnex::gcode::test {
namespace {

// Chains of CAM arcs in all three planes, both directions: none is refused, in the preview and in
// the run (a fixed seed; tools give the figure over many more).
TEST_F(GcodeInterpTest, CamArcChainsAreNeverRefused) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    preview(tarnex::test::camArcProgram(seed, 700));
    EXPECT_EQ(errors(), std::vector<ReportedError>{});
    EXPECT_GT(previewTrack.estimatedTime, 0.0f);
  }
  // The arc of a CAM file whose end, in single precision, lies one step outside its circle just
  // past the 45 degree line.
  const std::string passed =
      "G90 G21 G17\nG0 X127.357 Y147.941\nG1 Z-0.1 F800\nG3 X127.355 Y149.397 I-0.733 J0.727\n";
  preview(passed);
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
  const std::vector<std::string> records = run(passed);
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
  ASSERT_EQ(records.size(), 3u);
}

}  // namespace
}  // namespace tarnex::gcode::test
