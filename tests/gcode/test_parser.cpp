// The parser: expression values, the errors of bad programs (a folder, one loop), flow control
// in the run pass, the stop request at every line, and hostile input.
#include "tests/gcode/fixture.h"

#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarnex::gcode::test {
namespace {

float global(int n) { return parseContext.globalVars[n - kFirstGlobalVar]; }

struct ExprCase {
  const char* text;  // assigned to #100 on line 2
  float value;
  std::vector<ReportedError> errors = {};
};

using GcodeParser = GcodeTest;

TEST_F(GcodeParser, ExpressionValues) {
  const ExprCase cases[] = {
      {"1+2*3", 7.0f},
      {"8/2/2", 2.0f},
      {"1-2-3", -4.0f},
      {"5/0", 0.0f, {{32, 2}}},
      {"2*#101=3+1", 8.0f},  // assigns 4 to #101, see below
      {"#101=#102=3", 3.0f},
      {"-1*2", -2.0f},
      {"-[1+1]*2", -4.0f},
      {"1 LT 2 EQ 1", 1.0f},
      {"2 GT 1+1", 0.0f},
      {"3 GE 3", 1.0f},
      {"3 LE 2", 0.0f},
      {"3 NE 2", 1.0f},
      {"FUP[2.5]", 3.0f},
      {"FUP[2]", 3.0f},
      {"FUP[0]", 1.0f},
      {"FUP[-2.5]", -3.0f},
      {"FIX[-2.5]", -2.0f},
      {"FIX[2.9]", 2.0f},
      {"ABS[-3]", 3.0f},
      {"ATAN[1,1]", 45.0f},
      {"ATAN[1,-1]", 135.0f},
      {"SIN[30]", 0.5f},
      {"COS[60]", static_cast<float>(std::cos(60.0 * 3.14159265358979323846 / 180.0))},
      {"TAN[45]", static_cast<float>(std::tan(45.0 * 3.14159265358979323846 / 180.0))},
      {"SQRT[16]", 4.0f},
      {"#600", 0.0f, {{31, 2}}},
      {"#[1+2]", 0.0f},
      {"#[0-5]", 0.0f, {{31, 2}}},
      {"#[500]", 0.0f, {{31, 2}}},
      {"#[99.7]", 12.5f},  // #99 holds 12.5, the index truncates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    host.results.clear();
    parseContext.globalVars[99 - kFirstGlobalVar] = 12.5f;
    const std::string path = program(std::string("G0\n#100=") + c.text + "\n");
    EXPECT_EQ(indexPass(path), 0);
    EXPECT_FLOAT_EQ(global(100), c.value);
    EXPECT_EQ(errors(), c.errors);
  }
  host.results.clear();
  EXPECT_EQ(indexPass(program("G0\n#100=2*#101=3+1\n#600=1\n")), 0);
  EXPECT_FLOAT_EQ(global(101), 4.0f);
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{31, 3}}));
}

TEST_F(GcodeParser, LocalVariablesBelongToTheirProgram) {
  const std::string path = program("G0\n#1=5\nO7\n#1=9\n#2=#1+1\nM99\n");
  EXPECT_EQ(indexPass(path), 0);
  EXPECT_FLOAT_EQ(store.getLocal(0, 1), 5.0f);
  EXPECT_FLOAT_EQ(store.getLocal(7, 1), 9.0f);
  EXPECT_FLOAT_EQ(store.getLocal(7, 2), 10.0f);
  EXPECT_TRUE(host.results.empty());
}

// Every file of bad/ opens with "(expect CODE:LINE ...)" or "(expect none)": the errors that its
// index pass and, when that is clean, its run pass of the main program report, in order.
TEST_F(GcodeParser, BadProgramsReportTheirErrorAtTheirLine) {
  const auto files = badProgramFiles();
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    std::vector<ReportedError> expected;
    std::istringstream words(first.substr(first.find("expect") + 6));
    for (std::string w; words >> w;) {
      if (w.back() == ')') w.pop_back();
      if (w.empty() || w == "none") continue;
      const auto colon = w.find(':');
      expected.push_back({std::stoi(w.substr(0, colon)), std::stoi(w.substr(colon + 1))});
    }
    host.results.clear();
    store.clearStore();
    ::testing::internal::CaptureStdout();
    const std::string path = file.string();
    indexPass(path);
    if (host.results.empty()) runPass(path, 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(errors(), expected);
  }
  EXPECT_GE(files.size(), 17u);
}

// The interpreter seam: every executed word line, with its line number and words.
struct Executed {
  int line;
  BlockWords words;
  BlockWords modalBefore;
};
std::vector<Executed> executed;
int stopAfter = -1;

void recordBlock() {
  executed.push_back({lexer.errorLine, block, modal});
  commitBlock();
  if (stopAfter > 0 && static_cast<int>(executed.size()) >= stopAfter) abortRun = true;
}

class GcodeRunPass : public GcodeTest {
 protected:
  void SetUp() override {
    GcodeTest::SetUp();
    executed.clear();
    stopAfter = -1;
    setBlockInterpreter(&recordBlock);
  }

  // Indexes the files in order (the first ones as if they were the system library), then runs
  // `program` of the last one.
  int run(const std::vector<std::string>& files, int selected = 0) {
    for (const auto& f : files) EXPECT_EQ(indexPass(f), 0) << f;
    EXPECT_TRUE(host.results.empty());
    return runPass(files.back(), selected);
  }

  // "X<value>@<line>" for every executed block, blanks between.
  static std::string trace() {
    std::string s;
    for (const auto& e : executed) {
      std::ostringstream one;
      one << (e.words.present[kX] ? "X" : "-") << e.words.value[kX] << "@" << e.line;
      s += (s.empty() ? "" : " ") + one.str();
    }
    return s;
  }
};

TEST_F(GcodeRunPass, GotoAndIfGoto) {
  const std::string path = program(
      "#1=0\n"
      "N5 #1=#1+1\n"
      "G1 X#1\n"
      "IF [#1 LT 3] GOTO 5\n"
      "GOTO 20\n"
      "G1 X99\n"
      "N20 G0 X9\n");
  EXPECT_EQ(run({path}), 0);
  EXPECT_EQ(trace(), "X1@3 X2@3 X3@3 X9@7");
  EXPECT_TRUE(host.results.empty());
}

TEST_F(GcodeRunPass, EndlessGotoLoopExecutesTheBlockEachTimeUntilStopped) {
  stopAfter = 5;
  const std::string path = program("N10 G1 X1\nGOTO 10\n");
  EXPECT_EQ(indexPass(path), 0);
  runPass(path);
  EXPECT_EQ(trace(), "X1@1 X1@1 X1@1 X1@1 X1@1");
  EXPECT_TRUE(host.results.empty());  // a stop is not an error
}

TEST_F(GcodeRunPass, WhileLoopRunsThreeTimesAndTheLinesAfterItCountRight) {
  const std::string path = program(
      "#1=0\n"
      "WHILE [#1 LT 3] DO 1\n"
      "#1=#1+1\n"
      "G1 X#1\n"
      "END 1\n"
      "\n"
      "\n"
      "G0 X#1\n"
      "G250 X7\n");
  EXPECT_EQ(run({path}), 0);
  EXPECT_EQ(trace(), "X1@4 X2@4 X3@4 X3@8 X7@9");
  // The error after the loop (and the blank lines behind its END) names its own line.
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{2, 9}}));
}

TEST_F(GcodeRunPass, LoopWhoseEndIsTheLastTextOfTheFile) {
  const std::string path = program("#1=0\nWHILE [#1 LT 2] DO 7\n#1=#1+1\nG1 X#1\nEND 7");
  EXPECT_EQ(run({path}), 0);
  EXPECT_EQ(trace(), "X1@4 X2@4");
  EXPECT_TRUE(host.results.empty());
}

TEST_F(GcodeRunPass, NestedLoops) {
  const std::string path = program(
      "#1=0\n"
      "#3=0\n"
      "WHILE [#1 LT 2] DO 1\n"
      "#1=#1+1\n"
      "#2=0\n"
      "WHILE [#2 LT 3] DO 2\n"
      "#2=#2+1\n"
      "#3=#3+1\n"
      "END 2\n"
      "END 1\n"
      "G1 X#3\n");
  EXPECT_EQ(run({path}), 0);
  EXPECT_EQ(trace(), "X6@11");
}

TEST_F(GcodeRunPass, CallsNestAcrossFilesAndReturnToTheLineAfterTheCall) {
  const std::string lib = program(
      "O100\n"
      "G1 X100\n"
      "M98 P200\n"
      "G1 X101\n"
      "M99\n",
      "lib.nc");
  const std::string main = program(
      "G1 X1\n"
      "M98 P100\n"
      "G1 X2\n"
      "M30\n"
      "O200\n"
      "G1 X200\n"
      "M99\n");
  EXPECT_EQ(run({lib, main}), 0);
  // X100 and X101 run in the library: no counted line moves there. X200 is line 6 of the main
  // file, X2 its line 3, and M30 (no X) its line 4.
  const std::string t = trace();
  EXPECT_EQ(t.substr(0, 5), "X1@1 ");
  EXPECT_NE(t.find("X200@6"), std::string::npos) << t;
  EXPECT_NE(t.find("X2@3 -0@4"), std::string::npos) << t;
  ASSERT_EQ(executed.size(), 6u);
  EXPECT_EQ(executed[1].words.value[kX], 100.0f);
  EXPECT_EQ(executed[3].words.value[kX], 101.0f);
  EXPECT_EQ(parseContext.inSubprogram, 0);
  EXPECT_TRUE(host.results.empty());
}

// The file of a called program is gone by the time of the run (the medium was pulled): the
// parse ends with error 37 at the call, not silently.
TEST_F(GcodeRunPass, CallIntoAFileThatIsGoneEndsWithAnError) {
  const std::string lib = program("O100\nG1 X100\nM99\n", "lib.nc");
  const std::string main = program("G1 X1\nM98 P100\nG1 X2\n");
  EXPECT_EQ(indexPass(lib), 0);
  EXPECT_EQ(indexPass(main), 0);
  std::remove(lib.c_str());
  EXPECT_EQ(runPass(main), 0);
  EXPECT_EQ(trace(), "X1@1");
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{37, 2}}));
}

TEST_F(GcodeRunPass, OnlyTheSelectedProgramRunsAndLabelsAreLocalToIt) {
  const std::string path = program(
      "N10 G1 X1\n"
      "M30\n"
      "O100\n"
      "G1 X100\n"
      "GOTO 10\n"
      "M99\n");
  EXPECT_EQ(run({path}, 100), 0);
  EXPECT_EQ(trace(), "X100@4");
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{33, 5}}));
}

TEST_F(GcodeRunPass, M99OutsideACallOnlyResetsTheProgram) {
  const std::string path = program("G1 X1\nM99\nG1 X2\n");
  EXPECT_EQ(run({path}), 0);
  EXPECT_EQ(trace(), "X1@1 X2@3");
  EXPECT_TRUE(host.results.empty());
}

// A cycle program's M99 restores the modal G codes saved by the cycle call, also when that M99
// is the very last text of the library.
TEST_F(GcodeRunPass, CycleProgramReturnsRestoreTheSavedModalCodes) {
  for (const char* end : {"M99\n", "M99"}) {
    SCOPED_TRACE(end);
    store.clearStore();
    executed.clear();
    const std::string lib = program(std::string("O9082\nG91 G1 X1\n") + end, "lib.nc");
    const std::string main = program("G1 X5\nM98 P9082\nG1 X6\n");
    for (int g = 0; g < 13; ++g) parseContext.savedCycleModal[g] = g == 3 ? 90 : -1;
    EXPECT_EQ(run({lib, main}), 0);
    ASSERT_EQ(executed.size(), 3u);
    EXPECT_EQ(executed[1].words.gCode[3], 91);
    // The block after the return sees the restored distance mode, not the cycle's G91.
    EXPECT_EQ(executed[2].modalBefore.gCode[3], 90);
    EXPECT_EQ(executed[2].line, 3);
  }
}

TEST_F(GcodeRunPass, WordActionsFillTheBlock) {
  const std::string path = program("G1 X1-2 Y2 P3 H4 F500 S1000.7 M3 T5 G90 G17\n");
  EXPECT_EQ(run({path}), 0);
  ASSERT_EQ(executed.size(), 1u);
  const BlockWords& b = executed[0].words;
  EXPECT_EQ(b.gCode[1], 1);
  EXPECT_EQ(b.gCode[2], 17);
  EXPECT_EQ(b.gCode[3], 90);
  EXPECT_EQ(b.mCode[7], 3);
  EXPECT_EQ(b.present[kX], 1);
  EXPECT_EQ(b.value[kX], -1.0f);
  EXPECT_EQ(b.value[kY], 2.0f);
  EXPECT_EQ(b.value[kH], 4.0f);  // P and H share one slot; the later word wins
  EXPECT_EQ(b.fPresent, 1);
  EXPECT_EQ(b.fValue, 500.0f);
  EXPECT_EQ(b.sValue, 1000);
  EXPECT_EQ(b.present[kZ], 0);
}

TEST_F(GcodeRunPass, IndexPassRecordsG41AndG42AsFlow) {
  for (const auto& [text, flow] : {std::pair{"G1 X1\n", false}, std::pair{"G41 X1\n", true},
                                   std::pair{"G42.0 X1\n", true}}) {
    indexPass(program(text));
    EXPECT_EQ(lexer.flowFlag, flow) << text;
  }
}

// The stop request is seen at every line, so a loop without any motion ends too.
TEST_F(GcodeRunPass, StopRequestEndsALoopWithoutMotion) {
  const std::string path = program("#1=0\nWHILE [1] DO 1\n#1=#1+1\nEND 1\n");
  EXPECT_EQ(indexPass(path), 0);
  std::thread watchdog([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    abortRun = true;
  });
  runPass(path);
  watchdog.join();
  EXPECT_GT(store.getLocal(0, 1), 0.0f);
  EXPECT_TRUE(host.results.empty());
  EXPECT_TRUE(parseContext.suppressErrors);
}

TEST_F(GcodeRunPass, AStopInsideALineAddsNoSyntaxError) {
  const std::string path = program("G1 G0 X1\nG1 X2\n");
  EXPECT_EQ(indexPass(path), 0);
  runPass(path);
  EXPECT_TRUE(executed.empty());  // nothing after error 10 is executed
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{10, 1}}));
}

// A word's number ends where the text after it cannot go on with the expression; elsewhere the
// expression goes on, across a blank as well, and every form gives the same words.
TEST_F(GcodeRunPass, WordsEndWhereTheirExpressionEnds) {
  const std::string path = program(
      "G1 X1 +2 Y3\n"
      "G1 X1 GT2 Y1.5;note\n"
      "G1X2Y-1 Z.5 \n"
      "G1 X4 F200 S300 M3 T2\n"
      "G1 X5*2\tY6\r\n"
      "X7 Y8.25");
  EXPECT_EQ(run({path}), 0);
  EXPECT_TRUE(host.results.empty());
  ASSERT_EQ(executed.size(), 6u);
  const BlockWords* b[6];
  for (int i = 0; i < 6; ++i) {
    b[i] = &executed[static_cast<std::size_t>(i)].words;
    EXPECT_EQ(executed[static_cast<std::size_t>(i)].line, i + 1);
  }
  EXPECT_EQ(b[0]->value[kX], 3.0f);
  EXPECT_EQ(b[0]->value[kY], 3.0f);
  EXPECT_EQ(b[1]->value[kX], 0.0f);  // 1 GT 2
  EXPECT_EQ(b[1]->value[kY], 1.5f);
  EXPECT_EQ(b[2]->value[kX], 2.0f);
  EXPECT_EQ(b[2]->value[kY], -1.0f);
  EXPECT_EQ(b[2]->value[kZ], 0.5f);
  EXPECT_EQ(b[3]->value[kX], 4.0f);
  EXPECT_EQ(b[3]->fValue, 200.0f);
  EXPECT_EQ(b[3]->sValue, 300);
  EXPECT_EQ(b[3]->mCode[7], 3);
  EXPECT_EQ(b[4]->value[kX], 10.0f);
  EXPECT_EQ(b[4]->value[kY], 6.0f);
  EXPECT_EQ(b[5]->value[kX], 7.0f);
  EXPECT_EQ(b[5]->value[kY], 8.25f);
  EXPECT_EQ(b[5]->present[kZ], 0);
}

// Error 10 stops the parse while the word after it has already been read: that word is left
// without its number, so the block is never executed - whichever word follows.
TEST_F(GcodeRunPass, AStopBeforeAnyKindOfWordExecutesNothing) {
  for (const char* text : {"G0 G1 F100\nG1 X2\n", "G0 G1 S100 M3\nG1 X2\n", "G0 G1 T1\nG1 X2\n",
                           "G0 G1 Y2 X3\nG1 X2\n", "G0 G1 G2\nG1 X2\n", "G0 G1 X5"}) {
    executed.clear();
    host.results.clear();
    store.clearStore();
    parseContext = ParseContext{};
    setBlockInterpreter(&recordBlock);
    const std::string path = program(text);
    EXPECT_EQ(indexPass(path), 0);
    EXPECT_EQ(runPass(path), 1) << text;
    EXPECT_TRUE(executed.empty()) << text;
    EXPECT_EQ(errors(), (std::vector<ReportedError>{{10, 1}})) << text;
    // The stop came before the line's newline was read: only the end of the input counted.
    EXPECT_EQ(lexer.line, 1) << text;
  }
}

// A G word at the end of its line is acted on after the newline was read: the stop of error 10
// leaves that line's block to be executed, and the line end counted.
TEST_F(GcodeRunPass, AStopAtTheLastWordOfALineStillExecutesThatLine) {
  for (const char* text : {"G0 G1\nG1 X2\n", "G0 G1.0 \nG1 X2\n"}) {
    executed.clear();
    host.results.clear();
    store.clearStore();
    parseContext = ParseContext{};
    setBlockInterpreter(&recordBlock);
    const std::string path = program(text);
    EXPECT_EQ(indexPass(path), 0);
    EXPECT_EQ(runPass(path), 0) << text;
    ASSERT_EQ(executed.size(), 1u) << text;
    EXPECT_EQ(executed[0].line, 1) << text;
    EXPECT_EQ(executed[0].words.gCode[1], 0) << text;
    EXPECT_EQ(errors(), (std::vector<ReportedError>{{10, 1}})) << text;
    EXPECT_EQ(lexer.line, 2) << text;
  }
}

// Hostile input ends in errors, never in a crash or a hang.
TEST_F(GcodeParser, HostileInputGivesErrors) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<ReportedError> indexErrors;
  };
  const Case cases[] = {
      {"deep nesting", "#1=" + std::string(200000, '['), {{23, 1}}},
      {"deep nesting that fits", "G0\n#100=" + std::string(5000, '[') + "1" +
                                     std::string(5000, ']') + "\n", {}},
      {"a 1 MB line", [] {
         std::string s;
         while (s.size() < (1u << 20)) s += "X1.5 Y-2 ";
         return s + "\n";
       }(), {}},
      {"400 digits", "G1 X" + std::string(400, '9') + " Y" + std::string(400, '9') + ".5\n", {}},
      {"NUL and 0xFF", std::string("G1 X1\0\xff\n", 8), {{6, 1}, {6, 1}}},
      {"binary", std::string("\x01\x02(\xfe\n)\x80", 7), {{6, 1}, {6, 1}, {6, 1}, {6, 1}, {6, 2}, {6, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.results.clear();
    ::testing::internal::CaptureStdout();
    indexPass(program(c.text));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(errors(), c.indexErrors);
  }
  // The run pass of the 400-digit G code: error 2, of the huge M code: error 3.
  host.results.clear();
  const std::string path = program("G" + std::string(400, '9') + "\nM" + std::string(400, '8') + "\n");
  indexPass(path);
  runPass(path);
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{2, 1}, {3, 2}}));
}

TEST_F(GcodeParser, EmptyAndCommentOnlyFilesAreAccepted) {
  for (const char* text : {"", "(only a comment)\n", "\n\n", "%\n"}) {
    host.results.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(indexPass(program(text)), 0) << text;
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(host.results.empty()) << text;
  }
}

TEST_F(GcodeParser, ProgressCountsEveryLine) {
  indexPass(program("O1\nG1\n\n#1=2\nM99\n%\nG0"));
  EXPECT_EQ(parseContext.blockCount, 6);  // the empty line belongs to the newline before it
}

}  // namespace
}  // namespace tarnex::gcode::test
