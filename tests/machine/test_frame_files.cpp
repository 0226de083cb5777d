// The coordinate file, the position file with its start-up question, the rebase of a settings
// commit and the soft limits sent to the controller.
#include "machine/coordinate_file.h"
#include "machine/file_problems.h"
#include "machine/machine_frame.h"
#include "machine/position_file.h"
#include "machine/soft_limits.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "device/motion_device.h"
#include "tests/machine/recording_device.h"
#include "tests/support/recording_host.h"
#include "motion/settings_file.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarnex {
namespace {

// Fills the fields that the coordinate file stores with values that mostly differ from the
// defaults and from each other, so a swapped line shows up. Each value is a sum of a few powers of
// two (310.5, 220.25, 0.125), so six decimals hold it exactly and the read-back can be compared
// with ==.
MachineSettings someCoordinates() {
  MachineSettings s;
  const float plus[3] = {310.5f, 220.25f, 40.0f}, minus[3] = {-300.0f, -200.125f, -45.5f};
  for (int a = 0; a < 3; ++a) {
    s.workspaceLimitPlus[a] = plus[a];
    s.workspaceLimitMinus[a] = minus[a];
    s.programScale[a] = 1.0f + 0.5f * static_cast<float>(a);
  }
  // k runs from G54 (0) to G59 (5). The value tells its place: k = 5, a = 2 gives 50 + 2 + 0.125 =
  // 52.125, the G59 Z offset that the round-trip test looks for just before the gauge height.
  for (int k = 0; k < 6; ++k)
    for (int a = 0; a < 3; ++a) s.workOffsets[k][a] = static_cast<float>(10 * k + a) + 0.125f;
  s.graHeight = 25.75f;
  return s;
}

TEST(CoordinateFile, TwentyNineLinesThatReadBack) {
  tarnex::test::TempDataDir dir;
  const MachineSettings s = someCoordinates();
  ASSERT_TRUE(saveCoordinateFile(4, s));
  const std::string text = tarnex::test::TempDataDir::read(datadir::coordinateFile());
  // The selected system comes first, then the plus limits with six decimals: "4\n" is 2
  // characters, and "310.500000\n" and "220.250000\n" are 11 each.
  EXPECT_EQ(text.substr(0, 2 + 11 + 11), "4\n310.500000\n220.250000\n");
  EXPECT_EQ(text.substr(text.size() - 10), "25.750000\n");
  int lines = 0;
  // Counting newline characters, not pieces between them, also proves that the last line is
  // terminated. The 29 lines are 1 selection, 3 plus limits, 3 minus limits, 3 scales, 18 work
  // offsets and 1 gauge height.
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, kCoordinateFileLines);
  // G59 Z is line 28.
  EXPECT_NE(text.find("\n52.125000\n25.750000\n"), std::string::npos);

  MachineSettings back;
  back.stepPulse[0] = 123;  // not a coordinate field: untouched by loading
  std::int32_t selected = 0;
  EXPECT_EQ(loadCoordinateFile(selected, back), kCoordinateFileLines);
  EXPECT_EQ(selected, 4);
  MachineSettings expect = s;
  expect.stepPulse[0] = 123;
  EXPECT_EQ(back, expect);
}

// A missing file is told apart by the result -1. The settings start out non-default here to show
// that loading resets the coordinate fields instead of leaving the old ones, while the selected
// system passed in stays.
TEST(CoordinateFile, MissingFileGivesDefaultsAndKeepsTheSelection) {
  tarnex::test::TempDataDir dir;
  MachineSettings s = someCoordinates();
  std::int32_t selected = 3;
  EXPECT_EQ(loadCoordinateFile(selected, s), -1);
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(s, MachineSettings{});
  EXPECT_EQ(s.workspaceLimitPlus[2], 50.0f);
  EXPECT_EQ(s.workspaceLimitMinus[0], -400.0f);
}

// Every coordinate-file value outside its range keeps the default and is named by its line;
// what the program writes (also at the ends of the ranges) reads back without a problem.
TEST(CoordinateFile, ValuesOutOfRangeKeepTheirDefaultsAndNameTheirLine) {
  tarnex::test::TempDataDir dir;
  const std::string path = datadir::coordinateFile();
  std::string text = "6\n400\n400\n50\n-400\n-400\n-50\n0\ninf\n-1\n";  // lines 1-10
  text += "1e9\nnan\n0\n";                                            // G54 X, Y, Z
  for (int i = 14; i <= 28; ++i) text += "0\n";
  text += "-20000\n";  // gauge height
  tarnex::test::TempDataDir::write(path, text);
  std::int32_t selected = 2;
  MachineSettings s;
  std::vector<valuefile::FileProblem> problems;
  // The result counts the lines read, not the values accepted: it is still 29 although seven of
  // them are refused.
  EXPECT_EQ(loadCoordinateFile(selected, s, &problems), kCoordinateFileLines);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(s, MachineSettings{});
  std::vector<int> lines;
  for (const auto& p : problems) {
    EXPECT_EQ(p.path, path);
    lines.push_back(p.line);
  }
  EXPECT_EQ(lines, (std::vector<int>{1, 8, 9, 10, 11, 12, 29}));

  // Values at the ends of the ranges must survive the trip through text. 0.001f has no exact
  // binary form, but it is written as 0.001000 and parses back to the same float, so == still
  // works.
  MachineSettings edges = someCoordinates();
  edges.workOffsets[5][2] = -10000.0f;
  edges.workspaceLimitPlus[0] = 10000.0f;
  edges.programScale[1] = 0.001f;
  edges.programScale[2] = 1000.0f;
  for (std::int32_t system : {0, 5}) {
    ASSERT_TRUE(saveCoordinateFile(system, edges));
    MachineSettings back;
    // Starts at -1 so that system 0 can only have come from the file; a selection left untouched
    // would fail the comparison below.
    std::int32_t got = -1;
    // The list still holds the seven problems of the damaged file, which would make the check for
    // an empty list fail.
    problems.clear();
    EXPECT_EQ(loadCoordinateFile(got, back, &problems), kCoordinateFileLines);
    EXPECT_EQ(got, system);
    EXPECT_EQ(back, edges);
    EXPECT_TRUE(problems.empty());
  }
}

// One message for everything the start-up found: each replaced line, each file it could not use.
TEST(FileProblems, OneMessageNamesEveryFileAndLine) {
  tarnex::test::TempDataDir dir;
  using Kind = valuefile::FileProblem::Kind;
  // Only the value problems carry a line number; those about a whole file pass 0 and the message
  // shows none. The consequence also depends on the file: an unreadable position file has no
  // defaults to fall back on, so its text speaks of the position not being saved.
  const std::string text = describeFileProblems(
      {{Kind::ValueOutOfRange, datadir::settingsFile(), 5},
       {Kind::ValueOutOfRange, datadir::coordinateFile(), 29},
       {Kind::NotRegular, datadir::coordinateFile(), 0},
       {Kind::Unreadable, datadir::positionFile(), 0}},
      [](const std::string& t) { return t; });
  EXPECT_EQ(text,
            "Some data files could not be used as they are:\n" + datadir::settingsFile() +
                ", line 5: value out of range, the default is used.\n" + datadir::coordinateFile() +
                ", line 29: value out of range, the default is used.\n" + datadir::coordinateFile() +
                " is not a regular file: it is left as it is, the defaults are used, and nothing is saved to it "
                "until the next start.\n" + datadir::positionFile() +
                " cannot be read: it is left as it is, and the position is not saved until the next start.");
  // No problems give an empty string, without the heading line, so a caller can test the text
  // itself to see whether there is anything to show.
  EXPECT_EQ(describeFileProblems({}, [](const std::string& t) { return t; }), "");
}

// The stored position is kept different from workOffset - machineZero (55555 against 1000 + 300 =
// 1300 on axis 0), so that the two answers to the start-up question lead to different frames.
MachineFrame someFrame() {
  MachineFrame f;
  for (int a = 0; a < 4; ++a) {
    f.workOffset[a] = 1000 * (a + 1);
    f.machineZero[a] = -300 - a;
    f.position[a] = 55555 + a;
  }
  return f;
}

TEST(PositionFile, StartUpAfterAnOrderlyEndLoadsTheFrameAndRewritesTheJournal) {
  tarnex::test::TempDataDir dir;
  tarnex::test::RecordingHost host;
  // The leading 1 marks an orderly end. After it come four work offsets, four machine zeros and
  // four positions, 13 lines in all.
  ASSERT_TRUE(savePositionFile(1, someFrame()));
  EXPECT_EQ(tarnex::test::TempDataDir::read(datadir::positionFile()),
            "1\n1000\n2000\n3000\n4000\n-300\n-301\n-302\n-303\n55555\n55556\n55557\n55558\n");
  MachineFrame f;
  ASSERT_TRUE(loadPositionFileAtStartup(f));
  EXPECT_EQ(f, someFrame());
  EXPECT_TRUE(host.questions.empty());
  // Loading turns the marker back to 0 at once. If the program then dies without an orderly save,
  // the next start finds the 0 and asks.
  const std::string after = tarnex::test::TempDataDir::read(datadir::positionFile());
  EXPECT_EQ(after, formatPositionFile(0, someFrame()));
}

TEST(PositionFile, StartUpAfterAnAbnormalEndAsks) {
  tarnex::test::TempDataDir dir;
  tarnex::test::RecordingHost host;
  // "Yes": the stored frame as it is.
  ASSERT_TRUE(savePositionFile(0, someFrame()));
  host.answers = {true};
  MachineFrame yes;
  loadPositionFileAtStartup(yes);
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0], "cnc fei zhenchang jiesu!\njuxu zairu weizhi xinxi?");
  EXPECT_EQ(yes, someFrame());

  // "No": offsets and zero, and position = workOffset - machineZero.
  host.answers = {false};
  // Nothing is saved in between: this load reads the file that the first one left behind, which
  // still starts with 0 and therefore brings up the question again.
  MachineFrame no;
  loadPositionFileAtStartup(no);
  EXPECT_EQ(host.questions.size(), 2u);
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(no.workOffset[a], someFrame().workOffset[a]);
    EXPECT_EQ(no.machineZero[a], someFrame().machineZero[a]);
    EXPECT_EQ(no.position[a], someFrame().workOffset[a] - someFrame().machineZero[a]);
  }
  // The recomputed position goes into the journal too, so the old one is not offered again at the
  // next start.
  EXPECT_EQ(tarnex::test::TempDataDir::read(datadir::positionFile()), formatPositionFile(0, no));

  // A journal cut short before its first line counts as abnormal too.
  tarnex::test::TempDataDir::write(datadir::positionFile(), "");
  MachineFrame empty;
  loadPositionFileAtStartup(empty);
  EXPECT_EQ(host.questions.size(), 3u);
}

TEST(PositionFile, MissingFileKeepsTheFrameAndStartsTheJournal) {
  tarnex::test::TempDataDir dir;
  tarnex::test::RecordingHost host;
  MachineFrame f;
  // The file written here holds the marker 0 and twelve zeros from the untouched frame. With no
  // earlier session to recover, no question is put.
  ASSERT_TRUE(loadPositionFileAtStartup(f));
  EXPECT_EQ(f, MachineFrame{});
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(tarnex::test::TempDataDir::read(datadir::positionFile()),
            "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n");
}

// A journal that exists but cannot be read is never overwritten with zeros: the machine zero and
// the work offsets in it would be lost. A missing one is still started.
TEST(PositionFile, AnUnreadableJournalIsLeftAlone) {
  tarnex::test::TempDataDir dir;
  tarnex::test::RecordingHost host;
  const std::string path = datadir::positionFile();
  // A FIFO stands in for a file that exists but is not regular. A plain blocking open for reading
  // would wait for a writer that never comes, so the loader has to notice the file type without
  // hanging.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  MachineFrame f = someFrame();
  std::vector<valuefile::FileProblem> problems;
  EXPECT_FALSE(loadPositionFileAtStartup(f, &problems));
  EXPECT_EQ(f, someFrame());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].kind, valuefile::FileProblem::Kind::NotRegular);
  EXPECT_TRUE(positionFileLeftAlone());
  // The refusal comes from state that the failed load set, not from the frame, which is valid
  // here.
  EXPECT_FALSE(savePositionFile(1, f));  // also not at close
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  if (::geteuid() != 0) {  // root reads whatever the permissions say
    ::unlink(path.c_str());
    // Written directly through the test helper, because savePositionFile refuses while the journal
    // is being left alone.
    tarnex::test::TempDataDir::write(path, formatPositionFile(1, someFrame()));
    ::chmod(path.c_str(), 0);
    problems.clear();
    EXPECT_FALSE(loadPositionFileAtStartup(f, &problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, valuefile::FileProblem::Kind::Unreadable);
    ::chmod(path.c_str(), 0600);
    // The mode is restored first, as the test could not read the file otherwise. The marker is
    // still 1, so the failed load has not rewritten it as a successful one would.
    EXPECT_EQ(tarnex::test::TempDataDir::read(path), formatPositionFile(1, someFrame()));
  }

  // The next start with a missing journal starts it again.
  ::unlink(path.c_str());
  MachineFrame fresh;
  // The left-alone state lasts until a later load: finding no file clears it, and the journal is
  // started with zeros.
  EXPECT_TRUE(loadPositionFileAtStartup(fresh, &problems));
  EXPECT_FALSE(positionFileLeftAlone());
  EXPECT_EQ(tarnex::test::TempDataDir::read(path), formatPositionFile(0, MachineFrame{}));
}

// The journal of the frame: written whenever the machine has come to rest with a changed frame,
// at most once a second, as a journal (first line 0).
TEST(PositionFile, TheJournalIsWrittenWhenTheMachineComesToRestAtMostOnceASecond) {
  tarnex::test::TempDataDir dir;
  const std::string path = datadir::positionFile();
  MachineFrame f;
  f.workOffset[1] = 7;
  PositionJournal journal;
  // Tells the journal which frame counts as stored, so the first tick at rest writes nothing. It
  // does not start the one-second wait: the jog that ends at 80 ms is written at once.
  journal.written(f);
  struct Step {
    const char* what;
    std::int64_t ms;
    std::uint16_t status;
    std::int32_t x;      // position X of the frame
    bool written;
  };
  // Rest is more than status 0: a paused queue counts, and so does Busy without Queued or
  // DirectMotion. After the write at 1400 ms the change seen at 1800 is held back (400 ms) and
  // written at 2400, when exactly 1000 ms have passed, so it is delayed and not lost.
  const Step steps[] = {
      {"at rest as started", 0, 0, 0, false},
      {"a jog under way", 40, kStatusDirectMotion | kStatusBusy, 150, false},
      {"the jog has ended", 80, 0, 200, true},
      {"at rest, nothing changed", 1200, 0, 200, false},
      {"a run streaming", 1240, kStatusQueued | kStatusBusy, 900, false},
      {"paused inside a record", 1400, kStatusQueued | kStatusBusy | kStatusPaused, 1000, true},
      {"the raise after the pause, within the second", 1800, 0, 1000 + 1, false},
      {"the second has passed", 2400, 0, 1001, true},
      {"the queue ran dry", 5000, kStatusBusy, 4000, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    f.position[0] = s.x;
    EXPECT_EQ(journal.tick(s.status, f, s.ms), s.written);
    if (s.written) {
      EXPECT_EQ(tarnex::test::TempDataDir::read(path), formatPositionFile(0, f));
    }
  }
}

// On axis 0 the counter becomes 55555 - (-300) = 55855 and the machine zero becomes 0. The frame's
// position keeps its old value, so it matches the new counters only once it has been refreshed
// from them.
TEST(MachineFrame, RebaseMovesTheMachineZeroIntoTheCounters) {
  MachineFrame f = someFrame();
  std::int32_t counters[4];
  rebaseFrame(f, counters);
  for (int a = 0; a < 4; ++a) {
    const MachineFrame old = someFrame();
    EXPECT_EQ(counters[a], old.position[a] - old.machineZero[a]);
    EXPECT_EQ(f.workOffset[a], old.workOffset[a]);
    EXPECT_EQ(f.machineZero[a], 0);
    EXPECT_EQ(f.position[a], old.position[a]);
  }
}

// Speeds and accelerations leave the meaning of a step count alone, so they need no rebase. A
// change of one step per mm on a single axis, 400 to 401, is enough to need it.
TEST(MachineFrame, RebaseIsNeededForReferenceSwitchesOrAStepPulseChange) {
  MachineSettings before, after;
  EXPECT_FALSE(needsRebase(before, after));
  after.g0Speed = 1;
  after.acc[2] = 1.0f;
  EXPECT_FALSE(needsRebase(before, after));
  for (int a = 0; a < 4; ++a) {
    MachineSettings pulse;
    pulse.stepPulse[a] = 401;
    EXPECT_TRUE(needsRebase(before, pulse)) << a;
  }
  MachineSettings switches;
  switches.machZeroValid = 1;
  EXPECT_TRUE(needsRebase(before, switches));
}

TEST(MachineFrame, SendPositionsLoadsTheCountersAndClosesTheStream) {
  tarnex::test::RecordingHost host;
  tarnex::test::RecordingDevice device;
  ASSERT_EQ(openDevice(false), 0);
  // Mixed signs show that the counters travel as signed 32-bit values, in axis order within one
  // request.
  const std::int32_t p[4] = {1, -2, 3, -4};
  sendPositions(p);
  ASSERT_EQ(device.calls.size(), 2u);
  EXPECT_EQ(device.calls[0].request, request::setPositions);
  for (int a = 0; a < 4; ++a) EXPECT_EQ(device.calls[0].i32(static_cast<std::size_t>(a)), p[a]);
  EXPECT_EQ(device.calls[1].request, request::closeStream);
  closeDevice();
}

TEST(SoftLimits, SentInStepsPlusThenMinusPerAxis) {
  tarnex::test::RecordingHost host;
  tarnex::test::RecordingDevice device;
  ASSERT_EQ(openDevice(false), 0);
  MachineSettings s;  // 400 steps/mm, limits (400, 400, 50) and (-400, -400, -50)
  s.stepPulse[1] = 320;
  s.workspaceLimitMinus[2] = -12.3456f;
  sendLimits(s);
  const unsigned long order[] = {request::setLimitXPlus, request::setLimitXMinus,
                                 request::setLimitYPlus, request::setLimitYMinus,
                                 request::setLimitZPlus, request::setLimitZMinus};
  // Each limit is steps per mm times mm: 400 x 400 = 160000 for X, 320 x 400 = 128000 for Y, 400 x
  // 50 = 20000 for Z. The last is -4938.24 before the cast.
  const std::int32_t steps[] = {160000, -160000, 128000, -128000, 20000,
                                static_cast<std::int32_t>(400.0f * -12.3456f)};
  ASSERT_EQ(device.calls.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(device.calls[static_cast<std::size_t>(i)].request, order[i]);
    EXPECT_EQ(device.calls[static_cast<std::size_t>(i)].i32(), steps[i]);
  }
  EXPECT_EQ(steps[5], -4938);  // truncated toward zero
  // 400 x 1e12 is far beyond 32 bits and converting such a float to an integer directly is
  // undefined in C++, so the result is held at the largest int32.
  EXPECT_EQ(limitSteps(400, 1e12f), 2147483647);
  closeDevice();
}

TEST(SoftLimits, AroundAParsedProgram) {
  ProgramExtents e;
  e.max[0] = 4000;  // 10 mm at 400 steps/mm
  e.min[0] = -2000;
  e.max[2] = 0;
  e.min[2] = -800;
  MachineFrame f;
  f.machineZero[0] = 400;  // 1 mm
  f.workOffset[0] = 800;   // 2 mm
  f.workOffset[2] = -4000;
  const std::uint32_t spm[3] = {400, 400, 400};
  float plus[3], minus[3];
  // Each limit is the program's extent in mm, widened by the margin of 1.5 and shifted by
  // (machineZero + workOffset) / steps per mm. For X the shift is (400 + 800) / 400 = 3, which
  // gives 14.5 and -3.5. Y has no extent and no offsets, so only the margin remains.
  programLimits(e, spm, f, 1.5f, plus, minus);
  EXPECT_FLOAT_EQ(plus[0], 10.0f + 1.5f + 3.0f);
  EXPECT_FLOAT_EQ(minus[0], -5.0f - 1.5f + 3.0f);
  EXPECT_FLOAT_EQ(plus[1], 1.5f);
  EXPECT_FLOAT_EQ(minus[1], -1.5f);
  EXPECT_FLOAT_EQ(plus[2], 0.0f + 1.5f - 10.0f);
  EXPECT_FLOAT_EQ(minus[2], -2.0f - 1.5f - 10.0f);
}

}  // namespace
}  // namespace tarnex

namespace tarnex {
namespace {

// A coordinate or settings file that exists but cannot be read is treated as the position file
// is: left alone for the session (a click on G55 or a settings change saves nothing), named in
// the start-up message, and started afresh at the next start once it is gone.
TEST(FrameFiles, UnreadableCoordinateAndSettingsFilesAreLeftAlone) {
  tarnex::test::TempDataDir dir;
  tarnex::test::RecordingHost host;
  // Both kinds of file go through the same steps, so each entry wraps its own load, save and
  // left-alone query behind a common signature.
  struct File {
    const char* name;
    std::string path;
    std::function<void(std::vector<valuefile::FileProblem>*)> load;
    std::function<bool()> save;
    std::function<bool()> leftAlone;
  };
  const File files[] = {
      {"coordinates", datadir::coordinateFile(),
       [](std::vector<valuefile::FileProblem>* p) {
         std::int32_t selected = 0;
         MachineSettings s;
         loadCoordinateFile(selected, s, p);
       },
       [] { return saveCoordinateFile(1, MachineSettings{}); }, [] { return coordinateFileLeftAlone(); }},
      {"settings", datadir::settingsFile(), [](std::vector<valuefile::FileProblem>* p) { loadSettingsFile(p); },
       [] { return saveSettingsFile(MachineSettings{}); }, [] { return settingsFileLeftAlone(); }},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    // A FIFO and a directory are both refused as not regular. The object is removed at the end of
    // each pass because the next one creates its own at the same path.
    for (const bool fifo : {true, false}) {
      if (fifo) {
        ASSERT_EQ(::mkfifo(f.path.c_str(), 0600), 0);
      } else {
        ASSERT_EQ(::mkdir(f.path.c_str(), 0700), 0);
      }
      std::vector<valuefile::FileProblem> problems;
      f.load(&problems);
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0].path, f.path);
      EXPECT_TRUE(f.leftAlone());
      EXPECT_FALSE(f.save());
      struct stat st {};
      ASSERT_EQ(::lstat(f.path.c_str(), &st), 0);
      EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode)) << "left as it was";
      const std::string text =
          describeFileProblems(problems, [](const std::string& t) { return t; });
      EXPECT_NE(text.find("nothing is saved to it until the next start"), std::string::npos) << text;
      if (fifo) {
        ::unlink(f.path.c_str());
      } else {
        ::rmdir(f.path.c_str());
      }
    }
    if (::geteuid() != 0) {  // root reads whatever the permissions say
      tarnex::test::TempDataDir::write(f.path, "1\n");
      ::chmod(f.path.c_str(), 0);
      std::vector<valuefile::FileProblem> problems;
      f.load(&problems);
      EXPECT_TRUE(f.leftAlone());
      EXPECT_FALSE(f.save());
      ::chmod(f.path.c_str(), 0600);
      EXPECT_EQ(tarnex::test::TempDataDir::read(f.path), "1\n");
      ::unlink(f.path.c_str());
    }
    // Missing at the next start: defaults, and saved again.
    f.load(nullptr);
    // The successful load has to come before the save: it ends the left-alone state that the
    // unreadable file caused, and until then saving is refused.
    EXPECT_FALSE(f.leftAlone());
    EXPECT_TRUE(f.save());
  }
}

}  // namespace
}  // namespace tarnex
