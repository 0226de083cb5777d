// The preview in one pass (parse_runs.h): a program without flow control is read once, the run
// pass recording every line in the store as the index pass does; at a line that begins with flow
// control the index pass reads the rest and the run goes on there; a program that shows anything
// else the two passes treat differently gives way to them. Every program of the table is
// previewed with the single pass allowed and with it switched off, from the same start, and
// everything the preview leaves is compared: result rows, errors, the store, extents, time,
// the resume state, the interpreter, the variables and the parse's own counters. A comment at
// the top tells how often the file was read (the scanner echoes comment text each time).
#include "tests/gcode/interp_fixture.h"

#include "tests/gcode/preview_outcome.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tarnex::gcode::test {
namespace {

struct Case {
  const char* name;
  const char* program;
  int reads;                 // how often the single-pass preview reads the file
  int startLine = -1;        // a preview to this line, after a whole preview of the file
  bool library = false;      // the system library is indexed first
  std::int64_t lineLimit = 0;
};

class SinglePassTest : public GcodeInterpTest {
 protected:
  void TearDown() override {
    setSinglePass(true);
    setRunLineLimit(0);
    mdiMode = false;
    GcodeInterpTest::TearDown();
  }

  // The state every preview of a case starts from.
  void startAfresh(const Case& c) {
    store.clearStore();
    host.results.clear();
    errorCount = 0;
    for (float& v : parseContext.globalVars) v = 0.0f;
    resetInterpreterState();
    block = modal = previousModal = emptyBlock();  // the S value is kept from parse to parse
    resumeState = ResumeState{};
    previewTrack.estimatedTime = 0.0f;
    previewTrack.extents = {};
    startLine = -1;
    programFlowFlag = false;
    abortRun = false;
    selectedProgram = 0;
    setRunLineLimit(c.lineLimit);
    if (c.library) loadLibrary();
  }

  // The case previewed from a fresh start; `reads` is how often the comment "(probe)" at its
  // top was echoed.
  std::string previewCase(const Case& c, bool singlePassOn, int* reads) {
    setSinglePass(singlePassOn);
    ::testing::internal::CaptureStdout();
    startAfresh(c);
    const std::string path = program(c.program);
    setProgramFileName(path);
    if (c.startLine > 0) {
      parseDone = false;
      previewParse();
      host.results.clear();
      errorCount = 0;
      std::vector<std::string> rows;
      updateParseRows(rows, [](const std::string& s) { return s; });  // as the window ends it
      startLine = c.startLine;
    }
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    parseDone = false;
    previewParse();
    const std::string echoed = ::testing::internal::GetCapturedStdout();
    *reads = 0;
    for (auto at = echoed.find("probe"); at != std::string::npos; at = echoed.find("probe", at + 1)) ++*reads;
    return previewOutcome(host.results);
  }
};

TEST_F(SinglePassTest, EveryProgramPreviewsAsWithTwoPasses) {
  const std::vector<Case> cases = {
      {"plain", "(probe)\nG90 G21 G17\nM3 S10000\nG0 X1 Y1\nG1 X10 F600\nG2 X20 Y0 R5.1\nG3 X10 Y0 I-5 J0\nM5\nM30\n", 1},
      {"labels, repeated", "(probe)\nN10 G0 X1\nN20 G1 X5 F300\nN10 G1 Y5\n\nN30 Z-1\n", 1},
      {"blank lines first, no last line end", "(probe)\n\n\n  \nG1 X5 F100\nG1 Y5", 1},
      {"G92, work systems, inch", "(probe)\nG92 X10\nG1 X20 F300\nG55 G20 G1 X1\nG4 P0.5\nG54 G21 G1 X0\n", 1},
      {"compensation", "(probe)\nG41 P1 G1 X5 Y5 F100\nG1 X10\nG1 Y10\nG40 G1 X0\n", 1},
      {"a % line alone", "%\n(probe)\nG1 X1 F100\n%\n", 1},
      {"only comments", "(probe)\n\n;note\n", 2},
      {"O at the start", "(probe)\nO100\nG1 X1 F100\nM99\n", 2},
      {"O in the middle", "(probe)\nG1 X1 F100\nM30\nO100\nG1 X5\nM99\n",1},
      {"GOTO in the middle", "(probe)\nG1 X1 F100\nGOTO 5\nG1 X2\nN5 G1 X3\n",1},
      {"WHILE in the middle", "(probe)\nG1 X1 F100\n#1=0\nWHILE [#1 LT 3] DO1\nG1 X#1\n#1=#1+1\nEND1\n",1},
      {"a variable on the last line", "(probe)\nG1 X1 F100\nG1 X2\n#1=5",1},
      {"M98 on the last line", "(probe)\nG1 X1 F100\nM98 P100\n",1},
      {"M98 in the middle, its program after M30", "(probe)\nG1 X1 F100\nM98 P100\nG1 X2\nM30\nO100\nG1 Y5\nM99\n", 1},
      {"M99 on the last line", "(probe)\nG1 X1 F100\nM99\n", 1},
      {"a variable after blanks", "(probe)\nG1 X1 F100\n  #1=5\nG1 X#1\n", 1},
      {"a variable read from the run's own", "(probe)\nG1 X1 F100\nG91\n#1=#450\nG1 X#1\n#2=#451\n", 1},
      {"the run's own variable set later", "(probe)\nG1 X1 F100\nGOTO 5\nN5 #451=7\nG1 X#451\n", 3},
      {"a label before the flow", "(probe)\nG1 X1 F100\nN10 GOTO 20\nN20 X3\n", 3},
      {"flow on the first line", "#1=5\n(probe)\nG1 X#1 F100\n", 2},
      {"flow, then a syntax error", "(probe)\nG1 X1 F100\nGOTO 5\nG1 X=\nN5 X3\n", 2},
      {"flow, then an interpreter error", "(probe)\nG1 X1 F100\nGOTO 5\nS5\nN5 X3 S5\n", 1},
      {"a program number", "(probe)\nG1 X1 F100\n%5\nG1 X2\n", 3},
      {"syntax error early", "(probe)\nG1 X=\nG1 X1\n", 2},
      {"scanner error late", "(probe)\nG1 X1 F100\nG1 X2\nG1 X3 &\n", 2},
      {"division by zero", "(probe)\nG1 X[1/0] F100\n", 2},
      {"interpreter error late", "(probe)\nG1 X1 F100\nG1 X2\nS5\nG1 X3\n", 3},
      {"interpreter error stops", "(probe)\nG1 X1 F100\nG1 G0 G1 X2\nG1 X3\n", 3},
      {"cycle without library", "(probe)\nG0 Z5\nG99 G81 X10 Y10 R1 Z-2 F100\n", 3},
      {"cycle", "(probe)\nG0 Z5\nG99 G81 X10 Y10 R1 Z-2 F100\nX0\n", 3, -1, true},
      {"plain with library", "(probe)\nG1 X10 F600\nG1 Y10\n", 1, -1, true},
      {"start line", "(probe)\nG1 X10 F600\nG1 Y10\nG1 X0\nN7 G1 Y0\n", 1, 2},
      {"start line, CR line ends", "(probe)\nG1 X10 F600\nG1 Y10\rG1 X0\r\nN7 G1 Y0\rG1 X3\n", 1, 2},
      {"start line after flow", "(probe)\nG1 X10 F600\n#1=2\nG1 Y#1\nG1 X0\nG1 Y0\n", 1, 4},
      {"start line, stop after a CR", "(probe)\nG1 X10 F600\nM5\nG1 X0\rG1 X1\n", 3, 2},
      {"start line, flow after it", "(probe)\nG1 X10 F600\nG1 Y10\nG1 X0\nGOTO 7\nN7 G1 Y0\n", 3, 2},
      {"start line, error after it", "(probe)\nG1 X10 F600\nG1 Y10\nG1 X0\nG1 Y=\n", 2, 2},
      {"start line, scanner error after it", "(probe)\nG1 X10 F600\nG1 Y10\nG1 X0\nG1 Y1 &\n", 2, 2},
      {"start line, compensation", "(probe)\nG1 X10 F600\nG41 P1 G1 Y10\nG1 X0\nG40 G1 Y0\n", 1, 2},
      {"start line never reached", "(probe)\nG1 X10 F600\nG1 Y10\n", 1, 50},
      {"line limit", "(probe)\nG1 X1 F100\nG1 X2\nG1 X3\nN4 G1 X4\n", 1, -1, false, 2},
      {"line limit inside a comment", "(probe)\nG1 X1 F100\n\n(long\ncomment\n)\nN4 G1 X4\n", 3, -1, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int readsOn = 0, readsOff = 0;
    const std::string on = previewCase(c, true, &readsOn);
    const std::string off = previewCase(c, false, &readsOff);
    EXPECT_EQ(on, off) << "program:\n" << c.program;
    EXPECT_EQ(readsOn, c.reads);
  }
}

// The programs the team keeps for the parser (bad/, the interpreter case folders, the fuzz
// seeds), with and without the system library, looping ones stopped by the line limit.
TEST_F(SinglePassTest, EveryKeptProgramPreviewsAsWithTwoPasses) {
  const std::filesystem::path tests(TARNEX_GCODE_TEST_DIR);
  std::vector<std::filesystem::path> files = badProgramFiles();
  for (const auto& e : std::filesystem::directory_iterator(tests / "interp")) files.push_back(e.path() / "program.nc");
  for (const auto& e : std::filesystem::directory_iterator(tests / ".." / "fuzz" / "corpus")) files.push_back(e.path());
  ASSERT_GT(files.size(), 40u);
  for (const auto& file : files) {
    for (bool library : {false, true}) {
      SCOPED_TRACE(file.string() + (library ? " with the library" : ""));
      const std::string text = tarnex::test::TempDataDir::read(file.string());
      const Case c{"kept", text.c_str(), 0, -1, library, 100000};
      int reads = 0;
      const std::string on = previewCase(c, true, &reads);
      EXPECT_EQ(on, previewCase(c, false, &reads));
    }
  }
}

// The MDI line is previewed into program 0: once when there is none, with two passes when the
// loaded program has one; either way as with two passes, and the created program is removed
// again.
TEST_F(SinglePassTest, MdiLineAsWithTwoPasses) {
  for (const char* loaded : {"", "G1 X3 F100\n"}) {
    SCOPED_TRACE(loaded);
    std::string results[2];
    for (int on = 0; on < 2; ++on) {
      setSinglePass(on == 1);
      startAfresh(Case{});
      mdiCreatedMain = false;
      if (*loaded) {
        preview(loaded);
        host.results.clear();
      }
      tarnex::test::TempDataDir::write(datadir::mdiFile(), "N5 G1 X10 F100\n");
      mdiMode = true;
      parseDone = false;
      previewParse();
      results[on] = previewOutcome(host.results) + (mdiCreatedMain.load() ? "created\n" : "");
      releaseMdiProgram();
      mdiMode = false;
    }
    EXPECT_EQ(results[1], results[0]);
  }
}

// A program other than 0 selected: the two passes, and the same outcome as without the single
// pass.
TEST_F(SinglePassTest, SelectedSubprogramAsWithTwoPasses) {
  std::string results[2];
  for (int on = 0; on < 2; ++on) {
    setSinglePass(on == 1);
    startAfresh(Case{});
    selectedProgram = 100;
    preview("G1 X1 F100\nM30\nO100\nG1 X5 Y5\nM99\n");
    results[on] = previewOutcome(host.results);
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_NE(results[1].find("extents 0 2000 0 2000"), std::string::npos) << results[1];
}

}  // namespace
}  // namespace tarnex::gcode::test
