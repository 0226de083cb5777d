#include "app/tarnex_form.h"

#include "app/editor_loader.h"
#include "app/program_files.h"
#include "app/prompter.h"

#include "machine/position_file.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "core/safe_save.h"
#include "device/motion_device.h"
#include "gcode/parse_runs.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "track/track_paint.h"

#ifdef TARNEX_HAVE_FILE_BROWSER
#include "files/file_browser.h"
#endif

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QScreen>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdio>

namespace tarnex {

TarnexForm* mainForm = nullptr;

namespace {
constexpr int kTimerPeriodMs = 40;
}

TarnexForm::TarnexForm(QWidget* parent, const char* name) : TarnexFromBase(parent, name) {
  // The later construction steps (settings load, system-library parse) already report through
  // `mainForm`, so it points here before they run rather than only once construction is over.
  mainForm = this;
  // 1. The form is built by the base; the fields start as declared (tables absent, machine
  //    frame, jog mode, canned selector and shutdown latch zero), the clocks exist unstarted.
  // 2.
  showOnWholeScreen();

  // 3. The file browser ends with the chosen file; every edit marks the program changed.
#ifdef TARNEX_HAVE_FILE_BROWSER
  connect(fileBrowser, &files::FileBrowser::fileBrowserEnd, this, &TarnexForm::fileSelected);
  connect(fileBrowser->fileView(), &files::FileView::fileBrowserEnd2, this,
          &TarnexForm::fileSelected);
  // The operator's programs folder and the canned jobs are one menu entry away wherever the
  // browser stands.
  fileBrowser->addPlace(formText("programs"), QString::fromStdString(datadir::programsDir()), false);
  fileBrowser->addPlace(formText("canned jobs"), QString::fromStdString(datadir::root()), true);
#endif
  connect(gCodeEdit, &QPlainTextEdit::textChanged, this, &TarnexForm::setFileChangeFlag);
  editorLoader_ = new EditorLoader(gCodeEdit, this);
  fileBrowser->hide();

  // 4.
  gCodeIndexList->clear();
  parseResultList->clear();
  fileMessageFrame->hide();
  editParameFrame->hide();
  udTableFrame->hide();
  hdFrame->hide();
  handCtrlFrame->show();
  setUpManualControl();
  setUpSpindleButtons();

  // 5.
  showIdleState();

  // 6. Read-outs the program fills in.
  for (QLineEdit* e : {filexfEdit, filexzEdit, fileyfEdit, fileyzEdit, filezfEdit, filezzEdit,
                       curveTimeEdit, g1AdjustSpeedEdit, g0AdjustSpeedEdit}) {
    e->setReadOnly(true);
  }
  for (QLineEdit* e : breakFileMsgLabels) e->setReadOnly(true);

  // The overlay's values and the paint thread's window side.
  setUpTrackView();

  // 7.
  setCannedCycleDefaults();
  rectMiller_slot();
  // Shown at step 2 with every panel still on show, the window grew taller than the screen; it
  // takes the screen again now, before the settings load can ask its start-up question over it.
  showOnWholeScreen();

  // 8.
  displayTimer = new QTimer(this);
  displayTimer->setObjectName("displayTimer");
  paintTimer = new QTimer(this);
  paintTimer->setObjectName("paintTimer");
  parseTimer = new QTimer(this);
  parseTimer->setObjectName("parseTimer");
  connect(displayTimer, &QTimer::timeout, this, &TarnexForm::displayCurveProcess_slot);
  connect(paintTimer, &QTimer::timeout, this, &TarnexForm::paintTimer_slot);
  connect(parseTimer, &QTimer::timeout, this, &TarnexForm::parseTimer_slot);

  // 9. A missing device is reported by the device layer; the window opens all the same and
  //    every later device command tries again.
  openDevice(false);

  // 10. Settings, coordinates, the machine frame and the break-point summaries; the frame is
  //     sent to the controller with the ramp table and the soft limits.
  loadSettings();

  // 11. Synchronously: the cycle codes of the first program need it.
  gcode::indexSystemLibrary();

  // 12. The parse timer runs only while a parse does.
  displayTimer->start(kTimerPeriodMs);
  paintTimer->start(kTimerPeriodMs);
}

TarnexForm::~TarnexForm() {
  qApp->removeEventFilter(this);
  displayTimer->stop();
  paintTimer->stop();
  setCurrentUpDownTable(nullptr);
  closeDevice();
  if (mainForm == this) mainForm = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Enable patterns

std::vector<QWidget*> TarnexForm::stateControls() const {
  return {openButton,           saveButton,           previewButton,
          settingButton,        pauseButton,          curveButton,
          breakCurveButton,     toKnifeButton,        setWorkLimitButton,
          xyPlaneButton,        breakRecordButton,    breakMoveButton,
          breakLocalButton,     highLevelFuncLaunchingButton, loadSysLibButton,
          xReturnMachZeroButton, yReturnMachZeroButton, zReturnMachZeroButton,
          returnMachZeroButton, setMachZeroButton,    xReturnWorkZeroButton,
          yReturnWorkZeroButton, zReturnWorkZeroButton, returnWorkZeroButton,
          xzMoveButton,         xfMoveButton,         yzMoveButton,
          yfMoveButton,         zzMoveButton,         zfMoveButton,
          limitValidButton,     singleBlkCheckBox,    nullRunCheckBox,
          rewindButton,         lockMachButton,       lockZAxisButton};
}

std::vector<QWidget*> TarnexForm::savedEnableControls() const {
  std::vector<QWidget*> c = stateControls();
  c.push_back(breakCurveButton);
  return c;
}

void TarnexForm::applyPattern(Pattern p) {
  // Columns: Idle, Preview, Running, Paused.
  struct Row {
    QWidget* control;
    bool on[4];
  };
  const bool zeroSettable = previewTrack.settings.machZeroValid != 1;
  const Row rows[] = {
      {openButton, {1, 0, 0, 0}},
      {saveButton, {1, 0, 0, 0}},
      {previewButton, {1, 0, 0, 0}},
      {settingButton, {1, 0, 0, 0}},  // a commit changes what the parse and the controller use
      {pauseButton, {0, 0, 1, 1}},
      {curveButton, {1, 0, 0, 0}},
      {breakCurveButton, {1, 0, 0, 0}},
      {toKnifeButton, {1, 1, 0, 1}},
      {setWorkLimitButton, {1, 1, 0, 1}},
      {xyPlaneButton, {1, 0, 0, 0}},
      {breakRecordButton, {0, 0, 0, 1}},
      {breakMoveButton, {1, 1, 0, 1}},
      {breakLocalButton, {1, 0, 0, 0}},
      {highLevelFuncLaunchingButton, {1, 0, 0, 0}},
      {loadSysLibButton, {1, 0, 0, 0}},
      {xReturnMachZeroButton, {1, 1, 0, 1}},
      {yReturnMachZeroButton, {1, 1, 0, 1}},
      {zReturnMachZeroButton, {1, 1, 0, 1}},
      {returnMachZeroButton, {1, 1, 0, 1}},
      // With reference switches the machine zero comes from homing, not from the operator.
      {setMachZeroButton, {zeroSettable, zeroSettable, 0, 0}},
      {xReturnWorkZeroButton, {1, 1, 0, 1}},
      {yReturnWorkZeroButton, {1, 1, 0, 1}},
      {zReturnWorkZeroButton, {1, 1, 0, 1}},
      {returnWorkZeroButton, {1, 1, 0, 1}},
      {xzMoveButton, {1, 1, 0, 1}},
      {xfMoveButton, {1, 1, 0, 1}},
      {yzMoveButton, {1, 1, 0, 1}},
      {yfMoveButton, {1, 1, 0, 1}},
      {zzMoveButton, {1, 1, 0, 1}},
      {zfMoveButton, {1, 1, 0, 1}},
      {limitValidButton, {1, 1, 0, 1}},
      {singleBlkCheckBox, {1, 0, 0, 1}},
      {nullRunCheckBox, {1, 0, 0, 1}},
      {rewindButton, {1, 0, 0, 0}},
      {lockMachButton, {1, 1, 0, 1}},
      {lockZAxisButton, {1, 1, 0, 1}},
  };
  static_assert(std::size(rows) == 36);
  for (const Row& r : rows) r.control->setEnabled(r.on[p]);
  // The frame and settings controls: only the idle pattern leaves them to the operator, and
  // only with nothing under way.
  if (p == kIdle) {
    updateFrameControls(lastStatus_);
  } else {
    for (QWidget* w : frameControls()) w->setEnabled(false);
    // A job is starting or paused: Stop, Pause and the overrides are on the process panel.
    if (p != kPreview && showSettingButton->isChecked()) {
      showSettingButton->setChecked(false);
      showSetting_slot();
    }
  }
  const bool paused = p == kPaused;
  pauseButton->setText(formText(paused ? "resume" : "pause"));
  pauseButton->setChecked(paused);
}

void TarnexForm::showIdleState() { applyPattern(kIdle); }
void TarnexForm::showPreviewState() { applyPattern(kPreview); }
void TarnexForm::showRunningState() { applyPattern(kRunning); }
void TarnexForm::showPausedState() { applyPattern(kPaused); }

void TarnexForm::saveEnableStates() {
  const std::vector<QWidget*> controls = savedEnableControls();
  for (std::size_t i = 0; i < savedEnables.size(); ++i) {
    savedEnables[i] = controls[i]->isEnabled() ? 1 : 0;
  }
}

void TarnexForm::restoreEnableStates() {
  const std::vector<QWidget*> controls = savedEnableControls();
  for (std::size_t i = 0; i < savedEnables.size(); ++i) {
    controls[i]->setEnabled(savedEnables[i] != 0);
  }
  updateFrameControls(lastStatus_);
}

void TarnexForm::disableForMdi() {
  // Only "rewind" stays usable, so the operator can abandon the MDI line.
  for (QWidget* w : stateControls()) w->setEnabled(w == rewindButton);
  for (QWidget* w : frameControls()) w->setEnabled(false);
  if (showSettingButton->isChecked()) {
    showSettingButton->setChecked(false);
    showSetting_slot();
  }
}

// ---------------------------------------------------------------------------------------------
// Window

bool TarnexForm::savePositionFile(int firstLine) {
  return tarnex::savePositionFile(firstLine, machineFrame());
}

void TarnexForm::closeEvent(QCloseEvent* event) {
  // Unsaved edits are never dropped without the operator's word: Save, Discard or Cancel (also
  // Enter and Escape), which keeps the window open. Closed by a stop signal there is nobody to
  // ask: the text is kept in the data directory and the program file is left as it is.
  if (fileChanged && !bigSizeMode && !fileNameLabel->text().isEmpty()) {
    if (askBeforeClosing) {
      const int answer = prompter().ask(this, formText("Save?"), formText("File Changed,\nAre you save?"),
                                        {formText("Save"), formText("Discard"), formText("Cancel")},
                                        /*safeButton=*/2);
      if (answer == 0) save_slot();
      if ((answer != 0 && answer != 1) || (answer == 0 && fileChanged)) {
        event->ignore();
        return;
      }
    } else {
      finishProgramLoad();
      const std::string kept = datadir::unsavedEditsFile();
      if (programfiles::saveText(QString::fromStdString(kept), gCodeEdit->toPlainText()))
        std::fprintf(stderr, "tarnex: unsaved edits of %s kept in %s\n",
                     fileNameLabel->text().toLocal8Bit().constData(), kept.c_str());
    }
  }
  endJogWithoutRelease();
  savePositionFile(1);
  positionJournal.written(machineFrame());  // the orderly end's file stays
  setHostState(0);
  event->accept();
}

void TarnexForm::showNormal() {}

void TarnexForm::showOnWholeScreen() {
  // Without a window manager (a kiosk panel) "maximised" alone changes nothing, and a window
  // shown while its taller panels were still visible keeps that height, so the window takes the
  // screen's available area itself as well.
  if (layout()) layout()->activate();  // the minimum size of what is shown now, not before
  if (QScreen* s = screen()) setGeometry(s->availableGeometry());
  showMaximized();
}

void TarnexForm::changeEvent(QEvent* event) {
  TarnexFromBase::changeEvent(event);
  // Leaving the maximised state any other way (a window manager's restore, a call through a
  // QWidget pointer) is undone as soon as the event loop runs again.
  if (event->type() == QEvent::WindowStateChange && isVisible() && !isMaximized() &&
      !isMinimized() && !isFullScreen()) {
    QMetaObject::invokeMethod(
        this, [this] { setWindowState(windowState() | Qt::WindowMaximized); },
        Qt::QueuedConnection);
  }
}

// ---------------------------------------------------------------------------------------------
// The empty ramp-table slots

// The ramp table is built and sent with the settings; these two buttons have nothing to do.
void TarnexForm::uploadUDTable_slot() {}
void TarnexForm::showUDList_slot() {}

// ---------------------------------------------------------------------------------------------
// Paint timer: status and position polling, and the track repaint on every third tick

void TarnexForm::paintTimer_slot() {
  // 1.
  const std::uint16_t status = readStatus();
  // 2.
  shutdownRequestFirstHalf(status);

  // 3.
  if (status & kStatusMovingMask) {
    hdButton->setEnabled(false);
  } else {
    hdButton->setEnabled(true);
    shutdownRequestSecondHalf();
  }

  // 4. Re-enables "resume" once a confirmed pause has brought the machine to rest.
  if (pauseButton->isChecked() && !feederRunning.load()) {
    pauseButton->setEnabled((status & kStatusBusyMask) == 0);
  }

  // 5. Repaint at ticks 3, 6, 9, ...: a third of the timer rate is enough for the eye.
  const std::int32_t tick = paintTick.fetch_add(1) + 1;
  if (tick % 3 == 0) trackPaintWidget->update();

  // 6, 7. The painted line follows the track paint; the view buttons are sampled.
  sampleTrackControls();

  // 8.
  lastStatus_ = status;
  if (deviceFd.load() > 0) {
    stepPeriod = readStepPeriod();
    position[0] = readPositionX();
    position[1] = readPositionY();
    position[2] = readPositionZ();
    position[3] = readPositionA();
    stepPeriod /= g1AdjustSpeedSlider->value();  // the slider's minimum is 1
    breakRecordButton->setEnabled(pauseButton->isChecked() && pauseButton->isEnabled());
    toolSettingStep(status);
    // Once a shutdown request has saved the positions for good, the journal leaves them.
    if (!shutdownSaved) {
      const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
      positionJournal.tick(status, machineFrame(), nowMs);
    }
    homingStep(status);
  }
  // The frame and settings controls follow the machine on every tick, so a homing, a jog or a
  // tool setting holds them as a job does.
  updateFrameControls(status);
}

// ---------------------------------------------------------------------------------------------
// The frame and settings controls

std::vector<QWidget*> TarnexForm::frameControls() const {
  std::vector<QWidget*> c = {setWorkZeroButton, SaveCoordinateMsgButton, settingButton,
                             showSettingButton, xScaleEdit, yScaleEdit, zScaleEdit,
                             xzWorkspaceLimitEdit, xfWorkspaceLimitEdit, yzWorkspaceLimitEdit,
                             yfWorkspaceLimitEdit, zzWorkspaceLimitEdit, zfWorkspaceLimitEdit,
                             graHeightEdit};
  for (int k = 0; k < kWorkSystemCount; ++k) {
    c.push_back(workSystemButtons[k]);
    for (int a = 0; a < 3; ++a) c.push_back(workOffsetEdits[k][a]);
  }
  return c;
}

bool TarnexForm::frameBusy(std::uint16_t status) const {
  return startQuestionOpen_ || runActive.load() || !parseDone.load() || previewRunning.load() || paintingTrack.load() ||
         mdiMode.load() || pauseButton->isChecked() || toolSetting.running() || homing.running() ||
         (status & kStatusBusyMask) != 0;
}

void TarnexForm::updateFrameControls(std::uint16_t status) {
  const bool busy = frameBusy(status);
  for (QWidget* w : frameControls()) w->setEnabled(!busy);
  // Stop, Pause and the overrides are on the process panel: a job never runs without it.
  const bool job = runActive.load() || mdiMode.load() || pauseButton->isChecked();
  if (job && showSettingButton->isChecked()) {
    showSettingButton->setChecked(false);
    showSetting_slot();
  }
}

}  // namespace tarnex
