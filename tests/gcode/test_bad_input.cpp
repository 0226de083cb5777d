// Hostile programs through the whole preview and the run parse: values that do not fit the step
// counters or make no sense end the parse with an error at their line, a block that fails leaves
// no node behind, and a flood of errors is cut off after a bounded number of rows.
#include "tests/gcode/interp_fixture.h"

#include <chrono>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace tarnex::gcode::test {
namespace {

struct HostileCase {
  const char* what;
  std::string program;
  std::vector<ReportedError> expected;
};

class GcodeBadInput : public GcodeInterpTest {};

TEST_F(GcodeBadInput, ValuesThatDoNotFitOrMakeNoSenseStopThePreviewAtTheirLine) {
  const std::vector<HostileCase> cases = {
      {"beyond the step range", "G1 X10 F300\nG1 X-99999999\nG1 X0\n", {{42, 2}}},
      {"repeated incremental moves", "G91 F3000\nWHILE [1] DO 1\nG0 X900000\nEND 1\n", {{42, 3}}},
      {"an arc centre too far away", "G2 X0 Y0 I3000000 J0 F100\n", {{42, 1}}},
      {"an arc too large", "G3 X-6000000 Y0 R3000000 F100\n", {{42, 1}}},
      {"a helix too long", "G2 X0 Y0 I5 J0 Z99999999 F100\n", {{42, 1}}},
      {"a G92 shift too large", "G92 X9999999999\nG1 X1 F100\n", {{42, 1}}},
      {"a compensation radius too large", "G41 P9999999 G1 X10 Y0 F100\n", {{42, 1}}},
      {"a NaN coordinate", "#1=SQRT[-1]\nG1 X#1 F100\n", {{43, 2}}},
      {"an infinite coordinate", "#1=[99999*99999*99999*99999*99999*99999*99999*99999]\nG1 X1 Y#1 F100\n",
       {{43, 2}}},
      {"a NaN radius", "#1=SQRT[-1]\nG2 X10 Y0 R#1 F100\n", {{43, 2}}},
      {"a NaN compensation radius", "#1=SQRT[-1]\nG41 P#1 G1 X10 Y0 F100\nG40 G1 X0\n", {{43, 2}}},
      {"a NaN dwell", "G1 X1 F100\nG4 P[0*SQRT[-1]]\n", {{43, 2}}},
      {"a NaN G92", "G92 X[SQRT[-1]]\n", {{43, 1}}},
      {"a NaN feed", "G1 X1 F[SQRT[-1]]\n", {{43, 1}}},
      {"F0 on a feed move", "G1 X10 F0\n", {{44, 1}}},
      {"a negative F", "G0 X1\nG1 X10 F-5\n", {{44, 2}}},
      {"F0 on an arc", "G2 X0 Y0 I5 J0 F0\n", {{44, 1}}},
      {"F0 is fine for a rapid move", "G1 F0\nG0 X10\n", {}},
      {"F0 is fine without motion", "G1 X0 F0\n", {}},
      {"a jump target beyond the labels", "GOTO 2147483648\nN2147483646 G1 X1 F100\n", {{43, 1}}},
      {"a NaN jump target", "IF [1] GOTO [SQRT[-1]]\nG1 X1 F100\n", {{43, 1}}},
      // Found by fuzzing: a G41 whose block moved nothing, then its G40 move.
      {"a compensation that never started", "G41 P2 G1 X0 Y0 F100\nG40 G1 X0 Y5\n", {}},
      // Within the range, as large as it gets: 2.68 m at 400 steps/mm is still a move.
      {"the largest move", "G1 X2684354 F2000\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.results.clear();
    errorCount = 0;
    resetInterpreterState();
    preview(c.program);
    EXPECT_EQ(errors(), c.expected);
  }
}

TEST_F(GcodeBadInput, AHugeOrInfiniteWorkOffsetStopsTheParse) {
  for (const float offset : {3.0e6f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(offset);
    MachineSettings s = previewTrack.settings;
    s.workOffsets[1][0] = offset;
    storeCoordinateSettings(s);
    host.results.clear();
    errorCount = 0;
    resetInterpreterState();
    preview("G1 X1 F100\nG55 G1 X2\nG1 X3\n");
    EXPECT_EQ(errors(), (std::vector<ReportedError>{{42, 2}}));
  }
}

// In a run the failing block sends nothing: the nodes before it are released, its own (whose
// record was never finished) is gone.
TEST_F(GcodeBadInput, AFailingBlockLeavesNoNodeInTheRun) {
  const std::vector<HostileCase> cases = {
      {"arc count fails", "G1 X10 F300\nG2 X0 Y0 I0.001 J0\n", {{30, 2}}},
      {"out of range", "G1 X10 F300\nG1 X-99999999\n", {{42, 2}}},
      {"no feed", "G1 X10 F300\nG1 X20 F0\n", {{44, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.results.clear();
    errorCount = 0;
    clearTrack(runTrack);
    resetInterpreterState();
    ::testing::internal::CaptureStdout();
    const auto sent = run(c.program);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(errors(), c.expected);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("G1 dx:4000,", 0), 0u) << sent[0];
    EXPECT_EQ(runNodes().size(), 1u);
  }
}

TEST_F(GcodeBadInput, AFloodOfErrorsEndsAfterAHundredRows) {
  struct Flood {
    const char* what;
    std::string program;
    int code;
  };
  const std::vector<Flood> floods = {
      {"NUL bytes", std::string(300000, '\0'), 6},
      {"one bad character per line", [] {
         std::string p;
         for (int i = 0; i < 5000; ++i) p += "G1 X1 ?\n";
         return p;
       }(),
       6},
      // Each pass of the loop reports again: after the cut the jump must not revive the parse.
      {"an error in an endless loop", "N1 S100\nGOTO 1\n", 16},
  };
  for (const auto& f : floods) {
    SCOPED_TRACE(f.what);
    host.results.clear();
    errorCount = 0;
    resetInterpreterState();
    preview(f.program);
    const auto rows = errors();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kMaxErrorRows) + 1);
    for (int i = 0; i < kMaxErrorRows; ++i) EXPECT_EQ(rows[i].code, f.code) << i;
    EXPECT_EQ(rows.back().code, kErrorsLeftOutError);
    EXPECT_EQ(errorCount.load(), kMaxErrorRows + 1);
    EXPECT_TRUE(parseDone.load());
  }
}

// A FIFO as the program file, or in place of a file a program calls, would block the parse for
// ever: it is refused with an error.
TEST_F(GcodeBadInput, FilesThatAreNotRegularFilesAreRefused) {
  const std::string fifo = dir.file("fifo.nc");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  setProgramFileName(fifo);
  setShownFileName("fifo.nc");
  parseDone = false;
  previewParse();
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{47, 1}}));
  EXPECT_TRUE(parseDone.load());

  // The library was indexed, then a FIFO took its place: the cycle call says so at its line.
  host.results.clear();
  errorCount = 0;
  loadLibrary();
  ::unlink(datadir::systemLibraryFile().c_str());
  ASSERT_EQ(::mkfifo(datadir::systemLibraryFile().c_str(), 0600), 0);
  host.results.clear();
  errorCount = 0;
  preview("G0 Z5\nG81 X10 Y10 Z-2 R1 F300\n");
  EXPECT_EQ(errors(), (std::vector<ReportedError>{{47, 2}}));
}

// The program file cut while the preview runs: the preview fails instead of giving the time and
// extents of a program that is no longer there.
TEST_F(GcodeBadInput, AProgramFileChangedDuringThePreviewIsAnError) {
  const std::string path = program("N1 #1=#1+1\nG1 X1 F100\nGOTO 1\n");
  setProgramFileName(path);
  std::thread cutter([&] {
    // As soon as the run pass loops, the file is cut to nothing; a stop ends the loop should
    // the cut not end it.
    while (parseContext.parseMode != 1) std::this_thread::yield();
    if (::truncate(path.c_str(), 0) != 0) std::perror("truncate");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!parseDone.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    abortRun = true;
  });
  parseDone = false;
  previewParse();
  cutter.join();
  abortRun = false;
  const auto rows = errors();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), (ReportedError{46, 1}));
}

// The store's debug dump replaces a "jl.txt" link instead of writing through it.
TEST_F(GcodeBadInput, TheStoreDumpDoesNotFollowALink) {
  const std::string victim = dir.file("victim.txt");
  tarnex::test::TempDataDir::write(victim, "precious\n");
  const std::string dump = dir.file("jl.txt");
  ASSERT_EQ(::symlink(victim.c_str(), dump.c_str()), 0);
  preview("G1 X1 F100\n");
  ASSERT_TRUE(store.dumpStore(dump));
  EXPECT_EQ(tarnex::test::TempDataDir::read(victim), "precious\n");
  struct stat st {};
  ASSERT_EQ(::lstat(dump.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(tarnex::test::TempDataDir::read(dump).find("[0block:filepos:0:lineno:1]"), std::string::npos);
}

// The dump goes to a folder of the run's own, never the working directory (the kiosk service
// runs in the data directory).
TEST_F(GcodeBadInput, TheStoreDumpGoesToARuntimeOrCacheFolder) {
  const std::string runtime = dir.file("run");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  ::setenv("RUNTIME_DIRECTORY", runtime.c_str(), 1);
  EXPECT_EQ(dumpFilePath(), runtime + "/jl.txt");
  ::unsetenv("RUNTIME_DIRECTORY");
  const char* previous = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = previous ? previous : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(dumpFilePath(), runtime + "/tarnex/jl.txt");
  preview("G1 X1 F100\n");
  ASSERT_TRUE(dumpStore());
  EXPECT_NE(tarnex::test::TempDataDir::read(runtime + "/tarnex/jl.txt").find("[0block:"), std::string::npos);
  if (previous) {
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace tarnex::gcode::test
