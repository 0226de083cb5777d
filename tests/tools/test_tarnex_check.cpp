// tarnex-check run as a process on small programs in a temporary data directory.
#include "core/version.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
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
  std::string coordinate = "0\n";
  for (int i = 0; i < 3; ++i) coordinate += "400.000000\n";
  for (int i = 0; i < 3; ++i) coordinate += "-400.000000\n";
  coordinate += "2.000000\n1.000000\n1.000000\n";
  for (int i = 0; i < 18; ++i) coordinate += "0.000000\n";
  coordinate += "0.000000\n";
  TempDataDir::write(dir.file(".coordinate"), coordinate);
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

TEST_F(TarnexCheckTest, WrongArgumentsAndMissingFilesExitWithTwo) {
  const struct {
    std::string args;
  } cases[] = {{""}, {"--program"}, {"--program x p.nc"}, {"--bogus p.nc"}, {"a.nc b.nc"},
               {dataArg() + "'" + scratch() + "/missing.nc'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = check(c.args, scratch());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: tarnex-check [--data-dir DIR] [--program N] FILE"), std::string::npos);
  }
}

TEST_F(TarnexCheckTest, VersionIsTheProjectsAndNeedsNoFile) {
  const Result r = check("--version", scratch());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("tarnex-check ") + tarnex::kVersion + "\n");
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
