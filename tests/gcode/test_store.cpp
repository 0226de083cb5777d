// The program store: every operation, the system-library filter, the dump, and the index pass
// filling it with exact offsets and line numbers.
#include "tests/gcode/fixture.h"

#include <cstdlib>
#include <filesystem>

namespace tarnex::gcode::test {
namespace {

using GcodeStore = GcodeTest;

TEST_F(GcodeStore, Operations) {
  ProgramStore s;
  EXPECT_EQ(s.findProgram(0), nullptr);
  EXPECT_EQ(s.activeProgram(), 0);
  ProgramRecord* p0 = s.ensureProgram(0, 0, 1, "/a.nc");
  EXPECT_EQ(s.ensureProgram(0, 99, 99, "/b.nc"), p0);  // the existing record, unchanged
  EXPECT_EQ(p0->pos, 0);
  s.addCode(0, 10, 12, 3, "/a.nc");
  s.addCode(0, 10, 40, 7, "/a.nc");  // a second N10: the first one wins
  s.addCode(5, 20, 60, 9, "/a.nc");  // creates program 5 at the code's line
  const std::string longName(200, 'x');
  s.ensureProgram(6, 70, 11, longName);

  struct Case {
    const char* what;
    int got, want;
  };
  std::string file;
  const Case cases[] = {
      {"findCode first of two", s.findCode(0, 10)->pos, 12},
      {"codePos", s.codePos(0, 10), 12},
      {"codeLine", s.codeLine(0, 10), 3},
      {"codePos missing label", s.codePos(0, 11), -1},
      {"codePos missing program", s.codePos(9, 10), -1},
      {"programLine", s.programLine(5), 9},
      {"programLine missing", s.programLine(9), -1},
      {"programEntry", s.programEntry(5, &file), 60},
      {"programEntry missing", s.programEntry(9, &file), -1},
      {"activate missing", s.activate(7), -1},
      {"nothing active", s.activeProgram(), 0},
      {"activate", s.activate(5), 0},
      {"active", s.activeProgram(), 5},
      {"isActive", s.isActive(5), 1},
      {"activate moves the mark", s.activate(0), 0},
      {"old mark cleared", s.isActive(5), 0},
      {"isActive missing", s.isActive(9), 0},
      {"setReturnPoint", s.setReturnPoint(5, 0, 80, 4, "/c.nc"), 1},
      {"setReturnPoint missing", s.setReturnPoint(9, 0, 80, 4, "/c.nc"), 0},
      {"returnPoint", s.returnPoint(5, &file), 80},
      {"returnCaller", s.returnCaller(5), 0},
      {"returnLine", s.returnLine(5), 4},
      {"returnPoint missing", s.returnPoint(9, &file), -1},
      {"returnCaller missing", s.returnCaller(9), -1},
      {"returnLine missing", s.returnLine(9), -1},
      {"returnPoint before any call", s.returnPoint(6, nullptr), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  s.returnPoint(5, &file);
  EXPECT_EQ(file, "/c.nc");
  s.programEntry(6, &file);
  EXPECT_EQ(file, longName);  // file names are kept whole

  s.setLocal(5, 3, 2.5f);
  s.setLocal(5, 50, 9.0f);   // no slot 50
  s.setLocal(5, -1, 9.0f);   // nor -1
  s.setLocal(9, 3, 9.0f);    // no program 9: nothing
  EXPECT_EQ(s.getLocal(5, 3), 2.5f);
  EXPECT_EQ(s.getLocal(5, 4), 0.0f);  // new records start at 0
  EXPECT_EQ(s.getLocal(5, 50), 0.0f);
  EXPECT_EQ(s.getLocal(9, 3), 0.0f);

  s.ensureProgram(7, 1, 1, "/a.nc");
  s.removeProgram(7);  // the tail
  EXPECT_EQ(s.tail()->number, 6);
  s.removeProgram(0);  // the head
  EXPECT_EQ(s.head()->number, 5);
  EXPECT_EQ(s.findCode(0, 10), nullptr);
  s.clearStore();
  EXPECT_EQ(s.head(), nullptr);
  EXPECT_EQ(s.tail(), nullptr);
  EXPECT_EQ(s.findProgram(6), nullptr);
}

// Codes added after a lookup are found too, a label seen before keeps its first code, and the
// codes stay linked in creation order across the blocks they are stored in.
TEST_F(GcodeStore, LabelsAddedBetweenLookupsAreFoundAndTheFirstOfALabelWins) {
  ProgramStore s;
  const int kCodes = 700;  // several storage blocks
  for (int i = 0; i < kCodes; ++i) {
    s.addCode(0, i % 300, 1000 + i, i + 1, "/a.nc");  // labels 0 .. 299 come back twice or three times
    if (i % 97 == 0) {
      // A lookup now and then, as the jumps of a run pass would make them.
      ASSERT_NE(s.findCode(0, i % 300), nullptr);
      EXPECT_EQ(s.codePos(0, i % 300), 1000 + i % 300) << i;
      if (i < 299) {
        EXPECT_EQ(s.findCode(0, i + 1), nullptr) << i;  // not added yet
      }
    }
  }
  for (int label = 0; label < 300; ++label) {
    EXPECT_EQ(s.codePos(0, label), 1000 + label) << label;
    EXPECT_EQ(s.codeLine(0, label), label + 1) << label;
  }
  EXPECT_EQ(s.findCode(0, 300), nullptr);
  int n = 0;
  for (const CodeRecord* c = s.findProgram(0)->codesHead; c; c = c->next, ++n) {
    EXPECT_EQ(c->pos, 1000 + n);
  }
  EXPECT_EQ(n, kCodes);
  EXPECT_EQ(s.findProgram(0)->codesTail->pos, 1000 + kCodes - 1);
  // A program added later has codes of its own.
  s.addCode(5, 7, 42, 3, "/a.nc");
  EXPECT_EQ(s.codePos(5, 7), 42);
  EXPECT_EQ(s.codePos(0, 7), 1007);
}

TEST_F(GcodeStore, KeepSystemLibraryKeepsOnlyTheInactiveLibraryProgramsInOrder) {
  const std::string lib = "/tarnex/.systemLib.nc";
  ProgramStore s;
  s.ensureProgram(0, 0, 1, "/p.nc");
  s.ensureProgram(9081, 0, 1, lib);
  s.ensureProgram(100, 10, 3, "/p.nc");
  s.ensureProgram(9082, 40, 9, lib);
  s.ensureProgram(9083, 80, 15, lib);
  s.ensureProgram(200, 20, 5, "/p.nc");
  s.activate(9083);  // an active library program goes too
  s.keepSystemLibrary(lib);
  std::vector<int> left;
  for (ProgramRecord* r = s.head(); r; r = r->next) left.push_back(r->number);
  EXPECT_EQ(left, (std::vector<int>{9081, 9082}));
  EXPECT_EQ(s.tail()->number, 9082);
  EXPECT_EQ(s.findProgram(100), nullptr);
  s.ensureProgram(300, 0, 1, "/q.nc");  // appending still works after the filter
  EXPECT_EQ(s.tail()->number, 300);
}

TEST_F(GcodeStore, DumpWritesEveryRecordAndCodeWithTheirFirstWords) {
  // Line 3 "O100" at offset 20, line 5 "N10 G0 X1" at offset 35.
  const std::string text = "G1 X1\nG1 X2 Y3 Z4.5\nO100\nG0 Y20.55\nN10 G0 X1\nM99\n";
  ASSERT_EQ(text.find("O100"), 20u);
  ASSERT_EQ(text.find("N10"), 35u);
  const std::string path = program(text);
  ProgramStore s;
  s.addCode(100, 10, 35, 5, path);
  s.findProgram(100)->pos = 20;
  s.findProgram(100)->line = 3;
  const std::string out = dir.file("jl.txt");
  ASSERT_TRUE(s.dumpStore(out));
  EXPECT_EQ(tarnex::test::TempDataDir::read(out),
            "\n" + path + "[100block:filepos:20:lineno:3]\n" + "\tO100\n" +
                "\t10code:filepos:35:lineno:5\n" + "\t\tN10\n");
}

TEST_F(GcodeStore, DumpEndsAtAFileThatCannotBeOpened) {
  const std::string path = program("O1\nM99\n");
  ProgramStore s;
  s.ensureProgram(1, 0, 1, path);
  s.ensureProgram(2, 0, 1, dir.file("gone.nc"));
  s.ensureProgram(3, 0, 1, path);
  const std::string out = dir.file("jl.txt");
  ASSERT_TRUE(s.dumpStore(out));
  EXPECT_EQ(tarnex::test::TempDataDir::read(out), "\n" + path + "[1block:filepos:0:lineno:1]\n\tO1\n" +
                                                      "\n" + dir.file("gone.nc") +
                                                      "[2block:filepos:0:lineno:1]\n");
}

TEST_F(GcodeStore, DefaultDumpGoesToTheRuntimeFolderNotTheWorkingDirectory) {
  const auto before = std::filesystem::current_path();
  const std::string runtime = dir.file("runtime");
  std::filesystem::create_directory(runtime);
  ::setenv("RUNTIME_DIRECTORY", runtime.c_str(), 1);
  std::filesystem::current_path(dir.path());
  store.ensureProgram(0, 0, 1, program("G1\n"));
  EXPECT_TRUE(dumpStore());
  std::filesystem::current_path(before);
  ::unsetenv("RUNTIME_DIRECTORY");
  EXPECT_FALSE(std::filesystem::exists(dir.file("jl.txt"))) << "nothing in the working directory";
  EXPECT_NE(tarnex::test::TempDataDir::read(runtime + "/jl.txt").find("[0block:"), std::string::npos);
}

// The index pass: lines before any O belong to program 0, each program starts at its O line,
// labels and loop labels carry their offsets and line numbers.
TEST_F(GcodeStore, IndexPassRecordsProgramsLabelsAndLoops) {
  const std::string text =
      "G1 X1\n"              // 1, offset 0
      "  G1 X2\n"            // 2: indented
      "O100\n"               // 3
      "N10 G0 X1\n"          // 4
      "WHILE [1] DO 2\n"     // 5
      "END 2\n"              // 6
      "\n"                   // 7
      "N10 G1\n"             // 8: a second N10
      "M99\n"                // 9
      "%200\n"               // 10
      "N7 G1";               // 11, ends at the end of input
  const std::string path = program(text);
  EXPECT_EQ(indexPass(path), 0);
  EXPECT_TRUE(host.results.empty());
  const auto at = [&](const char* s) { return static_cast<int>(text.find(s)); };
  ASSERT_NE(store.findProgram(0), nullptr);
  EXPECT_EQ(store.findProgram(0)->pos, 0);
  EXPECT_EQ(store.findProgram(0)->line, 1);
  EXPECT_EQ(store.programEntry(100, nullptr), at("O100"));
  EXPECT_EQ(store.programLine(100), 3);
  EXPECT_EQ(store.codePos(100, 10), at("N10 G0"));
  EXPECT_EQ(store.codeLine(100, 10), 4);
  EXPECT_EQ(store.codePos(100, kLoopLabelBase + 4), at("WHILE"));
  EXPECT_EQ(store.codeLine(100, kLoopLabelBase + 4), 5);
  // END's label points at the next text and carries the line count before it.
  EXPECT_EQ(store.codePos(100, kLoopLabelBase + 5), at("N10 G1"));
  EXPECT_EQ(store.codeLine(100, kLoopLabelBase + 5), 7);
  EXPECT_EQ(store.programEntry(200, nullptr), at("%200"));
  EXPECT_EQ(store.codePos(200, 7), at("N7"));
  EXPECT_EQ(store.codeLine(200, 7), 11);
  int codes = 0;
  for (CodeRecord* c = store.findProgram(100)->codesHead; c; c = c->next) ++codes;
  EXPECT_EQ(codes, 4);  // N10, WHILE, END, the second N10
  EXPECT_EQ(store.findProgram(100)->fileName, path);
}

// The active record is kept at hand (the index pass asks for it at every M99): activating,
// marking, removing and clearing all keep it right.
TEST_F(GcodeStore, TheActiveRecordFollowsActivationsAndRemovals) {
  for (int n : {0, 5, 7, 9}) store.ensureProgram(n, 0, 1, "f.nc");
  EXPECT_EQ(store.activeProgram(), 0);
  EXPECT_EQ(store.activate(7), 0);
  EXPECT_EQ(store.activeProgram(), 7);
  EXPECT_EQ(store.activate(3), -1);
  EXPECT_EQ(store.activeProgram(), 0) << "a failed activation leaves none active";
  EXPECT_EQ(store.activate(5), 0);
  store.markActive(store.findProgram(9));
  EXPECT_EQ(store.activeProgram(), 9);
  EXPECT_EQ(store.isActive(5), 0) << "one active record at most";
  store.removeProgram(9);
  EXPECT_EQ(store.activeProgram(), 0);
  EXPECT_EQ(store.activate(5), 0);
  store.removeRecordsAfter(store.findProgram(0));
  EXPECT_EQ(store.activeProgram(), 0);
  EXPECT_EQ(store.activate(0), 0);
  store.clearStore();
  EXPECT_EQ(store.activeProgram(), 0);
}

}  // namespace
}  // namespace tarnex::gcode::test
