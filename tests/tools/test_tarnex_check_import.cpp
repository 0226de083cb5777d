// tarnex-check --import as a process: the fixtures of tests/import/cases (where the dialect's own
// check now judges every rewrite), the copy of a program that loads, the corpus, the arguments.
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using tarnex::test::TempDataDir;

struct ImportRun {
  int status = -1;
  std::string out;
};

ImportRun importCommand(const std::string& args) {
  const std::string command = std::string("'") + TARNEX_CHECK_BIN + "' --import " + args + " 2>/dev/null";
  ImportRun r;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

class TarnexCheckImportTest : public ::testing::Test {
 protected:
  std::string scratch() const { return fs::path(dir.path()).parent_path().parent_path().string(); }
  std::string data() const { return " --data-dir '" + dir.path() + "'"; }
  TempDataDir dir;
};

TEST_F(TarnexCheckImportTest, EveryFixtureImportsAsExpectedAndLoads) {
  for (const auto& entry : fs::directory_iterator(TARNEX_IMPORT_CASES)) {
    const fs::path c = entry.path();
    SCOPED_TRACE(c.filename().string());
    const std::string out = scratch() + "/" + c.filename().string() + ".nc";
    const std::string accept = fs::exists(c / "options") ? " --accept-motion-changes" : "";
    const ImportRun r = importCommand("'" + (c / "in.nc").string() + "' '" + out + "'" + accept + data());
    EXPECT_EQ(r.status, std::stoi(TempDataDir::read(c / "status")));
    EXPECT_EQ(r.out, TempDataDir::read(c / "changes.txt"));
    if (r.status == 0) {
      EXPECT_EQ(TempDataDir::read(out), TempDataDir::read(c / "expected.nc"));
    } else {
      EXPECT_FALSE(fs::exists(out));
    }
  }
  // Nothing is left beside the outputs but the outputs.
  for (const auto& e : fs::directory_iterator(scratch())) {
    EXPECT_EQ(e.path().string().find(".import-"), std::string::npos) << e.path();
  }
}

TEST_F(TarnexCheckImportTest, AProgramThatLoadsIsCopiedByteForByte) {
  const std::string in = scratch() + "/loads.nc";
  // A comment at line start with a block after it, M6 without a message and M7: the dialect
  // takes them as written, so nothing is rewritten.
  const std::string bytes = "(plate) G21 G90\r\nM6\r\nM7\r\nG1 X10 Y5 F600   \r\nG0 Z5\r\nM30";
  TempDataDir::write(in, bytes);
  const ImportRun r = importCommand("'" + in + "' '" + scratch() + "/out.nc'" + data());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(TempDataDir::read(scratch() + "/out.nc"), bytes);
}

TEST_F(TarnexCheckImportTest, ARewriteTheDialectStillRefusesIsRefusedAtTheLineOfTheOriginal) {
  // The comment is moved (one line more before the G1), and #600 is beyond the variables.
  const std::string in = scratch() + "/vars.nc";
  TempDataDir::write(in, "G0 X1 (a)\nG1 X#600 F100\n");
  const ImportRun r = importCommand("'" + in + "' '" + scratch() + "/out.nc'" + data());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "line 2: refused: err31 (in the rewritten program)\n");
  EXPECT_FALSE(fs::exists(scratch() + "/out.nc"));
  // A program whose errors import cannot mend.
  TempDataDir::write(in, "G1 X1 F100\nG2 X10 Y0\n");
  const ImportRun own = importCommand("'" + in + "' '" + scratch() + "/out.nc'" + data());
  EXPECT_EQ(own.status, 1);
  EXPECT_EQ(own.out.rfind("line 2: refused: ", 0), 0u) << own.out;
}

TEST_F(TarnexCheckImportTest, EveryCorpusProgramImportsAsListed) {
  std::ifstream list(std::string(TARNEX_IMPORT_CORPUS) + "/expected.txt");
  std::string name;
  int status = 0, programs = 0;
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    fields >> name >> status;
    SCOPED_TRACE(name);
    const ImportRun r = importCommand("'" + std::string(TARNEX_IMPORT_CORPUS) + "/" + name + "' '" + scratch() +
                                "/out.nc' --accept-motion-changes" + data());
    EXPECT_EQ(r.status, status) << r.out;
    ++programs;
  }
  EXPECT_GE(programs, 10);
}

TEST_F(TarnexCheckImportTest, WrongArgumentsAndUnreadableFilesExitTwo) {
  const std::string in = scratch() + "/p.nc";
  TempDataDir::write(in, "G0 X1 F300\n");
  EXPECT_EQ(importCommand("'" + in + "'").status, 2);
  EXPECT_EQ(importCommand("'" + scratch() + "/missing.nc' '" + scratch() + "/o.nc'").status, 2);
  EXPECT_EQ(importCommand("'" + scratch() + "' '" + scratch() + "/o.nc'").status, 2);
  EXPECT_EQ(importCommand("'" + in + "' '" + scratch() + "/o.nc' --fast").status, 2);
  EXPECT_EQ(importCommand("'" + in + "' '" + scratch() + "/no/such/dir/o.nc'" + data()).status, 2);
  // And a program that is no program at all is refused, not an argument error.
  TempDataDir::write(in, std::string("G1\0X1\n", 6));
  const ImportRun binary = importCommand("'" + in + "' '" + scratch() + "/o.nc'" + data());
  EXPECT_EQ(binary.status, 1);
  EXPECT_EQ(binary.out, "line 1: refused: binary data (byte 0x00): this is not a G-code program\n");
}

}  // namespace
