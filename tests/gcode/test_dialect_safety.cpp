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

// A block the dialect does not act on never runs as a move: after a first move, each of these
// lines is reported at line 2, sends nothing, and nothing after it runs either.
TEST_F(GcodeInterpTest, RefusedCodesNeverBecomeMoves) {
  struct Case {
    const char* line;
    int code;
  };
  const std::vector<Case> cases = {
      {"G10 L2 P1 X-100 Y-50", 7}, {"G28 X0 Y0", 7},      {"G30 Z-6", 7},       {"G77 X5", 7},
      {"G93 G1 X3 F2", 7},         {"G53 G0 Z0", 7},      {"G53 X1", 7},        {"G90.1 G3 X3 I1", 7},
      {"G91.2 X1", 7},             {"G43.1 Z-3", 7},      {"G1.5 X3", 7},       {"G-2 X3", 7},
      {"X3 G[10+0.5]", 7},         {"M3.5 X3", 8},        {"X3 M[8+0.1]", 8},   {"G17.1", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (bool preview : {true, false}) {
      const std::string text = std::string("G1 X1 F100\n") + c.line + "\nG1 X7\n";
      host.results.clear();
      errorCount = 0;
      clearTrack(runTrack);
      std::vector<std::string> records;
      if (preview) {
        this->preview(text);
        EXPECT_FLOAT_EQ(previewTrack.extents.max[0], 400.0f);  // X1, not X3 or X7
        EXPECT_EQ(previewTrack.extents.min[0], 0);
        EXPECT_EQ(previewTrack.extents.min[1], 0);
        EXPECT_EQ(previewTrack.extents.min[2], 0);
      } else {
        records = run(text);
        EXPECT_EQ(records.size(), 1u);
      }
      EXPECT_EQ(errors(), (std::vector<ReportedError>{{c.code, 2}}));
    }
  }
}

// G91.1 (the dialect's own arc mode), G61, G64 with its P and G80 change nothing: the program
// moves as without them, the arc keeps its centre and a dwell its time.
TEST_F(GcodeInterpTest, CodesAcceptedWithoutGroupChangeNothing) {
  const std::string plain = "G1 X1 F100\nG3 X3 I1\nG4 P0.5\nG0 Z5\nG1 X4\n";
  const std::vector<std::string> want = run(plain);
  ASSERT_EQ(errors(), std::vector<ReportedError>{});
  const std::string with =
      "G91.1 G61 G1 X1 F100\nG64 P0.02 G3 X3 I1\nG4 P0.5 G64\nG80 G0 Z5\nG64 P1 G1 X4\n";
  host.results.clear();
  EXPECT_EQ(run(with), want);
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
}

// An MDI line is read by the same rules.
TEST_F(GcodeInterpTest, AnMdiLineIsRefusedLikeAProgramLine) {
  tarnex::test::TempDataDir::write(datadir::mdiFile(), "G28 X0 Y0\n");
  mdiMode = true;
  parseDone = false;
  previewParse();
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{7, -1}}));
  host.results.clear();
  parseDone = false;
  runParse();
  EXPECT_EQ(consume().size(), 0u);
  releaseMdiProgram();
  mdiMode = false;
}

// The preview ends at M2/M30 where the run ends: a second part after the end changes neither the
// extents nor the time, whether the end stands alone or on a move, and the programs after the
// end are still indexed and callable.
TEST_F(GcodeInterpTest, ThePreviewEndsWhereTheRunEnds) {
  struct Case {
    const char* program;
    const char* upToTheEnd;  // what runs
  };
  const std::vector<Case> cases = {
      {"G1 X1 F100\nY2\nM30\nG0 X50 Y-50 Z-9\nG1 X60\n", "G1 X1 F100\nY2\n"},
      {"G1 X1 F100\nY2 M2\nG0 X50 Y-50 Z-9\n", "G1 X1 F100\nY2\n"},
      {"G1 X1 F100 M30\nG0 X50 Y-50 Z-9\n", "G1 X1 F100\n"},
      {"G1 X1 F100\nM98 P100\nM30\nO100\nG1 Y3\nM99\nG0 X80\n", "G1 X1 F100\nG1 Y3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    preview(c.upToTheEnd);
    ASSERT_EQ(errors(), std::vector<ReportedError>{});
    const float wantTime = previewTrack.estimatedTime;
    const ProgramExtents wantExtents = previewTrack.extents;
    std::vector<std::string> wantRecords = run(c.upToTheEnd);
    preview(c.program);
    EXPECT_EQ(errors(), std::vector<ReportedError>{});
    EXPECT_FLOAT_EQ(previewTrack.estimatedTime, wantTime);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(previewTrack.extents.min[k], wantExtents.min[k]) << k;
      EXPECT_EQ(previewTrack.extents.max[k], wantExtents.max[k]) << k;
    }
    ::testing::internal::CaptureStdout();
    const std::vector<std::string> records = run(c.program);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(records.size(), wantRecords.size());
  }
}

}  // namespace
}  // namespace tarnex::gcode::test
