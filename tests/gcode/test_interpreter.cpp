// The block interpreter: the folder-per-case record dumps, the block checks, the centre from R,
// G92, G4, units, the cycle calling convention, the program-end codes and the throttle.
#include "tests/gcode/interp_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarnex::gcode::test {
namespace {

namespace fs = std::filesystem;

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Every folder of tests/gcode/interp holds program.nc and expected.txt, the records the feeder
// would send for a run of the program (TARNEX_UPDATE_EXPECTED=1 rewrites them after a change
// that was checked by hand). Each parse starts afresh by itself: the folders run one after
// another in one process, first each after a program that leaves every kind of state behind (inch
// units, G91, a G18 plane, another work system, G92 shifts, compensation and a cycle cut off by
// a stop), then again in the opposite order, and must give their dump both times.
TEST_F(GcodeInterpTest, CaseFolders) {
  loadLibrary();
  MachineSettings s;
  s.workOffsets[1][0] = 7.0f;  // G55 X 7 mm
  storeCoordinateSettings(s);
  const fs::path root = fs::path(TARNEX_GCODE_TEST_DIR) / "interp";
  std::vector<fs::path> cases;
  for (const auto& e : fs::directory_iterator(root)) cases.push_back(e.path());
  std::sort(cases.begin(), cases.end());
  ASSERT_FALSE(cases.empty());
  const bool update = std::getenv("TARNEX_UPDATE_EXPECTED") != nullptr;
  auto dump = [&](const std::string& text) {
    clearTrack(runTrack);
    host.results.clear();
    errorCount = 0;
    std::string out = joinLines(run(text));
    for (const auto& row : host.results) out += "result " + row + "\n";
    return out;
  };
  const char* leftovers =
      "G20 G91 G18 G1 X1 Z1 F200\nG55\nG92 X3 Y4 Z5\nG3 X2 Z0 R1\nG17 G90\n"
      "G41 P2 G1 X1 Y1\nG81 X1 Y1 Z-1 R1\nM98 P77\n";
  for (int round = 0; round < 2; ++round) {
    for (const auto& dirPath : cases) {
      SCOPED_TRACE(dirPath.filename().string() + (round == 0 ? "" : ", second run"));
      if (round == 0) {
        ::testing::internal::CaptureStdout();
        dump(leftovers);
        ::testing::internal::GetCapturedStdout();
      }
      const std::string actual =
          dump(tarnex::test::TempDataDir::read((dirPath / "program.nc").string()));
      const fs::path expectedPath = dirPath / "expected.txt";
      if (update) {
        if (round == 0) std::ofstream(expectedPath) << actual;
        continue;
      }
      EXPECT_EQ(actual, tarnex::test::TempDataDir::read(expectedPath.string()));
    }
    std::reverse(cases.begin(), cases.end());
  }
}

struct ErrorCase {
  const char* program;
  std::vector<ReportedError> expected;
};

TEST_F(GcodeInterpTest, BlockChecksReportTheirErrors) {
  const std::vector<ErrorCase> cases = {
      {"S1000\n", {{16, 1}}},
      {"M3 S1000\n", {}},
      {"G0 X10 F500\n", {{17, 1}}},
      {"G2 X10 Y0 I5 R5\n", {{15, 1}}},
      // Without a centre the move cannot be counted either: 14, then 30.
      {"G2 X10 Y0\n", {{14, 1}, {30, 1}}},
      {"G18 G2 X10 Z0 J5\n", {{14, 1}, {30, 1}}},
      {"G18 G2 X10 Z0 I5\n", {}},
      {"G1 X1\nG92\n", {{20, 2}}},
      {"G12 X1\n", {{25, 1}, {24, 1}}},  // no library here: the call fails too
      // Compensation errors come back through the interpreter, which reports them at the block.
      {"G41 P2 G0 X10 Y0\n", {{26, 1}}},
      {"G41 P2 G1 X10 Y0\nG1 Y10\nG1 X0\nG1 Y0\nG40 G1 X-10\n", {{29, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    host.results.clear();
    errorCount = 0;
    preview(c.program);
    EXPECT_EQ(errors(), c.expected);
  }
}

TEST_F(GcodeInterpTest, CentreFromRadiusPicksTheShortOrTheLongArc) {
  run("G2 X10 Y0 R5\n");
  auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 1u);
  // 400 steps/mm: centre (5, 0), start (-5, 0) and end (5, 0) relative to it.
  EXPECT_EQ(nodes[0]->x0(), -2000);
  EXPECT_EQ(nodes[0]->y0(), 0);
  EXPECT_EQ(nodes[0]->x1(), 2000);
  EXPECT_EQ(nodes[0]->y1(), 0);

  // R-6 from (0, 0) to (10, 0) clockwise: the centre below the chord gives the short arc, so the
  // long one has its centre above, at (5, +sqrt(11)).
  clearTrack(runTrack);
  resetInterpreterState();
  run("G2 X10 Y0 R-6\n");
  nodes = runNodes();
  ASSERT_EQ(nodes.size(), 1u);
  const int cy = static_cast<int>(std::sqrt(11.0) * 400);
  EXPECT_NEAR(nodes[0]->y0(), -cy, 2);
  EXPECT_NEAR(nodes[0]->x0(), -2000, 2);
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
}

TEST_F(GcodeInterpTest, DistanceModesAndG92MoveOnlyWhatTheyName) {
  const auto lines = run("G1 X5 Z1\nG1 Y3\nG91 G1 Y3\nG90\nG92 X10\nG1 X12\n");
  auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[1]->dx, 0);  // G90 "Y3" keeps X and Z
  EXPECT_EQ(nodes[1]->dy, 1200);
  EXPECT_EQ(nodes[1]->dz, 0);
  EXPECT_EQ(nodes[2]->dy, 1200);  // G91 "Y3" moves Y by 3
  EXPECT_EQ(nodes[2]->dx, 0);
  // G92 X10 made the current X 10 (and Y, Z 0): X12 is a move of 2 mm, and in G90 the Y and Z
  // the block leaves out stay where they are.
  EXPECT_EQ(nodes[3]->dx, 800);
  EXPECT_EQ(nodes[3]->dy, 0);
  EXPECT_EQ(nodes[3]->dz, 0);
  EXPECT_EQ(interp.programPos[0], 12 * 400);
  EXPECT_EQ(interp.travelPos[0], 7 * 400);
  EXPECT_EQ(interp.appliedOffset[0], 5 * 400);
}

TEST_F(GcodeInterpTest, G92WithoutAxesShiftsNothing) {
  run("G1 X1\nG92\nG1 X2\n");
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{20, 2}}));
  const auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1]->dx, 400);
  EXPECT_EQ(interp.appliedOffset[0], 0);
}

TEST_F(GcodeInterpTest, InchUnitsAreInches) {
  run("G20 G1 X1\n");
  auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->dx, 10160);  // 400 * 25.4
}

TEST_F(GcodeInterpTest, DwellAndPauseBelongToTheMoveBefore) {
  run("G1 X5\nG4 P0.5\nG1 X6\nG4\nG1 X7\n");
  auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_FLOAT_EQ(nodes[0]->dwell, 0.5f);
  EXPECT_EQ(nodes[0]->record.dwell, 500);
  EXPECT_EQ(nodes[1]->record.dwell, 0);
  EXPECT_NE(nodes[1]->record.ctl & ctl::kPauseAfter, 0u);
  EXPECT_EQ(nodes[2]->record.ctl & ctl::kPauseAfter, 0u);
}

TEST_F(GcodeInterpTest, SystemVariablesFollowModesAndMoves) {
  run("G98 G91 G1 X2 Y3 Z-1\n");
  EXPECT_FLOAT_EQ(var(449), -1.0f);
  EXPECT_FLOAT_EQ(var(450), -1.0f);
  EXPECT_FLOAT_EQ(var(451), 2.0f);
  EXPECT_FLOAT_EQ(var(452), 3.0f);
  EXPECT_FLOAT_EQ(var(453), -1.0f);
  run("G99 G90 G1 X1\n");
  EXPECT_FLOAT_EQ(var(449), 1.0f);
  EXPECT_FLOAT_EQ(var(450), 1.0f);
  EXPECT_FLOAT_EQ(var(451), 1.0f);
}

TEST_F(GcodeInterpTest, CycleCallPassesTheWordsAndReturnsInG1) {
  // A cycle program of the test's own, so that only the calling convention is checked: it
  // copies the words it received and makes one move.
  tarnex::test::TempDataDir::write(datadir::systemLibraryFile(),
                                   "O9081\n#100=#488\n#101=#489\n#102=#490\n#103=#497\n"
                                   "G91 G0 Z1\nM99\n");
  indexSystemLibrary();
  const auto lines = run("G81 X10 Y10 Z-2 R1 F100\nX20\n");
  EXPECT_FLOAT_EQ(var(100), 10.0f);
  EXPECT_FLOAT_EQ(var(101), 10.0f);
  EXPECT_FLOAT_EQ(var(102), -2.0f);
  EXPECT_FLOAT_EQ(var(103), 1.0f);
  auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->motion(), Motion::Rapid);  // the cycle's own move
  EXPECT_EQ(nodes[0]->dz, 400);
  // Back in the caller: G90 restored, and "X20" is a G1 move, not another cycle.
  EXPECT_EQ(nodes[1]->motion(), Motion::Linear);
  EXPECT_EQ(nodes[1]->dx, 20 * 400);
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
}

TEST_F(GcodeInterpTest, CycleWithoutLibraryStopsTheParse) {
  run("G1 X1\nG81 X10 Y10 Z-2 R1\nG1 X5\n");
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{24, 2}}));
  EXPECT_EQ(runNodes().size(), 1u);  // nothing after the failed call
}

TEST_F(GcodeInterpTest, ProgramEndMarksTheLastSegmentOnlyInARun) {
  const auto lines = run("G1 X1\nG1 X2\nM30\nG1 X3\n");
  auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_NE(nodes[1]->record.ctl & ctl::kEndM30, 0u);
  EXPECT_EQ(nodes[1]->record.ctl & ctl::kEndM2, 0u);
  EXPECT_EQ(nodes[1]->lineNo, 2);  // shifted by one past the M30 line
  EXPECT_EQ(errors(), std::vector<ReportedError>{});

  clearTrack(runTrack);
  preview("G1 X1\nM30\nG1 X3\n");
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
  EXPECT_EQ(previewTrack.extents.max[0], 1 * 400);  // the preview ends where the run ends
}

TEST_F(GcodeInterpTest, SpindleAndCoolantCodesLandOnTheNextMove) {
  // Without the spindle's run-up record before each start (its own test).
  MachineSettings noRunUp = previewTrack.settings;
  noRunUp.mainAxisTime = 0.0f;
  storeSettings(noRunUp);
  run("M3 S1000\nM8\nG1 X1\nM5\nM9\nG1 X2\nM4\nG1 X3\n");
  auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 3u);
  const std::uint32_t spindle = ctl::kSpindleCmd | ctl::kSpindleOn | ctl::kSpindleReverse;
  const std::uint32_t coolant = ctl::kCoolantCmd | ctl::kCoolantOn;
  EXPECT_EQ(nodes[0]->record.ctl & spindle, ctl::kSpindleCmd | ctl::kSpindleOn);
  EXPECT_EQ(nodes[0]->record.ctl & coolant, coolant);
  EXPECT_EQ(nodes[1]->record.ctl & spindle, ctl::kSpindleCmd);
  EXPECT_EQ(nodes[1]->record.ctl & coolant, ctl::kCoolantCmd);
  EXPECT_EQ(nodes[2]->record.ctl & spindle, spindle);
  EXPECT_EQ(nodes[2]->record.ctl & coolant, 0u);
  EXPECT_EQ(nodes[0]->blockWord, 1000);
}

TEST_F(GcodeInterpTest, RunParseWaitsAtThreeThousandNodesUntilStopped) {
  std::string text;
  for (int i = 1; i <= 3200; ++i) text += "G1 X" + std::to_string(i % 2 ? 1 : 0) + "\n";
  setProgramFileName(program(text));
  indexFile();
  programFlowFlag = lexer.flowFlag;
  parseDone = false;
  std::thread parser(runParse);
  // The parse fills the queue and then waits; nobody drains it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (runTrack.count.load() < 3000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(parseDone.load());
  EXPECT_EQ(runTrack.count.load(), 3000);
  abortRun = true;
  parser.join();  // a test may join; the product never does
  EXPECT_TRUE(parseDone.load());
  EXPECT_LE(runTrack.count.load(), 3001);
  EXPECT_EQ(errors(), std::vector<ReportedError>{});
}

TEST_F(GcodeInterpTest, WorkSystemSwitchShiftsTheProgramPosition) {
  MachineSettings s;
  s.workOffsets[1][0] = 10.0f;  // G55 X 10 mm
  storeCoordinateSettings(s);
  run("G1 X1\nG55 G1 X1\n");
  auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(interp.workSystemIndex, 2);
  EXPECT_EQ(interp.appliedOffset[0], -4000);
  // X1 of G55 is 10 mm further right in travel: the second move is 10 mm long.
  EXPECT_EQ(nodes[1]->dx, 4000);
  EXPECT_EQ(selectWorkSystem(), 1);
}

TEST_F(GcodeInterpTest, ABlockWhoseCompensationFailsIsNotSent) {
  run("G41 P2 G1 X10 Y0 F600\nG1 Y10\nG1 X0\nG1 Y0\nG40 G1 X-10\n");
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{29, 5}}));
  const auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 4u);  // the square, without the cancel move
  EXPECT_EQ(nodes.back()->dx, 0);
  EXPECT_LT(nodes.back()->dy, 0);
  for (const TrackControl* n : nodes) EXPECT_TRUE(n->isReady());
}

TEST_F(GcodeInterpTest, NullRunFeedsAtTheMaximumSpeed) {
  nullRun = true;
  run("G1 X1 F100\n");
  auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_FLOAT_EQ(nodes[0]->mv, static_cast<float>(MachineSettings{}.maxProcessSpeed));
}

TEST_F(GcodeInterpTest, ToolChangePausesBeforeTheNextMoveOnlyWithAGauge) {
  run("G1 X1 F600\nM6\nG1 X2\n");
  auto nodes = runNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->record.ctl & ctl::kPauseAfter, 0u);  // no gauge: M6 stays pending

  MachineSettings s;
  s.graCmdValid = 1;
  storeSettings(s);
  clearTrack(runTrack);
  resetInterpreterState();
  run("G1 X1 F600\nM6\nG1 X2\n");
  nodes = runNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_NE(nodes[0]->record.ctl & ctl::kPauseAfter, 0u);
  EXPECT_NE(nodes[0]->flags & nodeflag::kMCodeGroup, 0);
}

}  // namespace
}  // namespace tarnex::gcode::test
