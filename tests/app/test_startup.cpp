// The whole start-up as the program runs it: application object, data directory seeded from
// the shipped files, catalogue installed, the one window shown maximised, the device message
// through the prompter, and the position file written when the window closes.
#include "app/prompter.h"
#include "app/startup.h"
#include "app/tarnex_form.h"
#include "core/data_dir.h"
#include "tests/app/qt_support.h"
#include "tests/support/temp_data_dir.h"

#include <QApplication>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace tarnex
