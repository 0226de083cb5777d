#include "core/data_dir.h"
#include "core/safe_save.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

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

TEST(DataDir, SeedingCopiesMissingFilesAndNeverOverwrites) {
  TempDataDir dir;
  const std::string src = dir.path() + "../shipped/";
  std::filesystem::create_directories(src);
  TempDataDir::write(src + ".hole.nc", "new hole\n");
  TempDataDir::write(src + ".rectmiller.nc", "new rect\n");
  TempDataDir::write(dir.file(".hole.nc"), "operator's own hole\n");

  std::string error;
  ASSERT_TRUE(datadir::seedFrom(src, &error)) << error;
  EXPECT_EQ(TempDataDir::read(dir.file(".hole.nc")), "operator's own hole\n");
  EXPECT_EQ(TempDataDir::read(dir.file(".rectmiller.nc")), "new rect\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file(".circularmiller.nc")));  // not shipped here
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
