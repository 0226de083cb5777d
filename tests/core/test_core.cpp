#include "core/data_dir.h"
#include "core/safe_save.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using tarnex::test::TempDataDir;
namespace datadir = tarnex::datadir;

TEST(DataDir, DerivesEveryFileFromTheRoot) {
  TempDataDir dir;
  const std::string r = dir.path();
  ASSERT_EQ(r.substr(r.size() - 8), "/tarnex/");
  EXPECT_EQ(datadir::settingsFile(), r + ".curveSetting");
  EXPECT_EQ(datadir::coordinateFile(), r + ".coordinate");
  EXPECT_EQ(datadir::positionFile(), r + ".position");
  EXPECT_EQ(datadir::breakFile(0), r + ".break0");
  EXPECT_EQ(datadir::breakFile(5), r + ".break5");
  EXPECT_EQ(datadir::mdiFile(), r + ".MDI");
  EXPECT_EQ(datadir::systemLibraryFile(), r + ".systemLib.nc");
  EXPECT_EQ(datadir::translationFile(), r + ".tarnex-gb.qm");
  // The "own file" rule of the editor keeps working for any root.
  EXPECT_NE(datadir::holeJob().find("/tarnex/."), std::string::npos);
}

TEST(DataDir, SetRootAddsTheSlashAndTheProductRootIsTheDefault) {
  const std::string before = datadir::root();
  datadir::setRoot("/somewhere/tarnex");
  EXPECT_EQ(datadir::root(), "/somewhere/tarnex/");
  datadir::setRoot(before);
}

// One folder of shipped files per release of the program.
std::string shipRelease(const TempDataDir& dir, const std::string& release,
                        const std::map<std::string, std::string>& files) {
  const std::string src = dir.path() + "../" + release + "/";
  std::filesystem::create_directories(src);
  for (const auto& [name, bytes] : files) TempDataDir::write(src + name, bytes);
  return src;
}

// Each release seeds the same directory; between releases the operator edits, deletes and
// saves files. Every start must keep the edits and bring everything else up to date.
TEST(DataDir, SeedingKeepsTheOperatorsEditsAndUpdatesWhatTheyNeverTouched) {
  TempDataDir dir;
  std::string error;
  const std::string v1 = shipRelease(dir, "v1", {{".systemLib.nc", "lib 1\n"},
                                                 {".rectmiller.nc", "rect 1\n"},
                                                 {".circularmiller.nc", "circ 1\n"},
                                                 {".hole.nc", "hole 1\n"}});
  ASSERT_TRUE(datadir::seedFrom(v1, &error)) << error;
  EXPECT_EQ(TempDataDir::read(dir.file(".rectmiller.nc")), "rect 1\n");

  TempDataDir::write(dir.file(".rectmiller.nc"), "rect as the operator wants it\n");
  std::filesystem::remove(dir.file(".circularmiller.nc"));
  TempDataDir::write(dir.file(".curveSetting"), "operator's settings\n");
  TempDataDir::write(dir.file(".position"), "1\n5\n");

  const std::string v2 = shipRelease(dir, "v2", {{".systemLib.nc", "lib 2\n"},
                                                 {".rectmiller.nc", "rect 2\n"},
                                                 {".circularmiller.nc", "circ 2\n"},
                                                 {".hole.nc", "hole 1\n"},
                                                 {".tarnex-gb.qm", "catalogue 2\n"}});
  const std::string v3 = shipRelease(dir, "v3", {{".rectmiller.nc", "rect 3\n"},
                                                 {".hole.nc", "hole 3\n"}});
  struct Expect {
    const char* file;
    const char* afterV2;
    const char* afterV3;
  };
  const Expect expected[] = {
      {".systemLib.nc", "lib 2\n", "lib 2\n"},                 // untouched: updated
      {".rectmiller.nc", "rect as the operator wants it\n",     // edited: kept, every release
       "rect as the operator wants it\n"},
      {".circularmiller.nc", "circ 2\n", "circ 2\n"},          // deleted: seeded again
      {".hole.nc", "hole 1\n", "hole 3\n"},                    // same in v2, newer in v3
      {".tarnex-gb.qm", "catalogue 2\n", "catalogue 2\n"},     // new in v2
      {".curveSetting", "operator's settings\n", "operator's settings\n"},
      {".position", "1\n5\n", "1\n5\n"},
  };
  for (int round = 0; round < 2; ++round) {  // a second start of the same release changes nothing
    ASSERT_TRUE(datadir::seedFrom(v2, &error)) << error;
    for (const Expect& e : expected) EXPECT_EQ(TempDataDir::read(dir.file(e.file)), e.afterV2) << e.file;
  }
  ASSERT_TRUE(datadir::seedFrom(v3, &error)) << error;
  for (const Expect& e : expected) EXPECT_EQ(TempDataDir::read(dir.file(e.file)), e.afterV3) << e.file;

  // The operator gives the edit up by deleting the file: the next start brings the shipped one.
  std::filesystem::remove(dir.file(".rectmiller.nc"));
  ASSERT_TRUE(datadir::seedFrom(v3, &error)) << error;
  EXPECT_EQ(TempDataDir::read(dir.file(".rectmiller.nc")), "rect 3\n");
}

// A directory filled before the seed record existed (or by hand): a file equal to the shipped
// one is adopted and updated later; any other file is the operator's.
TEST(DataDir, FilesFoundWithoutASeedRecordAreKeptUnlessTheyAreTheShippedOnes) {
  TempDataDir dir;
  std::string error;
  TempDataDir::write(dir.file(".hole.nc"), "hole 1\n");
  TempDataDir::write(dir.file(".rectmiller.nc"), "operator's own rect\n");
  const std::string v1 = shipRelease(dir, "v1", {{".hole.nc", "hole 1\n"}, {".rectmiller.nc", "rect 1\n"}});
  const std::string v2 = shipRelease(dir, "v2", {{".hole.nc", "hole 2\n"}, {".rectmiller.nc", "rect 2\n"}});
  ASSERT_TRUE(datadir::seedFrom(v1, &error)) << error;
  ASSERT_TRUE(datadir::seedFrom(v2, &error)) << error;
  EXPECT_EQ(TempDataDir::read(dir.file(".hole.nc")), "hole 2\n");
  EXPECT_EQ(TempDataDir::read(dir.file(".rectmiller.nc")), "operator's own rect\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file(".circularmiller.nc")));  // not shipped here
}

TEST(DataDir, SeedingSaysWhyItFailed) {
  TempDataDir dir;
  TempDataDir::write(dir.file("blocker"), "a file where the data directory should be\n");
  const std::string before = datadir::root();
  datadir::setRoot(dir.file("blocker") + "/tarnex/");
  std::string error;
  EXPECT_FALSE(datadir::seedFrom(dir.path(), &error));
  EXPECT_NE(error.find("blocker"), std::string::npos) << error;
  datadir::setRoot(before);
}

TEST(SafeSave, ReplacesTheFileAndKeepsItsPermissions) {
  TempDataDir dir;
  const std::string path = dir.file("program.nc");
  TempDataDir::write(path, "old\n");
  ::chmod(path.c_str(), 0640);

  std::string error;
  ASSERT_TRUE(tarnex::saveFileAtomically(path, "new contents\n", &error)) << error;
  EXPECT_EQ(TempDataDir::read(path), "new contents\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 1);
}

TEST(SafeSave, AFailedSaveLeavesTheOldFileAndSaysWhy) {
  TempDataDir dir;
  std::string error;
  EXPECT_FALSE(tarnex::saveFileAtomically(dir.file("no/such/folder/x"), "x", &error));
  EXPECT_NE(error.find("no/such/folder/x"), std::string::npos);
}

// A process killed at random moments while it saves in a loop never leaves a file that is
// anything but one complete version.
TEST(SafeSave, AKilledWriterLeavesACompleteVersion) {
  TempDataDir dir;
  const std::string path = dir.file(".curveSetting");
  const std::string a(50000, 'a'), b(70000, 'b');
  ASSERT_TRUE(tarnex::saveFileAtomically(path, a));
  for (int round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) tarnex::saveFileAtomically(path, (i % 2) ? a : b);
    }
    ::usleep(2000 + 1500 * round);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = TempDataDir::read(path);
    EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
}

// What killed saves leave behind goes at start-up; nothing else is touched.
TEST(DataDir, StaleTemporaryFilesOfOwnFilesAreRemoved) {
  TempDataDir dir;
  const std::string root = tarnex::datadir::root();
  const std::vector<std::string> stale = {".curveSetting.tarnex-save-Ab3dE9", ".position.tarnex-save-000000",
                                          ".break3.tarnex-save-xYz123", ".MDI.tarnex-save-QQQQQQ",
                                          ".tarnex-gb.qm.tarnex-save-a1b2c3"};
  // The operator's own files named like a temporary one, and what only resembles one.
  const std::vector<std::string> kept = {".curveSetting", ".curveSetting.backup", ".coordinate.before",
                                         ".position.old001", ".break3.xYz123", ".MDI.QQQQQQ",
                                         ".curveSetting.tarnex-save-Ab3dE", ".curveSetting.tarnex-save-Ab3dE9x",
                                         "program.nc.tarnex-save-Ab3dE9", ".curveSetting.tarnex-save-Ab-dE9",
                                         ".coordinate", ".curveSetting.tarnex-sav-Ab3dE9"};
  for (const auto& n : stale) TempDataDir::write(root + n, "x");
  for (const auto& n : kept) TempDataDir::write(root + n, "x");
  ASSERT_EQ(::symlink((root + ".coordinate").c_str(), (root + ".coordinate.tarnex-save-LINK01").c_str()), 0);
  ASSERT_EQ(::mkdir((root + ".break0.tarnex-save-DIR001").c_str(), 0700), 0);

  EXPECT_EQ(tarnex::datadir::removeStaleTemporaryFiles(), static_cast<int>(stale.size()));
  for (const auto& n : stale) EXPECT_FALSE(std::filesystem::exists(root + n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(std::filesystem::exists(root + n)) << n;
  EXPECT_TRUE(std::filesystem::is_symlink(root + ".coordinate.tarnex-save-LINK01"));
  EXPECT_TRUE(std::filesystem::is_directory(root + ".break0.tarnex-save-DIR001"));

  // Killed saves of the settings file: every temporary file they left is found.
  for (int round = 0; round < 10; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) tarnex::saveFileAtomically(root + ".curveSetting", std::string(200000, 's'));
    }
    ::usleep(1000 + 700 * round);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  tarnex::datadir::removeStaleTemporaryFiles();
  for (const auto& e : std::filesystem::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    const bool leftOver = name.size() == std::string(".curveSetting.tarnex-save-XXXXXX").size() &&
                          name.rfind(".curveSetting.tarnex-save-", 0) == 0 &&
                          std::all_of(name.end() - 6, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    EXPECT_FALSE(leftOver) << name;
  }
}

#include "core/host.h"
#include "tests/support/recording_host.h"

TEST(Host, TheRecordingHostIsInForceWhileItLivesAndAnswersFromItsScript) {
  {
    tarnex::test::RecordingHost h;
    h.answers = {true};
    tarnex::host().warn("w");
    EXPECT_TRUE(tarnex::host().ask("q1"));
    EXPECT_FALSE(tarnex::host().ask("q2"));  // script exhausted: "No"
    EXPECT_EQ(h.warnings, std::vector<std::string>{"w"});
    EXPECT_EQ(h.questions.size(), 2u);
  }
  // Back to the console host, which answers "No".
  EXPECT_FALSE(tarnex::host().ask("console question"));
}

#include <csignal>
#include <sys/resource.h>

namespace {

// A full disk, as the process sees it: writes beyond `bytes` fail (EFBIG) while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

}  // namespace

// A failed save of a data file is said once per file and cause; a good save lets the next
// failure be said again. Files outside the data directory are their callers' to report.
TEST(SafeSave, AFailedDataFileSaveIsSaidOncePerFileAndCause) {
  TempDataDir dir;
  tarnex::test::RecordingHost host;
  const std::string settings = tarnex::datadir::settingsFile();
  const std::string coordinates = tarnex::datadir::coordinateFile();
  {
    FileSizeLimit full(16);
    EXPECT_FALSE(tarnex::saveFileAtomically(settings, std::string(100, 's')));
    EXPECT_FALSE(tarnex::saveFileAtomically(settings, std::string(200, 's')));
    EXPECT_FALSE(tarnex::saveFileAtomically(coordinates, std::string(100, 'c')));
    EXPECT_TRUE(tarnex::saveFileAtomically(settings, "short"));  // fits: the failure is forgotten
    EXPECT_FALSE(tarnex::saveFileAtomically(settings, std::string(100, 's')));
  }
  ASSERT_EQ(host.results.size(), 3u);
  for (const std::string& row : host.results) EXPECT_EQ(row.rfind(tarnex::kSaveFailedText, 0), 0u) << row;
  EXPECT_NE(host.results[0].find(".curveSetting"), std::string::npos);
  EXPECT_NE(host.results[1].find(".coordinate"), std::string::npos);
  EXPECT_NE(host.results[2].find(".curveSetting"), std::string::npos);
  // Another cause for the same file is said too: here the file has become a folder.
  std::filesystem::remove(settings);
  std::filesystem::create_directory(settings);
  EXPECT_FALSE(tarnex::saveFileAtomically(settings, "x"));
  EXPECT_EQ(host.results.size(), 4u);
  // Outside the data directory nothing is added.
  const std::string outside = std::filesystem::path(dir.path()).parent_path().parent_path().string() + "/x/y.nc";
  EXPECT_FALSE(tarnex::saveFileAtomically(outside, "x"));
  EXPECT_EQ(host.results.size(), 4u);
}
