// The machine frame and manual control in the window, on the simulated machine in virtual time:
// jog buttons and the ways a continuous jog ends, the exclusive mode and ratio buttons, the hand
// wheel, the return buttons, zero points and work systems (saved and read again at start-up),
// the limit toggle and the lock toggles with their captions.
#include "app/prompter.h"
#include "app/tarnex_form.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "machine/coordinate_file.h"
#include "machine/manual_control.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "sim/sim_machine.h"
#include "tests/app/qt_support.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_data_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace tarnex {
namespace {

class FrameSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    resetRunState();
    setDeviceBackend(&machine);
    setPrompter(&prompts);
  }
  void TearDown() override {
    form.reset();
    setPrompter(nullptr);
    closeDevice();
    setDeviceBackend(nullptr);
    previewTrack.settings = runTrack.settings = MachineSettings{};
    setCurrentUpDownTable(nullptr);
    resetRunState();
  }
  TarnexForm& make() {
    form.reset();
    form = std::make_unique<TarnexForm>();
    return *form;
  }
  std::array<std::int32_t, 4> counters() const { return machine.snapshot().counters; }
  bool moving() const { return (machine.snapshot().status & kStatusMovingMask) != 0; }
  // The paint timer's ticks until a homing has done all its phases and the machine rests.
  void homeToEnd(TarnexForm& f) {
    for (int tick = 0; tick < 20000 && (f.homing.running() || moving()); ++tick) {
      machine.advance(sim::kTicksPerSecond / 25);
      f.paintTimer_slot();
    }
    ASSERT_FALSE(f.homing.running());
  }
  // Presses a jog button and lets the machine run for a while.
  void pressAndRun(QToolButton* b) {
    QTest::mousePress(b, Qt::LeftButton);
    machine.advance(sim::kTicksPerSecond / 2);
  }

  test::TempDataDir dataDir;
  test::RecordingHost host;
  ScriptedPrompter prompts;
  sim::SimMachine machine;
  std::unique_ptr<TarnexForm> form;
};

TEST_F(FrameSlots, JogButtonsRunWhileHeldAndStepOtherwise) {
  TarnexForm& f = make();
  // Start-up: low speed and ratio X1 are the buttons on.
  EXPECT_TRUE(f.lowButton->isChecked());
  EXPECT_TRUE(f.hdSpeedButton1->isChecked());
  for (QToolButton* b : {f.highButton, f.mvButton1, f.mvButton2, f.mvButton3, f.hdSpeedButton2})
    EXPECT_FALSE(b->isChecked());

  // "Y-" at high speed: 0x0004 while held, 0x0000 after the release, and the axis stands.
  f.highButton->click();
  EXPECT_EQ(f.jogMode, kJogHighSpeed);
  EXPECT_FALSE(f.lowButton->isChecked());
  pressAndRun(f.yfMoveButton);
  EXPECT_EQ(machine.snapshot().motionWord, 0x0004);
  EXPECT_TRUE(moving());
  EXPECT_LT(counters()[1], -1000);
  QTest::mouseRelease(f.yfMoveButton, Qt::LeftButton);
  EXPECT_EQ(machine.snapshot().motionWord, 0x0000);
  ASSERT_TRUE(machine.runUntilIdle(sim::kTicksPerSecond));
  EXPECT_EQ(f.jogActive, 0);

  // Limits off: the same jog with bit 13, and the toggle's caption says so.
  f.limitValidButton->click();
  EXPECT_EQ(f.limitValidButton->text(), "limitInvalid");
  pressAndRun(f.yfMoveButton);
  EXPECT_EQ(machine.snapshot().motionWord, 0x2004);
  QTest::mouseRelease(f.yfMoveButton, Qt::LeftButton);
  EXPECT_EQ(machine.snapshot().motionWord, 0x2000);
  f.limitValidButton->click();
  EXPECT_EQ(f.limitValidButton->text(), "limitvalid");
  ASSERT_TRUE(machine.runUntilIdle(sim::kTicksPerSecond));

  // Steps: "0.1" moves 40 steps at 400 steps/mm per press; a press while the step still runs
  // is ignored.
  f.mvButton2->click();
  EXPECT_EQ(f.jogMode, kJogStepMedium);
  EXPECT_FALSE(f.highButton->isChecked());
  const std::int32_t x = counters()[0];
  QTest::mouseClick(f.xzMoveButton, Qt::LeftButton);
  QTest::mouseClick(f.xzMoveButton, Qt::LeftButton);
  ASSERT_TRUE(machine.runUntilIdle());
  EXPECT_EQ(counters()[0], x + 40);
  QTest::mouseClick(f.xfMoveButton, Qt::LeftButton);
  ASSERT_TRUE(machine.runUntilIdle());
  EXPECT_EQ(counters()[0], x);
  // Clicking the mode that is on leaves it on.
  f.mvButton2->click();
  EXPECT_TRUE(f.mvButton2->isChecked());
}

TEST_F(FrameSlots, AContinuousJogEndsWhenItsReleaseCannotArrive) {
  struct Case {
    const char* name;
    std::function<void(TarnexForm&)> trigger;
  };
  const Case cases[] = {
      {"the window loses the focus",
       [](TarnexForm& f) {
         QEvent e(QEvent::WindowDeactivate);
         QApplication::sendEvent(&f, &e);
       }},
      {"a box opens", [](TarnexForm& f) { prompter().warn(&f, "linux Tarnex", "text", "OK"); }},
      {"an enable pattern disables the button", [](TarnexForm& f) { f.disableForMdi(); }},
      {"the hand wheel hides the jog panel", [](TarnexForm& f) { f.hdButton->click(); }},
      {"another touch begins", [](TarnexForm& f) { QTest::mousePress(f.gCodeMsgLabel, Qt::LeftButton); }},
      {"the release was lost and the button is touched again",
       [](TarnexForm& f) { QTest::mousePress(f.zfMoveButton, Qt::LeftButton); }},
      {"the window closes", [](TarnexForm& f) { f.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TarnexForm& f = make();
    f.show();
    pressAndRun(f.zfMoveButton);
    ASSERT_TRUE(moving());
    ASSERT_EQ(f.jogActive, 1);
    c.trigger(f);
    EXPECT_EQ(f.jogActive, 0);
    EXPECT_EQ(machine.snapshot().motionWord & kMotionMoveMask, 0);
    EXPECT_TRUE(machine.runUntilIdle(sim::kTicksPerSecond));
    const std::int32_t z = counters()[2];
    machine.advance(sim::kTicksPerSecond);
    EXPECT_EQ(counters()[2], z);
    QTest::mouseRelease(f.zfMoveButton, Qt::LeftButton);
    machine.runUntilIdle();
  }
}

// The keyboard's jog: a jog key held jogs its axis as the button does, and each way a
// button's jog ends (or fails to start) ends or refuses the key's. Repeats of the held key do
// nothing; the release of another key ends nothing.
TEST_F(FrameSlots, JogKeysRunWhileHeldAndEndAsTheButtonsDo) {
  auto send = [](QEvent::Type type, int key, bool repeat = false) {
    QWidget* target = QApplication::focusWidget();
    QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(target ? target : QApplication::activeWindow(), &e);
  };
  struct Case {
    const char* name;
    int key;
    int axis, sign;  // the axis that must move, and its direction (0: nothing moves)
    std::function<void(TarnexForm&)> meanwhile;  // after the press, before the release
    bool stoppedBeforeRelease;
  };
  auto nothing = [](TarnexForm&) {};
  const Case cases[] = {
      {"Right held: X+", Qt::Key_Right, 0, 1, nothing, false},
      {"Left held: X-", Qt::Key_Left, 0, -1, nothing, false},
      {"Up held: Y+", Qt::Key_Up, 1, 1, nothing, false},
      {"Down held: Y-", Qt::Key_Down, 1, -1, nothing, false},
      {"Page Up held: Z+", Qt::Key_PageUp, 2, 1, nothing, false},
      {"Page Down held: Z-", Qt::Key_PageDown, 2, -1, nothing, false},
      {"repeats and another key's release", Qt::Key_Right, 0, 1,
       [&](TarnexForm&) {
         for (int i = 0; i < 5; ++i) send(QEvent::KeyPress, Qt::Key_Right, true);
         send(QEvent::KeyRelease, Qt::Key_Left);
       },
       false},
      {"the window loses the focus", Qt::Key_Right, 0, 1,
       [](TarnexForm& f) {
         QEvent e(QEvent::WindowDeactivate);
         QApplication::sendEvent(&f, &e);
       },
       true},
      {"a box opens", Qt::Key_Up, 1, 1,
       [](TarnexForm& f) { prompter().warn(&f, "linux Tarnex", "text", "OK"); }, true},
      {"the jog buttons are disabled", Qt::Key_PageDown, 2, -1, [](TarnexForm& f) { f.disableForMdi(); },
       true},
      {"the hand wheel hides the jog panel", Qt::Key_Left, 0, -1, [](TarnexForm& f) { f.hdButton->click(); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TarnexForm& f = make();
    f.show();
    QApplication::setActiveWindow(&f);
    f.curveButton->setFocus();
    QCoreApplication::processEvents();
    const auto before = counters();
    send(QEvent::KeyPress, c.key);
    machine.advance(sim::kTicksPerSecond / 2);
    ASSERT_EQ(f.jogActive, 1);
    c.meanwhile(f);
    machine.advance(sim::kTicksPerSecond / 2);
    const auto held = counters();
    EXPECT_EQ(f.jogActive, c.stoppedBeforeRelease ? 0 : 1);
    send(QEvent::KeyRelease, c.key);
    EXPECT_EQ(f.jogActive, 0);
    EXPECT_EQ(machine.snapshot().motionWord & kMotionMoveMask, 0);
    ASSERT_TRUE(machine.runUntilIdle(sim::kTicksPerSecond));
    const auto after = counters();
    for (int k = 0; k < 3; ++k) {
      if (k == c.axis) {
        EXPECT_GT((held[k] - before[k]) * c.sign, 100) << "axis " << k << " jogged";
      } else {
        EXPECT_EQ(after[k], before[k]) << "axis " << k << " stands";
      }
    }
    machine.advance(sim::kTicksPerSecond);
    EXPECT_EQ(counters(), after) << "nothing moves after the end";
  }
}

TEST_F(FrameSlots, JogKeysStepInTheStepModesAndLeaveTextFieldsAlone) {
  TarnexForm& f = make();
  f.show();
  QApplication::setActiveWindow(&f);
  f.mvButton2->click();  // 0.1 mm: 40 steps a press
  f.curveButton->setFocus();
  QCoreApplication::processEvents();
  auto send = [](QEvent::Type type, int key, bool repeat = false) {
    QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(QApplication::focusWidget(), &e);
  };
  const std::int32_t x = counters()[0];
  send(QEvent::KeyPress, Qt::Key_Right);
  for (int i = 0; i < 3; ++i) send(QEvent::KeyPress, Qt::Key_Right, true);
  send(QEvent::KeyRelease, Qt::Key_Right);
  ASSERT_TRUE(machine.runUntilIdle());
  EXPECT_EQ(counters()[0], x + 40) << "one step a press, however long it is held";
  // In the MDI line the arrows move the text cursor, and nothing else.
  f.MDIEdit->setFocus();
  f.MDIEdit->setText("G0 X1");
  QCoreApplication::processEvents();
  send(QEvent::KeyPress, Qt::Key_Left);
  send(QEvent::KeyRelease, Qt::Key_Left);
  ASSERT_TRUE(machine.runUntilIdle());
  EXPECT_EQ(counters()[0], x + 40);
  EXPECT_EQ(f.MDIEdit->cursorPosition(), 4);
  // While a job runs the jog buttons are off, and so are the keys.
  f.curveButton->setFocus();
  f.showRunningState();
  send(QEvent::KeyPress, Qt::Key_Left);
  send(QEvent::KeyRelease, Qt::Key_Left);
  ASSERT_TRUE(machine.runUntilIdle());
  EXPECT_EQ(counters()[0], x + 40);
  f.showIdleState();
  // The tooltips name the keys.
  EXPECT_TRUE(f.suddenlyStopButton->toolTip().contains("Esc"));
  EXPECT_TRUE(f.pauseButton->toolTip().contains("Space"));
  EXPECT_TRUE(f.xzMoveButton->toolTip().contains("Right arrow"));
  EXPECT_TRUE(f.zfMoveButton->toolTip().contains("Page Down"));
}

TEST_F(FrameSlots, AfterAJogTheSameEventsStopNothingElse) {
  // A switch search after a jog carries on through a box and a focus loss.
  TarnexForm& f = make();
  f.machZeroValidCheckBox->setChecked(true);
  f.zzMachZeroDirRadioButton->setChecked(true);  // the Z switch is at the top
  f.settingButton->click();
  pressAndRun(f.xzMoveButton);
  QTest::mouseRelease(f.xzMoveButton, Qt::LeftButton);
  ASSERT_TRUE(machine.runUntilIdle());
  f.returnMachZeroButton->click();
  machine.advance(sim::kTicksPerSecond / 2);
  prompter().warn(&f, "linux Tarnex", "text", "OK");
  QEvent e(QEvent::WindowDeactivate);
  QApplication::sendEvent(&f, &e);
  homeToEnd(f);
  EXPECT_EQ(machine.log().toolSteps[0], sim::MachineConfig{}.homeSwitchSteps[0]);
  EXPECT_EQ(machine.snapshot().status & kStatusLimitMask, 0);
}

TEST_F(FrameSlots, HandWheelWordAndRatioFollowTheButtons) {
  TarnexForm& f = make();
  f.yHdButton->setChecked(true);
  f.hdButton->click();
  EXPECT_EQ(machine.snapshot().handWheelWord, 5);
  EXPECT_FALSE(f.hdFrame->isHidden());
  EXPECT_TRUE(f.handCtrlFrame->isHidden());
  f.xHdButton->click();
  f.zHdButton->click();
  EXPECT_EQ(machine.snapshot().handWheelWord, 15);
  f.hdSpeedButton3->click();
  EXPECT_EQ(machine.snapshot().handWheelRatio, 10);
  f.hdSpeedButton2->click();
  EXPECT_EQ(machine.snapshot().handWheelRatio, 4);
  EXPECT_FALSE(f.hdSpeedButton1->isChecked());
  EXPECT_FALSE(f.hdSpeedButton3->isChecked());
  machine.handWheelDetent(3);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{12, 12, 12, 0}));
  f.hdButton->click();
  EXPECT_EQ(machine.snapshot().handWheelWord, 0);
  EXPECT_TRUE(f.hdFrame->isHidden());
  EXPECT_FALSE(f.handCtrlFrame->isHidden());
}

TEST_F(FrameSlots, ZeroPointsAndReturns) {
  TarnexForm& f = make();
  f.mvButton3->click();
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(f.xzMoveButton, Qt::LeftButton);
    ASSERT_TRUE(machine.runUntilIdle());
  }
  QTest::mouseClick(f.zfMoveButton, Qt::LeftButton);
  ASSERT_TRUE(machine.runUntilIdle());
  f.paintTimer_slot();
  f.setMachZero_slot();  // machine zero at X 1200, Z -400
  EXPECT_EQ(f.machineZero[0], 1200);
  QTest::mouseClick(f.xzMoveButton, Qt::LeftButton);
  ASSERT_TRUE(machine.runUntilIdle());
  f.paintTimer_slot();
  f.setWorkZeroButton->click();  // work zero 1 mm further along X, in G54
  EXPECT_EQ(f.workOffset[0], 400);
  EXPECT_EQ(f.g54XEdit->text(), "1.000");
  EXPECT_EQ(runTrack.settings.workOffsets[0][0], 1.0f);
  std::int32_t selected = -1;
  MachineSettings onFile;
  ASSERT_GT(loadCoordinateFile(selected, onFile), 0);
  EXPECT_EQ(onFile.workOffsets[0][0], 1.0f);

  QTest::mouseClick(f.yzMoveButton, Qt::LeftButton);
  QTest::mouseClick(f.yzMoveButton, Qt::LeftButton);  // refused while the first still runs
  ASSERT_TRUE(machine.runUntilIdle());
  f.returnWorkZeroButton->click();
  ASSERT_TRUE(machine.runUntilIdle());
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{1600, 0, -400, 0}));
  f.returnMachZeroButton->click();
  homeToEnd(f);
  EXPECT_EQ(counters(), (std::array<std::int32_t, 4>{1200, 0, -400, 0}));
}

TEST_F(FrameSlots, ARebasingCommitKeepsTheWorkOffsetsAndAsksToHomeAgain) {
  TarnexForm& f = make();
  f.g56YEdit->setText("2");
  f.g56RadioButton->click();
  EXPECT_EQ(f.workOffset[1], 800);
  f.mvButton3->click();
  QTest::mouseClick(f.yzMoveButton, Qt::LeftButton);
  ASSERT_TRUE(machine.runUntilIdle());
  f.paintTimer_slot();
  // A new Y resolution: G56 keeps its 2 mm, now 400 steps; the tool's position is no work zero.
  f.yStepPulseEdit->setText("200");
  f.settingButton->click();
  EXPECT_EQ(f.workOffset[1], 400);
  EXPECT_EQ(f.g56YEdit->text(), "2");
  EXPECT_EQ(host.warnings, std::vector<std::string>{kHomeAgainText});
  std::int32_t selected = -1;
  MachineSettings onFile;
  loadCoordinateFile(selected, onFile);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(onFile.workOffsets[2][1], 2.0f);
}

TEST_F(FrameSlots, TheChosenWorkSystemSetsTheWorkZeroAndSurvivesARestart) {
  MachineSettings c;
  c.workOffsets[1][0] = 10.0f;  // G55 X
  c.workOffsets[2][1] = 5.0f;   // G56 Y
  ASSERT_TRUE(saveCoordinateFile(0, c));
  TarnexForm& f = make();
  f.workOffset[3] = 77;
  // G56's slot with its button off changes nothing.
  f.selG56_slot();
  EXPECT_EQ(selectedWorkSystem.load(), 0);
  EXPECT_EQ(f.workOffset[1], 0);
  // G55 chosen: what its edits show is committed and is the offset in force; A keeps its offset.
  f.g55XEdit->setText("12.5");
  f.g55RadioButton->click();
  EXPECT_EQ(selectedWorkSystem.load(), 1);
  EXPECT_EQ(f.workOffset[0], 5000);
  EXPECT_EQ(f.workOffset[3], 77);
  EXPECT_EQ(runTrack.settings.workOffsets[1][0], 12.5f);
  // A settings commit keeps G55 (it used to save G54).
  f.settingButton->click();
  std::int32_t selected = -1;
  MachineSettings onFile;
  loadCoordinateFile(selected, onFile);
  EXPECT_EQ(selected, 1);
  f.close();

  selectedWorkSystem = 0;
  TarnexForm& again = make();
  EXPECT_EQ(selectedWorkSystem.load(), 1);
  EXPECT_TRUE(again.g55RadioButton->isChecked());
  EXPECT_EQ(again.workOffset[0], 5000) << "the work zero is the selected system's entry";
  EXPECT_EQ(again.workOffset[3], 77) << "A, which the table does not hold, from the position file";
}

TEST_F(FrameSlots, AJogStoppedByASoftLimitNamesTheAxisAndSide) {
  TarnexForm& f = make();
  for (MachineSettings* s : {&previewTrack.settings, &runTrack.settings}) s->workspaceLimitPlus[0] = 2.0f;
  f.sendLimits();
  f.highButton->click();
  QTest::mousePress(f.xzMoveButton, Qt::LeftButton);
  ASSERT_TRUE(machine.runUntilIdle(10 * sim::kTicksPerSecond));
  for (int i = 0; i < 3; ++i) f.displayCurveProcess_slot();
  QTest::mouseRelease(f.xzMoveButton, Qt::LeftButton);
  EXPECT_EQ(counters()[0], 800) << "stopped on the limit: 2 mm at 400 steps/mm";
  QStringList rows;
  for (int i = 0; i < f.parseResultList->count(); ++i) rows << f.parseResultList->item(i)->text();
  EXPECT_TRUE(rows.contains("soft limit X+ reached")) << rows.join("|").toStdString();
  EXPECT_FALSE(rows.contains("soft limit Y+ reached"));
}

TEST_F(FrameSlots, LockTogglesShowTheLockInForce) {
  TarnexForm& f = make();
  f.lockZAxisButton->click();
  EXPECT_TRUE(f.lockZAxisButton->isChecked());
  EXPECT_EQ(f.lockZAxisButton->text(), "zlock");
  EXPECT_EQ(machine.snapshot().lockMask, kLockZ);
  // The machine lock is refused while Z is locked.
  f.lockMachButton->click();
  EXPECT_FALSE(f.lockMachButton->isChecked());
  EXPECT_EQ(f.lockMachButton->text(), "machunlock");
  EXPECT_EQ(machine.snapshot().lockMask, kLockZ);
  // A Z jog counts without moving the tool; unlocking puts the counter back.
  f.mvButton3->click();
  QTest::mouseClick(f.zfMoveButton, Qt::LeftButton);
  ASSERT_TRUE(machine.runUntilIdle());
  EXPECT_EQ(counters()[2], -400);
  f.lockZAxisButton->click();
  EXPECT_FALSE(f.lockZAxisButton->isChecked());
  EXPECT_EQ(f.lockZAxisButton->text(), "zunlock");
  EXPECT_EQ(machine.snapshot().lockMask, kLockNone);
  EXPECT_EQ(counters()[2], 0);
  f.lockMachButton->click();
  EXPECT_EQ(f.lockMachButton->text(), "machlock");
  EXPECT_EQ(machine.snapshot().lockMask, kLockAll);
}

}  // namespace
}  // namespace tarnex
