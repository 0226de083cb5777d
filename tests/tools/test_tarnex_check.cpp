// tarnex-check run as a process on small programs in a temporary data directory.
#include "core/data_dir.h"
#include "core/version.h"
#include "machine/break_file.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <tuple>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarnex::test::TempDataDir;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the checker with `args` (already quoted), standard error into a file of `dir`'s parent.
Result check(const std::string& args, const std::string& scratch) {
  const std::string errFile = scratch + "/stderr.txt";
  const std::string command = std::string("'") + TARNEX_CHECK_BIN + "' " + args + " 2>'" + errFile + "'";
  Result r;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = TempDataDir::read(errFile);
  return r;
}

std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    names.insert(e.path().string() + ":" + std::to_string(e.is_regular_file() ? e.file_size() : 0));
  }
  return names;
}

class TarnexCheckTest : public ::testing::Test {
 protected:
  // Program files live beside the data directory, never in it.
  std::string scratch() const { return fs::path(dir.path()).parent_path().parent_path().string(); }
  std::string program(const std::string& text, const std::string& name = "p.nc") {
    const std::string path = scratch() + "/" + name;
    TempDataDir::write(path, text);
    return path;
  }
  std::string dataArg() const { return "--data-dir '" + dir.path() + "' "; }
  // The 29 lines of a coordinate file: G54 selected, soft limits of 400 mm and -400 mm, the
  // program scales and the offsets of G54..G59 given (mm), gauge height 0.
  static std::string coordinateFile(std::array<float, 3> scale, std::array<std::array<float, 3>, 6> offsets = {}) {
    std::string text = "0\n";
    for (int i = 0; i < 3; ++i) text += "400.000000\n";
    for (int i = 0; i < 3; ++i) text += "-400.000000\n";
    auto add = [&](float v) {
      char line[32];
      std::snprintf(line, sizeof line, "%f\n", v);
      text += line;
    };
    for (float v : scale) add(v);
    for (const auto& system : offsets) {
      for (float v : system) add(v);
    }
    add(0.0f);
    return text;
  }
  TempDataDir dir;
};

TEST_F(TarnexCheckTest, SuccessPrintsResultProgramsExtentsAndTime) {
  const std::string p = program("G1 X10 Y5 F600\nG1 Z-2\nM30\nO100\nG1 X1\nM99\n");
  const Result r = check(dataArg() + "'" + p + "'", scratch());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string head =
      "Preview1 Success!\nPreview2 Success!\nprograms 0 100\n"
      "extents X 0.000 10.000 Y 0.000 5.000 Z -2.000 0.000\ntime ";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  const double seconds = std::stod(r.out.substr(head.size()));
  // 11.2 mm at 600 mm/min and 2 mm of Z at the 450 mm/min plunge limit take 1.39 s; the S-shaped
  // ramps (jerk 1200 mm/s^3) of the two segments that start and stop add a few tenths.
  EXPECT_GT(seconds, 1.39);
  EXPECT_LT(seconds, 2.0);

  // Program 100 alone.
  const Result r100 = check(dataArg() + "--program 100 '" + p + "'", scratch());
  EXPECT_EQ(r100.status, 0);
  EXPECT_NE(r100.out.find("extents X 0.000 1.000 Y 0.000 0.000 Z 0.000 0.000\n"), std::string::npos);
}

TEST_F(TarnexCheckTest, ErrorsOfEitherPassAndTheirExitStatus) {
  const std::string bad = program("G1 X1\nG1 X=\n");
  Result r = check(dataArg() + "'" + bad + "'", scratch());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "error 22 line 2: " + bad + "(2):err22\nPreview1 found 1 error!\nprograms 0\n");

  const std::string runError = program("G1 X1\nS5\nG2 X1 Y1\n", "q.nc");
  r = check(dataArg() + "'" + runError + "'", scratch());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "error 16 line 2: " + runError + "(2):err16\nerror 14 line 3: " + runError +
                       "(3):err14\nerror 30 line 3: " + runError +
                       "(3):err30\nPreview1 Success!\nPreview2 found 3 error!\nprograms 0\n");
}

TEST_F(TarnexCheckTest, CyclesNeedTheLibraryOfTheDataDirectory) {
  const std::string p = program("G0 Z5\nG81 X10 Y10 R1 Z-2 F100\n");
  Result r = check(dataArg() + "'" + p + "'", scratch());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, 17), "error 24 line 2: ");

  TempDataDir::write(dir.file(".systemLib.nc"), TempDataDir::read(TARNEX_DATA_DIR "/systemLib.nc"));
  r = check(dataArg() + "'" + p + "'", scratch());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("extents X 0.000 10.000 Y 0.000 10.000 Z -2.000 5.000\n"), std::string::npos);
  // The library's own programs are not listed.
  EXPECT_NE(r.out.find("programs 0\n"), std::string::npos);
}

TEST_F(TarnexCheckTest, SettingsOfTheDataDirectoryApply) {
  // 65 lines of settings with 800 steps/mm on X would be a long fixture; the coordinate file's
  // program scale shows the same path: X scaled by 2 doubles the X extent.
  TempDataDir::write(dir.file(".coordinate"), coordinateFile({2, 1, 1}));
  const Result r = check(dataArg() + "'" + program("G1 X10 Y5 F600\n") + "'", scratch());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("extents X 0.000 20.000 Y 0.000 5.000"), std::string::npos) << r.out;
}

TEST_F(TarnexCheckTest, RowsAreTranslatedWithTheCatalogueOfTheDataDirectory) {
#ifndef TARNEX_CATALOGUE
  GTEST_SKIP() << "no translation catalogue in this build";
#else
  TempDataDir::write(dir.file(".tarnex-gb.qm"), TempDataDir::read(TARNEX_CATALOGUE));
  const std::string bad = program("G1 X1\nG1 X=\n");
  const Result r = check(dataArg() + "'" + bad + "'", scratch());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "error 22 line 2: " + bad + "(2):Syntax error");
#endif
}

// Without --data-dir the checker takes /tarnex/, or, where that has no catalogue, the shipped
// files beside it (the build's share/tarnex/), and says which on standard error: messages are
// texts and a cycle finds the shipped system library.
TEST_F(TarnexCheckTest, WithoutADataDirectoryTheShippedFilesServe) {
#ifndef TARNEX_CATALOGUE
  GTEST_SKIP() << "no translation catalogue in this build";
#else
  struct stat st {};
  if (::stat("/tarnex/.tarnex-gb.qm", &st) == 0) GTEST_SKIP() << "this machine has a product data directory";
  const std::string p = program("G0 Z5\nG81 X10 Y10 R1 Z-2 F100\nS5\n");
  const Result r = check("'" + p + "'", scratch());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("tarnex-check: data directory "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/share/tarnex/ (/tarnex/ has no catalogue)"), std::string::npos) << r.err;
  // Error 16 only (no error 24: the library was found), with its text, not its key.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "error 16 line 3: " + p + "(3):S word in a block without M3 or M4");
  EXPECT_EQ(r.out.find("err16"), std::string::npos);
  // Break files are the operator's: a resume stays with /tarnex/ and says so.
  const Result resume = check("--run --break 0 '" + p + "'", scratch());
  EXPECT_NE(resume.err.find("tarnex-check: data directory /tarnex/\n"), std::string::npos) << resume.err;
  // ... and a pause of a run on the shipped files records no break point 6 among them (a
  // scripted pause and one the program asks for).
  const std::string bin = TARNEX_CHECK_BIN;
  const std::string shipped = bin.substr(0, bin.rfind('/')) + "/../share/tarnex/.break5";
  ::unlink(shipped.c_str());
  const std::string paused = program("G1 X10 F600\nM0\nG1 X0\n", "paused.nc");
  const Result run = check("--run --at 0.3:pause --at 1:resume '" + paused + "'", scratch());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("run pause "), std::string::npos) << run.out;
  EXPECT_NE(::stat(shipped.c_str(), &st), 0) << shipped << " written";
#endif
}

// The spindle's run-up is a dwell the simulated machine runs: the run takes the time the
// preview says, one second (mainAxisTime) longer than without the M3.
// The "run end X Y Z A" line of a report, or "" when there is none.
std::string runEnd(const std::string& out) {
  const auto at = out.find("run end ");
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST_F(TarnexCheckTest, TheSpindleRunUpIsInThePreviewAndTheRun) {
  auto times = [&](const std::string& text, const std::string& name) {
    const Result r = check(dataArg() + "--run '" + program(text, name) + "'", scratch());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto at = [&](const std::string& key) {
      const auto p = r.out.find("\n" + key);
      return p == std::string::npos ? -1.0 : std::stod(r.out.substr(p + key.size() + 1));
    };
    return std::tuple{at("time "), at("run time "), runEnd(r.out)};
  };
  // The same job without its M3; a spindle started inside a compensated contour (an outside
  // corner with connecting nodes in front of it) waits in front of its move and cuts the same
  // contour.
  const struct {
    const char* with;
    const char* without;
  } cases[] = {
      {"G0 Z5\nM3 S10000\nG1 Z-1 F300\nX10\nM5\n", "G0 Z5\nG1 Z-1 F300\nX10\nM5\n"},
      {"G41 P1 G1 X10 F600\nY10\nM3 S10000\nX20\nG2 X25 Y15 I0 J5\nG40 G1 X30 Y20\nM30\n",
       "G41 P1 G1 X10 F600\nY10\nX20\nG2 X25 Y15 I0 J5\nG40 G1 X30 Y20\nM30\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.with);
    const auto [previewWith, runWith, endWith] = times(c.with, "with.nc");
    const auto [previewWithout, runWithout, endWithout] = times(c.without, "without.nc");
    EXPECT_EQ(previewWith, runWith);
    EXPECT_EQ(previewWithout, runWithout);
    EXPECT_NEAR(runWith - runWithout, 1.0, 1e-3);
    EXPECT_EQ(endWith, endWithout);
  }
}

// At a 150 % feed override the simulated machine runs a record only as fast as its limits allow
// (maxProcessSpeed 2000 mm/min here): a move at 2000 stays at 2000, one at 1000 runs at 1500;
// at 100 % the run still takes the preview's time.
TEST_F(TarnexCheckTest, TheFeedOverrideKeepsTheSpeedLimits) {
  auto peakX = [&](const std::string& text, const std::string& extra, double* runTime, double* previewTime) {
    const Result r = check(dataArg() + "--run " + extra + "'" + program(text) + "'", scratch());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto p = r.out.find("run peak ");
    if (p == std::string::npos) return -1.0;
    const auto t = r.out.find("\nrun time ");
    if (runTime && t != std::string::npos) *runTime = std::stod(r.out.substr(t + 10));
    const auto pt = r.out.find("\ntime ");
    if (previewTime && pt != std::string::npos) *previewTime = std::stod(r.out.substr(pt + 6));
    return std::stod(r.out.substr(p + 9));
  };
  double runTime = 0, previewTime = 0;
  EXPECT_LE(peakX("G1 X100 F2000\n", "--at 0:feed=150 ", nullptr, nullptr), 2000.5);
  EXPECT_NEAR(peakX("G1 X100 F1000\n", "--at 0:feed=150 ", nullptr, nullptr), 1500.0, 2.0);
  EXPECT_LE(peakX("G1 X100 F1500\nG1 X0 F3000\n", "--at 0:feed=150 ", nullptr, nullptr), 2000.5);
  peakX("G1 X100 F1500\nG1 X0 F3000\n", "", &runTime, &previewTime);
  EXPECT_EQ(runTime, previewTime);
}

// Curves tighter than the feed written as short lines: semicircles of radius r along +X,
// turning one way and then the other, at F2000 (v^2 / r at the feed is 370 mm/s² at r 3, 556 at
// r 2), from rest to rest. On the simulated machine no axis goes above its acceleration of
// 300 mm/s², and the lines take no longer than the same path written as G2/G3 (which the arc
// speed limit holds well below the feed) - the lines' bends keep the path at the curve's speed
// instead of slowing it for ramps between every two of them. The run takes the preview's time.
TEST_F(TarnexCheckTest, ChordsOfACurveTighterThanTheFeedRunAtTheCurvesSpeed) {
  const auto num = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return std::string(std::strcmp(text, "-0.0000") == 0 ? "0.0000" : text);
  };
  struct Run {
    double time = -1, preview = -2, peakX = 1e9, peakY = 1e9;
  };
  const auto run = [&](const std::string& text) {
    const Result r = check(dataArg() + "--run '" + program(text) + "'", scratch());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    Run out;
    const auto t = r.out.find("\nrun time "), pt = r.out.find("\ntime "), p = r.out.find("\nrun peak ");
    if (t == std::string::npos || pt == std::string::npos || p == std::string::npos) return out;
    out.time = std::stod(r.out.substr(t + 10));
    out.preview = std::stod(r.out.substr(pt + 6));
    // run peak SPEED/ACC SPEED/ACC ...: X's and Y's accelerations.
    double speedX = 0, speedY = 0;
    std::sscanf(r.out.c_str() + p + 10, "%lf/%lf %lf/%lf", &speedX, &out.peakX, &speedY, &out.peakY);
    return out;
  };
  constexpr int kSemicircles = 8;
  for (const double radius : {2.0, 3.0}) {
    std::string arcs = "G90 G21 G17\nF2000\n";
    for (int k = 0; k < kSemicircles; ++k) {
      const double cx = 2 * radius * k + radius;
      arcs += std::string(k % 2 == 0 ? "G2" : "G3") + " X" + num(cx + radius) + " Y0 I" + num(radius) + " J0\n";
    }
    const Run twin = run(arcs);
    ASSERT_GT(twin.time, 0);
    for (const double chord : {0.3, 0.1, 0.05}) {
      SCOPED_TRACE("r " + std::to_string(radius) + ", chords " + std::to_string(chord));
      const int chords = static_cast<int>(std::lround(M_PI * radius / chord));
      std::string lines = "G90 G21 G17\nF2000\n";
      for (int k = 0; k < kSemicircles; ++k) {
        const double cx = 2 * radius * k + radius;
        for (int i = 1; i <= chords; ++i) {
          const double t = M_PI + (k % 2 == 0 ? -M_PI : M_PI) * i / chords;
          lines += "G1 X" + num(cx + radius * std::cos(t)) + " Y" + num(radius * std::sin(t)) + "\n";
        }
      }
      const Run r = run(lines);
      // The run plans the curve as the preview did, although the run keeps lines in its list
      // that the preview has dropped.
      EXPECT_EQ(r.time, r.preview);
      EXPECT_LE(r.peakX, 300.0);
      EXPECT_LE(r.peakY, 300.0);
      EXPECT_LE(r.time, twin.time) << "arcs " << twin.time;
    }
  }
}

// G53 on the simulated machine: work zero at machine X 10 Y 20 Z -5 (the selected G54), G55 at
// X 3 Y 4; the tool starts at work zero, counter 0 (machine coordinate = counter + work zero).
// The run ends where the preview says, in the preview's time, and the extents hold the machine
// point; the run's work zero is the preview's, so a G55 switch lands where the preview put it.
TEST_F(TarnexCheckTest, G53MovesToMachineCoordinatesOnTheSimulatedMachine) {
  TempDataDir::write(dir.file(".coordinate"), coordinateFile({1, 1, 1}, {{{10, 20, -5}, {3, 4, 0}}}));
  struct Case {
    const char* program;
    const char* end;      // run end: counters X Y Z A
    const char* extents;  // mm from work zero
  };
  const Case cases[] = {
      {"G0 X1 Y1\nG53 G0 Z0\nG1 X5 F600\n", "run end 2000 400 2000 0", "extents X 0.000 5.000 Y 0.000 1.000 Z 0.000 5.000"},
      {"G55 G0 X0 Y0\nG53 G1 X10 Y20 Z-5 F900\nG0 X1\n", "run end -2400 0 0 0",
       "extents X -7.000 0.000 Y -16.000 0.000 Z 0.000 5.000"},
      {"G92 X0 Y0 Z0\nG20 G53 G0 Z0.5\n", "run end 0 0 7080 0", "extents X 0.000 0.000 Y 0.000 0.000 Z 0.000 17.700"},
      // G55's Z 0 is machine Z 0, 5 mm above work zero.
      {"G55 G0 X1 Y1\nG0 Z-1\n", "run end -2400 -6000 1600 0", "extents X -6.000 0.000 Y -15.000 0.000 Z 0.000 5.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Result r = check(dataArg() + "--run '" + program(c.program) + "'", scratch());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(c.end) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string(c.extents) + "\n"), std::string::npos) << r.out;
    const auto time = r.out.find("\ntime "), runTime = r.out.find("\nrun time ");
    ASSERT_NE(time, std::string::npos) << r.out;
    ASSERT_NE(runTime, std::string::npos) << r.out;
    EXPECT_EQ(std::stod(r.out.substr(time + 6)), std::stod(r.out.substr(runTime + 10)));
  }
}

TEST_F(TarnexCheckTest, WrongArgumentsAndMissingFilesExitWithTwo) {
  const struct {
    std::string args;
  } cases[] = {{""}, {"--program"}, {"--program x p.nc"}, {"--bogus p.nc"}, {"a.nc b.nc"},
               {"--max-lines 0 p.nc"}, {"--max-lines -5 p.nc"},
               {dataArg() + "'" + scratch() + "/missing.nc'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = check(c.args, scratch());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: tarnex-check [--data-dir DIR] [--program N] [--max-lines N] FILE"), std::string::npos);
  }
}

// --help names every option the command takes and every line a run prints.
TEST_F(TarnexCheckTest, HelpNamesEveryOptionAndRunLine) {
  const Result r = check("--help", scratch());
  EXPECT_EQ(r.status, 2);
  for (const char* text :
       {"--data-dir DIR", "--program N", "--max-lines N", "--version", "--run", "--break K", "--journal",
        "--from-line N", "--at T:ACTION", "--trace FILE", "--eta-every S", "--max-seconds N", "--import IN OUT",
        "--accept-motion-changes", "run pause T LINE X Y Z A", "eta T REMAINING", "run records SENT EXECUTED",
        "run end X Y Z A", "run time S", "run dry N", "run peak X Y Z A",
        "run spindle off|cw|ccw coolant off|on", "limit alarm", "exit 0", "3 stopped"}) {
    EXPECT_NE(r.err.find(text), std::string::npos) << text;
  }
}

TEST_F(TarnexCheckTest, VersionIsTheProjectsAndNeedsNoFile) {
  const Result r = check("--version", scratch());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("tarnex-check ") + tarnex::kVersion + "\n");
}

// Hostile input: an endless program ends at --max-lines, a program that is not in the file and
// a FIFO are usage errors, a file of garbage gives a bounded list.
TEST_F(TarnexCheckTest, EndlessProgramsFifosMissingProgramsAndFloodsEndCleanly) {
  const Result endless = check(dataArg() + "--max-lines 1000 '" + program("N1 G1 X1 F100\nGOTO 1\n") + "'", scratch());
  EXPECT_EQ(endless.status, 3);
  EXPECT_EQ(endless.out,
            "Preview1 Success!\nPreview2 stopped after 1000 executed lines (--max-lines)\nprograms 0\n");

  const Result missing = check(dataArg() + "--program 7 '" + program("G1 X1 F100\n") + "'", scratch());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no program 7 in "), std::string::npos);

  const std::string fifo = scratch() + "/fifo.nc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Result blocked = check(dataArg() + "'" + fifo + "'", scratch());
  EXPECT_EQ(blocked.status, 2);
  EXPECT_NE(blocked.err.find("is not a regular file"), std::string::npos);

  const Result flood = check(dataArg() + "'" + program(std::string(200000, '\0')) + "'", scratch());
  EXPECT_EQ(flood.status, 1);
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = flood.out.find("error ", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 101u);
  EXPECT_NE(flood.out.find("error 45 line 1: "), std::string::npos);
}

// Out-of-range values of the data directory's files are replaced by their defaults, and standard
// error says which line of which file.
TEST_F(TarnexCheckTest, DamagedSettingsAreNamedAndReplaced) {
  TempDataDir::write(dir.path() + ".coordinate", "0\n400\n400\n50\n-400\n-400\n-50\ninf\n");
  const Result r = check(dataArg() + "'" + program("G1 X10 F600\n") + "'", scratch());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("extents X 0.000 10.000"), std::string::npos) << r.out;  // scale 1, not inf
  EXPECT_NE(r.err.find(dir.path() + ".coordinate, line 8: value out of range, the default is used."),
            std::string::npos)
      << r.err;
}

TEST_F(TarnexCheckTest, LeavesTheDataDirectoryAndTheWorkingDirectoryAlone) {
  TempDataDir::write(dir.file(".systemLib.nc"), TempDataDir::read(TARNEX_DATA_DIR "/systemLib.nc"));
  const auto before = listing(dir.path());
  const std::string p = program("G1 X1\nG81 X2 Y2 R1 Z-1\nM30\n");
  const Result r = check(dataArg() + "'" + p + "'", scratch());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(listing(dir.path()), before);
  EXPECT_FALSE(fs::exists(fs::current_path() / "jl.txt"));
}

}  // namespace

TEST_F(TarnexCheckTest, RunPrintsWhatTheSimulatedMachineDid) {
  const auto before = listing(dir.path());
  // Ends at X10 Y5 Z-1 (steps of 400/mm); M30 returns afterwards, which the report does not show.
  const Result r = check("--run " + dataArg() + "'" + program("G1 X10 Y5 F1200\nG1 Z-1\nM30\n") + "'",
                         scratch());
  EXPECT_EQ(r.status, 0) << r.err;
  const auto at = r.out.find("run records ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string run = r.out.substr(at);
  unsigned sent = 0, executed = 0;
  double seconds = 0;
  int x = 0, y = 0, z = 0, a = 0, dry = -1;
  ASSERT_EQ(std::sscanf(run.c_str(), "run records %u %u\nrun end %d %d %d %d\nrun time %lf\nrun dry %d\n", &sent,
                        &executed, &x, &y, &z, &a, &seconds, &dry),
            8)
      << run;
  EXPECT_EQ(sent, 16u);
  EXPECT_EQ(executed, 16u);
  EXPECT_EQ((std::vector<int>{x, y, z, a}), (std::vector<int>{4000, 2000, -400, 0}));
  EXPECT_GT(seconds, 0.5);  // 11.2 mm at 1200 mm/min at least
  EXPECT_LT(seconds, 2.0);
  EXPECT_EQ(dry, 0);
  EXPECT_EQ(listing(dir.path()), before);

  // Parse errors: no run.
  const Result bad = check("--run " + dataArg() + "'" + program("G1 X=\n", "bad.nc") + "'", scratch());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out.find("run records"), std::string::npos);
}

namespace {


// A job of 150 short strokes and arcs, about two minutes of machine time.
std::string strokeJob() {
  std::string text = "G0 X0 Y0 Z2\nG1 Z-0.5 F300\n";
  char line[96];
  for (int i = 0; i < 150; ++i) {
    const double a = i * 0.12;
    std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f F120\n", 20 + 15 * std::cos(a), 20 + 15 * std::sin(a));
    text += line;
    if (i % 25 == 12) {
      std::snprintf(line, sizeof line, "G3 X%.3f Y%.3f R15\n", 20 + 15 * std::cos(a + 0.06),
                    20 + 15 * std::sin(a + 0.06));
      text += line;
    }
  }
  return text + "G0 Z5\nM30\n";
}

}  // namespace

// An inch job cuts as its millimetre twin does (the same steps, every feed 25.4 times its F;
// a move of A alone at the F number in degrees per minute): the simulated machine takes the
// same time to the millisecond and ends on the same step, whether it runs from the top, is
// paused and resumed, starts from a line or resumes from the break point a pause recorded.
TEST_F(TarnexCheckTest, AnInchJobRunsAsItsMillimetreTwin) {
  // Inches that are whole binary fractions in millimetres too, so that both sides truncate the
  // same value; the last line runs at the speed the inch program left behind.
  const std::string inch = program(
      "G20 G90 G17\nG0 X0.625 Y0.625 Z0.625\nG1 Z-0.078125 F12.5\nX2.5 F25\n"
      "G2 X3.125 Y1.25 I0 J0.625\nG1 Y2.5 A45\nG1 A60 F60\nG21 G1 X10 Y10\nG0 Z15.875\nM30\n",
      "inch.nc");
  const std::string twin = program(
      "G21 G90 G17\nG0 X15.875 Y15.875 Z15.875\nG1 Z-1.984375 F317.5\nX63.5 F635\n"
      "G2 X79.375 Y31.75 I0 J15.875\nG1 Y63.5 A45\nG1 A60 F60\nG1 X10 Y10 F1524\nG0 Z15.875\nM30\n",
      "twin.nc");
  const auto line = [](const std::string& out, const std::string& head) {
    const auto at = out.find(head);
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at + 1) - at);
  };
  const struct {
    const char* what;
    std::string args;
    int status;
  } cases[] = {
      {"from the top", "", 0},
      {"paused and resumed", "--at 3:pause --at 5:resume ", 0},
      {"from a line", "--from-line 5 ", 0},
      {"a pause recorded as break point 6", "--journal --at 3:pause ", 3},
      {"resumed from it", "--break 5 ", 0},
  };
  // Each job runs the cases in order: its break point is resumed before the other job records
  // its own.
  std::vector<Result> runs[2];
  for (int k = 0; k < 2; ++k) {
    for (const auto& c : cases) runs[k].push_back(check("--run " + c.args + dataArg() + "'" + (k ? twin : inch) + "'", scratch()));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    const Result& a = runs[0][i];
    const Result& b = runs[1][i];
    ASSERT_EQ(a.status, c.status) << a.out << a.err;
    ASSERT_EQ(b.status, c.status) << b.out << b.err;
    ASSERT_NE(line(a.out, "run time "), "") << a.out;
    EXPECT_EQ(line(a.out, "run time "), line(b.out, "run time "));
    EXPECT_EQ(line(a.out, "run pause "), line(b.out, "run pause "));
    EXPECT_EQ(runEnd(a.out), runEnd(b.out));
    if (c.args.empty()) {
      EXPECT_NE(runEnd(a.out), "");
      EXPECT_EQ(line(a.out, "\ntime "), line(b.out, "\ntime "));
      EXPECT_EQ(std::stod(line(a.out, "run time ").substr(9)), std::stod(line(a.out, "\ntime ").substr(6)));
    }
  }
}

TEST_F(TarnexCheckTest, BreakResumesFromARecordOfTheDataDirectory) {
  const std::string job = program(strokeJob(), "job.nc");
  const Result whole = check("--run " + dataArg() + "'" + job + "'", scratch());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const Result journalled = check("--run --journal " + dataArg() + "'" + job + "'", scratch());
  ASSERT_EQ(journalled.status, 0) << journalled.err;
  EXPECT_EQ(runEnd(journalled.out), runEnd(whole.out));
  // The last journal entry is the program's last segment, marked finished as the job ended.
  // The same record unmarked (a job stopped in its last segment) finishes the same way.
  tarnex::BreakRecord r;
  ASSERT_EQ(tarnex::readBreakFile(5, &r), tarnex::BreakFileState::Ok);
  EXPECT_TRUE(r.finished);
  r.finished = false;
  ASSERT_TRUE(tarnex::writeBreakFile(4, r));
  const Result resumed = check("--run --break 4 " + dataArg() + "'" + job + "'", scratch());
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(runEnd(resumed.out), runEnd(whole.out));
  EXPECT_NE(runEnd(whole.out), "");

  // Records that cannot be used say why and run nothing.
  struct Case {
    const char* what;
    std::string args;
    std::string message;
  };
  r.path = program("G1 X1 F100\n", "other.nc");
  ASSERT_TRUE(tarnex::writeBreakFile(1, r));
  TempDataDir::write(tarnex::datadir::breakFile(2), "cut short");
  const Case cases[] = {
      {"no file", "--break 3", "no break point 3"},
      {"damaged", "--break 2", "break point 2 is damaged"},
      {"another program", "--break 1", "belongs to " + r.path},
      {"finished job", "--break 5", "break point 5: its job ran to its end, nothing is left to resume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result bad = check("--run " + c.args + " " + dataArg() + "'" + job + "'", scratch());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("run records"), std::string::npos);
  }
  // The program changed by one byte since the record: "file length no pipei".
  TempDataDir::write(job, strokeJob() + "\n");
  const Result changed = check("--run --break 4 " + dataArg() + "'" + job + "'", scratch());
  EXPECT_EQ(changed.status, 2);
  EXPECT_NE(changed.err.find("file length no pipei"), std::string::npos) << changed.err;
  EXPECT_EQ(check("--run --break 6 " + dataArg() + "'" + job + "'", scratch()).status, 2);
}

// A break point an earlier version recorded part way into a G18 arc (no tarnex-xz-arcs line) lies
// on that arc as it was mirrored then: --break refuses it with exit 2 and the reason, before
// anything runs. The same record as this version writes it resumes to the job's end.
TEST_F(TarnexCheckTest, AnEarlierVersionsBreakPointInsideAnXzArcExitsTwo) {
  const std::string text =
      "G0 X2 Y2\nG1 Z-1 F300\nG18\nG1 X5 F600\nG2 X9 Z-1 I2 K0 F120\nG1 X20 F600\nG0 Z3\nM30\n";
  const std::string job = program(text, "arc.nc");
  const Result whole = check("--run " + dataArg() + "'" + job + "'", scratch());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const Result stopped = check("--run --journal --at 2.4:stop " + dataArg() + "'" + job + "'", scratch());
  ASSERT_EQ(stopped.status, 3) << stopped.err;
  tarnex::BreakRecord r;
  ASSERT_EQ(tarnex::readBreakFile(tarnex::kAutoBreakSlot, &r), tarnex::BreakFileState::Ok);
  ASSERT_EQ(r.blockNo, 5) << "the stop must fall inside the arc";
  ASSERT_TRUE(r.xzArcsCurrent);
  ASSERT_TRUE(tarnex::writeBreakFile(0, r));
  if (r.breakStep == 0) r.breakStep = 400;  // as a pause part way into the arc records it
  r.xzArcsCurrent = false;
  ASSERT_TRUE(tarnex::writeBreakFile(1, r));

  const Result refused = check("--run --break 1 " + dataArg() + "'" + job + "'", scratch());
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("break point 1 was recorded by an earlier version inside an XZ arc"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.out.find("run records"), std::string::npos);
  const Result resumed = check("--run --break 0 " + dataArg() + "'" + job + "'", scratch());
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(runEnd(resumed.out), runEnd(whole.out));
  EXPECT_NE(runEnd(whole.out), "");
}

// The power-cut journal: a run killed at a random moment always leaves break point 6, and the
// job resumed from it in a new process ends exactly where the uninterrupted job ends.
TEST_F(TarnexCheckTest, AJobKilledAnywhereResumesFromBreakPointSix) {
  const std::string job = program(strokeJob(), "job.nc");
  const Result whole = check("--run " + dataArg() + "'" + job + "'", scratch());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string journalFile = tarnex::datadir::breakFile(5);

  std::random_device device;
  const unsigned seed = device();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  using Clock = std::chrono::steady_clock;
  double runSeconds = 0.5;  // how long the journalled run takes here, measured by the first one
  int killedInside = 0;
  // Ten rounds at least; more (up to 30) while fewer than four kills have landed inside the run.
  // How fast the run goes depends on the load of this machine, so a kill that finds the job
  // finished says the job is shorter than the first run measured: later kills come earlier.
  for (int round = 0; round < 30 && (round < 10 || killedInside <= 3); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::remove(journalFile.c_str());
    const std::string data = dir.path();
    const char* argv[] = {TARNEX_CHECK_BIN, "--run", "--journal", "--data-dir", data.c_str(), job.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, TARNEX_CHECK_BIN, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The journal starts with the stream; from then on any moment is a power cut.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(journalFile) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto started = Clock::now();
    int raw = 0;
    if (round == 0) {
      ASSERT_EQ(waitpid(pid, &raw, 0), pid);
      runSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    } else {
      std::uniform_real_distribution<double> at(0.0, runSeconds);
      const double delay = at(random);
      std::this_thread::sleep_for(std::chrono::duration<double>(delay));
      kill(pid, SIGKILL);
      ASSERT_EQ(waitpid(pid, &raw, 0), pid);
      if (WIFSIGNALED(raw)) {
        ++killedInside;
      } else {
        runSeconds = delay;
      }
    }
    tarnex::BreakRecord r;
    ASSERT_EQ(tarnex::readBreakFile(5, &r), tarnex::BreakFileState::Ok);
    EXPECT_EQ(r.breakStep, 0);
    const Result resumed = check("--run --break 5 " + dataArg() + "'" + job + "'", scratch());
    // A job that ran to its end (the first round always; a kill may come after the end) is
    // marked finished, and nothing of it is run again.
    if (round == 0) {
      EXPECT_TRUE(r.finished);
    }
    if (r.finished) {
      EXPECT_EQ(resumed.status, 2);
      EXPECT_NE(resumed.err.find("its job ran to its end, nothing is left to resume"), std::string::npos) << resumed.err;
      EXPECT_EQ(runEnd(resumed.out), "");
      continue;
    }
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(runEnd(resumed.out), runEnd(whole.out)) << "resumed at block " << r.blockNo;
  }
  // Most kills land inside the run (a late one may find it finished, which is fine too).
  EXPECT_GT(killedInside, 3);
}

namespace {

std::vector<std::string> linesOf(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

}  // namespace

// The operator script: pauses, resumes, stops, overrides and limit switches at machine times,
// the pause lines before the four run lines, and the machine's own trace.
TEST_F(TarnexCheckTest, EtaEveryPrintsTheRemainingTimeOnTheScriptsClock) {
  // 12 s at 100 %; the feed at 50 % from 2 s on, a pause from 5 s resumed at 7 s.
  const std::string job = program("G1 X20 F300\nG1 Y20\nG1 X0\n", "eta.nc");
  const Result r = check("--run --eta-every 1 --at 2:feed=50 --at 5:pause --at 7:resume " + dataArg() + "'" + job + "'",
                         scratch());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = linesOf(r.out, "eta ");
  ASSERT_GE(lines.size(), 10u) << r.out;
  double lastT = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double t = 0, left = 0;
    char tail = 0;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "eta %lf %lf%c", &t, &left, &tail), 2) << lines[i];
    EXPECT_GE(t, static_cast<double>(i)) << "one line a second of machine time";
    EXPECT_LT(t, i + 0.05);
    EXPECT_GT(t, lastT);
    lastT = t;
    if (i == 0) {
      EXPECT_NEAR(left, 12.0, 0.5) << "the planned time";
    }
    if (i == 3) {
      // At 3 s: 1 s at 50 % since the change, so about 12 - 2 - 0.5 = 9.5 s of the plan left,
      // which takes twice as long.
      EXPECT_NEAR(left, 2 * 9.5, 1.0) << lines[i];
    }
  }
  EXPECT_LT(r.out.find("eta "), r.out.find("run records"));
  // Paused time is left out: the remaining time stands still between the pause and the resume.
  double at5 = 0, at6 = 0, t = 0;
  ASSERT_EQ(std::sscanf(lines[5].c_str(), "eta %lf %lf", &t, &at5), 2);
  ASSERT_EQ(std::sscanf(lines[6].c_str(), "eta %lf %lf", &t, &at6), 2);
  EXPECT_NEAR(at5, at6, 0.2);
  // Without --run it is refused.
  EXPECT_EQ(check("--eta-every 1 " + dataArg() + "'" + job + "'", scratch()).status, 2);
  EXPECT_NE(check("--help", scratch()).err.find("--eta-every S"), std::string::npos);
}

TEST_F(TarnexCheckTest, TheOperatorScriptDrivesTheRunAndTheTraceSaysWhatTheMachineDid) {
  // Line 4 asks for a pause (M0) that nothing in the script resumes: 1 s later the run goes on.
  const std::string job =
      program("G1 X10 Y5 F600\nG1 Z-1\nG2 X20 Y5 I5 J0\nM0\nG1 X0 Y0\nG1 Z0\n", "script.nc");
  const std::string trace = scratch() + "/trace.txt";
  auto run = [&](const std::string& script) {
    return check("--run " + script + " --trace '" + trace + "' " + dataArg() + "'" + job + "'", scratch());
  };
  const Result whole = run("");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string wholeTrace = TempDataDir::read(trace);
  const auto records = linesOf(wholeTrace, "record ");
  EXPECT_EQ(records, (std::vector<std::string>{"record 4000 2000 0 0", "record 4000 2000 -400 0",
                                               "record 8000 2000 -400 0", "record 0 0 -400 0", "record 0 0 0 0"}));
  // The M0: one pause at the end of the arc, resumed from line 5 (the next segment's).
  const auto pauses = linesOf(whole.out, "run pause ");
  ASSERT_EQ(pauses.size(), 1u) << whole.out;
  double t = 0;
  int line = 0, x = 0, y = 0, z = 0, a = 0;
  ASSERT_EQ(std::sscanf(pauses[0].c_str(), "run pause %lf %d %d %d %d %d", &t, &line, &x, &y, &z, &a), 6);
  EXPECT_EQ(line, 5);
  EXPECT_EQ((std::vector<int>{x, y, z, a}), (std::vector<int>{8000, 2000, -400, 0}));
  EXPECT_LT(whole.out.find("run pause"), whole.out.find("run records"));
  EXPECT_EQ(linesOf(wholeTrace, "pause ").size(), 1u);
  EXPECT_EQ(linesOf(wholeTrace, "move resume ").size(), 1u);

  // An operator's pause in the first line, resumed a second later: the same records, two pauses.
  const Result paused = run("--at 1:pause --at 2:resume");
  ASSERT_EQ(paused.status, 0) << paused.err;
  EXPECT_EQ(runEnd(paused.out), runEnd(whole.out));
  const std::string pausedTrace = TempDataDir::read(trace);
  EXPECT_EQ(linesOf(pausedTrace, "record "), records);
  const auto pausedLines = linesOf(paused.out, "run pause ");
  ASSERT_EQ(pausedLines.size(), 2u) << paused.out;
  ASSERT_EQ(std::sscanf(pausedLines[0].c_str(), "run pause %lf %d %d %d %d %d", &t, &line, &x, &y, &z, &a), 6);
  EXPECT_GT(t, 1.0);
  EXPECT_LT(t, 1.5);
  EXPECT_EQ(line, 1);
  char rest[96];
  std::snprintf(rest, sizeof rest, "pause %.3f %d %d %d %d", t, x, y, z, a);
  EXPECT_EQ(linesOf(pausedTrace, "pause ").front(), rest) << "the machine's rest is the pause line's";
  // The raise at the pause and the way back at the resume, marked as such, before the rest.
  const auto moves = linesOf(pausedTrace, "move ");
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[0].substr(0, 11), "move pause ");
  EXPECT_EQ(moves[1].substr(0, 12), "move resume ");

  struct Case {
    const char* what;
    std::string script;
    int status;
    const char* traceLine;  // a line the trace must have (its first word)
  };
  const Case cases[] = {
      {"paused and never resumed", "--at 1:pause", 3, "pause "},
      {"stopped", "--at 1.5:stop", 3, "stop "},
      {"a limit switch", "--at 1:limit=X+ --at 3:release", 3, "limit "},
      {"half the feed", "--at 0:feed=50 --at 0:rapid=50", 0, "record "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run(c.script);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(linesOf(r.out, "run records ").size(), 1u);
    EXPECT_FALSE(linesOf(TempDataDir::read(trace), c.traceLine).empty());
    // The first line runs X and Y up together: either may have hit the + switch.
    EXPECT_EQ(r.err.find("limit alarm: X+/Y+ limit switch") != std::string::npos, c.traceLine == std::string("limit "))
        << r.err;
  }
  const Result slow = run("--at 0:feed=50");
  const auto seconds = [](const std::string& out) { return std::atof(linesOf(out, "run time ").at(0).c_str() + 9); };
  EXPECT_GT(seconds(slow.out), 1.8 * seconds(whole.out));
  EXPECT_EQ(runEnd(slow.out), runEnd(whole.out));

  // From line 3: carried to the start of the arc first, then the same records as from the top.
  const Result fromLine = run("--from-line 3");
  ASSERT_EQ(fromLine.status, 0) << fromLine.err;
  const std::string lineTrace = TempDataDir::read(trace);
  EXPECT_EQ(linesOf(lineTrace, "record "), std::vector<std::string>(records.begin() + 2, records.end()));
  EXPECT_FALSE(linesOf(lineTrace, "move start ").empty());
  EXPECT_EQ(runEnd(fromLine.out), runEnd(whole.out));

  // Wrong words, options without --run, a start line with nothing after it, no trace file.
  struct Bad {
    std::string args;
    const char* message;
  };
  const Bad bad[] = {
      {"--run --at 1:jump", "unknown action"},
      {"--run --at 1:feed=200", "10 to 150"},
      {"--at 1:pause", "go with --run"},
      {"--trace '" + trace + "'", "go with --run"},
      {"--run --from-line 0", "--from-line"},
      {"--run --from-line 3 --break 5", "give one"},
      {"--run --from-line 99", "no motion after line 99"},
      {"--run --trace '" + scratch() + "/no/such/dir/t.txt'", "cannot write the trace"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.args);
    const Result r = check(b.args + " " + dataArg() + "'" + job + "'", scratch());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("run records"), std::string::npos);
  }
}

TEST_F(TarnexCheckTest, ARunSaysWhyItEndedAndGivesItsEndOnlyWhenReached) {
  struct Case {
    const char* name;
    std::string program;
    std::string extra;
    int status;
    bool runEnd;
    std::string why;  // in standard error
  };
  const Case cases[] = {
      {"a plain job", "G1 X1 F600\n", "", 0, true, ""},
      {"an empty program: a clean end with no record", "", "", 0, false, ""},
      {"only comments and modes", "(nothing)\nG21 G90\n", "", 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = check("--run " + c.extra + dataArg() + "'" + program(c.program) + "'", scratch());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find("run records "), std::string::npos) << r.out;
    EXPECT_EQ(!runEnd(r.out).empty(), c.runEnd) << r.out;
    if (c.why.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
  }
  const Result zero = check("--run " + dataArg() + "'" + program("") + "'", scratch());
  EXPECT_NE(zero.out.find("run records 0 0\n"), std::string::npos) << zero.out;
  EXPECT_EQ(check("--run --max-seconds 0 '" + program("") + "'", scratch()).status, 2);
  const Result bounded = check("--run --max-seconds 3600 " + dataArg() + "'" + program("G1 X1 F600\n") + "'", scratch());
  EXPECT_EQ(bounded.status, 0) << bounded.err;
}

TEST_F(TarnexCheckTest, AJournalRunSweepsOnlyTheJournalsLeftOverTemporaryFiles) {
  const std::vector<std::string> swept = {".break5.tarnex-save-Ab12Cd"};
  const std::vector<std::string> kept = {".break5.backup", ".break5.old001", ".break4.tarnex-save-Ab12Cd",
                                         ".position.tarnex-save-Ab12Cd"};
  for (const auto& n : swept) TempDataDir::write(dir.file(n), "x");
  for (const auto& n : kept) TempDataDir::write(dir.file(n), "x");
  const Result r = check("--run --journal " + dataArg() + "'" + program("G1 X1 F600\n") + "'", scratch());
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& n : swept) EXPECT_FALSE(fs::exists(dir.file(n))) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir.file(n))) << n;
}

// A break record whose words are plausible but do not fit the job says so and exits 3, instead
// of "finishing" with nothing run: a program the file does not have, executed steps beyond the
// segment.
TEST_F(TarnexCheckTest, ABreakPointThatDoesNotFitTheJobExitsThreeWithTheReason) {
  const std::string job = program(strokeJob(), "job.nc");
  const Result journal = check("--run --journal --at 30:stop " + dataArg() + "'" + job + "'", scratch());
  ASSERT_EQ(journal.status, 3) << journal.err;
  tarnex::BreakRecord real;
  ASSERT_EQ(tarnex::readBreakFile(tarnex::kAutoBreakSlot, &real), tarnex::BreakFileState::Ok);
  const struct {
    const char* name;
    void (*spoil)(tarnex::BreakRecord&);
    const char* why;
  } cases[] = {
      {"a program the file does not have", [](tarnex::BreakRecord& r) { r.program = 7; }, "nothing of the program runs"},
      {"executed steps beyond the segment", [](tarnex::BreakRecord& r) { r.breakStep += 1000000; },
       "do not lie inside its segment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarnex::BreakRecord bad = real;
    c.spoil(bad);
    ASSERT_TRUE(tarnex::writeBreakFile(0, bad));
    const Result r = check("--run --break 0 " + dataArg() + "'" + job + "'", scratch());
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(runEnd(r.out), "") << "no end: the job did not run";
  }
}
