// The machine settings side of TarnexForm: loading settings, coordinates and the machine frame
// at start-up, committing the setting pages (with the rebase of the frame when the step
// resolution or the reference switches change), the setting-page slots, and the soft limits.
//
// The values live in the core (motion/, machine/): this file only moves them between the
// widgets, the files and the two track lists' copies, and tells the controller.
//
// Threads: GUI thread.
#include "app/tarnex_form.h"

#include "core/data_dir.h"
#include "core/host.h"
#include "core/run_state.h"
#include "device/motion_device.h"
#include "machine/break_file.h"
#include "machine/coordinate_file.h"
#include "machine/file_problems.h"
#include "machine/homing.h"
#include "machine/machine_frame.h"
#include "machine/position_file.h"
#include "machine/soft_limits.h"
#include "motion/settings_file.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include <cstring>

namespace tarnex {
namespace {

}  // namespace

const char* const kHomeAgainText =
    "The step resolution or the reference switch setting has changed: the stored machine zero "
    "no longer holds.\nReturn to machine zero before the next job.\nThe work offsets keep their "
    "values in mm.";

namespace {

// Widget texts: integers "%d"; the ramp reals two decimals, the gauge reals three.
void showInt(QLineEdit* e, std::int32_t v) { e->setText(QString::asprintf("%d", v)); }
void showUInt(QLineEdit* e, std::uint32_t v) { showInt(e, static_cast<std::int32_t>(v)); }
void showReal(QLineEdit* e, float v, int decimals) {
  e->setText(QString::asprintf("%.*f", decimals, static_cast<double>(v)));
}

// Edit conversions of a commit: a text that does not convert gives 0, without a message.
std::uint32_t readUInt(const QLineEdit* e) {
  bool ok = false;
  const std::uint32_t v = e->text().trimmed().toUInt(&ok, 10);
  return ok ? v : 0;
}
float readReal(const QLineEdit* e) {
  bool ok = false;
  const float v = e->text().trimmed().toFloat(&ok);
  return ok ? v : 0.0f;
}

// A radio pair shows a 0/1 value: `one` is set for 1, `zero` for 0.
void showPair(QRadioButton* one, QRadioButton* zero, std::int32_t value) {
  if (value == 1) one->setChecked(true);
  else zero->setChecked(true);
}
std::int32_t readPair(const QRadioButton* one) { return one->isChecked() ? 1 : 0; }

// A coordinate edit that still shows the committed value keeps that value at full precision: a
// work zero taken from a step count is committed exactly and shown with three decimals, and
// reading the three decimals back would move it by a fraction of a step.
float readKept(const QLineEdit* e, float committed) {
  if (e->text().trimmed() == QString::asprintf("%.3f", static_cast<double>(committed))) return committed;
  return readReal(e);
}

void showFlag(QCheckBox* c, std::int32_t value) { c->setChecked(value == 1); }
std::int32_t readFlag(const QCheckBox* c) { return c->isChecked() ? 1 : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Widgets <-> settings

struct TarnexForm::SettingWidgets {
  QLineEdit *stepPulse[4], *acc[4], *mv[4], *tv[4], *handHi[4], *handLo[4], *zeroSpeed[4];
  QRadioButton *motorZ[4], *motorF[4], *zeroDirZ[4], *zeroDirF[4];
  QRadioButton *zeroPolZ[3], *zeroPolF[3];
  QCheckBox* share[4];
};

TarnexForm::SettingWidgets TarnexForm::settingWidgets() const {
  return {
      {xStepPulseEdit, yStepPulseEdit, zStepPulseEdit, aStepPulseEdit},
      {xAccEdit, yAccEdit, zAccEdit, aAccEdit},
      {xMvEdit, yMvEdit, zMvEdit, aMvEdit},
      {xTvEdit, yTvEdit, zTvEdit, aTvEdit},
      {xHandHiSpeedEdit, yHandHiSpeedEdit, zHandHiSpeedEdit, aHandHiSpeedEdit},
      {xHandLoSpeedEdit, yHandLoSpeedEdit, zHandLoSpeedEdit, aHandLoSpeedEdit},
      {xZeroSpeedEdit, yZeroSpeedEdit, zZeroSpeedEdit, aZeroSpeedEdit},
      {xzMoterDirRadioButton, yzMoterDirRadioButton, zzMoterDirRadioButton, azMoterDirRadioButton},
      {xfMoterDirRadioButton, yfMoterDirRadioButton, zfMoterDirRadioButton, afMoterDirRadioButton},
      {xzMachZeroDirRadioButton, yzMachZeroDirRadioButton, zzMachZeroDirRadioButton,
       azMachZeroDirRadioButton},
      {xfMachZeroDirRadioButton, yfMachZeroDirRadioButton, zfMachZeroDirRadioButton,
       afMachZeroDirRadioButton},
      {xzZeroPolarityRadioButton, yzZeroPolarityRadioButton, zzZeroPolarityRadioButton},
      {xfZeroPolarityRadioButton, yfZeroPolarityRadioButton, zfZeroPolarityRadioButton},
      {shareXudlistCheckBox, shareYudlistCheckBox, shareZudlistCheckBox, shareAudlistCheckBox},
  };
}

void TarnexForm::showSettings(const MachineSettings& s) {
  const SettingWidgets w = settingWidgets();
  for (int a = 0; a < kAxisCount; ++a) {
    showUInt(w.stepPulse[a], s.stepPulse[a]);
    showReal(w.acc[a], s.acc[a], 2);
    showReal(w.mv[a], s.mv[a], 2);
    showReal(w.tv[a], s.tv[a], 2);
    showUInt(w.handHi[a], s.handHiSpeed[a]);
    showUInt(w.handLo[a], s.handLoSpeed[a]);
    showUInt(w.zeroSpeed[a], s.zeroSpeed[a]);
    // The motor button with z in its name stands for "not inverted" (0).
    showPair(w.motorF[a], w.motorZ[a], s.motorPolarity[a] == 0 ? 0 : 1);
    showPair(w.zeroDirZ[a], w.zeroDirF[a], s.machZeroDir[a]);
    w.share[a]->setChecked(s.shareUdList == a + 1);
  }
  for (int a = 0; a < 3; ++a) showPair(w.zeroPolZ[a], w.zeroPolF[a], s.zeroPolarity[a]);
  showUInt(stepPerEdit, s.stepPer);
  showUInt(dirPulseEdit, s.dirPulse);
  showReal(ddaEdit, s.dda, 2);
  showUInt(defProcessSpeedEdit, s.defProcessSpeed);
  showUInt(maxProcessSpeedEdit, s.maxProcessSpeed);
  showUInt(zUpSpeedEdit, s.zUpSpeed);
  showUInt(zDownSpeedEdit, s.zDownSpeed);
  showUInt(g0SpeedEdit, s.g0Speed);
  showUInt(polylineAccEdit, s.polylineAcc);
  showUInt(returnZeroZHighEdit, s.returnZeroZHigh);
  showReal(graXPositionEdit, s.graX, 3);
  showReal(graYPositionEdit, s.graY, 3);
  showReal(graSpeedEdit, s.graSpeed, 3);
  showReal(graZUpEdit, s.graZUp, 3);
  showReal(mainAxisTimeEdit, s.mainAxisTime, 3);
  // T is 0, anything else S; pulse/direction is 0, anything else cw/ccw.
  showPair(tAccRadioButton, sAccRadioButton, s.updownStyle == 0 ? 1 : 0);
  showPair(pdRadioButton, cwRadioButton, s.outType == 0 ? 1 : 0);
  showPair(zPsenDirRadioButton, fPsenDirRadioButton, s.psenPolarity);
  showPair(zGraPolarityRadioButton, fGraPolarityRadioButton, s.graPolarity);
  showFlag(machZeroValidCheckBox, s.machZeroValid);
  showFlag(graCmdValidCheckBox, s.graCmdValid);
  showFlag(graSignalValidCheckBox, s.graSignalValid);
  showFlag(floatGraCheckBox, s.floatGra);
  showFlag(mainAxisCtrlValidCheckBox, s.mainAxisCtrlValid);
  showFlag(coolingCtrlValidCheckBox, s.coolingCtrlValid);
  setMachZeroButton->setEnabled(s.machZeroValid != 1);
}

MachineSettings TarnexForm::readSettings() const {
  // Fields without a widget on these pages (the coordinate fields) keep what is committed.
  MachineSettings s = runTrack.settings;
  const SettingWidgets w = settingWidgets();
  for (int a = 0; a < kAxisCount; ++a) {
    s.stepPulse[a] = readUInt(w.stepPulse[a]);
    s.acc[a] = readReal(w.acc[a]);
    s.mv[a] = readReal(w.mv[a]);
    s.tv[a] = readReal(w.tv[a]);
    s.handHiSpeed[a] = readUInt(w.handHi[a]);
    s.handLoSpeed[a] = readUInt(w.handLo[a]);
    s.zeroSpeed[a] = readUInt(w.zeroSpeed[a]);
    s.motorPolarity[a] = readPair(w.motorF[a]);
    s.machZeroDir[a] = readPair(w.zeroDirZ[a]);
  }
  for (int a = 0; a < 3; ++a) s.zeroPolarity[a] = readPair(w.zeroPolZ[a]);
  s.stepPer = readUInt(stepPerEdit);
  s.dirPulse = readUInt(dirPulseEdit);
  s.dda = readReal(ddaEdit);
  s.defProcessSpeed = readUInt(defProcessSpeedEdit);
  s.maxProcessSpeed = readUInt(maxProcessSpeedEdit);
  s.zUpSpeed = readUInt(zUpSpeedEdit);
  s.zDownSpeed = readUInt(zDownSpeedEdit);
  s.g0Speed = readUInt(g0SpeedEdit);
  s.polylineAcc = readUInt(polylineAccEdit);
  s.returnZeroZHigh = readUInt(returnZeroZHighEdit);
  s.graX = readReal(graXPositionEdit);
  s.graY = readReal(graYPositionEdit);
  s.graSpeed = readReal(graSpeedEdit);
  s.graZUp = readReal(graZUpEdit);
  s.mainAxisTime = readReal(mainAxisTimeEdit);
  s.updownStyle = readPair(sAccRadioButton);
  s.outType = readPair(cwRadioButton);
  s.psenPolarity = readPair(zPsenDirRadioButton);
  s.graPolarity = readPair(zGraPolarityRadioButton);
  s.machZeroValid = readFlag(machZeroValidCheckBox);
  s.graCmdValid = readFlag(graCmdValidCheckBox);
  s.graSignalValid = readFlag(graSignalValidCheckBox);
  s.floatGra = readFlag(floatGraCheckBox);
  s.mainAxisCtrlValid = readFlag(mainAxisCtrlValidCheckBox);
  s.coolingCtrlValid = readFlag(coolingCtrlValidCheckBox);
  s.shareUdList = 0;
  for (int a = kAxisCount - 1; a >= 0; --a)
    if (w.share[a]->isChecked()) s.shareUdList = a + 1;
  return s;
}

// ---------------------------------------------------------------------------------------------
// The machine frame

MachineFrame TarnexForm::machineFrame() const {
  MachineFrame f;
  std::memcpy(f.position, position, sizeof f.position);
  std::memcpy(f.machineZero, machineZero, sizeof f.machineZero);
  std::memcpy(f.workOffset, workOffset, sizeof f.workOffset);
  return f;
}

void TarnexForm::setMachineFrame(const MachineFrame& f) {
  std::memcpy(position, f.position, sizeof position);
  std::memcpy(machineZero, f.machineZero, sizeof machineZero);
  std::memcpy(workOffset, f.workOffset, sizeof workOffset);
}

// ---------------------------------------------------------------------------------------------
// Loading at start-up

void TarnexForm::loadSettings() {
  // 1, 2. Defaults, overlaid by the settings file (missing or short: defaults, silently).
  std::vector<valuefile::FileProblem> problems;
  const MachineSettings s = loadSettingsFile(&problems);
  // 3. The widgets show each axis' own values.
  showSettings(s);
  // 4. The track lists get them with the share rule.
  storeSettings(s);

  // 5. Coordinates, then the frame from the position file and the break-point summaries, then
  //    the controller's counters and its start-up state.
  loadCoordinates(&problems);
  MachineFrame frame = machineFrame();
  loadPositionFileAtStartup(frame, &problems);
  positionJournal.written(frame);
  setMachineFrame(frame);
  // The position file keeps the offset as it was at the last close; the coordinate file holds
  // the selection and the table, which may have changed since (a kill after a save). The table
  // entry is the offset in force.
  applyWorkOffsetInForce();
  // What could not be used as it stands: one box for every file and line.
  if (!problems.empty()) {
    host().warn(describeFileProblems(problems, [](const std::string& t) { return host().translate(t); }));
  }
  sendPositions(position);
  setHandWheelRatio(2);
  setHostState(1);

  // 6.
  buildUpDownTable();
  // 7.
  limitCheckBox->setChecked(false);
  setWorkLimit_slot();
}

void TarnexForm::loadCoordinates(std::vector<valuefile::FileProblem>* problems) {
  MachineSettings s = runTrack.settings;
  std::int32_t selected = selectedWorkSystem.load();
  loadCoordinateFile(selected, s, problems);
  storeCoordinateSettings(s);
  selectedWorkSystem = selected;
  if (selected >= 0 && selected < kWorkSystemCount) workSystemButtons[selected]->setChecked(true);
  showCoordinates(s);
}

void TarnexForm::showCoordinates(const MachineSettings& s) {
  QLineEdit* plus[3] = {xzWorkspaceLimitEdit, yzWorkspaceLimitEdit, zzWorkspaceLimitEdit};
  QLineEdit* minus[3] = {xfWorkspaceLimitEdit, yfWorkspaceLimitEdit, zfWorkspaceLimitEdit};
  QLineEdit* scale[3] = {xScaleEdit, yScaleEdit, zScaleEdit};
  for (int a = 0; a < 3; ++a) {
    showReal(plus[a], s.workspaceLimitPlus[a], 3);
    showReal(minus[a], s.workspaceLimitMinus[a], 3);
    showReal(scale[a], s.programScale[a], 3);
  }
  for (int k = 0; k < kWorkSystemCount; ++k)
    for (int a = 0; a < 3; ++a) showReal(workOffsetEdits[k][a], s.workOffsets[k][a], 3);
  showReal(graHeightEdit, s.graHeight, 3);
}

void TarnexForm::saveCoordinates() {
  MachineSettings s = runTrack.settings;
  QLineEdit* plus[3] = {xzWorkspaceLimitEdit, yzWorkspaceLimitEdit, zzWorkspaceLimitEdit};
  QLineEdit* minus[3] = {xfWorkspaceLimitEdit, yfWorkspaceLimitEdit, zfWorkspaceLimitEdit};
  QLineEdit* scale[3] = {xScaleEdit, yScaleEdit, zScaleEdit};
  for (int a = 0; a < 3; ++a) {
    s.workspaceLimitPlus[a] = readReal(plus[a]);
    s.workspaceLimitMinus[a] = readReal(minus[a]);
    s.programScale[a] = readReal(scale[a]);
  }
  for (int k = 0; k < kWorkSystemCount; ++k)
    for (int a = 0; a < 3; ++a) s.workOffsets[k][a] = readKept(workOffsetEdits[k][a], s.workOffsets[k][a]);
  s.graHeight = readKept(graHeightEdit, s.graHeight);
  // What would not read back (a scale of 0, a length beyond the range) is not applied: the
  // edits go back to the values in force, and the operator is told.
  std::vector<valuefile::FileProblem> refused;
  for (int line : keepCoordinatesInRange(s, runTrack.settings))
    refused.push_back({valuefile::FileProblem::Kind::ValueRefused, datadir::coordinateFile(), line});
  if (!refused.empty()) {
    showCoordinates(s);
    host().warn(describeFileProblems(refused, [](const std::string& t) { return host().translate(t); }));
  }
  storeCoordinateSettings(s);
  // An unwritable file leaves the old one as it was, without a message.
  saveCoordinateFile(selectedWorkSystem.load(), s);
  applyWorkOffsetInForce();
}

void TarnexForm::applyWorkOffsetInForce() {
  const std::int32_t k = selectedWorkSystem.load();
  if (k >= 0 && k < kWorkSystemCount) {
    MachineFrame frame = machineFrame();
    applyWorkSystem(frame, runTrack.settings, k);
    setMachineFrame(frame);
  }
  // The break points show their work positions from the same table and step resolution.
  for (int slot = 0; slot < kBreakSlotCount; ++slot) showBreakSummary(slot);
}

void TarnexForm::commitWorkZero(const std::int32_t offset[3], const bool axes[3]) {
  const std::int32_t k = selectedWorkSystem.load();
  if (k < 0 || k >= kWorkSystemCount) return;
  MachineSettings s = runTrack.settings;
  for (int a = 0; a < 3; ++a) {
    if (!axes[a]) continue;
    s.workOffsets[k][a] = workOffsetMm(s.stepPulse[a], offset[a]);
    showReal(workOffsetEdits[k][a], s.workOffsets[k][a], 3);
  }
  // The entry is committed at full precision; the save below keeps it, since its edits show it
  // unchanged.
  storeCoordinateSettings(s);
  saveCoordinates();
}

// ---------------------------------------------------------------------------------------------
// Committing the setting pages

void TarnexForm::setting_slot() {
  // Reached past its disabled button (a shortcut): nothing the parse or the controller uses
  // changes under them.
  if (frameBusy(lastStatus_)) return;
  // 1. A value out of its range (a step pulse of 0, a speed of 0) is not applied: the file must
  //    read back as written. The widgets go back to the values in force, and the operator is told.
  MachineSettings s = readSettings();
  {
    std::vector<valuefile::FileProblem> refused;
    for (int line : keepSettingsInRange(s, runTrack.settings))
      refused.push_back({valuefile::FileProblem::Kind::ValueRefused, datadir::settingsFile(), line});
    if (!refused.empty()) {
      showSettings(s);
      host().warn(describeFileProblems(refused, [](const std::string& t) { return host().translate(t); }));
    }
  }
  // 2. The committed copies before and after decide about the rebase below.
  const MachineSettings before = runTrack.settings;
  storeSettings(s);
  const MachineSettings after = runTrack.settings;
  setMachZeroButton->setEnabled(s.machZeroValid != 1);
  // 3. The file keeps each axis' own values; an unwritable file is not reported.
  saveSettingsFile(s);

  // 4. A new step resolution or reference-switch setting: the counters are reloaded relative to
  //    the machine zero, which becomes 0, and the stored machine zero no longer stands for the
  //    switches or the old resolution, so the operator is told to home again. No work offset
  //    changes here: the table keeps its millimetres, and the save below applies the selected
  //    entry at the new resolution.
  if (needsRebase(before, after)) {
    MachineFrame frame = machineFrame();
    std::int32_t counters[4];
    rebaseFrame(frame, counters);
    setMachineFrame(frame);
    sendPositions(counters);
    host().warn(kHomeAgainText);
  }
  // 5.
  saveCoordinates();
  // 6.
  buildUpDownTable();
  // 7.
  limitCheckBox->setChecked(false);
  setWorkLimit_slot();
}

void TarnexForm::showSetting_slot() {
  // The panel going away is hidden first: with both on show for a moment the window would grow
  // to hold them, and without a window manager it never shrinks back.
  if (showSettingButton->isChecked()) {
    udTableFrame->hide();
    mainFrame->hide();
    editParameFrame->show();
  } else {
    udTableFrame->hide();
    editParameFrame->hide();
    mainFrame->show();
  }
}

// At most one axis shares its ramp table; none is required.
void TarnexForm::shareAxisTable(int axis) {
  const SettingWidgets w = settingWidgets();
  if (!w.share[axis]->isChecked()) return;
  for (int a = 0; a < kAxisCount; ++a)
    if (a != axis) w.share[a]->setChecked(false);
}
void TarnexForm::shareXudlist_slot() { shareAxisTable(kAxisX); }
void TarnexForm::shareYudlist_slot() { shareAxisTable(kAxisY); }
void TarnexForm::shareZudlist_slot() { shareAxisTable(kAxisZ); }
void TarnexForm::shareAudlist_slot() { shareAxisTable(kAxisA); }

// ---------------------------------------------------------------------------------------------
// Soft limits

void TarnexForm::setWorkLimit_slot() {
  if (limitCheckBox->isChecked()) {
    if (!programParsed.load()) {
      // The limits in force are sent again unchanged.
      host().warn(kNoParseLimitText);
    } else {
      float plus[3], minus[3];
      programLimits(previewTrack.extents, runTrack.settings.stepPulse, machineFrame(),
                    readReal(dxyAxisEdit), plus, minus);
      storeWorkspaceLimits(plus, minus);
    }
  } else {
    QLineEdit* plusEdits[3] = {xzWorkspaceLimitEdit, yzWorkspaceLimitEdit, zzWorkspaceLimitEdit};
    QLineEdit* minusEdits[3] = {xfWorkspaceLimitEdit, yfWorkspaceLimitEdit, zfWorkspaceLimitEdit};
    float plus[3], minus[3];
    for (int a = 0; a < 3; ++a) {
      plus[a] = readReal(plusEdits[a]);
      minus[a] = readReal(minusEdits[a]);
    }
    storeWorkspaceLimits(plus, minus);
  }
  sendLimits();
}

void TarnexForm::sendLimits() { tarnex::sendLimits(runTrack.settings); }

}  // namespace tarnex
