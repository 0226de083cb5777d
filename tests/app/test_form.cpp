// The controller: its start-up state, the enable patterns, MDI save and restore, the paint
// timer's polling, the maximised window and the position file written on close.
#include "app/tarnex_form.h"
#include "core/data_dir.h"
#include "core/run_state.h"
#include "motion/track_list.h"
#include "tests/app/qt_support.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_data_dir.h"
#include "track/track_paint.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <unistd.h>
#include <memory>

namespace tarnex {
namespace {

using test::FakeDevice;
using test::qtApp;
using test::WarningCapture;

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtApp();
    resetRunState();
    previewTrack.settings.machZeroValid = 0;
  }
  void TearDown() override {
    form.reset();
    previewTrack.settings = MachineSettings{};
    resetRunState();
  }
  TarnexForm& make() {
    form = std::make_unique<TarnexForm>();
    return *form;
  }

  test::TempDataDir dataDir;
  test::RecordingHost host;
  FakeDevice device;
  std::unique_ptr<TarnexForm> form;
};

TEST_F(FormTest, StartsIdleWithPanelsAndReadOutsAsTheOperatorFirstSeesThem) {
  TarnexForm& f = make();
  EXPECT_TRUE(f.isMaximized());
  EXPECT_TRUE(f.fileBrowser->isHidden());
  EXPECT_TRUE(f.fileMessageFrame->isHidden());
  EXPECT_TRUE(f.editParameFrame->isHidden());
  EXPECT_TRUE(f.udTableFrame->isHidden());
  EXPECT_TRUE(f.hdFrame->isHidden());
  EXPECT_FALSE(f.handCtrlFrame->isHidden());
  EXPECT_EQ(f.parseResultList->count(), 0);
  EXPECT_EQ(f.gCodeIndexList->count(), 0);
  for (QLineEdit* e : {f.filexfEdit, f.filexzEdit, f.fileyfEdit, f.fileyzEdit, f.filezfEdit,
                       f.filezzEdit, f.curveTimeEdit, f.g1AdjustSpeedEdit, f.g0AdjustSpeedEdit,
                       f.breakFileMsgLabel1, f.breakFileMsgLabel6}) {
    EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
  }
  EXPECT_FALSE(f.gCodeLineEdit->isReadOnly());
  EXPECT_TRUE(f.curveButton->isEnabled());
  EXPECT_FALSE(f.pauseButton->isEnabled());
  // Two timers run at 40 ms from the start; the parse timer waits for a parse.
  EXPECT_TRUE(f.displayTimer->isActive());
  EXPECT_TRUE(f.paintTimer->isActive());
  EXPECT_FALSE(f.parseTimer->isActive());
  EXPECT_EQ(f.displayTimer->interval(), 40);
  EXPECT_EQ(f.paintTimer->interval(), 40);
  EXPECT_GT(deviceFd.load(), 0);
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_EQ(mainForm, &f);
  form.reset();
  EXPECT_EQ(mainForm, nullptr);
  EXPECT_EQ(deviceFd.load(), -1);  // the destructor closes the device
}

TEST_F(FormTest, MissingDeviceIsReportedAndTheWindowOpensAllTheSame) {
  setDeviceBackend(nullptr);  // the real node, which this machine does not have
  if (access(kDevicePath, F_OK) == 0) GTEST_SKIP() << "a controller is attached";
  TarnexForm& f = make();
  // The open at start-up reports it, and so does every later attempt (the ramp table upload).
  ASSERT_FALSE(host.warnings.empty());
  for (const std::string& w : host.warnings) EXPECT_EQ(w, "Unable to find tarnex_fpga device.\n");
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(deviceFd.load(), -1);
  setDeviceBackend(&device);
}

// The table of the five patterns: one row per control, columns Idle, Preview, Running, Paused,
// MDI ('1' on, '0' off).
TEST_F(FormTest, EnablePatternsSetEveryStateControl) {
  TarnexForm& f = make();
  const std::map<std::string, const char*> table = {
      {"openButton", "10000"},         {"saveButton", "10000"},
      {"previewButton", "10000"},      {"settingButton", "10000"},
      {"pauseButton", "00110"},        {"curveButton", "10000"},
      {"breakCurveButton", "10000"},   {"toKnifeButton", "11010"},
      {"setWorkLimitButton", "11010"}, {"xyPlaneButton", "10000"},
      {"breakRecordButton", "00010"},  {"breakMoveButton", "11010"},
      {"breakLocalButton", "10000"},   {"highLevelFuncLaunchingButton", "10000"},
      {"loadSysLibButton", "10000"},   {"xReturnMachZeroButton", "11010"},
      {"yReturnMachZeroButton", "11010"}, {"zReturnMachZeroButton", "11010"},
      {"returnMachZeroButton", "11010"}, {"setMachZeroButton", "11000"},
      {"xReturnWorkZeroButton", "11010"}, {"yReturnWorkZeroButton", "11010"},
      {"zReturnWorkZeroButton", "11010"}, {"returnWorkZeroButton", "11010"},
      {"xzMoveButton", "11010"},       {"xfMoveButton", "11010"},
      {"yzMoveButton", "11010"},       {"yfMoveButton", "11010"},
      {"zzMoveButton", "11010"},       {"zfMoveButton", "11010"},
      {"limitValidButton", "11010"},   {"singleBlkCheckBox", "10010"},
      {"nullRunCheckBox", "10010"},    {"rewindButton", "10001"},
      {"lockMachButton", "11010"},     {"lockZAxisButton", "11010"},
  };
  const std::vector<QWidget*> controls = f.stateControls();
  ASSERT_EQ(controls.size(), 36u);
  ASSERT_EQ(table.size(), 36u);

  const std::vector<std::function<void()>> patterns = {
      [&f] { f.showIdleState(); }, [&f] { f.showPreviewState(); },
      [&f] { f.showRunningState(); }, [&f] { f.showPausedState(); },
      [&f] { f.disableForMdi(); }};
  for (int p = 0; p < 5; ++p) {
    // Start from the opposite of what the pattern should give, so every control must be set.
    for (QWidget* w : controls) {
      w->setEnabled(table.at(w->objectName().toStdString())[p] != '1');
    }
    patterns[p]();
    for (QWidget* w : controls) {
      const std::string name = w->objectName().toStdString();
      EXPECT_EQ(w->isEnabled(), table.at(name)[p] == '1') << name << " in pattern " << p;
    }
  }

  // Pause caption and toggle: "pause" off except in Paused; MDI leaves it as it was.
  f.showPausedState();
  EXPECT_EQ(f.pauseButton->text(), "resume");
  EXPECT_TRUE(f.pauseButton->isChecked());
  f.disableForMdi();
  EXPECT_EQ(f.pauseButton->text(), "resume");
  EXPECT_TRUE(f.pauseButton->isChecked());
  for (int p = 0; p < 3; ++p) {
    f.showPausedState();
    patterns[p]();
    EXPECT_EQ(f.pauseButton->text(), "pause");
    EXPECT_FALSE(f.pauseButton->isChecked());
  }
}

TEST_F(FormTest, SetMachZeroFollowsTheCommittedReferenceSwitchSetting) {
  TarnexForm& f = make();
  for (int valid : {0, 1}) {
    previewTrack.settings.machZeroValid = valid;
    f.showIdleState();
    EXPECT_EQ(f.setMachZeroButton->isEnabled(), valid == 0) << "Idle, machZeroValid " << valid;
    f.showPreviewState();
    EXPECT_EQ(f.setMachZeroButton->isEnabled(), valid == 0) << "Preview, machZeroValid " << valid;
    f.showPausedState();
    EXPECT_FALSE(f.setMachZeroButton->isEnabled());
    // The edit box alone is not committed and changes nothing.
    f.machZeroValidCheckBox->setChecked(valid == 0);
    f.showIdleState();
    EXPECT_EQ(f.setMachZeroButton->isEnabled(), valid == 0);
  }
}

TEST_F(FormTest, MdiSaveDisableRestoreReturnsEveryControl) {
  TarnexForm& f = make();
  const std::vector<QWidget*> controls = f.stateControls();
  // An uneven state that no pattern produces, including setMachZeroButton both ways.
  for (bool machZeroOn : {false, true}) {
    f.showPausedState();
    for (std::size_t i = 0; i < controls.size(); i += 3) controls[i]->setEnabled(i % 2 == 0);
    f.setMachZeroButton->setEnabled(machZeroOn);
    std::vector<bool> before;
    for (QWidget* w : controls) before.push_back(w->isEnabled());

    f.saveEnableStates();
    f.disableForMdi();
    f.restoreEnableStates();
    for (std::size_t i = 0; i < controls.size(); ++i) {
      EXPECT_EQ(controls[i]->isEnabled(), before[i]) << controls[i]->objectName().toStdString();
    }
  }
  EXPECT_EQ(f.savedEnableControls().size(), 37u);
}

TEST_F(FormTest, ShowNormalLeavesTheWindowMaximised) {
  TarnexForm& f = make();
  ASSERT_TRUE(f.isMaximized());
  f.showNormal();
  EXPECT_TRUE(f.isMaximized());
  // Also through the base class, as a window manager's restore would do it.
  static_cast<QWidget&>(f).showNormal();
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.isMaximized());
}

TEST_F(FormTest, ClosingWritesThePositionFileAndTellsTheController) {
  TarnexForm& f = make();
  // A stale file from an interrupted run, replaced whole.
  test::TempDataDir::write(datadir::positionFile(), "0\n9\n9\n9\n9\n9\n9\n9\n9\n9\n9\n9\n9\n");
  const std::int32_t wo[4] = {100, -200, 300, 0}, mz[4] = {-5, 6, -7, 8},
                     pos[4] = {2147483647, -2147483647 - 1, 0, 42};
  std::copy(wo, wo + 4, f.workOffset);
  std::copy(mz, mz + 4, f.machineZero);
  std::copy(pos, pos + 4, f.position);
  device.words.clear();
  EXPECT_TRUE(f.close());
  EXPECT_EQ(test::TempDataDir::read(datadir::positionFile()),
            "1\n100\n-200\n300\n0\n-5\n6\n-7\n8\n2147483647\n-2147483648\n0\n42\n");
  ASSERT_FALSE(device.words.empty());
  EXPECT_EQ(device.words.back().request, request::setHostState);
  EXPECT_EQ(device.words.back().value, 0);
}

TEST_F(FormTest, ClosingWithoutARunStillWritesFirstLineOne) {
  TarnexForm& f = make();
  EXPECT_TRUE(f.close());
  EXPECT_EQ(test::TempDataDir::read(datadir::positionFile()),
            "1\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n");
}

TEST_F(FormTest, PositionFileThatCannotBeWrittenLeavesTheOldOne) {
  TarnexForm& f = make();
  datadir::setRoot(dataDir.path() + "missing/folder/");
  EXPECT_FALSE(f.savePositionFile(1));
  datadir::setRoot(dataDir.path());
  EXPECT_TRUE(f.close());  // the close itself is never refused
}

TEST_F(FormTest, SlotsTheControllerDoesNotOverridePrintOnlyTheirWarning) {
  TarnexForm& f = make();
  WarningCapture capture;
  f.curveAt_slot();
  f.gotoCurve_slot();
  f.enableAdjustSpeed_slot();
  EXPECT_EQ(capture.take(),
            (QStringList{"TarnexFromBase::curveAt_slot(): Not implemented yet!",
                         "TarnexFromBase::gotoCurve_slot(): Not implemented yet!",
                         "TarnexFromBase::enableAdjustSpeed_slot(): Not implemented yet!"}));
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(FormTest, EditsMarkTheProgramChangedExceptInLargeProgramMode) {
  TarnexForm& f = make();
  f.fileChanged = 0;
  f.gCodeEdit->setPlainText("G0 X1\n");
  EXPECT_EQ(f.fileChanged, 1);
  f.fileChanged = 0;
  f.bigSizeMode = 1;
  f.gCodeEdit->appendPlainText("G1 X2");
  EXPECT_EQ(f.fileChanged, 0);
}

class PaintTimerTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    make();
    // The test drives the ticks itself.
    form->paintTimer->stop();
    form->displayTimer->stop();
  }
};

TEST_F(PaintTimerTest, ReadsPositionsAndStepPeriodWhileTheDeviceIsOpen) {
  TarnexForm& f = *form;
  device.positions[0] = 1000;
  device.positions[1] = -2000;
  device.positions[2] = 30;
  device.positions[3] = -4;
  device.stepPeriod = 999;
  f.g1AdjustSpeedSlider->setValue(4);
  f.paintTimer_slot();
  EXPECT_EQ(f.position[0], 1000);
  EXPECT_EQ(f.position[1], -2000);
  EXPECT_EQ(f.position[2], 30);
  EXPECT_EQ(f.position[3], -4);
  EXPECT_EQ(f.stepPeriod, 249);  // 999 / 4, integer division

  // Closed device: nothing is read and the last values stay.
  closeDevice();
  device.positions[0] = 5;
  f.paintTimer_slot();
  EXPECT_EQ(f.position[0], 1000);
}

TEST_F(PaintTimerTest, MovingMachineLocksTheHandWheelAndTheSettingsDownload) {
  TarnexForm& f = *form;
  for (std::uint16_t status : {0x0004, 0x0008, 0x000C}) {
    device.status = status;
    f.paintTimer_slot();
    EXPECT_FALSE(f.hdButton->isEnabled()) << status;
    EXPECT_FALSE(f.settingButton->isEnabled()) << status;
  }
  device.status = 0x0020;  // busy but not moving: the settings wait until the controller is free
  f.paintTimer_slot();
  EXPECT_TRUE(f.hdButton->isEnabled());
  EXPECT_FALSE(f.settingButton->isEnabled());
  device.status = 0;
  f.paintTimer_slot();
  EXPECT_TRUE(f.settingButton->isEnabled());
}

// After a pause request "resume" stays disabled while the feeder lives or the controller is
// busy; the first tick after both have ended enables it, and "Record" with it.
TEST_F(PaintTimerTest, ResumeAndRecordComeBackOnceThePauseHasSettled) {
  TarnexForm& f = *form;
  f.showPausedState();
  f.pauseButton->setEnabled(false);
  feederRunning = true;
  device.status = 0;
  f.paintTimer_slot();
  EXPECT_FALSE(f.pauseButton->isEnabled());
  EXPECT_FALSE(f.breakRecordButton->isEnabled());

  feederRunning = false;
  for (std::uint16_t busy : {0x0004, 0x0008, 0x0020}) {
    device.status = busy;
    f.paintTimer_slot();
    EXPECT_FALSE(f.pauseButton->isEnabled()) << busy;
    EXPECT_FALSE(f.breakRecordButton->isEnabled()) << busy;
  }
  device.status = 0x1000;  // paused and at rest
  f.paintTimer_slot();
  EXPECT_TRUE(f.pauseButton->isEnabled());
  EXPECT_TRUE(f.breakRecordButton->isEnabled());

  // Not toggled (a run in progress): the pause button is left to run control.
  f.showRunningState();
  f.pauseButton->setEnabled(false);
  f.paintTimer_slot();
  EXPECT_FALSE(f.pauseButton->isEnabled());
  EXPECT_FALSE(f.breakRecordButton->isEnabled());
}

// Counts the paint events the track view receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(PaintTimerTest, TrackIsRepaintedOnEveryThirdTickOnly) {
  TarnexForm& f = *form;
  // The window's scroll area lays its page out in posted events of its own; those settle first.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  PaintCounter counter;
  f.trackPaintWidget->installEventFilter(&counter);
  std::vector<int> repainted;
  for (int tick = 1; tick <= 9; ++tick) {
    counter.paints = 0;
    f.paintTimer_slot();
    QCoreApplication::processEvents();
    if (counter.paints > 0) repainted.push_back(tick);
  }
  EXPECT_EQ(paintTick.load(), 9);
  EXPECT_EQ(repainted, (std::vector<int>{3, 6, 9}));
}

}  // namespace
}  // namespace tarnex
