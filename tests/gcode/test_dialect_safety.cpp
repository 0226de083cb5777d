// What the dialect refuses, and the programs that must move exactly as written: CAM arcs that end
// a step off their circle, codes without an action, fractions of G and M codes, G53 moves in
// machine coordinates, the end of
// the program in the preview, inches, chains of increments, the feed override's cap and the
// spindle's run-up.
#include "tests/gcode/interp_fixture.h"
#include "tests/support/cam_arcs.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
      {"G93 G1 X3 F2", 7},         {"G53 G2 X3 I1", 53},  {"G53 G91 G0 X3", 53}, {"G90.1 G3 X3 I1", 7},
      {"G91.2 X1", 7},             {"G43.1 Z-3", 7},      {"G1.5 X3", 7},       {"G-2 X3", 7},
      {"X3 G[10+0.5]", 7},         {"M3.5 X3", 8},        {"X3 M[8+0.1]", 8},   {"G17.1", 7},
      {"G95 G1 X3 F2", 7},         {"G95", 7},
      {"G53 G0 X3 A5", 53},        {"G53 G81 X3 Y0 Z-1 R1", 53},                {"G53 G1 G41 P1 X3", 53},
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

// G53 moves to machine coordinates: the controller's work zero, the work system's offset, the G92
// shifts and the program scale are all left out, in the program's unit; the next block is in the
// program's coordinates again. The preview and the run end in the same place and the preview's
// extents hold the point. Here work zero is at machine X 10 Y 20 Z -5 (400 steps/mm), G55 at
// X 3 Y 4, and X is scaled by 2.
TEST_F(GcodeInterpTest, G53MovesInMachineCoordinates) {
  MachineSettings s = previewTrack.settings;
  s.workOffsets[0][0] = 10.0f, s.workOffsets[0][1] = 20.0f, s.workOffsets[0][2] = -5.0f;
  s.workOffsets[1][0] = 3.0f, s.workOffsets[1][1] = 4.0f;
  s.programScale[0] = 2.0f;
  storeSettings(s);
  storeCoordinateSettings(s);
  const std::int32_t workZero[3] = {4000, 8000, -2000};
  setControllerWorkOffset(workZero);
  struct Case {
    const char* program;
    std::array<std::int32_t, 3> machineEnd;  // steps from machine zero
  };
  const Case cases[] = {
      {"G0 X1 Y1\nG53 G0 Z0\n", {4800, 8400, 0}},
      {"G92 X0 Y0 Z0\nG53 G1 X12 Y21 F600\n", {4800, 8400, -2000}},
      {"G55 G0 X0 Y0\nG53 G0 X10 Y20 Z-5\n", {4000, 8000, -2000}},
      {"G20 G53 G0 Z0.5\n", {4000, 8000, 5080}},
      {"G53 G0 Z0\nG0 X1\n", {4800, 8000, 0}},          // X in program coordinates again
      {"G53 G0 Z-1\nG91 G0 Z0.5\n", {4000, 8000, -200}},  // an increment from the machine point
      {"G0 G53 Z-1\n", {4000, 8000, -400}},
      {"G90 G53 G0 Z-1 G17\n", {4000, 8000, -400}},
      {"G53\nG0 X1\n", {4800, 8000, -2000}},  // G53 without axis words moves nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    host.results.clear();
    preview(c.program);
    EXPECT_EQ(errors(), std::vector<ReportedError>{});
    // G53 without axis words moves nothing in machine coordinates.
    EXPECT_EQ(previewTrack.extents.machineMoves, std::string(c.program).rfind("G53\n", 0) != 0);
    std::array<std::int32_t, 3> previewEnd{};
    for (int k = 0; k < 3; ++k) {
      previewEnd[k] = interp.travelPos[k] + workZero[k];
      EXPECT_LE(previewTrack.extents.min[k], interp.travelPos[k]);
      EXPECT_GE(previewTrack.extents.max[k], interp.travelPos[k]);
    }
    EXPECT_EQ(previewEnd, c.machineEnd);
    clearTrack(runTrack);
    run(c.program);
    EXPECT_EQ(errors(), std::vector<ReportedError>{});
    std::array<std::int32_t, 3> runEnd = {workZero[0], workZero[1], workZero[2]};
    for (const TrackControl* n : runNodes()) {
      runEnd[0] += n->dx, runEnd[1] += n->dy, runEnd[2] += n->dz;
    }
    EXPECT_EQ(runEnd, c.machineEnd);
    clearTrack(runTrack);
  }
  preview("G0 X1 Y1\nG0 Z0\n");
  EXPECT_FALSE(previewTrack.extents.machineMoves);

  // An MDI line moves from the tool, here at work X 1 Z -1: G53 Z0 lifts it to machine Z 0.
  const std::int32_t tool[4] = {400, 0, -400, 0};
  setMdiStart(tool, 0);
  mdiMode = true;
  EXPECT_EQ(mdiPreviewAndRun("G53 G0 Z0\n"), std::vector<ReportedError>{});
  const std::vector<const TrackControl*> nodes = runNodes();
  EXPECT_EQ(nodes.size(), 1u);
  if (!nodes.empty()) {
    EXPECT_EQ((std::array<std::int32_t, 3>{nodes[0]->dx, nodes[0]->dy, nodes[0]->dz}),
              (std::array<std::int32_t, 3>{0, 0, 2400}));
  }
  releaseMdiProgram();
  mdiMode = false;
  const std::int32_t atWorkZero[4] = {0, 0, 0, 0};
  setMdiStart(atWorkZero, 0);
}

// A G53 block while cutter compensation runs from an earlier block stops the parse at its line,
// the block dropped; after the cancel move (the G40 block's own) it moves.
TEST_F(GcodeInterpTest, G53UnderCompensationIsRefused) {
  const std::string contour = "G41 P1 G1 X5 Y5 F300\nG1 X10\n";
  struct Case {
    std::string text;
    std::vector<ReportedError> errors;
  };
  const Case cases[] = {
      {contour + "G53 G0 Z0\nG1 Y10\n", {{kMachineMoveError, 3}}},
      {contour + "G1 Y10\nG40 G1 X20\nG53 G0 Z0\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host.results.clear();
    preview(c.text);
    EXPECT_EQ(errors(), c.errors);
    resetCompensation();
  }
}

// A start line after a G53 move starts from its machine point: the resume state holds it.
TEST_F(GcodeInterpTest, AStartLineAfterG53StartsFromItsMachinePoint) {
  const std::int32_t workZero[3] = {0, 0, -2000};
  setControllerWorkOffset(workZero);
  const std::string text = "G0 X1\nG53 G0 Z0\nG0 X2\nG1 Y3 F300\n";
  setProgramFileName(program(text));
  startLine = 3;
  parseDone = false;
  previewParse();
  ASSERT_TRUE(resumeState.valid);
  EXPECT_EQ(resumeState.travelPos[2], 2000);
  programFlowFlag = false;
  parseDone = false;
  runParse();
  const std::vector<const TrackControl*> nodes = runNodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->dy, 1200);
  EXPECT_EQ(nodes[0]->start[2], 2000);
  startLine = -1;
  resumeState = ResumeState{};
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

// Q is a word of G64 lines only (its second tolerance), where it is read and dropped, before or
// after the G64, glued or as an expression, in either case. In any other line it is refused as
// the unrecognised character it is there: error 6 at its line, the line sends nothing, and
// nothing after it runs.
TEST_F(GcodeInterpTest, AQWordBelongsToG64Only) {
  const std::string plain = "G1 X1 F100\nG3 X3 I1\nG1 X4\nG0 Z5\n";
  preview(plain);
  ASSERT_EQ(errors(), std::vector<ReportedError>{});
  const float plainTime = previewTrack.estimatedTime;
  const std::vector<std::string> want = run(plain);
  const std::string with =
      "G64 P0.01 Q0.01 G1 X1 F100\nQ0.5 G64 G3 X3 I1\nG64 q[0.1*2] G1 X4\nG0 Z5 G64 Q1 P1\n";
  host.results.clear();
  preview(with);
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
  EXPECT_FLOAT_EQ(previewTrack.estimatedTime, plainTime);
  clearTrack(runTrack);
  EXPECT_EQ(run(with), want);
  EXPECT_EQ(errors(), std::vector<ReportedError>{});

  for (const char* line : {"G1 X3 Q5", "Q5", "G4 P1 Q2", "G1 X3 q0.5", "G61 Q1 X3"}) {
    SCOPED_TRACE(line);
    const std::string text = std::string("G1 X1 F100\n") + line + "\nG1 X7\n";
    host.results.clear();
    errorCount = 0;
    preview(text);
    EXPECT_EQ(errors(), (std::vector<ReportedError>{{6, 2}}));
    host.results.clear();
    errorCount = 0;
    clearTrack(runTrack);
    // The index pass and the run pass each refuse it.
    EXPECT_EQ(run(text).size(), 1u);
    EXPECT_EQ(errors(), (std::vector<ReportedError>{{6, 2}, {6, 2}}));
    EXPECT_EQ(interp.programPos[0], 400);
    clearTrack(runTrack);
  }
}

// The system library is read by the same rules: a cycle program may hold G64 with its Q.
TEST_F(GcodeInterpTest, ALibraryProgramTakesG64WithItsQ) {
  tarnex::test::TempDataDir::write(
      datadir::systemLibraryFile(),
      tarnex::test::TempDataDir::read(TARNEX_DATA_DIR "/systemLib.nc") + "O9150\nG64 P0.01 Q0.01\nG1 X#488\nM99\n");
  indexSystemLibrary();
  ASSERT_EQ(errors(), std::vector<ReportedError>{});
  ::testing::internal::CaptureStdout();
  run("G1 F100\nG150 X5\n");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
  EXPECT_EQ(interp.programPos[0], 2000);
}

// An MDI line is read by the same rules: a refused code sends nothing, G64 with its tolerances
// runs the move of its line.
TEST_F(GcodeInterpTest, AnMdiLineIsRefusedLikeAProgramLine) {
  struct Case {
    const char* line;
    std::vector<ReportedError> errors;  // of the preview
    std::size_t records;                // the run sends
  };
  const std::vector<Case> cases = {
      {"G28 X0 Y0\n", {{7, -1}}, 0},
      {"G64 P0.01 Q0.01 G1 X1 F100\n", {}, 1},
  };
  mdiMode = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(mdiPreviewAndRun(c.line), c.errors);
    EXPECT_EQ(consume().size(), c.records);
  }
  releaseMdiProgram();
  mdiMode = false;
}

// An arc whose end lies off the circle through its start about its centre: within a fiftieth of
// a millimetre the interpolation ends on the circle nearest to it; beyond, the block is error 55
// at its line, sends nothing, and the parse stops. A sweep of the end round the circle, pushed
// out and in along the radius, in the three planes, both directions, in G21 and G20, G90 and G91.
TEST_F(GcodeInterpTest, AnArcEndOffItsCircleIsRefused) {
  struct Plane {
    const char* code;
    char first, second, i, j;
  };
  const Plane planes[] = {{"G17", 'X', 'Y', 'I', 'J'}, {"G18", 'X', 'Z', 'I', 'K'}, {"G19", 'Y', 'Z', 'J', 'K'}};
  const double offsetsMm[] = {0.0, 0.015, -0.015, 0.03, -0.03, 0.5, 25.0};
  const double radiusMm = 5.0;
  const auto fresh = [this] {
    host.results.clear();
    errorCount = 0;
    clearTrack(runTrack);
  };
  int sweep = 0;
  for (const Plane& p : planes) {
    for (int n = 0; n < 12; ++n) {
      const double t = (n + 0.5) * 2.0 * 3.14159265358979 / 12;  // where the end falls
      for (double off : offsetsMm) {
        ++sweep;
        const bool inch = sweep % 3 == 0, incremental = sweep % 2 == 0, ccw = sweep % 5 < 2;
        const double unit = inch ? 25.4 : 1.0;
        // From the origin about a centre at (radius, 0): the end at angle t, off by `off` mm.
        const double r = (radiusMm + off) / unit, cu = radiusMm / unit;
        char line[200];
        std::snprintf(line, sizeof line, "%s %s %s G%d %c%.5f %c%.5f %c%.5f %c0 F%s\n", inch ? "G20" : "G21",
                      incremental ? "G91" : "G90", p.code, ccw ? 3 : 2, p.first, cu + r * std::cos(t), p.second,
                      r * std::sin(t), p.i, cu, p.j, inch ? "12" : "300");
        const std::string text = std::string("G1 F300\n") + line + "G90 G21 G17 G1 X7 Y7 Z7\n";
        SCOPED_TRACE(text);
        const bool refused = std::fabs(off) > (inch ? 0.0508 : 0.02);
        fresh();
        preview(text);
        const std::vector<ReportedError> expected =
            refused ? std::vector<ReportedError>{{55, 2}} : std::vector<ReportedError>{};
        EXPECT_EQ(errors(), expected);
        fresh();
        const std::vector<std::string> records = run(text);
        EXPECT_EQ(records.size(), refused ? 0u : 2u);
      }
    }
  }
  // The block of a slip, and the peer's own accepted case.
  fresh();
  preview("G17 G90 G21\nG2 X30 Y10 I0 J5 F300\n");
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{55, 2}}));
  fresh();
  preview("G17 G90 G21\nG2 X10.01 Y0 I5 J0 F300\n");
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
  // MDI and the system library's circle go through the same rule.
  fresh();
  mdiMode = true;
  EXPECT_EQ(mdiPreviewAndRun("G2 X30 Y10 I0 J5 F300\n"), (std::vector<ReportedError>{{55, -1}}));
  EXPECT_EQ(consume().size(), 0u);
  releaseMdiProgram();
  mdiMode = false;
  fresh();
  loadLibrary();
  preview("G17 G90 G21 G0 X0.0013 Y-0.0007\nG12 I3 F300\n");
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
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

// G20 is the inch on X, Y and Z, for moves, arcs, depths and G92; A turns in degrees either way.
TEST_F(GcodeInterpTest, InchesAreTwentyFivePointFourMillimetres) {
  struct Case {
    const char* program;
    std::int32_t x, y, z, a;  // the program position after it, steps (400 a millimetre)
  };
  const std::vector<Case> cases = {
      {"G20 G0 X1 Y2 Z0.2\n", 10160, 20320, 2032, 0},
      {"G20 G1 X-0.5 F10\nG21 G1 Y1\n", -5080, 400, 0, 0},
      {"G20 G1 A10 F10\n", 0, 0, 0, 4000},
      {"G20 G91 G1 Z-0.1 F10\nZ-0.1\n", 0, 0, -2032, 0},
      {"G20 G3 X2 Y0 I1 F10\n", 20320, 0, 0, 0},
      {"G20\nG92 X1\nG1 X2 F10\n", 20320, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    run(c.program);
    EXPECT_EQ(errors(), std::vector<ReportedError>{});
    EXPECT_EQ(interp.programPos[0], c.x);
    EXPECT_EQ(interp.programPos[1], c.y);
    EXPECT_EQ(interp.programPos[2], c.z);
    EXPECT_EQ(interp.programPos[3], c.a);
  }
}

// Under G20 an F word is inches per minute: the node's feed is F x 25.4 mm/min, on lines, arcs
// and helices, and stays that speed after a change of units; the machine's default feed stays
// millimetres per minute; a move of A alone turns at the F number in degrees per minute.
TEST_F(GcodeInterpTest, InchFeedsAreInchesPerMinute) {
  struct Case {
    const char* program;
    float lastFeedMmMin;  // the feed of the program's last node
  };
  const std::vector<Case> cases = {
      {"G20 G1 X1 F10\n", 254.0f},
      {"G20 G1 X1 F12.5\nG21 G1 X2\n", 317.5f},   // the speed outlives the units
      {"G1 F254\nG20 G1 X1\n", 254.0f},            // and so does a millimetre feed
      {"G20\nG1 X1 F0.5\nY1 F7.5\n", 190.5f},
      {"G20 G2 X2 I1 F10\n", 254.0f},
      {"G20 G3 X2 I1 Z-0.1 F10\n", 254.0f},       // a helix
      {"G20 G1 X1 A90 F10\n", 254.0f},            // A with a linear axis
      {"G20 G1 A90 F10\n", 10.0f},                // A alone: degrees per minute
      {"G20 G1 X1 F10\nG91 A90\n", 10.0f},
      {"G21 G1 A90 F10\n", 10.0f},
      {"G20 G1 X1\n", 750.0f},                    // the default feed is the machine's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    run(c.program);
    ASSERT_EQ(errors(), std::vector<ReportedError>{});
    ASSERT_NE(runTrack.last, nullptr);
    EXPECT_EQ(runTrack.last->mv, c.lastFeedMmMin);
    clearTrack(runTrack);
  }
}

// A chain of increments ends at the truncation of their exact sum, not at the sum of truncated
// increments: lines on every axis and both ways, arcs (whose ends the interpolation moves) and
// their helix axis, in the three planes, after a G92 with a fraction, in inches, and with
// cutter compensation on.
TEST_F(GcodeInterpTest, IncrementsKeepTheirFractions) {
  // 100 x 0.004 mm is 160 steps, not 100 x trunc(1.6).
  std::string chain = "G91 G1 F500\n";
  for (int i = 0; i < 100; ++i) chain += "X0.004 Y-0.004 Z0.0013 A0.0021\n";
  run(chain);
  EXPECT_EQ(interp.programPos[0], 160);
  EXPECT_EQ(interp.programPos[1], -160);
  EXPECT_EQ(interp.programPos[2], 52);
  EXPECT_EQ(interp.programPos[3], 84);
  EXPECT_EQ(interp.travelPos[0], 160);
  clearTrack(runTrack);

  // Lengths in units of 0.00001 mm, so that the test adds them up exactly; 400 steps a mm.
  auto mm = [](long long units) {
    char t[32];
    std::snprintf(t, sizeof t, "%s%lld.%05lld", units < 0 ? "-" : "", std::llabs(units) / 100000,
                  std::llabs(units) % 100000);
    return std::string(t);
  };
  auto steps = [](long long units) { return static_cast<std::int32_t>(units * 400 / 100000); };
  for (const char* plane : {"G17", "G18", "G19"}) {
    SCOPED_TRACE(plane);
    const int first = plane[2] == '9' ? 1 : 0, second = plane[2] == '7' ? 1 : 2, third = 3 - first - second;
    const char* letters = "XYZ";
    const char* centres = "IJK";
    std::string text = std::string("G91 G1 F500 ") + plane + "\n";
    long long sum[3] = {0, 0, 0};
    for (int i = 0; i < 60; ++i) {
      const long long da = (i % 5 - 2) * 137 + 31, db = (i % 3 - 1) * 259 + 17;  // both ways
      text += "G1 " + std::string(1, letters[first]) + mm(da) + " " + letters[second] + mm(db) + "\n";
      sum[first] += da, sum[second] += db;
      // A quarter turn of radius 0.50131 mm from the start, with a helix of -0.00117 mm.
      const long long r = 50131, h = -117;
      const bool ccw = i % 2 == 0;
      const long long ea = -r, eb = ccw ? r : -r;
      text += std::string(ccw ? "G3 " : "G2 ") + letters[first] + mm(ea) + " " + letters[second] + mm(eb) + " " +
              letters[third] + mm(h) + " " + centres[first] + mm(-r) + " " + centres[second] + "0\n";
      sum[first] += ea, sum[second] += eb, sum[third] += h;
    }
    text += std::string("G1 ") + letters[first] + "0.00001\n";  // end on a line
    sum[first] += 1;
    run(text);
    ASSERT_EQ(errors(), std::vector<ReportedError>{});
    for (int k = 0; k < 3; ++k) EXPECT_EQ(interp.programPos[k], steps(sum[k])) << "axis " << k;
    clearTrack(runTrack);
  }

  struct Case {
    const char* name;
    const char* program;
    std::int32_t x, y;
  };
  const std::vector<Case> cases = {
      // 0.52 steps from G92, then three more: 2.08.
      {"G92 with a fraction", "G92 X0.0013\nG91 G1 X0.0013 F500\nX0.0013\nX0.0013\n", 2, 0},
      // 1.3208 steps an increment, four of them.
      {"inches", "G20 G91 G1 X0.00013 F20\nX0.00013\nX0.00013\nX0.00013\n", 5, 0},
      // The compensated square returns to 0.52 steps, not 1.
      {"compensation", "G41 P1 G91 G1 X10.0013 Y0.0013 F500\nX10.0013\nY10.0013\nX-10.0013\nG40 G1 Y-10.0013\n",
       4000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.program);
    ASSERT_EQ(errors(), std::vector<ReportedError>{});
    EXPECT_EQ(interp.programPos[0], c.x);
    EXPECT_EQ(interp.programPos[1], c.y);
    clearTrack(runTrack);
  }
}

// After a spindle start the next move waits mainAxisTime (1 s here) as a dwell the controller
// runs: a record without motion that carries the spindle command and the dwell, before the move.
// The preview counts it; a spindle already running that way, M5 and a run-up of 0 add nothing.
TEST_F(GcodeInterpTest, TheSpindleRunsUpBeforeTheNextMove) {
  struct Case {
    const char* program;
    int runUps;  // records of a run-up
    int behindCorners = 0;  // of them right behind a compensated corner's connecting nodes
    // The tool stands before each run-up anyway, so the run-ups add exactly their time; where
    // one stops the tool inside a contour, the ramps down to it and up from it add theirs.
    bool fromRest = true;
  };
  const std::vector<Case> cases = {
      {"G0 Z5\nG1 Z-1 F300\nX10\nM5\n", 0},
      {"G0 Z5\nM3 S10000\nG1 Z-1 F300\nX10\nM5\n", 1},
      {"G0 Z5\nM3 S10000 G1 Z-1 F300\nX10\n", 1},
      {"M4 S100\nG0 Z5\nM3\nG1 Z-1 F300\nM3\nX10\n", 2},  // M4, then turned to M3
      {"M3 S100\nG0 Z5\nM5\nG1 Z-1 F300\nM3 S100\nX10\n", 2},
      {"M3 S100\nM5\nG0 Z5\nG1 Z-1 F300\nX10\n", 0},     // stopped before any move
      {"G0 Z5\nM3 S100\nG81 X5 Y5 Z-1 R1 F100\nG0 Z5\n", 1},
      // Inside a compensated contour: inside corners (G41), outside corners with their
      // connecting nodes (G42), on the move's own line, before a Z move, before the cancel.
      {"G41 P1 G1 X10 F600\nY10\nM3 S100\nX0\nY0\nG40 G1 X-5 Y-5\n", 1},
      {"G42 P1 G1 X10 F600\nY-10\nM3 S100\nX0\nG40 G1 X-5 Y5\n", 1},
      {"G41 P1 G1 X10 F600\nY10\nM3 S100\nX20 Y0\nG40 G1 X25 Y-5\n", 1, 1, false},
      {"G41 P1 G1 X10 F600\nY10\nM3 S100\nG2 X20 Y10 I5 J0\nG40 G1 X25 Y5\n", 1, 0, false},
      {"G41 P1 G1 X10 F600\nM4 S100 G1 Y10\nX20 Y0\nG40 G1 X25 Y-5\n", 1},
      {"G41 P1 G1 X10 F600\nM3 S100\nG1 Z-1\nY10\nM4\nX20 Y0\nG40 G1 X25 Y-5\n", 2, 1, false},
      {"G41 P1 G1 X10 F600\nY10\nM3 S100\nG40 G1 X15 Y15\n", 1, 0, false},
  };
  loadLibrary();
  // The moves a program sends (the run-ups left out), to compare with the same run without them.
  const auto moves = [] {
    std::vector<std::array<std::int32_t, 4>> out;
    for (const TrackControl* n : runNodes())
      if (!(n->record.ctl & ctl::kEmpty)) out.push_back({n->dx, n->dy, n->dz, n->da});
    return out;
  };
  MachineSettings noWait = previewTrack.settings;
  noWait.mainAxisTime = 0.0f;
  const MachineSettings withWait = previewTrack.settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    storeSettings(noWait);
    preview(c.program);
    ASSERT_EQ(errors(), std::vector<ReportedError>{});
    const float plain = previewTrack.estimatedTime;
    ::testing::internal::CaptureStdout();
    run(c.program);
    const auto plainMoves = moves();
    clearTrack(runTrack);
    storeSettings(withWait);
    preview(c.program);
    ASSERT_EQ(errors(), std::vector<ReportedError>{});
    const float seconds = previewTrack.estimatedTime;
    const std::vector<std::string> records = run(c.program);
    ::testing::internal::GetCapturedStdout();
    int runUps = 0, behindCorners = 0;
    for (const TrackControl* n : runNodes()) {
      if ((n->record.ctl & ctl::kEmpty) && n->record.dwell == 1000) {
        ++runUps;
        if (n->prev && (n->prev->flags & nodeflag::kConnecting)) ++behindCorners;
        EXPECT_NE(n->record.ctl & ctl::kSpindleCmd, 0u);
        EXPECT_NE(n->record.ctl & ctl::kSpindleOn, 0u);
        ASSERT_NE(n->next, nullptr);  // a move follows, with the spindle command as always
        EXPECT_EQ(n->next->record.ctl & (ctl::kSpindleCmd | ctl::kSpindleReverse),
                  n->record.ctl & (ctl::kSpindleCmd | ctl::kSpindleReverse));
        EXPECT_EQ(n->next->record.ctl & ctl::kEmpty, 0u);
      }
    }
    EXPECT_EQ(runUps, c.runUps);
    EXPECT_EQ(behindCorners, c.behindCorners);
    EXPECT_EQ(moves(), plainMoves);  // the same moves (the same contour) ...
    if (c.fromRest) {
      EXPECT_NEAR(seconds - plain, 1.0f * c.runUps, 1e-4);  // ... and the run-ups
    } else {
      EXPECT_GT(seconds - plain, 1.0f * c.runUps);
      EXPECT_LT(seconds - plain, 1.0f * c.runUps + 0.5f);
    }
    clearTrack(runTrack);
  }
  // Without a run-up time nothing waits: the one record without motion is the program's
  // closing M5.
  MachineSettings s = previewTrack.settings;
  s.mainAxisTime = 0.0f;
  storeSettings(s);
  run(cases[1].program);
  for (const TrackControl* n : runNodes()) {
    if (!(n->record.ctl & ctl::kEmpty)) continue;
    EXPECT_EQ(n->next, nullptr);
    EXPECT_EQ(n->record.dwell, 0);
    EXPECT_EQ(n->record.ctl & (ctl::kSpindleCmd | ctl::kSpindleOn), ctl::kSpindleCmd);
  }
}

// A run resumed in a program whose spindle runs (from a start line, or inside a segment as after
// a pause or from a break point) commands the spindle again and runs it up before the segment
// it resumes in, which keeps the units already done; a spindle that is off does neither.
TEST_F(GcodeInterpTest, AResumedRunRunsTheSpindleUpFirst) {
  for (const bool spindleOn : {true, false}) {
    SCOPED_TRACE(spindleOn ? "spindle on" : "spindle off");
    const std::string text = std::string(spindleOn ? "M3 S1000\n" : "M5\n") + "G1 X10 F600\nG1 Y10\nG1 X0\nG1 Y0\n";
    setProgramFileName(program(text));
    startLine = 3;
    parseDone = false;
    previewParse();
    ASSERT_TRUE(resumeState.valid);
    for (const int done : {0, 1000}) {
      SCOPED_TRACE(done);
      breakStep = done;
      programFlowFlag = false;
      parseDone = false;
      runParse();
      const std::vector<const TrackControl*> nodes = runNodes();
      ASSERT_GE(nodes.size(), 2u);
      const TrackControl* resumed = nodes[0];
      if (spindleOn) {
        EXPECT_NE(nodes[0]->record.ctl & ctl::kEmpty, 0u);
        EXPECT_EQ(nodes[0]->record.dwell, 1000);
        EXPECT_NE(nodes[0]->record.ctl & ctl::kSpindleOn, 0u);
        resumed = nodes[1];
        EXPECT_NE(resumed->record.ctl & ctl::kSpindleOn, 0u);  // commanded again
      } else {
        EXPECT_EQ(nodes[0]->record.ctl & (ctl::kEmpty | ctl::kSpindleOn), 0u);
      }
      EXPECT_EQ(resumed->dx, -4000);  // the third line's segment
      EXPECT_EQ(resumed->record.skipSteps, done);
      for (const TrackControl* n : nodes) EXPECT_TRUE(n->isReady());
      clearTrack(runTrack);
    }
    breakStep = 0;
    startLine = -1;
    resumeState = ResumeState{};
  }
}

}  // namespace
}  // namespace tarnex::gcode::test
