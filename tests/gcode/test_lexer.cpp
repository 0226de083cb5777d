// The scanner: tokens and values, rule priorities and line-start rules, errors, line counting,
// byte offsets, CR/LF handling, comments, repositioning and the failure mends.
#include "tests/gcode/fixture.h"

#include <cstdio>
#include <sstream>

namespace tarnex::gcode::test {
namespace {

struct Scan {
  std::string tokens;  // rendered tokens, errors as "E<code>@<line>"
  std::string out;     // what went to standard output (comment text)
  int line, physicalLine;
};

std::string render(int token) {
  std::ostringstream s;
  switch (token) {
    case kTokNewline:
      s << "NL" << tokenValue.i << "@" << lexer.lineStartPos << "," << lexer.nextLinePos;
      break;
    case kTokO: s << "O"; break;
    case kTokN: s << "N"; break;
    case kTokG: s << "G"; break;
    case kTokM: s << "M"; break;
    case kTokF: s << "F"; break;
    case kTokS: s << "S"; break;
    case kTokT: s << "T"; break;
    case kTokPercent: s << "%"; break;
    case kTokP: s << "P" << tokenValue.i; break;
    case kTokLetter: s << "L" << tokenValue.i; break;
    case kTokInteger: s << "I" << tokenValue.i; break;
    case kTokReal: s << "R" << tokenValue.f; break;
    case kTokSharp: s << "#"; break;
    case kTokComma: s << ","; break;
    case kTokSin: s << "SIN"; break;
    case kTokCos: s << "COS"; break;
    case kTokTan: s << "TAN"; break;
    case kTokSqrt: s << "SQRT"; break;
    case kTokAtan: s << "ATAN"; break;
    case kTokAbs: s << "ABS"; break;
    case kTokFup: s << "FUP"; break;
    case kTokFix: s << "FIX"; break;
    case kTokEq: s << "EQ"; break;
    case kTokNe: s << "NE"; break;
    case kTokGt: s << "GT"; break;
    case kTokLt: s << "LT"; break;
    case kTokGe: s << "GE"; break;
    case kTokLe: s << "LE"; break;
    case kTokGoto: s << "GOTO"; break;
    case kTokIf: s << "IF"; break;
    case kTokWhile: s << "WHILE"; break;
    case kTokDo: s << "DO"; break;
    case kTokEnd: s << "END"; break;
    case kTokM98: s << "M98"; break;
    case kTokM99: s << "M99"; break;
    case kTokQ: s << "Q"; break;
    default: s << static_cast<char>(token); break;
  }
  return s.str();
}

class GcodeLexer : public GcodeTest {
 protected:
  Scan scan(const std::string& text) {
    const std::string path = program(text);
    EXPECT_TRUE(openInput(path));
    resetLexerCounters();
    Scan result;
    ::testing::internal::CaptureStdout();
    std::size_t seen = 0;
    for (int guard = 0; guard < 10000; ++guard) {
      const int token = nextToken();
      for (; seen < host.results.size(); ++seen) {
        const ReportedError e = parseResultRow(host.results[seen]);
        result.tokens += "E" + std::to_string(e.code) + "@" + std::to_string(e.line) + " ";
      }
      if (token == 0) break;
      result.tokens += render(token) + " ";
    }
    std::fflush(stdout);
    result.out = ::testing::internal::GetCapturedStdout();
    if (!result.tokens.empty()) result.tokens.pop_back();
    result.line = lexer.line;
    result.physicalLine = lexer.physicalLine;
    closeInput();
    host.results.clear();
    return result;
  }
};

// A number glued to its letter is read in one pass with the letter; a number standing alone
// goes through the number rules. Both give the same token and the same bits.
TEST_F(GcodeLexer, AGluedNumberHasTheValueOfTheSameNumberAlone) {
  for (const std::string n :
       {"0", "7", "123456789", "1234567890", "2147483647", "2147483648", "99999999999999999999", "1.",
        ".5", "127.225", "0.000", "00012.5000", "123456789012.345", "1234567890123456.",
        "12345678901234567.5", "0.0000000000000000000000000000000000000000000001",
        "340282356779733661637539395458142568448.0",
        "999999999999999999999999999999999999999999.0"}) {
    const std::string path = program("X" + n + " X " + n + "\n");
    ASSERT_TRUE(openInput(path));
    resetLexerCounters();
    int kinds[4];
    std::int32_t bits[4];
    for (int k = 0; k < 4; ++k) {
      kinds[k] = nextToken();
      bits[k] = tokenValue.i;
    }
    closeInput();
    EXPECT_EQ(kinds[0], kTokLetter) << n;
    EXPECT_EQ(kinds[2], kTokLetter) << n;
    EXPECT_EQ(kinds[1], kinds[3]) << n;
    EXPECT_EQ(bits[1], bits[3]) << n;
  }
}

struct LexCase {
  const char* name;
  std::string input;
  std::string tokens;
  int line;  // counted lines after the end of the input
  std::string out = "";
};

TEST_F(GcodeLexer, TokensValuesErrorsLinesAndOffsets) {
  const LexCase cases[] = {
      {"words glued together", "G01X10.5Y-3", "G I1 L0 R10.5 L1 - I3", 1},
      {"reals either side of the point", "x1.y.5", "L0 R1 L1 R0.5", 1},
      {"a lone point", ".", "E6@1", 1},
      {"M98 is one token", "M98P100", "M98 P11 I100", 1},
      {"m98 is not", "m98", "M I98", 1},
      {"M980", "M980", "M98 I0", 1},
      {"M9", "M9", "M I9", 1},
      {"IF wins over I and F", "IF5", "IF I5", 1},
      {"A then T", "AT5", "L3 T I5", 1},
      {"GE is the keyword", "GE", "GE", 1},
      {"O only at line start", "GO5", "G E6@1 I5", 1},
      // Q is a token in either case; the parser takes it in a G64 line only.
      {"letters without a word", "D E Q q U V W", "E6@1 E6@1 Q Q E6@1 E6@1 E6@1", 1},
      {"keywords are upper case", "sin", "S L6 E6@1", 1},
      {"N at line start", "N10 G1", "N I10 G I1", 1},
      {"N after blanks", " N10 G1", "E6@1 I10 G I1", 1},
      {"comment line", "(ABC)\nG0", "G I0", 2, "ABC\n"},
      {"parenthesis inside a line", "G0 (x)", "G I0 E6@1 L0 E6@1", 1},
      {"line comment", "G1 X1 ; note\nG0", "G I1 L0 I1 NL1@0,13 G I0", 2},
      {"blank lines and indentation are one newline", "G1\n\n  G2\r\nG3",
       "G I1 NL2@0,6 G I2 NL1@6,10 G I3", 4},
      {"a lone CR ends a token line without counting", "G1\rN5",
       "G I1 NL0@0,3 E6@1 I5", 1},
      {"CRLF inside a comment counts one line", "(a\r\nb)\r\nG1",
       "NL0@0,3 NL1@3,4 G I1", 3, "ab\n"},
      {"unterminated comment", "(abc", "", 1, "abc"},
      {"lone CR inside a line comment", "G1;x\ry\n G2", "G I1 NL1@0,8 G I2", 2},
      {"NUL and 0xFF", std::string("G1\0X\xff", 5), "G I1 E6@1 L0 E6@1", 1},
      {"operators", "#1=[2]*-3/4+5,", "# I1 = [ I2 ] * - I3 / I4 + I5 ,", 1},
      {"keywords", "SIN COS TAN SQRT ATAN ABS FUP FIX EQ NE GT LT GE LE GOTO IF WHILE DO END M99",
       "SIN COS TAN SQRT ATAN ABS FUP FIX EQ NE GT LT GE LE GOTO IF WHILE DO END M99", 1},
      {"single letters in either case", "gmfstpxyzabcijkrlhGMFSTPXYZABCIJKRLH",
       "G M F S T P11 L0 L1 L2 L3 L4 L5 L6 L7 L8 L9 L10 L11 "
       "G M F S T P11 L0 L1 L2 L3 L4 L5 L6 L7 L8 L9 L10 L11", 1},
      {"percent and O lines", "%5\no5\n%", "% I5 NL1@0,3 O I5 NL1@3,6 %", 3},
      {"an error names the line of the character", "G1\nG2 @\n", "G I1 NL1@0,3 G I2 E6@2 NL1@3,8",
       3},
      {"numbers saturate", "007 1. 99999999999999", "I7 R1 I2147483647", 1},
      {"a real too large for a float", std::string("1") + std::string(400, '0') + ".5", "Rinf",
       1},
      {"a real too small for a float", "." + std::string(400, '0') + "1", "R0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Scan s = scan(c.input);
    EXPECT_EQ(s.tokens, c.tokens);
    EXPECT_EQ(s.line, c.line);
    EXPECT_EQ(s.out, c.out);
  }
}

TEST_F(GcodeLexer, PhysicalLinesCountEveryLineFeedAndTheEnd) {
  const Scan s = scan("G1\r\n\r\n(c\n)\nG2\n");
  EXPECT_EQ(s.physicalLine, 6);  // five line feeds and the end of the input
  EXPECT_EQ(s.line, 6);
}

TEST_F(GcodeLexer, FlowFlagMarksProgramsThatUseFlowControl) {
  const std::pair<const char*, bool> cases[] = {
      {"G1 X1 F100\n", false}, {"#1=2\n", true},   {"O1\n", true},     {"M98P1\n", true},
      {"M99\n", true},         {"GOTO 5\n", true}, {"WHILE\n", true}, {"%1\n", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    lexer.flowFlag = false;
    scan(text);
    EXPECT_EQ(lexer.flowFlag, expected);
  }
}

TEST_F(GcodeLexer, SeekRestartsAtAnExactOffsetAtLineStart) {
  const std::string path = program("G1 X1\n  N5 G2\nN7\n");
  ASSERT_TRUE(openInput(path));
  resetLexerCounters();
  EXPECT_EQ(nextToken(), kTokG);
  seekInput(8);  // the N of the indented line, now at line start
  EXPECT_TRUE(lexer.atLineStart);
  EXPECT_EQ(nextToken(), kTokN);
  EXPECT_EQ(nextToken(), kTokInteger);
  EXPECT_EQ(tokenValue.i, 5);
  EXPECT_EQ(lexer.offset, 10);
  // Jumping back into the middle of a comment-free line after a line comment started works too.
  EXPECT_TRUE(host.results.empty());

  // The end: 0 at once, and again; the end is counted once.
  const int line = lexer.line;
  seekInput(-1);
  EXPECT_EQ(nextToken(), 0);
  EXPECT_EQ(nextToken(), 0);
  EXPECT_EQ(lexer.line, line + 1);
  EXPECT_EQ(lexer.offset, 17);
  closeInput();
}

TEST_F(GcodeLexer, SwitchInputReopensOnlyAnotherFileAndStaysClosedOnFailure) {
  const std::string a = program("G1\n", "a.nc");
  const std::string b = program("X1\nY2\n", "b.nc");
  ASSERT_TRUE(openInput(a));
  resetLexerCounters();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(nextToken(), kTokG);
  lexer.startCondition = StartCondition::ParenComment;
  switchInput(b, 3);
  EXPECT_EQ(lexer.inputFileName, b);
  EXPECT_EQ(lexer.startCondition, StartCondition::Normal);
  EXPECT_EQ(nextToken(), kTokLetter);
  EXPECT_EQ(tokenValue.i, 1);
  std::FILE* before = lexer.input;
  switchInput(b, 0);  // same file: only repositioned
  EXPECT_EQ(lexer.input, before);
  EXPECT_EQ(nextToken(), kTokLetter);
  EXPECT_EQ(tokenValue.i, 0);

  EXPECT_TRUE(host.results.empty());

  switchInput(dir.file("missing.nc"), 0);
  EXPECT_EQ(lexer.input, nullptr);
  EXPECT_EQ(lexer.inputFileName, dir.file("missing.nc"));
  EXPECT_EQ(nextToken(), 0);  // nothing to read, and never standard input
  EXPECT_EQ(nextToken(), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{37, 1}}));
}

// A pulled USB stick: the input cannot be read. The program must go on: one error 37, the
// message on standard error, and the input ends.
TEST_F(GcodeLexer, ReadErrorReportsThirtySevenAndEndsTheInput) {
  bool notRegular = false;
  EXPECT_FALSE(openInput(dir.path(), &notRegular));  // a folder is no program file
  EXPECT_TRUE(notRegular);
  // A regular file whose every read fails: the process's memory at address 0.
  if (!openInput("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  resetLexerCounters();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(nextToken(), 0);
  EXPECT_EQ(nextToken(), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("input in flex scanner failed"), std::string::npos);
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{37, 1}}));
  EXPECT_TRUE(lexer.failed);
  seekInput(0);  // repositioning does not bring a failed input back within the same parse
  EXPECT_EQ(nextToken(), 0);
  EXPECT_EQ(errors().size(), 1u);
  closeInput();
}

// A token that needs more buffer than the scanner may take is handled like exhausted memory,
// and the scanner is rebuilt for the next input.
TEST_F(GcodeLexer, ExhaustedBufferReportsThirtySevenAndTheNextInputScansAgain) {
  setScannerBufferLimit(256 * 1024);
  const std::string huge = program("G1\n#1=" + std::string(1 << 20, '7') + "\nG2\n", "huge.nc");
  ASSERT_TRUE(openInput(huge));
  resetLexerCounters();
  ::testing::internal::CaptureStderr();
  int tokens = 0;
  while (nextToken() != 0) ++tokens;
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(tokens, 6);  // G 1 NL # 1 =, then the end
  EXPECT_NE(err.find("scanner input buffer overflow"), std::string::npos) << err;
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{37, 2}}));
  closeInput();

  setScannerBufferLimit(std::size_t{64} << 20);
  const std::string ok = program("N1 G1\n", "ok.nc");
  ASSERT_TRUE(openInput(ok));
  resetLexerCounters();
  EXPECT_EQ(nextToken(), kTokN);
  EXPECT_EQ(nextToken(), kTokInteger);
  EXPECT_EQ(nextToken(), kTokG);
  closeInput();
}

}  // namespace
}  // namespace tarnex::gcode::test
