// The import rules, in process: each construct family's fixture, the refusals, the files that
// are no programs. tests/tools/test_tarnex_check_import.cpp runs the same fixtures through
// tarnex-check, where the dialect itself checks every rewrite.
#include "import/cam_import.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tarnex::camimport;
using tarnex::test::TempDataDir;

// Gives the text that a fixture's changes.txt is compared with, one newline-ended row per entry. A
// refused result yields its refusal rows alone, so changes it may also hold don't show; a result
// with neither gives an empty string.
std::string rows(const Result& r) {
  std::string t;
  if (r.refused()) {
    for (const auto& x : r.refusals) t += refusalRow(x) + "\n";
  } else {
    for (const auto& c : r.changes) t += changeRow(c) + "\n";
  }
  return t;
}

// Each entry of the case directory is one fixture: in.nc goes in, changes.txt and status are
// compared for all of them, and expected.nc only where the import was not refused.
TEST(CamImport, EveryFixtureGivesItsProgramAndChangeLines) {
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(TARNEX_IMPORT_CASES)) {
    const fs::path dir = entry.path();
    SCOPED_TRACE(dir.filename().string());
    Options options;
    // Only the existence of the file named options counts; its content is not read. It turns on
    // acceptance of motion changes for this fixture.
    options.acceptMotionChanges = fs::exists(dir / "options");
    std::string out;
    const Result r = importTextToString(TempDataDir::read(dir / "in.nc"), options, &out);
    // For a refused fixture changes.txt lists the refusal rows, because rows() switches on the
    // same refused() flag.
    EXPECT_EQ(rows(r), TempDataDir::read(dir / "changes.txt"));
    if (!r.refused()) {
      EXPECT_EQ(out, TempDataDir::read(dir / "expected.nc"));
      // Every output line knows the input line it came from.
      EXPECT_EQ(r.sourceLine.size(), static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) + 1);
    }
    // The status file holds a number, 1 for a refused import and 0 otherwise. stoi stops at the
    // first non-digit, so a trailing newline does no harm, but text without a leading number
    // throws and fails the test.
    EXPECT_EQ(r.refused() ? 1 : 0, std::stoi(TempDataDir::read(dir / "status")));
    ++cases;
  }
  // Without this floor an empty case directory would pass, since the loop would have checked
  // nothing.
  EXPECT_GE(cases, 10);
}

TEST(CamImport, RewriteOfTheRewriteChangesNothing) {
  // What import writes is in the dialect already: a second import finds nothing to do.
  for (const auto& entry : fs::directory_iterator(TARNEX_IMPORT_CASES)) {
    const fs::path dir = entry.path();
    // A fixture without expected.nc has no output to import again, so it is skipped.
    if (!fs::exists(dir / "expected.nc")) continue;
    SCOPED_TRACE(dir.filename().string());
    std::string out;
    // Default options: a change that needs acceptance comes back as a refusal here, and so still
    // lands in the list below.
    const Result r = importTextToString(TempDataDir::read(dir / "expected.nc"), {}, &out);
    std::vector<std::string> left;
    for (const auto& c : r.changes) left.push_back(changeRow(c));
    for (const auto& c : r.refusals) left.push_back(refusalRow(c));
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(out, TempDataDir::read(dir / "expected.nc"));
  }
}

TEST(CamImport, WhatCannotBeRewrittenIsRefusedAtItsLine) {
  struct Case {
    const char* program;
    int line;
    const char* reason;
  };
  // The arc rows can be worked by hand: the error is the end's distance from the centre less the
  // radius. From X0 Y0 with I0 J5 the centre is (0, 5) and the radius 5; the end (30, 10) lies
  // sqrt(30² + 5²) = 30.413813 away, hence 25.413813 mm. The G20 row comes to 0.0061553 inch,
  // reported as 0.156344 mm.
  const Case cases[] = {
      {"G21\nG38.2 Z-10 F50\n", 2, "G38.2 probing: this machine has no probe input"},
      {"G90\nG76 X1 Z-1 P1 I1 J1 K1\n", 2, "G76: this cycle is not rewritten"},
      {"G84 X1 Y1 Z-2 R1\n", 1, "G84: this cycle is not rewritten"},
      {"G93\n", 1, "G93 is not known here"},
      {"G1 X1 E0.5\n", 1, "word E0.5 is not known here"},
      {"G0 X1 F100\nG1 X2 B30\n", 2, "axis B30: this machine has X, Y, Z and A"},
      {"G0 X1 F100\nM98 P100 L#1\n", 2, "M98 with L#1: only a call with P and a repeat count of 1 to 1000 is rewritten"},
      {"M62 P1\n", 1, "M62 switches an output of the other control, which this machine does not have"},
      {"M100\n", 1, "M100 is not known here"},
      {"o<pocket> sub\n", 1, "named subprogram o<pocket> sub: only numbered ones are rewritten"},
      {"o100 if [#1 GT 0]\n", 1, "o100 IF: this control's flow statements are not rewritten"},
      {"o100 call [1] [2]\n", 1,
       "o100 call with arguments: the called program's parameters have no counterpart here"},
      {"G0 X#<safe>\n", 1, "the value of word X is not an expression of this control"},
      {"G1 X\n", 1, "word X without a value"},
      {"G1 X1 * 12\n", 1, "the character '*' is not understood"},
      {"N10\nGOTO 10\n", 1, "label N10 stands alone on its line and is a jump target"},
      {"G1 X1 F100\nG2 X3 Y1 I1 J0 P2\n", 2, "arc of P2 turns: only single turns are written here"},
      {"O100 G0 X1\n", 1, "words after the program number O100"},
      {"G92 X0\nG92.1\n", 2, "G92.1 cancels an offset set by G92: not rewritten"},
      {"G52 X10\n", 1, "G52 shifts the coordinates; the offsets are the operator's here"},
      {"G91\nG81 X1 Y1 Z-1 R1\n", 2, "G81 in G91: only absolute cycles are rewritten"},
      {"G18\nG0 Z5\nG81 X1 Y1 Z-1 R1\n", 3, "G81 outside G17: only XY-plane cycles are rewritten"},
      {"G0 Z5\nG83 X1 Y1 Z-1 R1\n", 2, "G83 without a peck depth Q above 0"},
      {"G28 Z#1\n", 1, "G28 with a computed axis word"},
      {"G28 G[1+1] Z0\n", 1, "computed G code G[1+1]"},
      {"G30 G#1 Z0\n", 1, "computed G code G#1"},
      {"G0 Z5\nG81 G[99] X1 Y1 Z-1 R1\n", 2, "computed G code G[99]"},
      {"G91 G53 G0 Z0\n", 1, "G53 in G91: a machine coordinate is a place, not an increment"},
      {"G91\nG53 G1 Z0 F100\n", 2, "G53 in G91: a machine coordinate is a place, not an increment"},
      {"G53 G2 X1 Y0 I0.5\n", 1, "G53 needs G0 or G1"},
      {"G0 Z5\nG81 X1 Y1 Z-1 R1\nG53 X0\n", 3, "G53 needs G0 or G1"},
      {"G53 G0 A5\n", 1, "G53 A: the rotary axis does not move in machine coordinates here"},
      {"G30 A0\n", 1, "G30 A: the rotary axis does not move in machine coordinates here"},
      {"G28 G91 Z0 F100\n", 1, "G28 with word F100"},
      {"G1 X1 F100\nG4 P0.1 G1 X2 M3 S1000\n", 2, "G4 with M3 and a move on one line: the order differs here"},
      {"G90.1\nG1 X#1\nG2 X1 Y0 I0.5 J0\n", 3, "arc centre in G90.1 from a position not known here"},
      // Arcs whose end is off the circle through the start about the centre.
      {"G0 X0 Y0\nG2 X30 Y10 I0 J5 F300\n", 2, "arc end 25.413813 mm off the circle through its start"},
      {"G18 G0 X0 Z0\nG3 X10.03 Z0 I5 K0 F300\n", 2, "arc end 0.03 mm off the circle through its start"},
      {"G20 G19 G0 Y0 Z0\nG2 Y0.4 Z0.05 J0.2 K0 F30\n", 2,
       "arc end 0.156344 mm off the circle through its start"},
      {"G91 G0 X1 Y1\nG3 X10 Y1 I5 J0 F300\n", 2, "arc end 0.09902 mm off the circle through its start"},
      {"G0 X1 Y1\nG90.1\nG2 X11 Y1.5 I6 J1 F300\n", 3, "arc end 0.024938 mm off the circle through its start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::string out;
    // With motion changes accepted, a refusal that acceptance would lift can't appear; what
    // remains is refused whatever the options.
    Options accept;
    accept.acceptMotionChanges = true;
    const Result r = importTextToString(c.program, accept, &out);
    // Exactly one refusal per program, and an ASSERT because the next checks index the list. A
    // failure ends the whole test, so the later rows are not run.
    ASSERT_EQ(r.refusals.size(), 1u);
    EXPECT_EQ(r.refusals[0].line, c.line);
    EXPECT_EQ(r.refusals[0].reason, c.reason);
  }
}

TEST(CamImport, AMotionChangeIsRefusedUnlessAccepted) {
  // A bare G28 takes every axis to machine zero on the peer; A cannot go there here.
  const std::string program = "G0 Z10 A90\nG1 Z-1 F100\nG28\nG90\nM30\n";
  std::string out;
  // The same program is imported twice and only the option differs, so the option alone decides
  // between refusal and rewrite.
  const Result refused = importTextToString(program, {}, &out);
  ASSERT_EQ(refused.refusals.size(), 1u);
  EXPECT_EQ(refused.refusals[0].line, 3);
  Options accept;
  accept.acceptMotionChanges = true;
  const Result made = importTextToString(program, accept, &out);
  ASSERT_FALSE(made.refused());
  ASSERT_EQ(made.changes.size(), 1u);
  EXPECT_TRUE(made.changes[0].movesMachine);
  EXPECT_TRUE(made.changesMotion());
  // The G28 becomes a machine-coordinate move of X, Y and Z with no A word, so A stays at 90. That
  // difference is the motion change being accepted; the other lines pass through untouched.
  EXPECT_EQ(out, "G0 Z10 A90\nG1 Z-1 F100\nG53 G0 X0 Y0 Z0\nG90\nM30\n");
}

TEST(CamImport, AChangeThatMendsAnErrorMarksTheOriginalAsFailing) {
  // tarnex-check checks the original only when no change mended an error the dialect would
  // report in it.
  struct Case {
    const char* program;
    bool fails;
  };
  // Position matters as well as content: a comment ahead of the words, "(c) G0 X1", leaves the
  // flag false, while the same comment after them, "G0 X1 (c)", sets it.
  const Case cases[] = {
      {"(c) G0 X1\n", false},        {"() G0 X1\n", false},         {"M6 T2\n", false},
      {"M7\n", false},               {"G4 X1\n", false},            {"G91.1\n", false},
      {"G64 P0.01\n", false},        {"g1 x1\n", false},            {"G0 Z5\nG81 X1 Y1 Z-1 R1\n", false},
      {"G0 X1 (c)\n", true},         {"  (c)\n", true},             {"(a)(b)\n", true},
      {"(a (b))\n", true},           {"G0 X1 F100\n", true},        {"S100\n", true},
      {"G1 X1.5e1\n", true},         {"G64 P0.01 Q0.01\n", true},   {"N10\n", true},
      {"//c\n", true},               {"% tape\n", true},            {"$H\n", true},
      {"o100 sub\no100 endsub\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::string out;
    const Result r = importTextToString(c.program, {}, &out);
    // The rows run with default options, so each must import without needing acceptance before its
    // flag means anything.
    EXPECT_FALSE(r.refused());
    EXPECT_EQ(r.originalFails, c.fails);
  }
}

TEST(CamImport, WhatIsNoProgramIsRefusedAtOnce) {
  TempDataDir dir;
  struct Case {
    // A std::string and not a char pointer, because one row holds a zero byte that would end a C
    // string early.
    std::string bytes;
    int line;
    std::string reason;
  };
  const std::string megabyteLine = "G1 X1\n" + std::string(1 << 20, 'X') + "\nG1 X2\n";
  // The explicit length 12 keeps the zero byte and what follows it. The "\x7f" literal is split
  // from "ELF" because E is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {std::string("G1 X1\nG1\0X2\n", 12), 2, "binary data (byte 0x00): this is not a G-code program"},
      {"\x7f" "ELF\x02\x01\x01", 1, "binary data (byte 0x7f): this is not a G-code program"},
      {"G1 X1\n<<<<<<< HEAD\nG1 X2\n=======\nG1 X3\n>>>>>>> other\n", 2,
       "a text conflict marker: the file is in the middle of a merge"},
      {megabyteLine, 2, "a line of more than 65536 bytes: this is not a G-code program"},
  };
  for (const Case& c : cases) {
    // The reason labels the row, since the bytes may be binary or a megabyte long.
    SCOPED_TRACE(c.reason);
    const std::string path = dir.file("p.nc");
    TempDataDir::write(path, c.bytes);
    std::string out;
    const Result r = importFile(path, {}, [&](std::string_view piece) { out.append(piece); });
    EXPECT_TRUE(r.notAProgram);
    ASSERT_EQ(r.refusals.size(), 1u);
    EXPECT_EQ(r.refusals[0].line, c.line);
    EXPECT_EQ(r.refusals[0].reason, c.reason);
    // Nothing may reach the sink before the refusal, even in the rows whose first line is good
    // G-code.
    EXPECT_TRUE(out.empty());
    // The same from text.
    const Result t = importTextToString(c.bytes, {}, &out);
    ASSERT_EQ(t.refusals.size(), 1u);
    EXPECT_EQ(t.refusals[0].reason, c.reason);
  }
}

TEST(CamImport, ATextEndingInAJumpTargetIsReadWithinItsBytes) {
  // The bytes end with the digits of the jump: nothing after them may be read (asan).
  const std::string program = "N10 (loop)\nGOTO 10";
  // The vector holds just the program's bytes, with no terminating zero as a std::string has, so a
  // read one past the end leaves the allocation and asan can report it.
  std::vector<char> bytes(program.begin(), program.end());
  std::string out;
  const Result r = importTextToString(std::string_view(bytes.data(), bytes.size()), {}, &out);
  ASSERT_EQ(r.refusals.size(), 1u);
  // This reason shows that the unterminated "GOTO 10" was still read as a jump to N10, and that a
  // label followed only by a comment counts as standing alone.
  EXPECT_EQ(r.refusals[0].reason, "label N10 stands alone on its line and is a jump target");
}

TEST(CamImport, AFileAndItsTextImportAlike) {
  TempDataDir dir;
  const fs::path in = fs::path(TARNEX_IMPORT_CASES) / "words" / "in.nc";
  std::string fromFile;
  // The output arrives through the callback in pieces; appending them in order must give the same
  // text as the string import.
  const Result f = importFile(in, {}, [&](std::string_view piece) { fromFile.append(piece); });
  std::string fromText;
  const Result t = importTextToString(TempDataDir::read(in), {}, &fromText);
  EXPECT_EQ(fromFile, fromText);
  EXPECT_EQ(rows(f), rows(t));
  // This name was not written in the temporary directory. A file that can't be read must come back
  // as a refusal with readFailed set, not as an empty program imported without complaint.
  const Result missing = importFile(dir.file("none.nc"), {}, [](std::string_view) {});
  EXPECT_TRUE(missing.refused());
  EXPECT_TRUE(missing.readFailed);
}

}  // namespace
