// The program editor, the parse rows and the canned-cycle launcher, with the form offscreen and
// every file in a temporary data directory: the size rule of the big-size mode, the read-only
// rule, saving, the change check before a preview, loading the same program again, the loader
// with stored extents, the result rows of a preview, the launcher's selection and its jobs.
#include "app/prompter.h"
#include "app/tarnex_form.h"
#include "app/window_host.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "gcode/program_store.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "tests/app/form_globals.h"
#include "tests/app/qt_support.h"
#include "tests/support/temp_data_dir.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

namespace tarnex {
namespace {

using test::FakeDevice;
using test::TempDataDir;
namespace fs = std::filesystem;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A program of exactly `bytes` bytes: "G0 X1" lines, the rest line feeds.
std::string programOfSize(std::size_t bytes) {
  const std::string line = "G0 X1\n";
  std::string s;
  s.reserve(bytes);
  while (s.size() + line.size() <= bytes) s += line;
  s.append(bytes - s.size(), '\n');
  return s;
}

class ProgramSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    resetRunState();
    gcode::store.clearStore();
    gcode::dumpStoreAfterPreview = false;  // no "jl.txt" in the test's working directory
    gcode::selectedProgram = 0;
    gcode::indexOnly = false;
    gcode::runAfterIndex = false;
    gcode::paintAfterPreview = false;
    setPrompter(&prompts);
    form = std::make_unique<TarnexForm>();
    host.setResultList(form->parseResultList);
    host.setDialogParent(form.get());
    setHost(&host);
  }
  void TearDown() override {
    settle();
    form.reset();
    QCoreApplication::processEvents();
    setHost(nullptr);
    setPrompter(nullptr);
    test::resetParseGlobals();
  }

  // Runs the event loop until the parse timer has seen the end of the parse and the editor
  // holds the whole program. The deadline only keeps a broken build from hanging.
  void settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((form && (form->parseTimer->isActive() || form->programLoadPending())) ||
           !parseDone.load()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "parse did not end";
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();  // queued result rows
  }

  QStringList rows() const {
    QStringList r;
    for (int i = 0; i < form->parseResultList->count(); ++i) r << form->parseResultList->item(i)->text();
    return r;
  }

  std::string write(const std::string& name, const std::string& text) {
    const std::string path = data.file(name);
    fs::create_directories(fs::path(path).parent_path());
    TempDataDir::write(path, text);
    return path;
  }

  // Types like an operator: printable keys, and Return for a line feed.
  void typeInEditor(const QString& text) {
    form->gCodeEdit->moveCursor(QTextCursor::End);
    const QStringList lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(form->gCodeEdit, Qt::Key_Return);
      QTest::keyClicks(form->gCodeEdit, lines[i]);
    }
  }

  std::set<std::string> filesInDataDir() const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(data.path())) names.insert(e.path().string());
    return names;
  }

  TempDataDir data;
  FakeDevice device;
  ScriptedPrompter prompts;
  WindowHost host;
  std::unique_ptr<TarnexForm> form;
};

TEST_F(ProgramSlots, TheBrowserOpensInPlaceOfTheEditorAndItsChoiceLoads) {
  const std::string path = write("jobs/a.nc", "G0 X1\n");
  form->parseResultList->addItem("old row");
  form->showSettingButton->setChecked(true);
  form->open_slot();
  EXPECT_FALSE(form->fileBrowser->isHidden());
  EXPECT_TRUE(form->gFileEditFrame->isHidden());
  EXPECT_EQ(form->parseResultList->count(), 0);
  EXPECT_FALSE(form->showSettingButton->isChecked());

  // Closed without a choice: nothing is loaded.
  form->fileBrowser->fileView()->setChosenPath(q(path));
  form->fileSelected(false);
  EXPECT_TRUE(form->fileBrowser->isHidden());
  EXPECT_FALSE(form->gFileEditFrame->isHidden());
  EXPECT_TRUE(form->fileNameLabel->text().isEmpty());

  form->open_slot();
  form->fileSelected(true);
  EXPECT_EQ(form->fileNameLabel->text(), q(path));
  settle();
  EXPECT_EQ(form->gCodeEdit->toPlainText(), "G0 X1\n");
}

// Choosing another program in the browser never drops unsaved edits unasked: "Yes" saves them
// first, "No" drops them, and a save that fails keeps them and their program in the editor.
TEST_F(ProgramSlots, ChoosingAnotherProgramSettlesUnsavedEditsFirst) {
  const std::string a = write("jobs/a.nc", "G0 X1\n");
  const std::string b = write("jobs/b.nc", "G0 Y1\n");
  struct Case {
    int answer;  // 0 "Yes", 1 "No"
    bool failSave;
    const char* aOnDisk;
    const std::string& shown;
  };
  for (const Case c : {Case{0, false, "G0 X1\nG0 X2\n", b}, Case{1, false, "G0 X1\n", b},
                       Case{0, true, nullptr, a}}) {
    SCOPED_TRACE(std::to_string(c.answer) + (c.failSave ? " failing" : ""));
    TempDataDir::write(a, "G0 X1\n");
    ASSERT_TRUE(form->loadProgram(q(a)));
    settle();
    typeInEditor("G0 X2\n");
    if (c.failSave) {
      fs::remove(a);
      fs::create_directory(a);  // nothing can replace a folder by a file
    }
    prompts.prompts.clear();
    prompts.answers = {c.answer};
    form->open_slot();
    form->fileBrowser->fileView()->setChosenPath(q(b));
    form->fileSelected(true);
    settle();
    ASSERT_FALSE(prompts.prompts.empty());
    EXPECT_EQ(prompts.prompts[0].title, "Save?");
    EXPECT_EQ(prompts.prompts[0].buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(prompts.prompts[0].safeButton, 0);
    if (c.aOnDisk) {
      EXPECT_EQ(TempDataDir::read(a), c.aOnDisk);
    }
    EXPECT_EQ(form->fileNameLabel->text(), q(c.shown));
    if (c.failSave) {
      EXPECT_EQ(form->gCodeEdit->toPlainText(), "G0 X1\nG0 X2\n");
      EXPECT_EQ(form->fileChanged, 1);
      fs::remove_all(a);
    }
  }
}

// The browser and a load bring the process panel back in place of the settings; the window
// (which keeps any height it grows to without a window manager) stays as tall as it was.
TEST_F(ProgramSlots, OpeningAndLoadingFromTheSettingsNeverGrowTheWindow) {
  const std::string path = write("jobs/a.nc", "G0 X1\n");
  form->show();
  form->resize(1280, form->minimumSizeHint().height());
  QCoreApplication::processEvents();
  const int start = form->height();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "open" : "load");
    form->showSettingButton->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(form->editParameFrame->isHidden());
    if (pass == 0) {
      form->open_slot();
      QCoreApplication::processEvents();
      EXPECT_EQ(form->height(), start);
      form->fileSelected(false);
    } else {
      ASSERT_TRUE(form->loadProgram(q(path)));
      settle();
      EXPECT_EQ(form->height(), start);
    }
    EXPECT_TRUE(form->editParameFrame->isHidden());
  }
}

TEST_F(ProgramSlots, FilesBelowTwoMillionBytesLoadAndLargerOnesEnterTheBigSizeMode) {
  struct Case {
    std::size_t bytes;
    bool big;
  };
  for (const Case c : {Case{1999999, false}, Case{2000000, true}}) {
    SCOPED_TRACE(c.bytes);
    const std::string text = programOfSize(c.bytes);
    const std::string path = write("jobs/size.nc", text);
    ASSERT_TRUE(form->loadProgram(q(path)));
    settle();
    EXPECT_EQ(form->bigSizeMode, c.big ? 1 : 0);
    EXPECT_EQ(form->fileNameLabel->text(), q(path));
    EXPECT_EQ(form->gCodeEdit->isReadOnly(), c.big);
    if (c.big) {
      // The notice, then the program's first lines, read-only, the first one selected.
      const QStringList shown = form->gCodeEdit->toPlainText().split('\n');
      ASSERT_GE(shown.size(), 40);
      EXPECT_EQ(shown[0], "file too big,into big size mode");
      EXPECT_EQ(shown[1], "at big size mode file no be change,save");
      EXPECT_EQ(shown[2], "G0 X1");
      EXPECT_EQ(form->gCodeEdit->textCursor().selectedText(), "G0 X1");
    } else {
      EXPECT_EQ(form->gCodeEdit->toPlainText().toStdString(), text);
      EXPECT_EQ(form->gCodeEdit->textCursor().position(), 0);
      EXPECT_FALSE(form->gCodeEdit->document()->isUndoAvailable());
    }
    EXPECT_EQ(form->fileChanged, 0);
    EXPECT_EQ(rows(), (QStringList{q(path), "Preview1 Success!"}));

    // Typing changes nothing in the big-size mode, and saving never puts the notice on disk.
    const QString before = form->gCodeEdit->toPlainText();
    typeInEditor("G1 X9");
    if (c.big) {
      EXPECT_EQ(form->gCodeEdit->toPlainText(), before);
      EXPECT_EQ(form->fileChanged, 0);
      form->save_slot();
      EXPECT_EQ(TempDataDir::read(path), text);
    } else {
      EXPECT_EQ(form->fileChanged, 1);
    }
  }
}

TEST_F(ProgramSlots, TheBigSizeModeShowsTheLinesAroundTheCurrentOne) {
  // 400 000 numbered lines (above 2 MB): line N reads "N<N> G0 X1".
  std::string text;
  for (int n = 1; n <= 400000; ++n) text += "N" + std::to_string(n) + " G0 X1\n";
  ASSERT_GE(text.size(), 2000000u);
  const std::string path = write("jobs/big.nc", text);
  ASSERT_TRUE(form->loadProgram(q(path)));
  settle();
  ASSERT_EQ(form->bigSizeMode, 1);
  for (int line : {123457, 123460, 399999, 400000, 1, 257, 256}) {
    SCOPED_TRACE(line);
    form->showBigProgramLine(line);
    EXPECT_EQ(form->gCodeEdit->textCursor().selectedText(), "N" + QString::number(line) + " G0 X1");
    const QStringList shown = form->gCodeEdit->toPlainText().split('\n');
    EXPECT_EQ(shown[0], "file too big,into big size mode");
    EXPECT_LE(shown.size(), 2 + 81 + 1) << "an excerpt, not the file";
  }
  EXPECT_TRUE(form->gCodeEdit->isReadOnly());
  EXPECT_EQ(form->fileChanged, 0);
}

TEST_F(ProgramSlots, ALongProgramStillEnteringTheEditorIsNeitherAnEditNorSavedInPart) {
  const std::string text = programOfSize(1999999);
  const std::string path = write("jobs/long.nc", text);
  ASSERT_TRUE(form->loadProgram(q(path)));
  ASSERT_TRUE(form->programLoadPending());
  EXPECT_TRUE(form->gCodeEdit->isReadOnly());
  QCoreApplication::processEvents();  // a few slices
  EXPECT_EQ(form->fileChanged, 0);
  form->save_slot();
  EXPECT_FALSE(form->programLoadPending());
  EXPECT_EQ(TempDataDir::read(path), text);
  EXPECT_FALSE(form->gCodeEdit->isReadOnly());
}

TEST_F(ProgramSlots, TheDataDirectorysOwnFilesLoadReadOnlyOnlyWithOnlyReadChecked) {
  struct Case {
    const char* name;
    bool onlyRead;
    bool readOnly;
  };
  const Case cases[] = {
      {".rectmiller.nc", true, true},
      {".rectmiller.nc", false, false},
      {"jobs/pocket.nc", true, false},
      {"jobs/pocket.nc", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.onlyRead ? " only read" : " editable"));
    const std::string path = write(c.name, "G0 X1\n");
    form->loadStyleCheckBox->setChecked(c.onlyRead);
    ASSERT_TRUE(form->loadProgram(q(path)));
    settle();
    EXPECT_EQ(form->gCodeEdit->isReadOnly(), c.readOnly);
  }
}

TEST_F(ProgramSlots, AMissingOrUnreadableFileChangesNothing) {
  const std::string path = write("jobs/a.nc", "G0 X1\n");
  ASSERT_TRUE(form->loadProgram(q(path)));
  settle();
  fs::create_directories(data.file("jobs/folder.nc"));
  for (const std::string& bad : {data.file("jobs/none.nc"), data.file("jobs/folder.nc"), std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(form->loadProgram(q(bad)));
    EXPECT_TRUE(parseDone.load());
    EXPECT_EQ(form->fileNameLabel->text(), q(path));
    EXPECT_EQ(form->gCodeEdit->toPlainText(), "G0 X1\n");
  }
}

TEST_F(ProgramSlots, SavingWritesTheEditorTextAndWithNoFileDoesNothing) {
  // No file loaded: nothing is written anywhere, nothing is asked.
  const std::set<std::string> before = filesInDataDir();
  typeInEditor("G0 X5");
  form->save_slot();
  EXPECT_EQ(filesInDataDir(), before);
  EXPECT_TRUE(prompts.prompts.empty());

  const std::string path = write("jobs/a.nc", "G0 X1\n");
  ASSERT_TRUE(form->loadProgram(q(path)));
  settle();
  typeInEditor("G0 X2\n");
  form->save_slot();
  EXPECT_EQ(TempDataDir::read(path), "G0 X1\nG0 X2\n");
  EXPECT_TRUE(prompts.prompts.empty());
  // The file now holds the editor's text: the preview that follows has nothing to ask.
  EXPECT_EQ(form->fileChanged, 0);
  form->preview_slot();
  settle();
  EXPECT_TRUE(prompts.prompts.empty());
  EXPECT_EQ(rows(), (QStringList{q(path), "Preview1 Success!", "Preview2 Success!"}));
}

TEST_F(ProgramSlots, AFailedSaveSaysSoAndKeepsTheEditsMarked) {
  const std::string path = write("jobs/a.nc", "G0 X1\n");
  ASSERT_TRUE(form->loadProgram(q(path)));
  settle();
  typeInEditor("G0 X2\n");
  // Something that cannot be replaced by a file now stands where the program was.
  fs::remove(path);
  fs::create_directory(path);
  form->fileChanged = 0;
  form->save_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].title, "linux Tarnex");
  EXPECT_EQ(form->fileChanged, 1);
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(ProgramSlots, ThePreviewOfEditsSavesThemUsesTheFileOnDiskOrDoesNothing) {
  struct Case {
    int answer;  // 0 "Save", 1 "Preview the saved file", 2 "Cancel", -1 closed
    const char* onDisk;
    bool previewed;
  };
  const Case cases[] = {{0, "G0 X1\nG0 X2\n", true}, {1, "G0 X1\n", true}, {2, "G0 X1\n", false},
                        {-1, "G0 X1\n", false}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string path = write("jobs/a.nc", "G0 X1\n");
    ASSERT_TRUE(form->loadProgram(q(path)));
    settle();
    typeInEditor("G0 X2\n");
    ASSERT_EQ(form->fileChanged, 1);
    prompts.prompts.clear();
    prompts.answers = {c.answer};
    form->preview_slot();
    settle();
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].title, "Save?");
    EXPECT_EQ(prompts.prompts[0].text, "File Changed,\nAre you save?");
    EXPECT_EQ(prompts.prompts[0].buttons, (QStringList{"Save", "Preview the saved file", "Cancel"}));
    EXPECT_EQ(prompts.prompts[0].safeButton, 2) << "a stray Enter or Escape does nothing";
    EXPECT_EQ(TempDataDir::read(path), c.onDisk);
    // The edits are never lost: saved, or still in the editor and still marked.
    EXPECT_EQ(form->gCodeEdit->toPlainText(), "G0 X1\nG0 X2\n");
    EXPECT_EQ(form->fileChanged, c.answer == 0 ? 0 : 1);
    EXPECT_EQ(rows(), c.previewed ? (QStringList{q(path), "Preview1 Success!", "Preview2 Success!"}) : QStringList{});
    EXPECT_TRUE(form->openButton->isEnabled()) << "idle again";
  }
}

TEST_F(ProgramSlots, LoadingTheSameFileAgainResetsTheStartLineAndStartsANewIndex) {
  const std::string path = write("jobs/a.nc", "G0 X1 Y2\nG1 X3 F100\n");
  ASSERT_TRUE(form->loadProgram(q(path)));
  settle();
  form->preview_slot();
  settle();
  ASSERT_FALSE(form->filexzEdit->text().isEmpty());
  form->gCodeLineEdit->setText("25");
  form->parseResultList->addItem("old row");

  ASSERT_FALSE(form->parseTimer->isActive());
  ASSERT_TRUE(form->loadProgram(q(path)));
  // A new file index runs: the loader started its thread and the parse timer that waits for it.
  // parseDone is not looked at here: the thread may already have finished a two-line file.
  EXPECT_TRUE(form->parseTimer->isActive());
  EXPECT_TRUE(gcode::indexOnly.load());
  EXPECT_EQ(form->gCodeLineEdit->text(), "1");
  for (QLineEdit* e : {form->filexfEdit, form->filexzEdit, form->fileyfEdit, form->fileyzEdit,
                       form->filezfEdit, form->filezzEdit, form->curveTimeEdit}) {
    EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
  }
  EXPECT_FALSE(form->openButton->isEnabled());  // preview state while it runs
  EXPECT_EQ(rows(), (QStringList{q(path), "Preview..."}));
  settle();
  EXPECT_EQ(rows(), (QStringList{q(path), "Preview1 Success!"}));
  EXPECT_TRUE(form->openButton->isEnabled());
  // Until the next preview the extents are the soft limits.
  const MachineSettings& s = previewTrack.settings;
  EXPECT_EQ(previewTrack.extents.max[0], static_cast<std::int32_t>(s.workspaceLimitPlus[0] * s.stepPulse[0]));
  EXPECT_EQ(previewTrack.extents.min[2], static_cast<std::int32_t>(s.workspaceLimitMinus[2] * s.stepPulse[2]));
}

TEST_F(ProgramSlots, TheLoaderWithStoredExtentsKeepsTheCurrentFile) {
  const std::string path = write("jobs/a.nc", "G0 X1\n");
  const std::int32_t max[3] = {4000, 800, 0}, min[3] = {0, -400, -200};
  ASSERT_TRUE(form->loadProgramWithExtents(q(path), max, min, 3725.0f));
  settle();
  EXPECT_TRUE(programParsed.load());
  EXPECT_EQ(form->filexzEdit->text(), "10.0");
  EXPECT_EQ(form->fileyfEdit->text(), "-1.0");
  EXPECT_EQ(form->curveTimeEdit->text(), " 1: 2: 5");

  // Current file: no reload, no new parse; with programParsed set nothing changes at all.
  typeInEditor("G0 X2\n");
  const std::int32_t other[3] = {1, 1, 1};
  EXPECT_TRUE(form->loadProgramWithExtents(q(path), other, other, 10.0f));
  EXPECT_TRUE(parseDone.load());
  EXPECT_EQ(form->gCodeEdit->toPlainText(), "G0 X1\nG0 X2\n");
  EXPECT_EQ(previewTrack.extents.max[0], 4000);

  // A file that is not there is reported.
  EXPECT_FALSE(form->loadProgramWithExtents(q(data.file("gone.nc")), nullptr, nullptr, -1.0f));
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].title, "linux Tarnex");
  EXPECT_EQ(prompts.prompts[0].text, "not found break file!\n");
  EXPECT_EQ(form->fileNameLabel->text(), q(path));
}

TEST_F(ProgramSlots, PreviewRowsForSuccessAndForErrors) {
  // Success: both passes, the extents and time, the program list.
  const std::string good = write("jobs/good.nc", "G0 X1 Y2\nG1 X10 F600\nM30\n");
  ASSERT_TRUE(form->loadProgram(q(good)));
  settle();
  EXPECT_EQ(form->gCodeIndexList->count(), 1);
  EXPECT_EQ(form->gCodeIndexList->item(0)->text(), "No. [0] SubProgram");
  form->preview_slot();
  EXPECT_FALSE(form->previewButton->isEnabled());
  settle();
  EXPECT_EQ(rows(), (QStringList{q(good), "Preview1 Success!", "Preview2 Success!"}));
  EXPECT_EQ(form->filexzEdit->text(), "10.0");
  EXPECT_EQ(form->fileyzEdit->text(), "2.0");
  EXPECT_FALSE(form->curveTimeEdit->text().isEmpty());
  EXPECT_TRUE(programParsed.load());
  EXPECT_TRUE(form->previewButton->isEnabled());

  // A syntax error in the index pass: one row with the file, the line and the message, and a
  // double click on it selects that line.
  const std::string bad = write("jobs/bad.nc", "G0 X1\nG1 X\nG0 X2\n");
  ASSERT_TRUE(form->loadProgram(q(bad)));
  settle();
  const QStringList r = rows();
  ASSERT_EQ(r.size(), 3);
  EXPECT_EQ(r[1], "Preview1 found 1 error!");
  EXPECT_TRUE(r[2].startsWith(q(bad) + "(2):")) << r[2].toStdString();
  form->parseResultList->setCurrentRow(2);
  form->errlocal_slot();
  EXPECT_EQ(form->gCodeEdit->textCursor().selectedText(), "G1 X");
  EXPECT_FALSE(programParsed.load());

  // An error of the run pass comes with a successful "Preview1".
  const std::string runError = write("jobs/run.nc", "G0 X1\nG0 X2 F100\n");
  ASSERT_TRUE(form->loadProgram(q(runError)));
  settle();
  form->preview_slot();
  settle();
  const QStringList r2 = rows();
  ASSERT_EQ(r2.size(), 4);
  EXPECT_EQ(r2[1], "Preview1 Success!");
  EXPECT_EQ(r2[2], "Preview2 found 1 error!");
  EXPECT_TRUE(r2[3].startsWith(q(runError) + "(2):")) << r2[3].toStdString();
}

TEST_F(ProgramSlots, TheProgramListAndItsLineInTheEditor) {
  const std::string path =
      write("jobs/sub.nc", "G0 X1\nM98 P100\nM30\nO100\nG1 X5 F100\nM99\n");
  ASSERT_TRUE(form->loadProgram(q(path)));
  settle();
  ASSERT_EQ(form->gCodeIndexList->count(), 2);
  EXPECT_EQ(form->gCodeIndexList->item(0)->text(), "No. [0] SubProgram");
  EXPECT_EQ(form->gCodeIndexList->item(1)->text(), "No. [100] SubProgram");
  form->gCodeIndexList->setCurrentRow(1);
  form->gCodeLocal_slot();
  EXPECT_EQ(form->gCodeEdit->textCursor().selectedText(), "O100");

  form->ShowParseListButton->setChecked(true);
  form->showParseList_slot();
  EXPECT_TRUE(form->fileMessageFrame->isHidden());
  form->ShowParseListButton->setChecked(false);
  form->showParseList_slot();
  EXPECT_FALSE(form->fileMessageFrame->isHidden());
}

TEST_F(ProgramSlots, TheCannedCycleBoxesActAsOneChoice) {
  // Start-up: the rect miller is chosen and only its panel is shown.
  EXPECT_TRUE(form->rectMillerCheckBox->isChecked());
  EXPECT_EQ(form->cannedSelector, 0);
  EXPECT_FALSE(form->rectMillerPlane->isHidden());
  EXPECT_TRUE(form->circularMillerPlane->isHidden());
  EXPECT_TRUE(form->holePlane->isHidden());
  EXPECT_EQ(form->rectMillerHeightEdit->text(), "100.0");
  EXPECT_EQ(form->holeDiameterEdit->text(), "5");

  form->holeCheckBox->click();
  EXPECT_EQ(form->cannedSelector, 2);
  EXPECT_FALSE(form->rectMillerCheckBox->isChecked());
  EXPECT_FALSE(form->circularMillerCheckBox->isChecked());
  EXPECT_FALSE(form->holePlane->isHidden());
  EXPECT_TRUE(form->rectMillerPlane->isHidden());
  EXPECT_TRUE(form->circularMillerPlane->isHidden());

  // Unchecking the only checked box changes nothing.
  form->holeCheckBox->click();
  EXPECT_FALSE(form->holeCheckBox->isChecked());
  EXPECT_EQ(form->cannedSelector, 2);
  EXPECT_FALSE(form->holePlane->isHidden());

  form->circularMillerCheckBox->click();
  EXPECT_EQ(form->cannedSelector, 1);
  EXPECT_FALSE(form->circularMillerPlane->isHidden());
  EXPECT_TRUE(form->holePlane->isHidden());

  // No job files in the data directory: the loader's message, nothing else changes.
  form->launchingHighLevelFunc_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].title, "linux Tarnex");
  EXPECT_EQ(prompts.prompts[0].text, "not found break file!\n");
  EXPECT_TRUE(form->fileNameLabel->text().isEmpty());
  EXPECT_TRUE(parseDone.load());
}

// The three shipped jobs and the library button, with the data directory seeded as the program
// seeds it.
// Choosing another job swaps only the panel of values: the boxes and the launch row stay where
// the operator's finger found them.
TEST_F(ProgramSlots, TheLaunchRowStaysPutWhicheverJobIsChosen) {
  form->resize(1280, 800);
  form->show();
  form->tabWidget4->setCurrentWidget(form->tab_8);
  const QList<QWidget*> fixed = {form->rectMillerCheckBox, form->circularMillerCheckBox,
                                 form->holeCheckBox, form->highLevelFuncLaunchingButton,
                                 form->loadStyleCheckBox, form->loadSysLibButton};
  auto places = [&] {
    QCoreApplication::processEvents();
    QList<QRect> r;
    for (QWidget* w : fixed) r << QRect(w->mapTo(form->tab_8, QPoint(0, 0)), w->size());
    return r;
  };
  const QList<QRect> start = places();
  for (QCheckBox* box : {form->circularMillerCheckBox, form->holeCheckBox, form->rectMillerCheckBox}) {
    SCOPED_TRACE(box->objectName().toStdString());
    box->click();
    EXPECT_EQ(places(), start);
  }
}

TEST_F(ProgramSlots, EachCannedJobLoadsReadOnlyAndPreviewsInsideTheSoftLimits) {
  std::string error;
  ASSERT_TRUE(datadir::seedFrom(TARNEX_SHARE_DIR, &error)) << error;
  form->loadStyleCheckBox->setChecked(true);
  // What the panels' default values make: the tool centre's extents in mm (X, Y, Z min, max);
  // every job starts and ends at work zero.
  struct Job {
    QCheckBox* box;
    std::string file;
    double extentsMm[3][2];
  };
  const double r = 3.175 / 2;  // cutter radius
  const Job jobs[] = {
      // 100 x 100 pocket, 0.1 deep, from work zero
      {form->rectMillerCheckBox, datadir::rectMillerJob(), {{0, 100 - r}, {0, 100 - r}, {-0.1, 5}}},
      // radius 10 pocket, 0.1 deep, around work zero
      {form->circularMillerCheckBox, datadir::circularMillerJob(), {{-(10 - r), 10 - r}, {-(10 - r), 10 - r}, {-0.1, 5}}},
      // diameter 5 hole, 8 deep, around work zero
      {form->holeCheckBox, datadir::holeJob(), {{-(2.5 - r), 2.5 - r}, {-(2.5 - r), 2.5 - r}, {-8, 5}}},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.file);
    job.box->setChecked(false);
    job.box->click();
    form->launchingHighLevelFunc_slot();
    settle();
    EXPECT_TRUE(prompts.prompts.empty());
    EXPECT_EQ(form->fileNameLabel->text(), q(job.file));
    EXPECT_EQ(form->gCodeEdit->toPlainText().toStdString(), TempDataDir::read(job.file));
    EXPECT_TRUE(form->gCodeEdit->isReadOnly());

    // Launching the current job again does not load it again.
    form->launchingHighLevelFunc_slot();
    EXPECT_TRUE(parseDone.load());

    form->preview_slot();
    settle();
    EXPECT_EQ(rows(), (QStringList{q(job.file), "Preview1 Success!", "Preview2 Success!"}));
    EXPECT_GT(previewTrack.estimatedTime, 0.0f);
    const MachineSettings& s = previewTrack.settings;
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_LE(previewTrack.extents.max[k], static_cast<std::int32_t>(s.workspaceLimitPlus[k] * s.stepPulse[k]));
      EXPECT_GE(previewTrack.extents.min[k], static_cast<std::int32_t>(s.workspaceLimitMinus[k] * s.stepPulse[k]));
      EXPECT_NEAR(previewTrack.extents.min[k] / double(s.stepPulse[k]), job.extentsMm[k][0], 0.01);
      EXPECT_NEAR(previewTrack.extents.max[k] / double(s.stepPulse[k]), job.extentsMm[k][1], 0.01);
    }
  }

  form->loadSysLib_slot();
  settle();
  EXPECT_EQ(form->fileNameLabel->text(), q(datadir::systemLibraryFile()));
  EXPECT_EQ(form->gCodeEdit->toPlainText().toStdString(), TempDataDir::read(datadir::systemLibraryFile()));
  EXPECT_EQ(rows(), (QStringList{q(datadir::systemLibraryFile()), "Preview1 Success!"}));
  EXPECT_NE(gcode::store.findProgram(9081), nullptr);
}


// A program of another control stops the file index on its comments: one question offers the
// import; "Yes" writes NAME.tarnex.nc beside it (or into the data directory when its folder is
// read-only), loads that, and lists the changes after its rows; "No" changes nothing.
TEST_F(ProgramSlots, AProgramOfAnotherControlIsImportedOnYes) {
  const fs::path folder = fs::path(data.path()).parent_path().parent_path() / "cam";
  fs::create_directories(folder);
  const std::string source = (folder / "plate.ngc").string();
  TempDataDir::write(source, "G21 G90\nG0 X1 Y2 (rapid)\nG1 Z-1 F100\nM30\n");

  prompts.answers = {1};  // No
  ASSERT_TRUE(form->loadProgram(q(source)));
  settle();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].title, "Import?");
  EXPECT_TRUE(prompts.prompts[0].text.contains("plate.tarnex.nc")) << prompts.prompts[0].text.toStdString();
  EXPECT_FALSE(prompts.prompts[0].text.contains("change where the machine goes"));
  EXPECT_FALSE(prompts.prompts[0].text.contains("exists already"));
  EXPECT_EQ(prompts.prompts[0].safeButton, 1);
  EXPECT_EQ(form->fileNameLabel->text(), q(source));
  EXPECT_FALSE(fs::exists(folder / "plate.tarnex.nc"));
  // The question is asked once for a program.
  form->preview_slot();
  settle();
  EXPECT_EQ(prompts.prompts.size(), 1u);

  // Loaded anew, asked anew? No: once per program; a second program is asked about.
  const std::string second = (folder / "second.nc").string();
  TempDataDir::write(second, "G0 Z10\nG1 Z-1 F100\nG43.1 Z-3 (length)\nG90\nM30\n");
  prompts.answers = {0};  // Yes
  ASSERT_TRUE(form->loadProgram(q(second)));
  settle();
  ASSERT_EQ(prompts.prompts.size(), 2u);
  EXPECT_TRUE(prompts.prompts[1].text.contains("These change where the machine goes:\nline 3: G43.1 dropped"))
      << prompts.prompts[1].text.toStdString();
  const fs::path imported = folder / "second.tarnex.nc";
  ASSERT_TRUE(fs::exists(imported));
  EXPECT_EQ(TempDataDir::read(imported.string()), "G0 Z10\nG1 Z-1 F100\n(length)\nG90\nM30\n");
  EXPECT_EQ(form->fileNameLabel->text(), q(imported.string()));
  EXPECT_EQ(form->gCodeEdit->toPlainText().toStdString(), TempDataDir::read(imported.string()));
  const QStringList r = rows();
  ASSERT_GE(r.size(), 4);
  EXPECT_EQ(r[1], "Preview1 Success!");
  EXPECT_EQ(r[2], "Imported " + q(second) + " as " + q(imported.string()) + ":");
  EXPECT_TRUE(r[3].startsWith("line 3: comment moved")) << r[3].toStdString();
  EXPECT_TRUE(r.last().startsWith("line 3: G43.1 dropped")) << r.last().toStdString();
  // The original stays as it was.
  EXPECT_EQ(TempDataDir::read(second), "G0 Z10\nG1 Z-1 F100\nG43.1 Z-3 (length)\nG90\nM30\n");

  // A folder that takes no new file (a mounted stick): into the data directory. A folder that
  // refuses the name stands in for it where the test runs as root (which may write anywhere).
  const fs::path stick = fs::path(data.path()).parent_path().parent_path() / "stick";
  fs::create_directories(stick);
  const std::string onStick = (stick / "part.nc").string();
  TempDataDir::write(onStick, "G0 X1 (a)\nG1 X2 F100\nM30\n");
  if (geteuid() != 0) fs::permissions(stick, fs::perms::owner_read | fs::perms::owner_exec);
  else fs::create_directories(stick / "part.tarnex.nc" / "taken");
  prompts.answers = {0};
  ASSERT_TRUE(form->loadProgram(q(onStick)));
  settle();
  fs::permissions(stick, fs::perms::owner_all);
  EXPECT_EQ(prompts.prompts.size(), 3u);
  // The folder of that name beside the program counts as an earlier import.
  EXPECT_TRUE(prompts.prompts[2].text.contains("part.tarnex.nc exists already and is replaced.") || geteuid() != 0);
  EXPECT_FALSE(fs::is_regular_file(stick / "part.tarnex.nc"));
  EXPECT_TRUE(fs::is_regular_file(data.file("part.tarnex.nc")));
  EXPECT_EQ(form->fileNameLabel->text(), q(data.file("part.tarnex.nc")));
  EXPECT_EQ(TempDataDir::read(data.file("part.tarnex.nc")), "(a)\nG0 X1\nG1 X2 F100\nM30\n");

  // F on a rapid passes the file index and stops the preview: the question comes then.
  const std::string rapid = (folder / "rapid.nc").string();
  TempDataDir::write(rapid, "G0 X1 F300\nG1 X2\nM30\n");
  prompts.answers = {1};
  ASSERT_TRUE(form->loadProgram(q(rapid)));
  settle();
  EXPECT_EQ(prompts.prompts.size(), 3u);
  form->preview_slot();
  settle();
  ASSERT_EQ(prompts.prompts.size(), 4u);
  EXPECT_EQ(prompts.prompts[3].title, "Import?");
  EXPECT_FALSE(fs::exists(folder / "rapid.tarnex.nc"));
}

// Errors import cannot mend ask nothing.
TEST_F(ProgramSlots, ErrorsImportCannotMendAskNothing) {
  const std::string path = write("bad.nc", "G1 X1 F100\nG2 X10 Y0\nM30\n");
  form->loadProgram(q(path));
  settle();
  form->preview_slot();
  settle();
  EXPECT_TRUE(prompts.prompts.empty());
  const std::string probe = write("probe.nc", "G0 X1 (a)\nG38.2 Z-10 F50\n");
  form->loadProgram(q(probe));
  settle();
  EXPECT_TRUE(prompts.prompts.empty());
}

}  // namespace
}  // namespace tarnex
