// The whole start-up as the program runs it: application object, data directory seeded from
// the shipped files, catalogue installed, the one window shown maximised, the device message
// through the prompter, and the position file written when the window closes.
#include "app/prompter.h"
#include "app/startup.h"
#include "app/stop_signals.h"
#include "app/tarnex_form.h"
#include "core/data_dir.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "sim/sim_machine.h"
#include "tests/app/qt_support.h"
#include "tests/support/temp_data_dir.h"

#include <QApplication>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <vector>
#include <unistd.h>

namespace tarnex {
namespace {

TEST(Startup, SeedsTranslatesShowsTheWindowAndSavesThePositionOnClose) {
  test::TempDataDir dataDir;
  // A fresh, not yet existing data directory below the temporary one.
  const std::string root = dataDir.path() + "machine/tarnex/";
  test::FakeDevice device;
  ScriptedPrompter prompter;

  bool maximised = false;
  QString openCaption, title;
  StartupOptions options;
  options.dataDir = root;
  options.seedDir = TARNEX_SHARE_DIR;
  options.beforeForm = [&] {
    setPrompter(&prompter);
    // Runs once the event loop is up: look at the window, then close it as an operator would.
    QTimer::singleShot(0, [&] {
      maximised = mainForm->isMaximized();
      openCaption = mainForm->openButton->text();
      title = mainForm->windowTitle();
      mainForm->close();
    });
  };
  char name[] = "tarnex";
  char* argv[] = {name, nullptr};
  const int rc = runTarnex(1, argv, options);
  setPrompter(nullptr);

  EXPECT_EQ(rc, 0);
  EXPECT_EQ(mainForm, nullptr);
  EXPECT_TRUE(maximised);
  EXPECT_TRUE(std::filesystem::exists(root + ".tarnex-gb.qm"));
  // The catalogue turns the form's keys into plain English.
  EXPECT_EQ(openCaption, "Open...");
  EXPECT_EQ(title, "Linux Tarnex");
  EXPECT_TRUE(prompter.prompts.empty());  // the (fake) controller is there
  EXPECT_EQ(test::TempDataDir::read(root + ".position"), "1\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n");
}

// Without a controller the device message is shown (through the prompter, titled like every
// box of the window) and the window opens all the same.
TEST(Startup, MissingDeviceIsReportedAndTheWindowOpens) {
  if (access(kDevicePath, F_OK) == 0) GTEST_SKIP() << "a controller is attached";
  test::TempDataDir dataDir;
  ScriptedPrompter prompter;
  bool shown = false;
  std::size_t promptsBeforeLoop = 99;
  StartupOptions options;
  options.dataDir = dataDir.path();
  options.beforeForm = [&] {
    setPrompter(&prompter);
    QTimer::singleShot(0, [&] {
      promptsBeforeLoop = prompter.prompts.size();
      shown = mainForm->isVisible() && mainForm->isMaximized();
      mainForm->close();
    });
  };
  char name[] = "tarnex";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(runTarnex(1, argv, options), 0);
  setPrompter(nullptr);
  EXPECT_TRUE(shown);
  // Shown during construction, before the event loop runs (later start-up steps that need the
  // device may try again and say so again).
  EXPECT_GE(promptsBeforeLoop, 1u);
  ASSERT_GE(prompter.prompts.size(), 1u);
  EXPECT_EQ(prompter.prompts[0].kind, Prompter::Kind::Warning);
  EXPECT_EQ(prompter.prompts[0].title, "linux Tarnex");
  EXPECT_EQ(prompter.prompts[0].text, "Unable to find tarnex_fpga device.\n");
  // Without a seed folder nothing is copied; a missing catalogue is no error.
  EXPECT_FALSE(std::filesystem::exists(dataDir.path() + ".tarnex-gb.qm"));
}

// The service manager stops the program with SIGTERM (a terminal with SIGINT, a closed terminal
// with SIGHUP): the window closes as the operator would close it, so the position file records
// a normal end, and the program ends with status 0.
TEST(Startup, AStopSignalClosesTheWindowCleanly) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    test::TempDataDir dataDir;
    test::FakeDevice device;
    ScriptedPrompter prompter;
    StartupOptions options;
    options.dataDir = dataDir.path();
    options.beforeForm = [&] {
      setPrompter(&prompter);
      QTimer::singleShot(0, [signal] { ::raise(signal); });
    };
    char name[] = "tarnex";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(runTarnex(1, argv, options), 0);
    setPrompter(nullptr);
    EXPECT_EQ(test::TempDataDir::read(dataDir.path() + ".position").substr(0, 2), "1\n");
  }
  // The handlers are gone with the program's window: the default action is back.
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A stop requested once the window is built but before the event loop runs is carried out
// without the loop.
TEST(Startup, AStopSignalBeforeTheEventLoopStillClosesCleanly) {
  test::TempDataDir dataDir;
  test::FakeDevice device;
  ScriptedPrompter prompter;
  StartupOptions options;
  options.dataDir = dataDir.path();
  options.beforeForm = [&] { setPrompter(&prompter); };
  options.withForm = [](TarnexForm&) {
    ::raise(SIGTERM);
    QCoreApplication::processEvents();  // as a box's own event loop would
  };
  char name[] = "tarnex";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(runTarnex(1, argv, options), 0);
  setPrompter(nullptr);
  EXPECT_EQ(test::TempDataDir::read(dataDir.path() + ".position").substr(0, 2), "1\n");
}

// A continuous X+ jog at the high speed, stopped by `stop` (signals raised) 300 ms into it; the
// program's exit status, and the machine and the position file's 13 values at the end.
struct JogStopped {
  int status = -1;
  sim::MachineSnapshot atEnd;
  std::vector<long> lines;
};
JogStopped jogThenStop(void (*stop)()) {
  test::TempDataDir dataDir;
  sim::SimMachine machine;
  ScriptedPrompter prompter;
  StartupOptions options;
  options.dataDir = dataDir.path();
  options.beforeForm = [&] {
    setPrompter(&prompter);
    setDeviceBackend(&machine);
    machine.startRealTime(20);
    QTimer::singleShot(0, [] {
      mainForm->highButton->click();  // continuous jog at the high speed
      mainForm->xHandUp_slot();       // X+, held until released: never here
    });
    QTimer::singleShot(300, stop);
  };
  char name[] = "tarnex";
  char* argv[] = {name, nullptr};
  JogStopped out;
  out.status = runTarnex(1, argv, options);
  setPrompter(nullptr);
  out.atEnd = machine.snapshot();
  machine.stopRealTime();
  setDeviceBackend(nullptr);
  std::istringstream file(test::TempDataDir::read(dataDir.path() + ".position"));
  for (long v; file >> v;) out.lines.push_back(v);
  return out;
}

// Stopped while the machine jogs, the program first stops the machine and saves the position
// only once it stands: the file then holds where the machine is, not a point it has passed. A
// second stop signal while the first stop is under way does not skip that save (a third would
// end the program at once).
TEST(Startup, AStopSignalDuringAJogStopsTheMachineBeforeSavingWhereItStands) {
  for (void (*stop)() : {+[] { ::raise(SIGTERM); }, +[] {
         ::raise(SIGTERM);
         ::raise(SIGTERM);  // the same signal again, before the first is done
       }}) {
    const JogStopped r = jogThenStop(stop);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.atEnd.status & kStatusMovingMask, 0);
    ASSERT_GT(r.atEnd.counters[0], 0) << "the jog did not move";
    ASSERT_EQ(r.lines.size(), 13u);
    EXPECT_EQ(r.lines[0], 1);
    EXPECT_EQ(r.lines[9], r.atEnd.counters[0]);  // the third group: the counters
  }
}

TEST(StartupDeathTest, AThirdStopSignalEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopSignals handlers([] {});
        for (int i = 0; i < kSignalsThatKill; ++i) ::raise(SIGINT);
        std::_Exit(7);  // not reached
      },
      ::testing::KilledBySignal(SIGINT), "");
}

// A stop requested while a start-up box is open (here: no controller) ends the program at once,
// with status 0 and before anything of the session is saved.
TEST(StartupDeathTest, AStopSignalWhileTheWindowIsBuiltEndsAtOnceAndSavesNothing) {
  if (access(kDevicePath, F_OK) == 0) GTEST_SKIP() << "a controller is attached";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDataDir dataDir;
  StartupOptions options;
  options.dataDir = dataDir.path();
  // The box of the missing controller runs its own event loop, which reads the signal.
  options.beforeForm = [] { ::raise(SIGTERM); };
  char name[] = "tarnex";
  char* argv[] = {name, nullptr};
  EXPECT_EXIT(runTarnex(1, argv, options), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(dataDir.path() + ".position"));
}

TEST(Startup, VersionNeedsNoWindowAndNoDataDirectory) {
  test::TempDataDir dataDir;
  StartupOptions options;
  options.dataDir = dataDir.path() + "never/tarnex/";
  options.seedDir = TARNEX_SHARE_DIR;
  options.beforeForm = [] { ADD_FAILURE() << "the program started"; };
  char name[] = "tarnex";
  char version[] = "--version";
  char* argv[] = {name, version, nullptr};
  EXPECT_EQ(runTarnex(2, argv, options), 0);
  EXPECT_FALSE(std::filesystem::exists(dataDir.path() + "never"));
}

}  // namespace
}  // namespace tarnex
