// The window host and the prompter: boxes titled "linux Tarnex" with translated texts,
// answers from the scripted prompter, result rows and posted work arriving on the GUI thread in
// the order they were handed over.
#include "app/prompter.h"
#include "app/window_host.h"
#include "tests/app/qt_support.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTranslator>

#include <gtest/gtest.h>

#include <thread>

namespace tarnex {
namespace {

// A catalogue with one entry, loaded without a file.
class OneEntryTranslator : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (QByteArray(context) == "TarnexForm" && QByteArray(source) == "err22") {
      return "Syntax error";
    }
    return {};
  }
  bool isEmpty() const override { return false; }
};

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    setPrompter(&prompter);
  }
  void TearDown() override { setPrompter(nullptr); }
  ScriptedPrompter prompter;
  WindowHost host;
};

TEST_F(WindowHostTest, WarningsAndQuestionsGoThroughThePrompter) {
  OneEntryTranslator translator;
  QCoreApplication::installTranslator(&translator);
  host.warn("err22");
  host.warn("Unable to find tarnex_fpga device.\n");
  prompter.answers = {0, 1};
  EXPECT_TRUE(host.ask("Continue?"));
  EXPECT_FALSE(host.ask("Continue?"));
  EXPECT_FALSE(host.ask("Dismissed?"));  // an empty script closes the box without an answer
  QCoreApplication::removeTranslator(&translator);

  ASSERT_EQ(prompter.prompts.size(), 5u);
  EXPECT_EQ(prompter.prompts[0].kind, Prompter::Kind::Warning);
  EXPECT_EQ(prompter.prompts[0].title, "linux Tarnex");
  EXPECT_EQ(prompter.prompts[0].text, "Syntax error");
  EXPECT_EQ(prompter.prompts[0].buttons, QStringList{"OK"});
  EXPECT_EQ(prompter.prompts[1].text, "Unable to find tarnex_fpga device.\n");
  EXPECT_EQ(prompter.prompts[2].kind, Prompter::Kind::Question);
  EXPECT_EQ(prompter.prompts[2].buttons, (QStringList{"Yes", "No"}));
}

TEST_F(WindowHostTest, TranslatesInTheMainWindowContext) {
  OneEntryTranslator translator;
  QCoreApplication::installTranslator(&translator);
  EXPECT_EQ(host.translate("err22"), "Syntax error");
  EXPECT_EQ(host.translate("err99"), "err99");  // no entry: the key itself
  QCoreApplication::removeTranslator(&translator);
  EXPECT_EQ(host.translate("err22"), "err22");
}

TEST_F(WindowHostTest, ResultRowsFromAnyThreadArriveInOrderOnTheGuiThread) {
  QListWidget list;
  host.setResultList(&list);
  host.addResultItem("first");
  std::thread worker([this] {
    for (int i = 0; i < 100; ++i) host.addResultItem("row " + std::to_string(i));
  });
  worker.join();
  host.addResultItem("last");
  // Nothing is touched before the GUI thread runs its queue.
  EXPECT_EQ(list.count(), 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(list.count(), 102);
  EXPECT_EQ(list.item(0)->text(), "first");
  EXPECT_EQ(list.item(1)->text(), "row 0");
  EXPECT_EQ(list.item(100)->text(), "row 99");
  EXPECT_EQ(list.item(101)->text(), "last");
}

TEST_F(WindowHostTest, RowsForAListThatIsGoneAreDropped) {
  auto* list = new QListWidget;
  host.setResultList(list);
  host.addResultItem("late");
  delete list;
  QCoreApplication::processEvents();  // must not touch the deleted list
  SUCCEED();
}

TEST_F(WindowHostTest, PostedWorkRunsOnTheGuiThread) {
  const std::thread::id gui = std::this_thread::get_id();
  std::thread::id ranOn;
  int runs = 0;
  std::thread worker([&] {
    host.post([&] {
      ranOn = std::this_thread::get_id();
      ++runs;
    });
  });
  worker.join();
  EXPECT_EQ(runs, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ranOn, gui);
}

}  // namespace
}  // namespace tarnex
