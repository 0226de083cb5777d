// The settings side of the window, with the form offscreen: what start-up loads and sends, the
// position question, committing the setting pages (with and without the rebase), the share
// boxes, the settings panel, coordinates and the soft limits.
#include "app/tarnex_form.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "machine/coordinate_file.h"
#include "machine/machine_frame.h"
#include "machine/position_file.h"
#include "motion/settings_file.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "tests/app/qt_support.h"
#include "tests/machine/recording_device.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_data_dir.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tarnex {
namespace {

using test::RecordingDevice;
using test::TempDataDir;

// The form with the work-zero slot observed: a commit must never call it.
class Form : public TarnexForm {
 public:
  void setWorkZero_slot() override {
    ++workZeroCalls;
    frameAtWorkZero = machineFrame();
  }
  int workZeroCalls = 0;
  MachineFrame frameAtWorkZero;
};

class SettingsSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    resetRunState();
  }
  void TearDown() override {
    form.reset();
    previewTrack.settings = runTrack.settings = MachineSettings{};
    previewTrack.extents = ProgramExtents{};
    setCurrentUpDownTable(nullptr);
    resetRunState();
  }
  Form& make() {
    form = std::make_unique<Form>();
    return *form;
  }
  static std::string text(const QLineEdit* e) { return e->text().toStdString(); }

  TempDataDir dataDir;
  test::RecordingHost host;
  RecordingDevice device;
  std::unique_ptr<Form> form;
};

TEST_F(SettingsSlots, StartUpShowsTheFileAndStoresItWithTheShareRule) {
  MachineSettings onFile;
  onFile.shareUdList = 2;
  onFile.stepPulse[0] = 250;
  onFile.stepPulse[1] = 320;
  onFile.acc[1] = 123.456f;
  onFile.updownStyle = 0;
  onFile.outType = 1;
  onFile.motorPolarity[2] = 1;
  onFile.machZeroDir[0] = 1;
  onFile.machZeroValid = 1;
  onFile.graX = 1.23456f;
  onFile.zeroPolarity[1] = 1;
  onFile.psenPolarity = 1;
  onFile.floatGra = 2;  // a check box is checked only for exactly 1
  TempDataDir::write(datadir::settingsFile(), formatSettingsFile(onFile));

  Form& f = make();
  // Widgets: each axis' own values, in their formats.
  EXPECT_EQ(text(f.xStepPulseEdit), "250");
  EXPECT_EQ(text(f.yStepPulseEdit), "320");
  EXPECT_EQ(text(f.yAccEdit), "123.46");
  EXPECT_EQ(text(f.xMvEdit), "2000.00");
  EXPECT_EQ(text(f.ddaEdit), "1200.00");
  EXPECT_EQ(text(f.graXPositionEdit), "1.235");
  EXPECT_EQ(text(f.mainAxisTimeEdit), "1.000");
  EXPECT_EQ(text(f.g0SpeedEdit), "2000");
  EXPECT_TRUE(f.tAccRadioButton->isChecked());
  EXPECT_TRUE(f.cwRadioButton->isChecked());
  EXPECT_TRUE(f.zfMoterDirRadioButton->isChecked());
  EXPECT_TRUE(f.xzMoterDirRadioButton->isChecked());
  EXPECT_TRUE(f.xzMachZeroDirRadioButton->isChecked());
  EXPECT_TRUE(f.yfMachZeroDirRadioButton->isChecked());
  EXPECT_TRUE(f.yzZeroPolarityRadioButton->isChecked());
  EXPECT_TRUE(f.xfZeroPolarityRadioButton->isChecked());
  EXPECT_TRUE(f.zPsenDirRadioButton->isChecked());
  EXPECT_TRUE(f.fGraPolarityRadioButton->isChecked());
  EXPECT_TRUE(f.machZeroValidCheckBox->isChecked());
  EXPECT_FALSE(f.floatGraCheckBox->isChecked());
  EXPECT_FALSE(f.shareXudlistCheckBox->isChecked());
  EXPECT_TRUE(f.shareYudlistCheckBox->isChecked());
  EXPECT_FALSE(f.shareZudlistCheckBox->isChecked());
  EXPECT_FALSE(f.setMachZeroButton->isEnabled());
  // Track lists: Y's ramp data on every axis.
  for (const TrackList* list : {&previewTrack, &runTrack})
    for (int a = 0; a < 4; ++a) EXPECT_EQ(list->settings.stepPulse[a], 320u);
  // Coordinate defaults shown with three decimals.
  EXPECT_EQ(text(f.xzWorkspaceLimitEdit), "400.000");
  EXPECT_EQ(text(f.zfWorkspaceLimitEdit), "-50.000");
  EXPECT_EQ(text(f.yScaleEdit), "1.000");
  EXPECT_EQ(text(f.g57YEdit), "0.000");
}

TEST_F(SettingsSlots, StartUpSendsCountersStateTableConfigAndLimitsInOrder) {
  MachineFrame stored;
  stored.position[0] = 777;
  stored.position[3] = -5;
  ASSERT_TRUE(savePositionFile(1, stored));
  make();
  EXPECT_TRUE(host.questions.empty());
  std::vector<unsigned long> order;
  for (const auto& c : device.calls) {
    const unsigned long r = c.request;
    if ((r & 0xFFFF) == 0x6C06) order.push_back(request::downloadUpDownTableBase);
    else order.push_back(r);
  }
  const std::vector<unsigned long> expect = {
      request::setPositions,  request::closeStream,   request::setHandWheelRatio,
      request::setHostState,  request::downloadUpDownTableBase, request::setConfigWord,
      request::setLimitXPlus, request::setLimitXMinus, request::setLimitYPlus,
      request::setLimitYMinus, request::setLimitZPlus, request::setLimitZMinus};
  EXPECT_EQ(order, expect);
  EXPECT_EQ(device.calls[0].i32(0), 777);
  EXPECT_EQ(device.calls[0].i32(3), -5);
  EXPECT_EQ(device.calls[2].u16(), 2);
  EXPECT_EQ(device.calls[3].u16(), 1);
  EXPECT_EQ(device.calls[6].i32(), 160000);  // 400 mm at 400 steps/mm
  EXPECT_EQ(device.calls[11].i32(), -20000);
  // The journal now says "running".
  EXPECT_EQ(TempDataDir::read(datadir::positionFile()), formatPositionFile(0, stored));
  // The planner has a confirmed table.
  ASSERT_TRUE(currentUpDownTable());
  EXPECT_NE(currentUpDownTable()->udConfirmedTable[2], 0u);
}

TEST_F(SettingsSlots, StartUpAfterAnAbnormalEndAsksAboutThePosition) {
  MachineFrame stored;
  for (int a = 0; a < 4; ++a) {
    stored.workOffset[a] = 1000 + a;
    stored.machineZero[a] = 300 + a;
    stored.position[a] = 99999;
  }
  ASSERT_TRUE(savePositionFile(0, stored));
  host.answers = {false};
  Form& f = make();
  ASSERT_EQ(host.questions, std::vector<std::string>{kAbnormalEndQuestion});
  for (int a = 0; a < 4; ++a) {
    // X, Y, Z: the selected system's table entry (no coordinate file: 0); A from the file.
    EXPECT_EQ(f.workOffset[a], a == 3 ? 1003 : 0);
    EXPECT_EQ(f.machineZero[a], 300 + a);
    EXPECT_EQ(f.position[a], 700);  // workOffset - machineZero, as the file holds them
  }
  EXPECT_EQ(device.calls[0].request, request::setPositions);
  EXPECT_EQ(device.calls[0].i32(1), 700);
}

// Damaged files: the start-up uses the defaults for the values out of range and says so once,
// naming every file and line.
TEST_F(SettingsSlots, StartUpNamesEveryReplacedLineInOneMessage) {
  std::string settings = formatSettingsFile(MachineSettings{});
  settings.replace(0, settings.find('\n'), "0");  // X step pulse 0
  TempDataDir::write(datadir::settingsFile(), settings);
  TempDataDir::write(datadir::coordinateFile(), "9\n");  // no such work system
  Form& f = make();
  EXPECT_EQ(runTrack.settings.stepPulse[0], 400u);
  EXPECT_EQ(text(f.xStepPulseEdit), "400");
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "Some data files could not be used as they are:\n" + datadir::settingsFile() +
                                  ", line 1: value out of range, the default is used.\n" +
                                  datadir::coordinateFile() +
                                  ", line 1: value out of range, the default is used.");
}

// The position question comes up while the window is still being built; by then the window
// already has the size of what it shows, not of every panel the builder made.
TEST_F(SettingsSlots, TheStartUpQuestionAppearsOverAWindowThatFits) {
  struct MeasuringHost : test::RecordingHost {
    bool ask(const std::string& text) override {
      height = mainForm->height();
      fitting = std::max(mainForm->screen()->availableGeometry().height(),
                         mainForm->minimumSizeHint().height());
      return RecordingHost::ask(text);
    }
    int height = -1, fitting = -1;
  } measuring;
  ASSERT_TRUE(savePositionFile(0, MachineFrame{}));
  make();
  ASSERT_EQ(measuring.questions, std::vector<std::string>{kAbnormalEndQuestion});
  EXPECT_EQ(measuring.height, measuring.fitting);
}

TEST_F(SettingsSlots, CommitWithoutResolutionChangeLeavesTheFrameAlone) {
  Form& f = make();
  for (int a = 0; a < 4; ++a) {
    f.position[a] = 5000 + a;
    f.machineZero[a] = 100 * (a + 1);
  }
  f.g54XEdit->setText("-0.100");  // -40 steps
  f.g54ZEdit->setText("0.250");
  f.saveCoordinateMsg_slot();
  f.workOffset[3] = -160;
  const MachineFrame before = f.machineFrame();
  ASSERT_EQ(before.workOffset[0], -40);
  ASSERT_EQ(before.workOffset[2], 100);
  device.calls.clear();
  f.g0SpeedEdit->setText("3500");
  // Converts to 0, which is out of range: the corner acceleration in force stays, the edit shows
  // it again, and the operator is told which line of the file was not applied.
  f.polylineAccEdit->setText("not a number");
  f.setting_slot();
  EXPECT_EQ(f.machineFrame(), before);
  EXPECT_EQ(f.workZeroCalls, 0);
  EXPECT_TRUE(device.callsOf(request::setPositions).empty());
  EXPECT_EQ(host.warnings, std::vector<std::string>{"Some values are out of range and were not applied:\n" +
                                                    datadir::settingsFile() +
                                                    ", line 39: value out of range, not applied; the "
                                                    "previous value is kept."});
  EXPECT_EQ(runTrack.settings.g0Speed, 3500u);
  EXPECT_EQ(previewTrack.settings.polylineAcc, 2600u);
  EXPECT_EQ(text(f.polylineAccEdit), "2600");
  // Saved, rebuilt and the limits sent again.
  MachineSettings saved;
  ASSERT_EQ(readSettingsFile(datadir::settingsFile(), saved), kSettingsFileLines);
  EXPECT_EQ(saved.g0Speed, 3500u);
  EXPECT_EQ(device.callsOf(request::setConfigWord).size(), 1u);
  EXPECT_EQ(device.callsOf(request::setLimitZMinus).size(), 1u);
}

TEST_F(SettingsSlots, CommitOfANewStepPulseOnAOnlyRebasesAllFourAxes) {
  Form& f = make();
  for (int a = 0; a < 4; ++a) {
    f.position[a] = 5000 + a;
    f.machineZero[a] = 100 * (a + 1);
  }
  f.g54XEdit->setText("-0.100");  // -40 steps
  f.g54ZEdit->setText("0.250");
  f.saveCoordinateMsg_slot();
  f.workOffset[3] = -160;
  const MachineFrame before = f.machineFrame();
  ASSERT_EQ(before.workOffset[0], -40);
  ASSERT_EQ(before.workOffset[2], 100);
  device.calls.clear();
  f.aStepPulseEdit->setText("200");
  f.setting_slot();

  const auto sent = device.callsOf(request::setPositions);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(f.workZeroCalls, 0) << "no work offset is changed behind the operator's back";
  for (int a = 0; a < 4; ++a) {
    // The machine zero goes into the counters: every machine coordinate stays where it was.
    EXPECT_EQ(sent[0].i32(static_cast<std::size_t>(a)), before.position[a] - before.machineZero[a]);
    EXPECT_EQ(f.machineZero[a], 0);
    EXPECT_EQ(f.workOffset[a], before.workOffset[a]) << a;
  }
  EXPECT_EQ(host.warnings, std::vector<std::string>{kHomeAgainText});
  EXPECT_EQ(device.calls[1].request, request::closeStream);  // right after the counters
  EXPECT_EQ(runTrack.settings.stepPulse[3], 200u);
}

TEST_F(SettingsSlots, ShareBoxesAllowAtMostOne) {
  Form& f = make();
  QCheckBox* boxes[] = {f.shareXudlistCheckBox, f.shareYudlistCheckBox, f.shareZudlistCheckBox,
                        f.shareAudlistCheckBox};
  boxes[0]->setChecked(true);
  boxes[3]->setChecked(true);
  f.shareZudlistCheckBox->click();  // checks Z, unchecks the others
  EXPECT_FALSE(boxes[0]->isChecked());
  EXPECT_FALSE(boxes[1]->isChecked());
  EXPECT_TRUE(boxes[2]->isChecked());
  EXPECT_FALSE(boxes[3]->isChecked());
  f.shareZudlistCheckBox->click();  // unchecks Z: none is required
  for (QCheckBox* b : boxes) EXPECT_FALSE(b->isChecked());

  // A commit with Z shared gives every axis Z's ramp data in the track lists.
  f.shareZudlistCheckBox->click();
  f.zStepPulseEdit->setText("640");
  f.setting_slot();
  EXPECT_EQ(runTrack.settings.shareUdList, 3);
  for (int a = 0; a < 4; ++a) EXPECT_EQ(previewTrack.settings.stepPulse[a], 640u);
  EXPECT_EQ(text(f.xStepPulseEdit), "400");
}

TEST_F(SettingsSlots, SettingButtonTogglesBetweenTheSettingsAndTheProcessPanel) {
  Form& f = make();
  f.show();
  f.showSettingButton->click();  // toggled on
  EXPECT_TRUE(f.showSettingButton->isChecked());
  EXPECT_TRUE(f.editParameFrame->isVisible());
  EXPECT_FALSE(f.mainFrame->isVisible());
  EXPECT_FALSE(f.udTableFrame->isVisible());
  f.showSettingButton->click();  // off
  EXPECT_FALSE(f.editParameFrame->isVisible());
  EXPECT_TRUE(f.mainFrame->isVisible());
  EXPECT_FALSE(f.udTableFrame->isVisible());
}

// Without a window manager the window keeps any height it grows to. Swapping the panels must
// never have both on show at once, even for a moment, or the window ends up taller than the
// screen with its status line cut off.
TEST_F(SettingsSlots, SwappingTheRightPanelNeverGrowsTheWindow) {
  Form& f = make();
  f.show();
  f.resize(1280, f.minimumSizeHint().height());
  QCoreApplication::processEvents();
  const int start = f.height();
  f.showSettingButton->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.height(), start);
  f.showSettingButton->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.height(), start);
}

TEST_F(SettingsSlots, CoordinatesRoundTripThroughTheEdits) {
  MachineSettings c;
  c.workspaceLimitPlus[1] = 123.25f;
  c.workOffsets[2][0] = -7.5f;
  c.programScale[2] = 2.0f;
  c.graHeight = 12.125f;
  ASSERT_TRUE(saveCoordinateFile(2, c));
  Form& f = make();
  EXPECT_EQ(selectedWorkSystem.load(), 2);
  EXPECT_TRUE(f.g56RadioButton->isChecked());
  EXPECT_EQ(text(f.yzWorkspaceLimitEdit), "123.250");
  EXPECT_EQ(text(f.g56XEdit), "-7.500");
  EXPECT_EQ(text(f.zScaleEdit), "2.000");
  EXPECT_EQ(text(f.graHeightEdit), "12.125");
  EXPECT_EQ(runTrack.settings.workOffsets[2][0], -7.5f);

  f.g59ZEdit->setText("3.5");
  f.saveCoordinates();
  EXPECT_EQ(previewTrack.settings.workOffsets[5][2], 3.5f);
  MachineSettings back;
  std::int32_t selected = -1;
  ASSERT_EQ(loadCoordinateFile(selected, back), kCoordinateFileLines);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(back.workOffsets[5][2], 3.5f);
  EXPECT_EQ(back.graHeight, 12.125f);

  // A scale of 0 and an offset beyond the range are not applied: what is saved reads back.
  f.xScaleEdit->setText("0");
  f.g55YEdit->setText("1e12");
  f.saveCoordinates();
  EXPECT_EQ(previewTrack.settings.programScale[0], 1.0f);
  EXPECT_EQ(previewTrack.settings.workOffsets[1][1], 0.0f);
  EXPECT_EQ(text(f.xScaleEdit), "1.000");
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find(", line 8: value out of range, not applied"), std::string::npos);
  EXPECT_NE(host.warnings[0].find(", line 15: value out of range, not applied"), std::string::npos);
  std::vector<valuefile::FileProblem> problems;
  ASSERT_EQ(loadCoordinateFile(selected, back, &problems), kCoordinateFileLines);
  EXPECT_TRUE(problems.empty());
}

TEST_F(SettingsSlots, SoftLimitsFromTheEditsOrFromTheParsedProgram) {
  Form& f = make();
  // From the edits.
  device.calls.clear();
  f.xzWorkspaceLimitEdit->setText("100");
  f.setWorkLimit_slot();
  EXPECT_EQ(runTrack.settings.workspaceLimitPlus[0], 100.0f);
  ASSERT_EQ(device.callsOf(request::setLimitXPlus).size(), 1u);
  EXPECT_EQ(device.callsOf(request::setLimitXPlus)[0].i32(), 40000);

  // "depend curve file msg" without a parsed program: refused, the old limits sent again.
  device.calls.clear();
  f.limitCheckBox->setChecked(true);
  f.xzWorkspaceLimitEdit->setText("5");
  f.setWorkLimit_slot();
  EXPECT_EQ(host.warnings, std::vector<std::string>{"file no parse!limit op cancel\n"});
  EXPECT_EQ(runTrack.settings.workspaceLimitPlus[0], 100.0f);
  ASSERT_EQ(device.callsOf(request::setLimitXPlus).size(), 1u);
  EXPECT_EQ(device.callsOf(request::setLimitXPlus)[0].i32(), 40000);

  // With a parsed program: its extents, the margin and the program origin.
  programParsed = true;
  previewTrack.extents.max[0] = 4000;   // 10 mm
  previewTrack.extents.min[0] = -800;   // -2 mm
  f.dxyAxisEdit->setText("1.0");
  f.machineZero[0] = 400;  // 1 mm
  f.workOffset[0] = 800;   // 2 mm
  device.calls.clear();
  f.setWorkLimit_slot();
  EXPECT_FLOAT_EQ(runTrack.settings.workspaceLimitPlus[0], 14.0f);
  EXPECT_FLOAT_EQ(previewTrack.settings.workspaceLimitMinus[0], 0.0f);
  EXPECT_EQ(text(f.xzWorkspaceLimitEdit), "5");  // the edits are not changed
  EXPECT_EQ(device.callsOf(request::setLimitXPlus)[0].i32(), 5600);
}

}  // namespace
}  // namespace tarnex
