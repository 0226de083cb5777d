// The settings file (65 lines in eleven groups), defaults for a missing or short file, the
// share rule of the track lists' settings copies, and saving that survives a killed writer.
#include "motion/machine_settings.h"
#include "motion/settings_file.h"
#include "motion/track_list.h"

#include "core/data_dir.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarnex {
namespace {

// The file as the eleven format strings of its definition lay it out, filled with printf.
std::string expectedFile(const MachineSettings& s) {
  auto d = [](std::uint32_t v) { return static_cast<int>(v); };
  auto f = [](float v) { return static_cast<double>(v); };
  char buf[8192];
  std::string out;
  std::snprintf(buf, sizeof buf,
                "%d\n%f\n%f\n%f\n%d\n%f\n%f\n%f\n%d\n%f\n%f\n%f\n%d\n%f\n%f\n%f\n%d\n%d\n%d\n%d\n%f\n",
                d(s.stepPulse[0]), f(s.acc[0]), f(s.mv[0]), f(s.tv[0]), d(s.stepPulse[1]),
                f(s.acc[1]), f(s.mv[1]), f(s.tv[1]), d(s.stepPulse[2]), f(s.acc[2]), f(s.mv[2]),
                f(s.tv[2]), d(s.stepPulse[3]), f(s.acc[3]), f(s.mv[3]), f(s.tv[3]), d(s.stepPer),
                d(s.dirPulse), s.updownStyle, s.outType, f(s.dda));
  out += buf;
  std::snprintf(buf, sizeof buf, "%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n", d(s.handHiSpeed[0]),
                d(s.handHiSpeed[1]), d(s.handHiSpeed[2]), d(s.handHiSpeed[3]), d(s.handLoSpeed[0]),
                d(s.handLoSpeed[1]), d(s.handLoSpeed[2]), d(s.handLoSpeed[3]));
  out += buf;
  std::snprintf(buf, sizeof buf, "%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n", d(s.zeroSpeed[0]),
                d(s.zeroSpeed[1]), d(s.zeroSpeed[2]), d(s.zeroSpeed[3]), d(s.defProcessSpeed),
                d(s.maxProcessSpeed), d(s.zUpSpeed), d(s.zDownSpeed), d(s.g0Speed),
                d(s.polylineAcc));
  out += buf;
  std::snprintf(buf, sizeof buf, "%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n", s.motorPolarity[0],
                s.motorPolarity[1], s.motorPolarity[2], s.motorPolarity[3], s.machZeroDir[0],
                s.machZeroDir[1], s.machZeroDir[2], s.machZeroDir[3], s.machZeroValid);
  out += buf;
  std::snprintf(buf, sizeof buf, "%d\n%d\n%d\n%f\n%f\n", s.graCmdValid, s.graSignalValid,
                s.floatGra, f(s.graX), f(s.graY));
  out += buf;
  std::snprintf(buf, sizeof buf, "%d\n", s.shareUdList);
  out += buf;
  std::snprintf(buf, sizeof buf, "%f\n%f\n", f(s.graSpeed), f(s.graZUp));
  out += buf;
  std::snprintf(buf, sizeof buf, "%d\n", d(s.returnZeroZHigh));
  out += buf;
  std::snprintf(buf, sizeof buf, "%d\n%d\n", s.mainAxisCtrlValid, s.coolingCtrlValid);
  out += buf;
  std::snprintf(buf, sizeof buf, "%d\n%d\n%d\n%d\n", s.zeroPolarity[0], s.zeroPolarity[1],
                s.zeroPolarity[2], s.graPolarity);
  out += buf;
  std::snprintf(buf, sizeof buf, "%f\n%d\n", f(s.mainAxisTime), s.psenPolarity);
  out += buf;
  return out;
}

// Every field of the file different from its default and from the others, so a value written to
// or read from the wrong line shows.
MachineSettings distinctSettings() {
  MachineSettings s;
  for (int a = 0; a < 4; ++a) {
    s.stepPulse[a] = 101 + a;
    s.acc[a] = 111.25f + a;
    s.mv[a] = 1200.5f + a;
    s.tv[a] = 31.125f + a;
    s.motorPolarity[a] = a % 2;
    s.machZeroDir[a] = (a + 1) % 2;
    s.handHiSpeed[a] = 1500 + a;
    s.handLoSpeed[a] = 400 + a;
    s.zeroSpeed[a] = 200 + a;
  }
  s.stepPer = 7;
  s.dirPulse = 3;
  s.updownStyle = 0;
  s.outType = 1;
  s.dda = 987.5f;
  s.defProcessSpeed = 701;
  s.maxProcessSpeed = 3001;
  s.zUpSpeed = 401;
  s.zDownSpeed = 351;
  s.g0Speed = 4001;
  s.polylineAcc = 2201;
  s.machZeroValid = 1;
  s.graCmdValid = 1;
  s.graSignalValid = 1;
  s.floatGra = 1;
  s.graX = -12.5f;
  s.graY = 33.75f;
  s.shareUdList = 3;
  s.graSpeed = 44.5f;
  s.graZUp = 22.25f;
  s.returnZeroZHigh = 9;
  s.mainAxisCtrlValid = 1;
  s.coolingCtrlValid = 1;
  s.zeroPolarity[0] = 1;
  s.zeroPolarity[2] = 1;
  s.graPolarity = 1;
  s.mainAxisTime = 2.5f;
  s.psenPolarity = 1;
  // An unsigned value above 2^31 is written with "%d" as a negative number and must read back.
  s.polylineAcc = 3000000000u;
  return s;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SettingsFile, BytesFollowTheElevenFormatsAndReadBack) {
  for (const MachineSettings& s : {MachineSettings{}, distinctSettings()}) {
    const std::string text = formatSettingsFile(s);
    EXPECT_EQ(text, expectedFile(s));
    EXPECT_EQ(linesOf(text).size(), 65u);

    MachineSettings back;
    EXPECT_EQ(parseSettingsFile(text, back), kSettingsFileLines);
    EXPECT_EQ(back, s);  // the coordinate fields are not in the file and stay at their defaults
  }
  // Spot checks against the file's line table.
  const auto lines = linesOf(formatSettingsFile(MachineSettings{}));
  EXPECT_EQ(lines[0], "400");          // X stepPulse
  EXPECT_EQ(lines[1], "300.000000");   // X acc
  EXPECT_EQ(lines[15], "50.000000");   // A tv
  EXPECT_EQ(lines[20], "1200.000000"); // dda
  EXPECT_EQ(lines[53], "0");           // shareUdList
  EXPECT_EQ(lines[63], "1.000000");    // mainAxisTime
}

TEST(SettingsFile, DefaultsFillWhatAFileDoesNotSupply) {
  tarnex::test::TempDataDir dir;
  // Missing file: every default, silently.
  EXPECT_EQ(loadSettingsFile(), MachineSettings{});
  MachineSettings untouched = distinctSettings();
  EXPECT_EQ(readSettingsFile(datadir::settingsFile(), untouched), -1);
  EXPECT_EQ(untouched, distinctSettings());

  // A file that stops after line 30: lines 1-30 are read (line 30 is the first value of its
  // group), lines 31-65 keep their defaults.
  const MachineSettings full = distinctSettings();
  const auto lines = linesOf(formatSettingsFile(full));
  std::string head;
  for (int i = 0; i < 30; ++i) head += lines[static_cast<std::size_t>(i)] + "\n";
  tarnex::test::TempDataDir::write(datadir::settingsFile(), head);
  MachineSettings got;
  EXPECT_EQ(readSettingsFile(datadir::settingsFile(), got), 30);

  MachineSettings expect;  // defaults, then lines 1-30 from `full`
  for (int a = 0; a < 4; ++a) {
    expect.stepPulse[a] = full.stepPulse[a];
    expect.acc[a] = full.acc[a];
    expect.mv[a] = full.mv[a];
    expect.tv[a] = full.tv[a];
    expect.handHiSpeed[a] = full.handHiSpeed[a];
    expect.handLoSpeed[a] = full.handLoSpeed[a];
  }
  expect.stepPer = full.stepPer;
  expect.dirPulse = full.dirPulse;
  expect.updownStyle = full.updownStyle;
  expect.outType = full.outType;
  expect.dda = full.dda;
  expect.zeroSpeed[0] = full.zeroSpeed[0];
  EXPECT_EQ(got, expect);
  EXPECT_EQ(loadSettingsFile(), expect);
}

// A damaged settings file: each value outside its field's range keeps the default, and the
// loading names the file and the line of every value it replaced.
TEST(SettingsFile, ValuesOutOfRangeKeepTheirDefaultsAndNameTheirLine) {
  tarnex::test::TempDataDir dir;
  struct Damage {
    int line;
    const char* text;
  };
  const std::vector<Damage> damages = {
      {1, "0"},        // X step pulse 0: every period would divide by zero
      {5, "-400"},     // Y step pulse "negative": above four thousand million as unsigned
      {2, "inf"},      // X acceleration
      {3, "nan"},      // X velocity
      {16, "0"},       // A start velocity
      {17, "100000"},  // step pulse width
      {19, "7"},       // ramp style
      {21, "-1200"},   // jerk
      {38, "0"},       // rapid speed
      {44, "2"},       // a flag
      {52, "1e30"},    // gauge X
      {54, "9"},       // shared ramp axis
      {57, "4294967295"},  // safe height
      {64, "-1.0"},        // spindle delay
  };
  const std::string path = datadir::settingsFile();
  auto damaged = [](const std::vector<Damage>& list) {
    auto lines = linesOf(formatSettingsFile(MachineSettings{}));
    for (const auto& d : list) lines[static_cast<std::size_t>(d.line - 1)] = d.text;
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.line);
    tarnex::test::TempDataDir::write(path, damaged({d}));
    std::vector<valuefile::FileProblem> problems;
    EXPECT_EQ(loadSettingsFile(&problems), MachineSettings{});
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, valuefile::FileProblem::Kind::ValueOutOfRange);
    EXPECT_EQ(problems[0].path, path);
    EXPECT_EQ(problems[0].line, d.line);
  }
  // All at once: one problem per line, in file order, and nothing else changes.
  tarnex::test::TempDataDir::write(path, damaged(damages));
  std::vector<valuefile::FileProblem> problems;
  EXPECT_EQ(loadSettingsFile(&problems), MachineSettings{});
  std::vector<int> lines;
  for (const auto& p : problems) lines.push_back(p.line);
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 5, 16, 17, 19, 21, 38, 44, 52, 54, 57, 64}));
}

// What the program writes it reads back unchanged, without a problem, also at the ends of the
// ranges.
TEST(SettingsFile, FilesWrittenByTheProgramReadBackUnchanged) {
  tarnex::test::TempDataDir dir;
  MachineSettings inRange = distinctSettings();
  inRange.polylineAcc = 2201;
  MachineSettings edges;
  for (int a = 0; a < 4; ++a) {
    edges.stepPulse[a] = a % 2 ? 1 : 100000;
    edges.mv[a] = a % 2 ? 1.0f : 1e6f;
    edges.acc[a] = 1.0f;
  }
  edges.graX = -10000.0f;
  edges.graY = 10000.0f;
  edges.returnZeroZHigh = 10000;
  edges.shareUdList = 4;
  for (const MachineSettings& s : {MachineSettings{}, inRange, edges}) {
    ASSERT_TRUE(saveSettingsFile(s));
    std::vector<valuefile::FileProblem> problems;
    EXPECT_EQ(loadSettingsFile(&problems), s);
    EXPECT_TRUE(problems.empty());
  }
}

// A FIFO (or a folder) in place of the file would block the start-up for ever: it is refused
// before anything reads from it.
TEST(SettingsFile, AFileThatIsNotARegularFileGivesTheDefaults) {
  tarnex::test::TempDataDir dir;
  ASSERT_EQ(::mkfifo(datadir::settingsFile().c_str(), 0600), 0);
  std::vector<valuefile::FileProblem> problems;
  EXPECT_EQ(loadSettingsFile(&problems), MachineSettings{});
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].kind, valuefile::FileProblem::Kind::NotRegular);
  MachineSettings untouched = distinctSettings();
  EXPECT_EQ(readSettingsFile(datadir::settingsFile(), untouched), -1);
  EXPECT_EQ(untouched, distinctSettings());
}

TEST(SettingsFile, NumbersIgnoreTheProcessLocale) {
  // A window program adopts the user's locale; a decimal comma must not reach the file.
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      comma = name;
      break;
    }
  tarnex::test::TempDataDir scratch;
  if (!comma && std::system("command -v localedef >/dev/null 2>&1") == 0) {
    // A minimal machine has no such locale installed; compile one into a scratch folder.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + scratch.path() +
                            "de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      ::setenv("LOCPATH", scratch.path().c_str(), 1);
      if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) comma = "de_DE.UTF-8";
    }
  }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma available";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the locale is in force
  const std::string text = formatSettingsFile(distinctSettings());
  MachineSettings back;
  const int read = parseSettingsFile(text, back);
  std::setlocale(LC_NUMERIC, "C");
  ::unsetenv("LOCPATH");
  EXPECT_EQ(text, expectedFile(distinctSettings()));
  EXPECT_EQ(read, kSettingsFileLines);
  EXPECT_EQ(back, distinctSettings());
}

TEST(TrackListSettings, ShareRuleCopiesTheSharedAxisRampIntoBothLists) {
  tarnex::test::TempDataDir dir;
  MachineSettings onFile;
  onFile.shareUdList = 2;
  onFile.stepPulse[1] = 320;
  onFile.acc[1] = 150.0f;
  onFile.mv[1] = 1800.0f;
  onFile.tv[1] = 40.0f;
  tarnex::test::TempDataDir::write(datadir::settingsFile(), formatSettingsFile(onFile));

  const MachineSettings loaded = loadSettingsFile();
  storeSettings(loaded);
  EXPECT_EQ(loaded.stepPulse[0], 400u);  // what the X edit shows
  for (const TrackList* list : {&previewTrack, &runTrack}) {
    for (int a = 0; a < 4; ++a) {
      EXPECT_EQ(list->settings.stepPulse[a], 320u) << a;
      EXPECT_EQ(list->settings.acc[a], 150.0f);
      EXPECT_EQ(list->settings.mv[a], 1800.0f);
      EXPECT_EQ(list->settings.tv[a], 40.0f);
    }
    EXPECT_EQ(list->settings.shareUdList, 2);
    EXPECT_EQ(list->settings.handHiSpeed[3], 60u);  // not ramp data: each axis keeps its own
  }

  // Without sharing each axis keeps its own ramp data.
  MachineSettings own = loaded;
  own.shareUdList = 0;
  storeSettings(own);
  EXPECT_EQ(runTrack.settings.stepPulse[0], 400u);
  EXPECT_EQ(runTrack.settings.stepPulse[1], 320u);
  EXPECT_EQ(previewTrack.settings.mv[3], 60.0f);
}

TEST(TrackListSettings, SettingsAndCoordinateFieldsAreStoredSeparately) {
  MachineSettings coords;
  coords.workspaceLimitPlus[0] = 123.0f;
  coords.workOffsets[5][2] = -7.5f;
  coords.programScale[1] = 2.0f;
  coords.graHeight = 11.0f;
  coords.stepPulse[0] = 999;  // not a coordinate field: ignored
  storeSettings(MachineSettings{});
  storeCoordinateSettings(coords);
  EXPECT_EQ(runTrack.settings.workspaceLimitPlus[0], 123.0f);
  EXPECT_EQ(previewTrack.settings.workOffsets[5][2], -7.5f);
  EXPECT_EQ(runTrack.settings.stepPulse[0], 400u);

  // A settings commit leaves the committed coordinate fields alone.
  MachineSettings next;
  next.g0Speed = 3333;
  storeSettings(next);
  EXPECT_EQ(runTrack.settings.g0Speed, 3333u);
  EXPECT_EQ(runTrack.settings.programScale[1], 2.0f);
  EXPECT_EQ(previewTrack.settings.graHeight, 11.0f);

  const float plus[3] = {1, 2, 3}, minus[3] = {-1, -2, -3};
  storeWorkspaceLimits(plus, minus);
  for (const TrackList* list : {&previewTrack, &runTrack}) {
    EXPECT_EQ(list->settings.workspaceLimitPlus[2], 3.0f);
    EXPECT_EQ(list->settings.workspaceLimitMinus[1], -2.0f);
  }
}

// A writer killed at random moments while saving in a loop never leaves a file that does not
// load completely: the file is always one of the two versions being written.
TEST(SettingsFile, KilledWriterNeverLeavesAPartialFile) {
  tarnex::test::TempDataDir dir;
  MachineSettings a;
  MachineSettings b = distinctSettings();
  ASSERT_TRUE(saveSettingsFile(a));
  std::mt19937 random(4242);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i) saveSettingsFile(i % 2 ? b : a);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    MachineSettings got;
    ASSERT_EQ(readSettingsFile(datadir::settingsFile(), got), kSettingsFileLines) << round;
    EXPECT_TRUE(got == a || got == b) << round;
  }
}

}  // namespace
}  // namespace tarnex
