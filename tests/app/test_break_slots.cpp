// Break points and tool setting in the window, offscreen, on the simulated machine in virtual
// time and with every file in a temporary data directory: the six summaries at start-up, the
// record and "local to" slots, both gauge methods through "TO Knife" and the paint timer, the
// touch-off without a gauge and the shift of every stored Z reference.
#include "app/prompter.h"
#include "app/tarnex_form.h"
#include "app/window_host.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "gcode/block_words.h"
#include "gcode/parse_runs.h"
#include "gcode/program_store.h"
#include "machine/break_file.h"
#include "machine/coordinate_file.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "machine/direct_moves.h"
#include "motion/updown_table.h"
#include "sim/sim_machine.h"
#include "tests/support/saved_block.h"
#include "tests/app/form_globals.h"
#include "tests/app/qt_support.h"
#include "tests/support/temp_data_dir.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <cstring>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace tarnex {
namespace {

using test::TempDataDir;

QString q(const std::string& s) { return QString::fromStdString(s); }

class BreakSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    resetRunState();
    gcode::store.clearStore();
    gcode::dumpStoreAfterPreview = false;
    gcode::runAfterIndex = false;
    setDeviceBackend(&machine);
    setPrompter(&prompts);
  }
  void TearDown() override {
    settle();
    form.reset();
    QCoreApplication::processEvents();
    setHost(nullptr);
    setPrompter(nullptr);
    closeDevice();
    setDeviceBackend(nullptr);
    setCurrentUpDownTable(nullptr);
    test::resetParseGlobals();
  }
  void makeForm() {
    form = std::make_unique<TarnexForm>();
    host.setResultList(form->parseResultList);
    host.setDialogParent(form.get());
    setHost(&host);
  }
  void settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((form && (form->parseTimer->isActive() || form->programLoadPending())) ||
           !parseDone.load()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "parse did not end";
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
  }
  // The paint timer's ticks in virtual time, until the tool-setting sequence has ended.
  void runToolSetting() {
    for (int tick = 0; tick < 3000 && form->toolSetting.running(); ++tick) {
      machine.advance(sim::kTicksPerSecond / 25);
      form->paintTimer_slot();
    }
    ASSERT_FALSE(form->toolSetting.running());
    machine.runUntilIdle();  // the lift off the gauge
    form->paintTimer_slot();
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = data.file(name);
    TempDataDir::write(path, text);
    return path;
  }
  QStringList rows() const {
    QStringList r;
    for (int i = 0; i < form->parseResultList->count(); ++i)
      r << form->parseResultList->item(i)->text();
    return r;
  }
  // Break point 6 selected, "Curve Break" and then "move Break": neither loads, starts or moves
  // anything, no question is asked, and each adds a row holding `why`.
  void expectBreakPoint6Refused(const std::string& job, const char* why) {
    form->breakPointRadioButton6->setChecked(true);
    form->parseResultList->clear();
    form->breakCurve_slot();
    settle();
    form->movetoBreak_slot();
    machine.runUntilIdle();
    QCoreApplication::processEvents();  // the rows are queued
    EXPECT_FALSE(runActive.load());
    EXPECT_TRUE(prompts.prompts.empty());
    EXPECT_NE(form->fileNameLabel->text(), q(job));  // not loaded either
    for (int a = 0; a < 4; ++a) EXPECT_EQ(readPosition(a), 0) << a;
    const QStringList shown = rows();
    EXPECT_EQ(shown.filter(why).size(), 2) << shown.join(" | ").toStdString();
  }
  void useGauge(int floating) {
    MachineSettings s = runTrack.settings;
    s.graSignalValid = 1;
    s.floatGra = floating;
    s.graX = 5.0f;
    s.graY = 2.5f;
    s.graZUp = 10.0f;
    s.graSpeed = 300.0f;
    storeSettings(s);
  }

  TempDataDir data;
  sim::SimMachine machine;
  ScriptedPrompter prompts;
  WindowHost host;
  std::unique_ptr<TarnexForm> form;
};

TEST_F(BreakSlots, StartUpShowsTheSixSummaries) {
  const std::string job = write("job.nc", "G1 X10 F600\n");
  BreakRecord r;
  r.blockNo = 17;
  r.position[0] = 1000;
  r.position[1] = -200;
  r.position[2] = 4;
  r.fileSize = 12;
  r.path = job;
  ASSERT_TRUE(writeBreakFile(0, r));
  r.fileSize = 11;
  ASSERT_TRUE(writeBreakFile(4, r));
  write(".break2", encodeBreakFile(r).substr(0, 100));
  makeForm();
  EXPECT_EQ(form->breakFileMsgLabel1->text(), q(job + "-->17line"));
  EXPECT_EQ(form->breakFileXEdit1->text(), "2.500");
  EXPECT_EQ(form->breakFileYEdit1->text(), "-0.500");
  EXPECT_EQ(form->breakFileZEdit1->text(), "0.010");
  EXPECT_EQ(form->breakFileMsgLabel5->text(), q(job + " file no pipei"));
  EXPECT_EQ(form->breakFileMsgLabel3->text(), "break record damaged");
  EXPECT_EQ(form->breakFileXEdit3->text(), "");
  for (QLineEdit* e : {form->breakFileMsgLabel2, form->breakFileMsgLabel4, form->breakFileMsgLabel6})
    EXPECT_EQ(e->text(), "no record");
  EXPECT_TRUE(form->breakFileMsgLabel1->isReadOnly());
}

TEST_F(BreakSlots, RecordWritesTheSelectedSlotAndLocalShowsItsLine) {
  makeForm();
  const std::string text = "G0 X1\nG1 X2 F600\nG1 X3\nG1 X4\n";
  const std::string job = write("job.nc", text);
  ASSERT_TRUE(form->loadProgram(q(job)));
  settle();
  test::fillRealSavedBlock(form->savedNode.savedBlock);
  form->savedNode.blockNo = 3;
  form->savedNode.lineNo = 2;
  form->savedNode.start[0] = 800;
  form->savedProgram = 0;
  breakStep = 120;
  form->resumePoint[0] = 1500;
  form->resumePoint[2] = -40;
  form->machineZero[0] = 500;
  previewTrack.extents.max[0] = 1600;
  previewTrack.estimatedTime = 2.5f;

  // No radio button on: nothing is written.
  for (QRadioButton* b : form->breakPointButtons) b->setAutoExclusive(false), b->setChecked(false);
  form->recordBreakpoint_slot();
  BreakRecord back;
  for (int k = 0; k < kBreakSlotCount; ++k) EXPECT_EQ(readBreakFile(k, &back), BreakFileState::Missing);

  form->breakPointRadioButton4->setChecked(true);
  form->recordBreakpoint_slot();
  ASSERT_EQ(readBreakFile(3, &back), BreakFileState::Ok);
  EXPECT_EQ(back.blockNo, 3);
  EXPECT_EQ(back.breakStep, 120);
  EXPECT_EQ(back.position[0], 1000);
  EXPECT_EQ(back.position[2], -40);
  EXPECT_EQ(back.start[0], 800);
  EXPECT_EQ(back.fileSize, static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(back.extents.max[0], 1600);
  EXPECT_EQ(back.estimatedTime, 2.5f);
  EXPECT_EQ(back.path, job);
  EXPECT_EQ(form->breakFileMsgLabel4->text(), q(job + "-->3line"));
  EXPECT_EQ(form->breakFileXEdit4->text(), "2.500");

  // "local to" with another program in the editor: the recorded program comes back, its line
  // selected, the start line set, and nothing starts.
  const std::string other = write("other.nc", "G0 Y1\n");
  ASSERT_TRUE(form->loadProgram(q(other)));
  settle();
  form->localBreakFile_slot();
  settle();
  EXPECT_EQ(form->fileNameLabel->text(), q(job));
  EXPECT_EQ(form->gCodeLineEdit->text(), "3");
  EXPECT_EQ(form->gCodeEdit->textCursor().selectedText(), "G1 X3");
  EXPECT_FALSE(runActive.load());
}

// The work position of a break point is taken in the work system its segment ran in (G56
// here, while G54 is selected), with the table entry rounded to the step as the read-out's
// offset is, and follows the table when it changes.
TEST_F(BreakSlots, ARecordedPointShowsItsMachineAndWorkPositions) {
  makeForm();
  const std::string job = write("job.nc", "G56 G1 X1 F600\nG1 X2\n");
  ASSERT_TRUE(form->loadProgram(q(job)));
  settle();
  form->g54XEdit->setText("5.000");
  form->g56XEdit->setText("-1.2349");  // -493.96 steps: -494 in force (truncated: -493)
  form->g56YEdit->setText("12.3456");  // 4938.24 steps: 4938
  form->g56ZEdit->setText("-0.500");   // -200 steps
  form->saveCoordinateMsg_slot();
  ASSERT_EQ(form->workOffset[0], 2000) << "G54 is the system in force";
  test::fillRealSavedBlock(form->savedNode.savedBlock);
  form->savedNode.blockNo = 1;
  form->savedNode.resume.workSystemIndex = 3;  // G56, as the interpreter counts
  form->machineZero[0] = 500;
  form->machineZero[1] = 300;
  form->resumePoint[0] = 1500;  // machine X 1000 steps
  form->resumePoint[1] = 100;   // machine Y -200 steps
  form->resumePoint[2] = -40;   // machine Z -40 steps
  form->breakPointRadioButton2->setChecked(true);
  form->recordBreakpoint_slot();

  EXPECT_EQ(form->breakFileXEdit2->text(), "2.500");
  EXPECT_EQ(form->breakFileYEdit2->text(), "-0.500");
  EXPECT_EQ(form->breakFileZEdit2->text(), "-0.100");
  // (1000 + 494) / 400, (-200 - 4938) / 400, (-40 + 200) / 400.
  EXPECT_EQ(form->breakFileWorkLabel2->text(), "G56 X3.735 Y-12.845 Z0.400");
  EXPECT_EQ(form->breakFileWorkLabel2->toolTip(),
            "break point in work coordinates G56: X 3.735, Y -12.845, Z 0.400 mm");
  EXPECT_EQ(form->breakFileWorkLabel1->text(), "") << "no record in slot 1";

  // A new table entry moves the work position, not the machine one.
  form->g56XEdit->setText("0");
  form->saveCoordinateMsg_slot();
  EXPECT_EQ(form->breakFileXEdit2->text(), "2.500");
  EXPECT_EQ(form->breakFileWorkLabel2->text(), "G56 X2.500 Y-12.845 Z0.400");
}

TEST_F(BreakSlots, BothGaugeMethodsOnTheSimulatedGauge) {
  makeForm();
  useGauge(0);
  machine.setGaugeZ(2400);  // 6 mm above the work surface the tool rests on
  form->paintTimer_slot();  // positions read

  // First method: the gauge height is measured and saved with the coordinates.
  prompts.answers = {0};
  form->toKnife_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].text, "duidao fangshi xuanzhe\n");
  EXPECT_EQ(prompts.prompts[0].buttons, (QStringList{"one duidao", "tow duidao", "Cancel"}));
  EXPECT_EQ(prompts.prompts[0].safeButton, 2);
  runToolSetting();
  EXPECT_EQ(rows(), (QStringList{"start to one times knife...", "move to knife position,wait...",
                                 "run to knife op...wait", "found knife signal.",
                                 "jilu duidaokuai houdu,kinfe end",
                                 "tool lifted to the approach height"}));
  EXPECT_EQ(machine.snapshot().counters[2], 4000) << "off the gauge, at the approach height (10 mm)";
  EXPECT_EQ(form->graHeightEdit->text(), "6.000");
  EXPECT_EQ(runTrack.settings.graHeight, 6.0f);
  MachineSettings fileSettings;
  std::int32_t selected = 0;
  ASSERT_EQ(loadCoordinateFile(selected, fileSettings), kCoordinateFileLines);
  EXPECT_EQ(fileSettings.graHeight, 6.0f);
  EXPECT_EQ(machine.snapshot().counters[0], 2000);  // over the gauge

  // Second method after a tool change, the new tool 1 mm longer: the gauge now switches at
  // 2000, the Z work zero becomes 2000 - 2400 and every stored Z moves by the change.
  BreakRecord r;
  r.position[2] = 100;
  r.path = "/p.nc";
  ASSERT_TRUE(writeBreakFile(1, r));
  form->g54ZEdit->setText("2.500");  // the Z work zero in force: 1000 steps
  form->saveCoordinateMsg_slot();
  ASSERT_EQ(form->workOffset[2], 1000);
  form->resumePoint[2] = 50;
  form->g56ZEdit->setText("1.000");
  machine.setGaugeZ(2000);
  prompts.answers = {1};
  form->toKnife_slot();
  runToolSetting();
  EXPECT_TRUE(rows().contains("adjust Z zero,kinfe end"));
  // The row says what moved and by how much.
  EXPECT_TRUE(rows().contains("Z references moved by -3.500 mm: work offsets G54-G59, break point 2"))
      << rows().join("|").toStdString();
  EXPECT_EQ(form->workOffset[2], -400);
  EXPECT_EQ(form->g54ZEdit->text(), "-1.000") << "the table entry is the offset in force";
  const int shift = -400 - 1000;
  EXPECT_EQ(form->resumePoint[2], 50 + shift);
  ASSERT_EQ(readBreakFile(1, &r), BreakFileState::Ok);
  EXPECT_EQ(r.position[2], 100 + shift);
  EXPECT_EQ(form->breakFileZEdit2->text(), "-3.250");
  // The committed G56 Z (0) plus the shift; the edit's uncommitted 1.000 is replaced.
  EXPECT_EQ(form->g56ZEdit->text(), "-3.500");
  ASSERT_EQ(loadCoordinateFile(selected, fileSettings), kCoordinateFileLines);
  EXPECT_EQ(fileSettings.workOffsets[2][2], -3.5f);
}

TEST_F(BreakSlots, ClosingTheMethodQuestionStartsNothing) {
  makeForm();
  useGauge(1);
  for (int answer : {-1, 2}) {  // closed, "Cancel"
    prompts.answers = {answer};
    form->toKnife_slot();
    EXPECT_FALSE(form->toolSetting.running());
  }
  // A busy controller: the button does nothing, not even ask.
  moveRelative(4000, 0, 0, 0, 0);
  prompts.prompts.clear();
  form->toKnife_slot();
  EXPECT_TRUE(prompts.prompts.empty());
  ASSERT_TRUE(machine.runUntilIdle());
}

TEST_F(BreakSlots, StopEndsAToolSettingSequence) {
  makeForm();
  useGauge(1);
  prompts.answers = {0};
  form->toKnife_slot();
  machine.advance(sim::kTicksPerSecond / 25);
  form->paintTimer_slot();  // the approach is sent
  ASSERT_EQ(form->toolSetting.toolSetStep, 2);
  form->suddenlyStop_slot();
  EXPECT_FALSE(form->toolSetting.running());
  EXPECT_EQ(rows(), (QStringList{"system suddenly!", "knife op stopped"}));
  // The stopped machine comes to rest: nothing moves it again.
  ASSERT_TRUE(machine.runUntilIdle());
  const auto at = machine.snapshot().counters;
  for (int tick = 0; tick < 50; ++tick) {
    machine.advance(sim::kTicksPerSecond / 25);
    form->paintTimer_slot();
  }
  EXPECT_EQ(machine.snapshot().counters, at);
  EXPECT_EQ(rows().size(), 2);
}

TEST_F(BreakSlots, CurveBreakLoadsTheRecordedProgramAndStartsFromItsSegment) {
  makeForm();
  const std::string job = write("job.nc", "G0 X1\nG1 X2 F600\nG1 X3\nG1 X4\n");
  const std::string other = write("other.nc", "G0 Y1\n");
  ASSERT_TRUE(form->loadProgram(q(other)));
  settle();
  BreakRecord r;
  r.blockNo = 3;
  r.lineNo = 2;
  r.program = 0;
  r.breakStep = 7;
  r.position[0] = 1000;
  r.start[0] = 800;
  r.fileSize = 29;
  r.path = job;
  ASSERT_TRUE(writeBreakFile(1, r));
  form->machineZero[0] = 500;
  form->breakPointRadioButton2->setChecked(true);

  // The program changed since the record: refused with the warning, nothing loaded.
  TempDataDir::write(job, "G0 X1\nG1 X2 F600\nG1 X3\nG1 X4\n ");
  form->breakCurve_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].text, "file length no pipei\n");
  EXPECT_EQ(form->fileNameLabel->text(), q(other));
  EXPECT_FALSE(runActive.load());

  // As recorded: the program is loaded, and the end of its index starts the run from the
  // recorded segment, after asking whether to go to the break point first.
  TempDataDir::write(job, "G0 X1\nG1 X2 F600\nG1 X3\nG1 X4\n");
  prompts.answers = {1};  // "No": start where the tool is
  form->breakCurve_slot();
  EXPECT_EQ(form->fileNameLabel->text(), q(job));
  EXPECT_EQ(form->breakTarget[0], 1500);
  EXPECT_EQ(form->savedNode.blockNo, 3);
  EXPECT_EQ(form->savedNode.start[0], 800);
  EXPECT_EQ(breakStep.load(), 7);
  settle();
  ASSERT_EQ(prompts.prompts.size(), 2u);
  EXPECT_EQ(prompts.prompts[1].text, "current point not is break origin!\nstart to break point?");
  EXPECT_TRUE(runActive.load());
  EXPECT_EQ(form->resumePoint[0], -1500);  // the offset: the tool at 0, the break point at 1500
  // The program was previewed on its way: the remaining time counts down from its plan.
  EXPECT_TRUE(form->runSession.eta.active());
  form->suddenlyStop_slot();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (feederRunning.load() && std::chrono::steady_clock::now() < deadline) {
    machine.advance(sim::kTicksPerSecond / 25);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(feederRunning.load());
}

// Break point 6 of a job that ran to its end says so, and neither "Curve Break" nor "move Break"
// takes the tool back to it: each adds a row and nothing moves or starts.
TEST_F(BreakSlots, AFinishedJobsBreakPointIsShownButNeitherResumedNorMovedTo) {
  const std::string job = write("job.nc", "G0 X1\nG1 X2 F600\nG1 X3\nG1 X4\n");
  BreakRecord r;
  r.blockNo = 4;
  r.lineNo = 3;
  r.position[0] = 1200;
  r.position[2] = -400;
  r.fileSize = 29;
  r.path = job;
  r.finished = true;
  ASSERT_TRUE(writeBreakFile(kAutoBreakSlot, r));
  makeForm();
  EXPECT_EQ(form->breakFileMsgLabel6->text(), q(job + "-->4line, job finished"));
  expectBreakPoint6Refused(job, "ran to its end");
}

// A break point an earlier version recorded part way into a G18 arc (a file without the
// tarnex-xz-arcs line) is shown, but neither "Curve Break" nor "move Break" uses it: each adds a
// row saying why and nothing moves, loads or starts.
TEST_F(BreakSlots, AnEarlierVersionsBreakPointInsideAnXzArcIsNeitherResumedNorMovedTo) {
  const std::string before = "G18\nG0 X5 Z0\n";
  const std::string text = before + "G2 X9 Z0 I2 K0 F600\nG1 X12\n";
  const std::string job = write("job.nc", text);
  BreakRecord r;
  gcode::BlockWords saved = gcode::emptyBlock();
  saved.gCode[1] = 0;
  saved.gCode[2] = 18;
  std::memcpy(r.savedBlock, &saved, sizeof saved);
  r.blockNo = 3;
  r.lineNo = 2;
  r.filePos = static_cast<std::int32_t>(before.size());
  r.breakStep = 300;
  r.position[0] = 2400;
  r.position[2] = 600;
  r.fileSize = static_cast<std::int32_t>(text.size());
  r.path = job;
  ASSERT_FALSE(r.xzArcsCurrent);
  ASSERT_TRUE(writeBreakFile(kAutoBreakSlot, r));
  makeForm();
  EXPECT_EQ(form->breakFileMsgLabel6->text(), q(job + "-->3line"));
  expectBreakPoint6Refused(job, "recorded by an earlier version inside an XZ arc");
}

TEST_F(BreakSlots, TouchOffWithoutAGaugeSetsTheZZeroWhateverTheAnswer) {
  makeForm();
  form->machineZero[2] = 100;
  form->g54ZEdit->setText("0.750");  // 300 steps
  form->saveCoordinateMsg_slot();
  ASSERT_EQ(form->workOffset[2], 300);
  moveRelative(0, 0, 1000, 0, 0);
  ASSERT_TRUE(machine.runUntilIdle());
  form->paintTimer_slot();
  ASSERT_EQ(form->position[2], 1000);

  prompts.answers = {1};  // "No": only the Z zero
  form->toKnife_slot();
  EXPECT_EQ(prompts.prompts.back().text, "shi fuo gen xin dui dao xin xi?\n");
  EXPECT_EQ(form->workOffset[2], 900);
  EXPECT_EQ(form->g54ZEdit->text(), "2.250") << "the selected system's entry holds the new zero";
  EXPECT_EQ(form->g59ZEdit->text(), "0.000");
  EXPECT_EQ(form->parseResultList->item(form->parseResultList->count() - 1)->text(),
            "Z work offset of G54 moved by +1.500 mm");

  form->g54ZEdit->setText("0.750");
  form->saveCoordinateMsg_slot();
  prompts.answers = {0};  // "Yes": the stored references move by the work Z, 600 steps
  form->toKnife_slot();
  EXPECT_EQ(form->workOffset[2], 900);
  EXPECT_EQ(form->g54ZEdit->text(), "2.250");
  EXPECT_EQ(form->g59ZEdit->text(), "1.500");
  EXPECT_EQ(form->parseResultList->item(form->parseResultList->count() - 1)->text(),
            "Z references moved by +1.500 mm: work offsets G54-G59, no break point");
}

}  // namespace
}  // namespace tarnex
