// The plain-line reader (gcode/plain_lines.h) reads a line of words alone in one go. Its
// contract: the parser, the store, the result list and the interpreter see exactly what the
// scanner's rules give token by token - the same words with the same values, and the scanner's
// line counters, line offsets, byte offset and line-start state after the line as after its
// newline token. Every program here is parsed both ways and the two traces (parse_trace.h), or
// the nodes sent to the controller, compared: the kinds of line the reader takes and every near
// miss it must leave to the rules, random and long programs, every bad program and every
// interpreter case folder.
#include "tests/gcode/fixture.h"
#include "tests/gcode/interp_fixture.h"
#include "gcode/plain_lines.h"
#include "gcode/word_text.h"
#include "tests/gcode/parse_trace.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tarnex::gcode::test {
namespace {

class PlainLines : public GcodeTest {
 protected:
  void TearDown() override {
    setPlainLines(true);
    GcodeTest::TearDown();
  }

  std::vector<std::string> parseBothPasses(const std::string& path, bool plain) {
    setPlainLines(plain);
    host.results.clear();
    return traceBothPasses(path, host.results);
  }

  void expectSameBothWays(const std::string& text) {
    const std::string path = program(text);
    const auto plain = parseBothPasses(path, true);
    const auto separate = parseBothPasses(path, false);
    EXPECT_EQ(plain, separate) << "program:\n" << text;
  }
};

// The lines that can be taken whole, next to every near miss the rules must read instead, and
// each sitting after another line (the first line of a parse is never in the buffer yet).
TEST_F(PlainLines, EveryKindOfLineGivesWhatTheSeparateTokensGive) {
  const char* cases[] = {
      // plain lines: labels, lowercase, signs, points, blanks, tabs, glued words, line ends
      "G90\nG1 X5 Y-3.5\nN10 g0 x.5 y5.\n\n\r\nG1X1Y2Z-3\n",
      "G90\nN7G1X1 F200 S1000 M3 T2 P5 H6 A1 B2 C3 I4 J5 K6 R7 L8\nM5\n",
      "G90\nG1 X1\rG1 X2\r\rG1 X3\r\n",
      "G90\nG1 X1  \n\t\n   \nG1 X2\t\nG1 X3 \t \n",
      "G90\nG1 X12345678901 Y1.234567890123456789 Z-0 A-.0\n",
      "G90\nG1 X1 X2 X3 X4 X5 X6 X7 X8 X9 X10 X11 X12 X13 X14 X15 X16 X17 X18 X19 X20 X21 X22 "
      "X23 X24 X25 X26\nG1 X1\n",
      "G90\nG1 X1\nG1 X2",   // the last line has no line end
      "G90\nG1 X1\n  N10 G1 X2\n",  // a label after blanks is not at the line start
      "G90\nN10\nG1 X1\n",
      "G90\nN 10 G1 X1\n",
      "G90\nN10.5 G1 X1\n",
      // near misses
      "G90\nG1 X\nG1 X5\n",
      "G90\nG1 X.\nG1 X5\n",
      "G90\nG1 X--5\n",
      "G90\nG1 X+5\n",
      "G90\nG1 X1.5.5\n",
      "G90\nG1 X5 Y2 Q7\n",
      "G90\nE5\n",
      "G90\nG1 X-5*2 Y1\n",
      "G90\nG1 X1 +2 Y3\n",
      "G90\nG1 X1 GT2 Y1\n",
      "G90\nG1 X[1+2] Y-[3]\n",
      "G90\n#1=5\nG1 X#1 Y-#1\n",
      "G90\nG1 X2 ;note\nG1 X3;\nG1 X4 (inline)\n(comment\nover lines)\nG1 X5\n",
      "G90\nSIN[30]\nG1 X1\n",
      "G90\nG1 X1\nGOTO 5\nG1 X2\nN5 G1 X3\n",
      "G90\nG1 X1\nIF [1 EQ 1] GOTO 7\nG1 X2\nN7 G1 X3\n",
      "G90\n#1=0\nWHILE [#1 LT 3] DO1\nG1 X1 Y-2\n#1=#1+1\nEND1\nG1 X9\n",
      "G90\nG1 X1\nM98 P100\nG1 X2\nM30\nO100\nG1 X5\nm99\nM99\n",
      "G90\nG1 X1\nm98 P100\nM30\nO100\nG1 X5\nM99\n",
      "G90\nG1 X1\nM95 M9\nM9.5\n",
      // errors raised by the words of a taken line
      "G90\nS100000 X1\nG200 X1\nG4 G92 X1\nM3 M4\nM100\n",
      // stops inside a taken line: before its last word, and at it
      "G90\nG1 X1\nG0 G1 X5 Y5\nG1 X9\n",
      "G90\nG1 X1\nG0 G1 M3\nG1 X9\n",
      "G90\nG1 X1\nG0 G1\nG1 X9\n",
      "G90\nG1 X1\nG0 G1 \n\n\nG1 X9\n",
      "G90\nG1 X1\nN5 G0 G1 X5\n",
  };
  for (const char* text : cases) expectSameBothWays(text);
  // The reporter's cut after too many errors, falling on each word of a line in turn (found by
  // fuzzing): a G word, an M word and an S word of a line taken in one go, glued or not.
  for (const char* line : {"G250 F0 Z1", "G1 M120 Z1", "G1 S100000 X1", "G250", "G1 X1 G250 M3"}) {
    std::string text = "#1=0\nWHILE [#1 LT 300] DO 1\n";
    text += line;
    text += "\n#1=#1+1\nEND 1\nG1 X2\n";
    expectSameBothWays(text);
  }
  // A NUL in the text.
  expectSameBothWays(std::string("G90\nG1 X1\nG1 X2\0 Y3\nG1 X4\n", 27));
}

// The one float division that reads short numbers gives the double division's float: every
// mantissa it takes, at every number of decimals it takes.
TEST(DecimalQuotient, EveryShortNumberAsTheDoubleQuotientNarrowed) {
  using namespace wordtext;
  for (int fraction = 0; fraction <= 7; ++fraction) {
    for (std::uint64_t m = 0; m < (std::uint64_t{1} << 24); ++m) {
      const float quick = decimalQuotient(m, fraction);
      const float exact = narrow(static_cast<double>(m) / kPow10[fraction]);
      if (std::bit_cast<std::uint32_t>(quick) != std::bit_cast<std::uint32_t>(exact)) {
        FAIL() << m << " / 10^" << fraction << ": " << quick << " against " << exact;
      }
    }
  }
  // Beyond those: the double division.
  for (const auto& [m, fraction] : {std::pair<std::uint64_t, int>{16777216, 3}, {123456789, 8},
                                    {999999999999999, 15}, {1, 8}}) {
    EXPECT_EQ(decimalQuotient(m, fraction), narrow(static_cast<double>(m) / kPow10[fraction]));
  }
}

// Random programs made of plain lines and the other kinds of line, and one long enough to cross
// the scanner's buffer several times.
TEST_F(PlainLines, RandomProgramsGiveWhatTheSeparateTokensGive) {
  std::mt19937 rng(20261224);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* letters = "GXYZFSMTPIJKRABCHLNQxyzgm";
  const char* blanks[] = {"", " ", "  ", "\t"};
  const char* ends[] = {"\n", "\n", "\n", "\r\n", "\r", "\n\n", " \n", "\n  ", "\n \n"};
  const char* others[] = {"(comment)", ";c", "#1=2", "G1 X#1", "G1 X[1+1]", "G1 X1 +2",
                          "IF [#1 EQ 2] GOTO 99", "M98 P100", "O5", "%", "N99 G1 X1", "",
                          "G0 G1 X5", "G1 Y-", "X1.2.3", "M99", "G41 X1 D1", "G1 X5 Y5 ;end"};
  auto number = [&] {
    std::string n;
    if (pick(4) == 0) n += '-';
    const int form = pick(4);
    if (form != 3) n += std::to_string(pick(form == 0 ? 200 : 100000));
    if (form >= 1) n += '.';
    if (form >= 2) n += std::to_string(pick(1000));
    if (pick(40) == 0) n = "1234567890123456789";
    return n;
  };
  auto programText = [&](int lines) {
    std::string text = "G90\n";
    for (int i = 0; i < lines; ++i) {
      if (pick(5) == 0) {
        text += others[pick(static_cast<int>(std::size(others)))];
      } else {
        const int words = 1 + pick(6);
        for (int w = 0; w < words; ++w) {
          text += blanks[pick(4)];
          text += letters[pick(static_cast<int>(std::strlen(letters)))];
          text += number();
        }
      }
      text += ends[pick(static_cast<int>(std::size(ends)))];
    }
    return text;
  };
  for (int i = 0; i < 400; ++i) expectSameBothWays(programText(1 + pick(30)));
  // Long: plain lines with a few others, over 200 kB. A stray stop or error would end the
  // comparison early, so this one is made of lines that parse.
  std::string text = "G90\n";
  while (text.size() < 200000) {
    if (pick(50) == 0) {
      text += ";comment\n";
    } else {
      text += "G1 X" + number() + " Y" + number() + (pick(3) ? "\n" : " \n\n");
    }
  }
  expectSameBothWays(text);
  // Long runs of blank lines, so that the buffer ends inside some of them.
  text = "G90\n";
  while (text.size() < 300000) {
    text += "G1 X" + number() + "\n" + std::string(30, "\n \t\r"[pick(4)]);
  }
  expectSameBothWays(text);
}

// The programs of bad/, each with the error it is kept for.
TEST_F(PlainLines, EveryBadProgramGivesWhatTheSeparateTokensGive) {
  const auto files = badProgramFiles();
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    ::testing::internal::CaptureStdout();  // comments are copied to standard output
    expectSameBothWays(tarnex::test::TempDataDir::read(file.string()));
    ::testing::internal::GetCapturedStdout();
  }
  EXPECT_GE(files.size(), 17u);
}

// The real interpreter, with the system library's cycles (calls from inside a block), arcs and
// cutter compensation: the nodes sent to the controller are the same both ways.
class PlainLinesInterp : public GcodeInterpTest {
 protected:
  void TearDown() override {
    setPlainLines(true);
    GcodeInterpTest::TearDown();
  }
};

TEST_F(PlainLinesInterp, NodesAndErrorsAreTheSameBothWays) {
  std::vector<std::string> cases = {
      "G90 G0 X0 Y0\nG81 X10 Y10 Z-2 R1 F100\nX20\nY20\nG80\nG1 X0 Y0\n",
      "G90\nG1 X1 Y1 F500\nG2 X5 Y1 I2 J0\nG3 X1 Y1 R2\nG1 X-3 Y-4.5\n",
      "G90\nG41 P2 G1 X10 Y0 F300\nG1 X10 Y10\nX0\nY0\nG40 X-5 Y-5\n",
      "G90\nG1 X1 F100\nG4 P200\nG91 G1 X1\nX1\nG90 G20 X1\nG21\nG92 X0\nX3\n",
  };
  // And the program of every interpreter case folder.
  const std::filesystem::path root = std::filesystem::path(TARNEX_GCODE_TEST_DIR) / "interp";
  for (const auto& e : std::filesystem::directory_iterator(root)) {
    cases.push_back(tarnex::test::TempDataDir::read((e.path() / "program.nc").string()));
  }
  ASSERT_GT(cases.size(), 10u);
  for (const std::string& text : cases) {
    std::vector<std::string> both[2];
    for (int plain = 0; plain < 2; ++plain) {
      GcodeInterpTest::TearDown();
      GcodeInterpTest::SetUp();
      host.results.clear();
      loadLibrary();
      setPlainLines(plain != 0);
      ::testing::internal::CaptureStdout();
      both[plain] = run(text);
      ::testing::internal::GetCapturedStdout();
      for (const auto& row : host.results) both[plain].push_back("row " + row);
    }
    EXPECT_FALSE(both[1].empty()) << text;
    EXPECT_EQ(both[1], both[0]) << text;
  }
}

}  // namespace
}  // namespace tarnex::gcode::test
