// The parse runs: progress and result rows, the program list, extents and time, MDI program 0,
// the preview to a start line, and the system library's cycles previewed one by one.
#include "tests/gcode/interp_fixture.h"

#include <cmath>

namespace tarnex::gcode::test {
namespace {

std::string same(const std::string& key) { return key; }

class GcodeParseRunsTest : public GcodeInterpTest {
 protected:
  // The rows of the result list as preview_slot and the reporter leave them: the file name,
  // "Preview...", then every error row; then one parse-timer tick.
  ParseOutcome tick(std::vector<std::string>* rows) {
    *rows = {"p.nc", "Preview..."};
    rows->insert(rows->end(), host.results.begin(), host.results.end());
    return updateParseRows(*rows, same);
  }
};

TEST_F(GcodeParseRunsTest, RowsAfterSuccessIndexErrorsAndRunErrors) {
  std::vector<std::string> rows;
  preview("G1 X10 F600\n");
  EXPECT_EQ(tick(&rows), ParseOutcome::Succeeded);
  EXPECT_EQ(rows, (std::vector<std::string>{"p.nc", "Preview1 Success!", "Preview2 Success!"}));
  EXPECT_TRUE(programParsed.load());

  host.results.clear();
  errorCount = 0;
  preview("G1 X1\nG1 X=\n");  // a syntax error in the index pass: no Preview2
  EXPECT_EQ(tick(&rows), ParseOutcome::Failed);
  EXPECT_EQ(rows, (std::vector<std::string>{"p.nc", "Preview1 found 1 error!", "p.nc(2):err22"}));
  EXPECT_FALSE(programParsed.load());

  host.results.clear();
  errorCount = 0;
  preview("G1 X1\nS5\n");  // an interpreter error in the run pass
  EXPECT_EQ(tick(&rows), ParseOutcome::Failed);
  EXPECT_EQ(rows, (std::vector<std::string>{"p.nc", "Preview1 Success!", "Preview2 found 1 error!",
                                            "p.nc(2):err16"}));
}

TEST_F(GcodeParseRunsTest, ProgressRowsWhileTheParseRuns) {
  std::vector<std::string> rows = {"p.nc", "Preview..."};
  parseDone = false;
  parseContext.parseMode = 0;
  parseContext.blockCount = 7;
  EXPECT_EQ(updateParseRows(rows, same), ParseOutcome::Running);
  EXPECT_EQ(rows[1], "Preview1 7 line...");
  parseContext.parseMode = 1;
  parseContext.blockCount = 9;
  updateParseRows(rows, same);
  updateParseRows(rows, same);  // the old Preview2 row is replaced, not repeated
  EXPECT_EQ(rows, (std::vector<std::string>{"p.nc", "Preview1 Success!", "Preview2 9 line..."}));
}

TEST_F(GcodeParseRunsTest, ProgramListAndSelectedProgram) {
  loadLibrary();
  selectedProgram = 100;
  preview("G1 X1\nM98 P100\nM30\nO100\nG1 Y7\nM99\n");
  int current = -1;
  const auto rows = programListRows(100, &current);
  EXPECT_EQ(rows, (std::vector<std::string>{"No. [0] SubProgram", "No. [100] SubProgram"}));
  EXPECT_EQ(current, 1);
  EXPECT_EQ(selectedProgramNumber(rows[1]), 100);
  EXPECT_EQ(selectedProgramNumber("no number"), -1);
  EXPECT_EQ(selectedProgramNumber("]1["), -1);
  // Only program 100 ran: Y to 7, X never moved.
  EXPECT_EQ(previewTrack.extents.max[1], 7 * 400);
  EXPECT_EQ(previewTrack.extents.max[0], 0);
  programListRows(5, &current);
  EXPECT_EQ(current, 0);
}

TEST_F(GcodeParseRunsTest, FileMessageShowsExtentsAndTime) {
  FileMessage m;
  previewTrack.estimatedTime = 0;
  EXPECT_FALSE(fileMessage(previewTrack, &m));
  previewTrack.extents.min[0] = -400;
  previewTrack.extents.max[0] = 4020;
  previewTrack.extents.max[2] = 20;
  previewTrack.estimatedTime = 3725.9f;
  ASSERT_TRUE(fileMessage(previewTrack, &m));
  EXPECT_EQ(m.xMin, "-1.0");
  EXPECT_EQ(m.xMax, "10.1");
  EXPECT_EQ(m.zMax, "0.1");
  EXPECT_EQ(m.time, " 1: 2: 5");
}

TEST_F(GcodeParseRunsTest, ErrorRowLine) {
  EXPECT_EQ(errorRowLine("/a/p.nc(12):err6"), 12);
  EXPECT_EQ(errorRowLine("MDI:err6"), -1);
  EXPECT_EQ(errorRowLine("x)y(3"), -1);
}

TEST_F(GcodeParseRunsTest, RunningTimeOfAStraightMove) {
  preview("G1 X10 F600\n");
  // 10 mm at 600 mm/min is one second, plus what the ramps add at the ends.
  EXPECT_GT(previewTrack.estimatedTime, 1.0f);
  EXPECT_LT(previewTrack.estimatedTime, 1.3f);
  EXPECT_EQ(previewTrack.extents.max[0], 4000);

  MotionRecord r;
  r.ctl = ctl::kLinear;
  r.v = 25000;
  r.step = 100;
  r.d1 = -1;  // no ramp: every step at v
  EXPECT_DOUBLE_EQ(segmentSeconds(r, currentUpDownTable().get()), 0.1);
}

// A G92 before the first move shifts by program units, and the same file previews to the same
// extents and time however many previews ran before it and whatever they left behind.
TEST_F(GcodeParseRunsTest, EveryPreviewStartsAfresh) {
  const std::string text = "G92 X10\nG1 X20 F300\n";
  preview(text);
  ASSERT_EQ(errors(), std::vector<ReportedError>{});
  EXPECT_EQ(previewTrack.extents.min[0], 0);
  EXPECT_EQ(previewTrack.extents.max[0], 4000);  // 0 .. 10 mm in travel
  const float time = previewTrack.estimatedTime;
  EXPECT_GT(time, 2.0f);  // 10 mm at 300 mm/min
  for (const char* before : {"G20 G1 X1 F100\n", "G91 G18 G2 X2 Z0 R1 F900\nG55\nG92 X3\n",
                             "G41 P2 G1 X5 Y5\nG1 X9\n", "G1 X5\nM98 P5\n"}) {
    SCOPED_TRACE(before);
    ::testing::internal::CaptureStdout();
    preview(before);
    ::testing::internal::GetCapturedStdout();
    errorCount = 0;  // as preview_slot clears it
    host.results.clear();
    preview(text);
    EXPECT_EQ(errors(), std::vector<ReportedError>{});
    EXPECT_EQ(previewTrack.extents.min[0], 0);
    EXPECT_EQ(previewTrack.extents.max[0], 4000);
    EXPECT_EQ(previewTrack.estimatedTime, time);
  }
}

TEST_F(GcodeParseRunsTest, PreviewToAStartLineKeepsTheLastExtentsAndTime) {
  const std::string text = "G1 X10 F600\nG1 Y10\nG1 X0\nG1 Y0\n";
  preview(text);
  const float time = previewTrack.estimatedTime;
  const ProgramExtents extents = previewTrack.extents;
  ASSERT_GT(time, 0.0f);
  startLine = 2;
  preview(text);
  EXPECT_TRUE(startBlockReached.load());
  EXPECT_EQ(previewTrack.estimatedTime, time);
  EXPECT_EQ(previewTrack.extents.max[0], extents.max[0]);
  EXPECT_EQ(previewTrack.extents.max[1], extents.max[1]);
  // The resume state names the third line's segment (line 3 starts at byte 19).
  EXPECT_TRUE(resumeState.valid);
  EXPECT_EQ(resumeState.filePos, 19);
  EXPECT_EQ(resumeState.travelPos[0], 4000);
  EXPECT_EQ(resumeState.travelPos[1], 4000);
  std::vector<std::string> rows = {"p.nc", "Preview..."};
  EXPECT_EQ(updateParseRows(rows, same), ParseOutcome::StartLineRun);

  // The run from that line sends the segments from line 3 on.
  programFlowFlag = false;
  parseDone = false;
  runParse();
  const auto sent = consume();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find("G1 dx:-4000,dy:0"), std::string::npos);
  EXPECT_NE(sent[1].find("G1 dx:0,dy:-4000"), std::string::npos);

  // Resuming inside that segment after 1000 of its steps: the record keeps its full count and
  // the executed steps, which the controller skips; the ramp is planned over what is left.
  breakStep = 1000;
  parseDone = false;
  runParse();
  ASSERT_NE(runTrack.first, nullptr);
  EXPECT_EQ(runTrack.first->record.step, 4000);
  EXPECT_EQ(runTrack.first->record.skipSteps, 1000);
  EXPECT_EQ(rampSteps(runTrack.first->record), 3000);
  breakStep = 0;
}

TEST_F(GcodeParseRunsTest, MdiLineCreatesProgramZeroAndRemovesIt) {
  tarnex::test::TempDataDir::write(datadir::mdiFile(), "G1 X10\n");
  mdiMode = true;
  parseDone = false;
  previewParse();
  EXPECT_TRUE(mdiCreatedMain.load());
  ASSERT_NE(store.findProgram(0), nullptr);
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
  parseDone = false;
  runParse();
  EXPECT_EQ(consume().size(), 1u);
  releaseMdiProgram();
  EXPECT_EQ(store.findProgram(0), nullptr);
  EXPECT_FALSE(mdiCreatedMain.load());
  mdiMode = false;
}

TEST_F(GcodeParseRunsTest, MissingFileEndsAtOnce) {
  setProgramFileName(dir.file("missing.nc"));
  parseDone = false;
  previewParse();
  EXPECT_TRUE(parseDone.load());
  EXPECT_EQ(errorCount.load(), 0);
}

// Each cycle of the system library previewed on its own: the run records show the motion the
// cycle's comment describes (in mm: 400 steps each).
struct CycleCase {
  const char* name;
  const char* program;
  std::vector<std::string> moves;  // geometry of each segment sent
};

TEST_F(GcodeParseRunsTest, SystemLibraryCyclesMoveAsDocumented) {
  loadLibrary();
  const std::vector<CycleCase> cases = {
      {"G81 G99", "G0 Z5\nG99 G81 X10 Y10 R1 Z-2 F100\nX0\n",
       {"G0 dx:0,dy:0,dz:2000,da:0", "G0 dx:4000,dy:4000,dz:0,da:0", "G0 dx:0,dy:0,dz:-1600,da:0",
        "G1 dx:0,dy:0,dz:-1200,da:0", "G0 dx:0,dy:0,dz:1200,da:0", "G1 dx:-4000,dy:0,dz:0,da:0"}},
      {"G81 G98", "G0 Z5\nG98 G81 X10 Y10 R1 Z-2 F100\n",
       {"G0 dx:0,dy:0,dz:2000,da:0", "G0 dx:4000,dy:4000,dz:0,da:0", "G0 dx:0,dy:0,dz:-1600,da:0",
        "G1 dx:0,dy:0,dz:-1200,da:0", "G0 dx:0,dy:0,dz:1200,da:0", "G0 dx:0,dy:0,dz:1600,da:0"}},
      {"G81 G91", "G0 X2 Z5\nG91 G98 G81 X10 Y0 R-4 Z-3 F100\n",
       {"G0 dx:800,dy:0,dz:2000,da:0", "G0 dx:4000,dy:0,dz:0,da:0", "G0 dx:0,dy:0,dz:-1600,da:0",
        "G1 dx:0,dy:0,dz:-1200,da:0", "G0 dx:0,dy:0,dz:1200,da:0", "G0 dx:0,dy:0,dz:1600,da:0"}},
      {"G82", "G99 G82 X1 Y0 R1 Z-1 P0.5 F100\n",
       {"G0 dx:400,dy:0,dz:0,da:0", "G0 dx:0,dy:0,dz:400,da:0", "G1 dx:0,dy:0,dz:-800,da:0 dwell:500",
        "G0 dx:0,dy:0,dz:800,da:0"}},
      {"G83", "G99 G83 X1 Y0 R1 Z-2 K1 F100\n",
       {"G0 dx:400,dy:0,dz:0,da:0", "G0 dx:0,dy:0,dz:400,da:0", "G1 dx:0,dy:0,dz:-400,da:0",
        "G0 dx:0,dy:0,dz:400,da:0", "G0 dx:0,dy:0,dz:-400,da:0", "G1 dx:0,dy:0,dz:-400,da:0",
        "G0 dx:0,dy:0,dz:800,da:0", "G0 dx:0,dy:0,dz:-800,da:0", "G1 dx:0,dy:0,dz:-400,da:0",
        "G0 dx:0,dy:0,dz:1200,da:0"}},
      {"G84", "G99 G84 X0 Y0 R1 Z-1 P0.2 F100\n",
       // The spindle runs up (1 s) before the feed in, after the turn at the bottom and after the
       // turn back.
       {"G0 dx:0,dy:0,dz:400,da:0", "G1 dx:0,dy:0,dz:0,da:0 spindle:fwd dwell:1000", "G1 dx:0,dy:0,dz:-800,da:0 spindle:fwd dwell:200",
        "G1 dx:0,dy:0,dz:0,da:0 spindle:rev dwell:1000", "G1 dx:0,dy:0,dz:800,da:0 spindle:rev", "G1 dx:0,dy:0,dz:0,da:0 spindle:fwd dwell:1000"}},
      {"G85", "G99 G85 X0 Y0 R1 Z-1 F100\n",
       {"G0 dx:0,dy:0,dz:400,da:0", "G1 dx:0,dy:0,dz:-800,da:0", "G1 dx:0,dy:0,dz:800,da:0"}},
      {"G86", "G99 G86 X0 Y0 R1 Z-1 F100\n",
       {"G0 dx:0,dy:0,dz:400,da:0", "G1 dx:0,dy:0,dz:-800,da:0", "G0 dx:0,dy:0,dz:800,da:0 spindle:off",
        "G1 dx:0,dy:0,dz:0,da:0 spindle:fwd dwell:1000"}},
      {"G87", "G99 G87 X0 Y0 R1 Z-1 F100\n",
       {"G0 dx:0,dy:0,dz:400,da:0", "G1 dx:0,dy:0,dz:-800,da:0 pause",
        "G0 dx:0,dy:0,dz:800,da:0 spindle:off", "G1 dx:0,dy:0,dz:0,da:0 spindle:fwd dwell:1000"}},
      {"G88", "G99 G88 X0 Y0 R1 Z-1 P1 F100\n",
       {"G0 dx:0,dy:0,dz:400,da:0", "G1 dx:0,dy:0,dz:-800,da:0 pause dwell:1000",
        "G0 dx:0,dy:0,dz:800,da:0 spindle:off", "G1 dx:0,dy:0,dz:0,da:0 spindle:fwd dwell:1000"}},
      {"G89", "G99 G89 X0 Y0 R1 Z-1 P1 F100\n",
       {"G0 dx:0,dy:0,dz:400,da:0", "G1 dx:0,dy:0,dz:-800,da:0 dwell:1000", "G1 dx:0,dy:0,dz:800,da:0"}},
      {"G12", "G12 I2 F100\n",
       {"G1 dx:800,dy:0,dz:0,da:0", "G2(XYplane) x0:800,y0:0,x1:800,y1:0", "G1 dx:-800,dy:0,dz:0,da:0"}},
      {"G13", "G13 I2 F100\n",
       {"G1 dx:800,dy:0,dz:0,da:0", "G3(XYplane) x0:800,y0:0,x1:800,y1:0", "G1 dx:-800,dy:0,dz:0,da:0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearTrack(runTrack);
    host.results.clear();
    errorCount = 0;
    resetInterpreterState();
    run(c.program);
    std::vector<std::string> moves;
    for (const TrackControl* n : runNodes()) {
      std::string m = segmentGeometryText(*n);
      const std::uint32_t s = n->record.ctl;
      if (s & ctl::kPauseAfter) m += " pause";
      if (s & ctl::kSpindleCmd) {
        m += !(s & ctl::kSpindleOn) ? " spindle:off" : (s & ctl::kSpindleReverse) ? " spindle:rev" : " spindle:fwd";
      }
      if (n->record.dwell) m += " dwell:" + std::to_string(n->record.dwell);
      moves.push_back(m);
    }
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(errors(), std::vector<ReportedError>{});
  }
}

}  // namespace
}  // namespace tarnex::gcode::test
