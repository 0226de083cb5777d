// Run control, the run monitor and the MDI line in the window: the slots read the controls, call
// the run engine (machine/run_engine.h) and show what it returns - questions through the
// prompter, result rows, the line marker and the enable patterns.
//
// Threads: GUI thread. The engine starts the run parse and the feeder; nothing here waits for
// them.
#include "app/prompter.h"
#include "app/tarnex_form.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "core/safe_save.h"
#include "device/motion_device.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "gcode/record_plan.h"
#include "machine/direct_moves.h"
#include "machine/run_engine.h"
#include "track/status_texts.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <utility>
#include <cmath>

namespace tarnex {
namespace {

constexpr int kParseTimerMs = 40;
// How long a start waits for the last run to let go of the device before it gives up.
constexpr qint64 kPendingStartMs = 3000;
constexpr const char* kRunLettingGoText = "the last run is still stopping, the start follows";
constexpr const char* kRunStillStoppingText = "the last run is still stopping; start again in a moment";

std::int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A question answered before the machine moves: "Yes" (0), "No" (1) or "Cancel" (2), which
// Enter, Escape and a closed box choose too and which starts and moves nothing.
int askYesNoCancel(QWidget* parent, const char* title, const char* text) {
  const int a = prompter().ask(parent, formText(title), formText(text),
                               {formText("Yes"), formText("No"), formText("Cancel")}, /*safeButton=*/2);
  return a == 0 || a == 1 ? a : 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Starting a run

// ---------------------------------------------------------------------------------------------
// A start while the last run lets go of the device

bool TarnexForm::startWhenRunHasLetGo(void (TarnexForm::*start)()) {
  if (!runLettingGo()) return false;
  const bool waiting = pendingStart_ != nullptr;
  pendingStart_ = start;
  if (waiting) return true;
  pendingStartClock_.start();
  parseResultList->addItem(formText(kRunLettingGoText));
  QTimer::singleShot(kParseTimerMs, this, &TarnexForm::retryPendingStart);
  return true;
}

void TarnexForm::retryPendingStart() {
  if (!pendingStart_) return;  // Stop cancelled it
  if (!runActive.load() && !mdiMode.load() && !feederRunning.load()) {
    const auto start = pendingStart_;
    pendingStart_ = nullptr;
    (this->*start)();
    return;
  }
  if (pendingStartClock_.elapsed() > kPendingStartMs) {
    pendingStart_ = nullptr;
    parseResultList->addItem(formText(kRunStillStoppingText));
    return;
  }
  QTimer::singleShot(kParseTimerMs, this, &TarnexForm::retryPendingStart);
}

int TarnexForm::askAtStart(const char* title, const char* text) {
  startQuestionOpen_ = true;
  const int answer = askYesNoCancel(this, title, text);
  startQuestionOpen_ = false;
  return answer;
}

void TarnexForm::curve_slot() {
  const bool previewedForStart = std::exchange(startPreviewed_, false);
  if (startWhenRunHasLetGo(&TarnexForm::curve_slot) || limitAlarmRefuses()) return;
  // [Edits] the run reads the file: unsaved edits are saved (and the saved program previewed
  // before it starts), left out, or nothing starts.
  switch (settleEditsBeforeUse("Run the saved file")) {
    case EditsSettled::Cancelled:
      return;
    case EditsSettled::Saved:
      startAfterPreview = true;
      preview_slot();
      return;
    case EditsSettled::AsOnDisk:
      break;
  }
  // [Known errors] a program whose last parse found errors runs only once it previews cleanly.
  if (refuseProgramWithErrors()) return;
  // [Work zero] a program with G53 moves previewed under another work zero reaches other points
  // on the machine than its preview says: it is previewed again first, so that its extents,
  // time and soft-limit check are this work zero's, and the end of that preview comes back here.
  if (!previewedForStart && programParsed.load() && !previewHoldsForWorkZero(workOffset)) {
    startAfterPreview = true;
    preview_slot();
    return;
  }
  // [Start line] a number above 1 starts from that line, after a preview that reaches it.
  const unsigned n = gCodeLineEdit->text().toUInt();
  if (n > 1) {
    // Behind the question the controls are held as for the job it starts; Cancel gives them back.
    showRunningState();
    pauseButton->setEnabled(false);
    const int fromLine = askAtStart("linux Tarnex", "qishihan bu wei 0\nshifuo jingxin bujiagong?\n");
    if (fromLine == 2) {
      showIdleState();
      return;
    }
    if (fromLine == 0) {
      const int program = selectedProgramNumber();
      if (program == -1) return;
      runSession.program = program;
      showRunningState();
      pauseButton->setEnabled(false);
      parseResultList->clear();
      parseResultList->clearFocus();
      parseResultList->addItem(fileNameLabel->text());
      parseResultList->addItem(formText("Preview..."));
      errorCount = 0;
      // The end of this preview starts the run (not a track paint, not an index only).
      gcode::ParseRequest request = parseRequest(gcode::ParseKind::StartLinePreview);
      request.program = program;
      request.startLine = static_cast<std::int32_t>(n - 1);
      gcode::startParse(request);
      parseTimer->start(kParseTimerMs);
      return;
    }
    gCodeLineEdit->setText("1");
  }
  // [From the top]
  const int program = selectedProgramNumber();
  if (program == -1) return;
  // [Plan] the remaining time counts down from the plan of a whole preview: a program that was
  // never previewed is previewed first (its soft limits are checked then too), and the end of
  // that preview comes back here, once.
  if (!previewedForStart && !gcode::plannedRecordsOf(gcode::programFilePath(), program)) {
    startAfterPreview = true;
    preview_slot();
    return;
  }
  parseResultList->clear();
  runSession.program = program;
  setParseStartAtTop(program);
  showRunningState();
  pauseButton->setEnabled(false);
  startRun(0);
}

void TarnexForm::startRun(int mode) {
  if (limitAlarmRefuses()) {
    showIdleState();
    return;
  }
  if (openDevice(true) != 0) return;
  const std::uint64_t movesBefore = positioningMoveCount();

  // [Origin] where the program starts, settled with the operator.
  std::int32_t offset[3] = {0, 0, 0};
  std::int32_t d[3];
  if (mode == 2) {
    for (int k = 0; k < 3; ++k) d[k] = position[k] - breakTarget[k];
    // A goes back to the break point with the rest (the job would go on turned by the difference).
    const std::int32_t dA = position[3] - breakTarget[3];
    if (d[0] || d[1] || d[2] || dA) {
      const int answer = askAtStart("curve origin select", "current point not is break origin!\nstart to break point?");
      if (answer == 2) {
        showIdleState();
        return;
      }
      if (answer == 0) {
        // To the break point with the soft limits on, as every move of a job (the target was
        // checked against them when the record was loaded).
        // When the spindle runs at the break point, it runs up over it before Z goes down.
        setMotionControl(0);
        moveRelative(-d[0], -d[1], -d[2], -dA, liftSteps(), gcode::resumeRunUpRecord(gcode::resumeState));
      } else {
        for (int k = 0; k < 3; ++k) offset[k] = d[k];
      }
    }
  } else {
    workCoordinates(runSession, d);
    if (d[0] || d[1] || d[2]) {
      const int answer = askAtStart("curve origin select", "current point not is origin!\nstart at current?");
      if (answer == 2) {
        showIdleState();
        return;
      }
      if (answer == 0) {
        for (int k = 0; k < 3; ++k) offset[k] = d[k];
      } else {
        returnWorkZero_slot();
      }
    }
  }
  for (int k = 0; k < 3; ++k) resumePoint[k] = offset[k];
  resumePoint[3] = 0;

  // [Machine coordinates] a program with G53 moves runs from its work zero (or its break point).
  if (programParsed.load() && !originKeepsMachineMoves(offset)) {
    prompter().warn(this, formText("linux Tarnex"),
                    formText("This program moves in machine coordinates (G53): it runs from work zero or from its "
                             "break point, not from where the tool stands."),
                    formText("OK"));
    showIdleState();
    return;
  }

  gcode::setRunOriginShift(offset);

  // [Soft limits] a program touching a limit is refused too.
  if (programParsed.load() && !withinSoftLimits(runSession, offset)) {
    prompter().warn(this, formText("linux Tarnex"), formText("limit check error!\nplease reset limit size.\n"),
                    formText("OK"));
    showIdleState();
    return;
  }

  // [Start] limits are active for every program run.
  limitValidButton->setText(formText("limitvalid"));
  limitValidButton->setChecked(false);
  runClock.start();
  speedClock.start();
  runSession.speedClockMs = monotonicMs();
  // [Track] the run's track view, from the first block to run (the program origin from the top).
  float trackStart[3] = {0, 0, 0};
  if (mode == 1 || mode == 2) {
    std::int32_t steps[3];
    parseStartPosition(steps);
    for (int k = 0; k < 3; ++k) {
      trackStart[k] = static_cast<float>(static_cast<double>(steps[k]) / runTrack.settings.stepPulse[k]);
    }
  }
  paintRunTrack(1, trackStart);
  // A program file that is not the previewed one is refused (beginRun) before anything moves.
  if (mode == 1 && gcode::programUnchangedSinceParse()) moveToParseStart();
  RunOptions options;
  options.nullRun = nullRunCheckBox->isChecked();
  options.singleBlock = singleBlkCheckBox->isChecked();
  // A pause before the stream opens resumes where the move to the start was going.
  if (positioningMoveCount() != movesBefore) options.startTarget = positioningTarget();
  runSession.onPausedBeforeStream = [this] { showPausedState(); };
  runSession.recordBreak = [this] { recordBreakpoint(5); };

  showRunningState();
  takeKeyboardForJob();
  if (!beginRun(runSession, static_cast<RunMode>(mode), options)) {
    // The program file is not the one previewed: the refusal is in the result list.
    showIdleState();
    return;
  }
  parseResultList->addItem(formText("curve process..."));
  // A dry run is no air cut: said as it starts.
  if (options.nullRun) parseResultList->addItem(formText("dry run: every move at the highest feed, at full depth"));
}

// ---------------------------------------------------------------------------------------------
// Pause, stop, rewind, overrides

void TarnexForm::pause_slot() {
  if (pauseButton->isChecked()) {
    requestPause(runSession);
    showPausedState();
    pauseButton->setEnabled(false);  // until the pause is confirmed and the machine rests
    limitValidButton->setText(formText("limitvalid"));
    limitValidButton->setChecked(false);
    return;
  }
  if (limitAlarmRefuses()) {
    showPausedState();  // the click untoggled the button: the run stays paused
    return;
  }
  showRunningState();
  limitValidButton->setText(formText("limitvalid"));
  limitValidButton->setChecked(false);
  runClock.start();
  speedClock.start();
  runSession.speedClockMs = monotonicMs();
  RunOptions options;
  options.nullRun = nullRun.load();
  options.singleBlock = singleBlkCheckBox->isChecked();
  parseResultList->clear();
  if (!resumeRun(runSession, options)) {
    // The program file changed during the pause: the run stays paused, nothing moved.
    pauseButton->setChecked(true);
    showPausedState();
    return;
  }
  parseResultList->insertItem(0, formText("curve process..."));
}

void TarnexForm::suddenlyStop_slot() {
  // A preview parse or a track paint only ends; its own end restores the controls.
  const bool onlyAbort = previewRunning.load() || paintingTrack.load();
  pendingStart_ = nullptr;  // a start waiting for the last run is called off too
  stopRun(onlyAbort, limitValidButton->isChecked());
  if (!onlyAbort && !mdiMode.load()) showIdleState();
  parseResultList->clear();
  parseResultList->addItem(formText("system suddenly!"));
  // A tool-setting sequence ends too: it would otherwise start its next move by itself once the
  // stopped machine is at rest.
  if (const auto row = toolSetting.stop()) parseResultList->addItem(formText(row->c_str()));
  // So does a homing: its next phase would start by itself.
  homing.stop();
}

void TarnexForm::rewind_slot() { gCodeLineEdit->setText("1"); }

void TarnexForm::modifyG1AdjustSpeed_slot() {
  const int v = g1AdjustSpeedSlider->value();
  g1AdjustSpeedEdit->setText(QString::number(v * 10) + "%");
  setG1Override(static_cast<std::uint16_t>(v));
}

void TarnexForm::modifyG0AdjustSpeed_slot() {
  const int v = g0AdjustSpeedSlider->value();
  g0AdjustSpeedEdit->setText(QString::number(v * 10) + "%");
  setG0Override(static_cast<std::uint16_t>(v));
}

// ---------------------------------------------------------------------------------------------
// Run monitor (displayTimer, every 40 ms)

void TarnexForm::displayCurveProcess_slot() {
  MonitorInput in;
  in.ignoreLimits = limitValidButton->isChecked();
  in.pauseToggled = pauseButton->isChecked();
  in.bigSizeMode = bigSizeMode != 0;
  in.nowMs = monotonicMs();
  in.feedSlider = g1AdjustSpeedSlider->value();
  in.rapidSlider = g0AdjustSpeedSlider->value();
  const MonitorOutcome o = runMonitorTick(runSession, in);
  // A positioning move that ran the spindle up (to a start line, to a break point, a resume's
  // return) commanded it: shown from then on, not only once a record of the job that follows
  // carries a spindle code (the job does not command it again).
  const SpindleRunUpSent runUp = lastSpindleRunUpSent();
  if (runUp.count != spindleRunUpsShown_) {
    spindleRunUpsShown_ = runUp.count;
    noteSpindleRecord(runUp.ctl);
  }

  if (o.pauseConfirmed) {
    showPausedState();
    pauseButton->setEnabled(false);
    limitValidButton->setText(formText("limitvalid"));
    limitValidButton->setChecked(false);
  }
  if (o.breakFileWritten) showBreakSummary(kAutoBreakSlot);
  if (o.clearRows) parseResultList->clear();
  for (const std::string& row : o.rows) parseResultList->addItem(formText(row.c_str()));
  // The segments the controller has completed, in order (none in MDI runs).
  for (const RetiredSegment& segment : o.retired) {
    paintRunTrack(segment);
    noteSpindleRecord(segment.ctl);
  }
  noteSpindleRecord(o.executingCtl);  // and the one under way, which came after them
  if (o.moveLineMarker) {
    if (o.selectEditorLine) selectEditorLine(o.editorLine + 1);
    if (bigSizeMode) showBigProgramLine(o.editorLine + 1);
    gCodeLineEdit->setText(QString::number(o.lineEditValue));
  }
  if (o.pattern == ShowPattern::Idle) showIdleState();
  if (o.pattern == ShowPattern::RestoreSaved) restoreEnableStates();
  if (o.startButtonsEnabled >= 0 && !startQuestionOpen_) {
    curveButton->setEnabled(o.startButtonsEnabled != 0);
    breakCurveButton->setEnabled(o.startButtonsEnabled != 0);
  }
  showLimitAlarm(o.limitAlarm);
  // [Remaining time] in the status line while a job runs or is paused (an alarm keeps its text).
  const RunEta& eta = runSession.eta;
  if (eta.active() && !mdiMode.load() && (runActive.load() || pauseButton->isChecked()) &&
      !runSession.limitAlarm.active()) {
    const double left = eta.remainingSeconds();
    gCodeMsgLabel->setText(QString::fromStdString(remainingText(
        formText("remaining %1  %2%  finish %3").toStdString(), left, eta.fractionDone(),
        QTime::currentTime().addSecs(static_cast<int>(std::ceil(left))).toString("hh:mm").toStdString())));
  }
}

// ---------------------------------------------------------------------------------------------
// Shutdown request of the controller (two halves of the paint timer)

void TarnexForm::shutdownRequestFirstHalf(std::uint16_t status) {
  if ((status & kStatusShutdown) && !shutdownLatched) {
    stopMotion();
    shutdownLatched = 1;
  }
}

void TarnexForm::shutdownRequestSecondHalf() {
  if (shutdownLatched && !shutdownSaved) {
    shutdownSaved = 1;
    savePositionFile(1);
    setHostState(3);
  }
}

// ---------------------------------------------------------------------------------------------
// MDI: one line of G-code run as a small program

void TarnexForm::MDI_slot() {
  if (startWhenRunHasLetGo(&TarnexForm::MDI_slot)) return;
  if (limitAlarmRefuses()) {
    setFocus();
    return;
  }
  if (openDevice(true) == 0 && parseDone.load() && !isBusy()) {
    // Through the safe save, as typed (no line end added): a ".MDI" that is a link is replaced,
    // never written through into the file it points to.
    const QByteArray line = MDIEdit->text().toUtf8();
    if (saveFileAtomically(datadir::mdiFile(), std::string_view(line.constData(), static_cast<std::size_t>(line.size())))) {
      saveEnableStates();
      disableForMdi();
      // The line is parsed here and now, with the preview; while mdiMode is set it reads the
      // MDI file.
      errorCount = 0;
      startMdiAtTool(runSession);
      gcode::startParse(parseRequest(gcode::ParseKind::Mdi));
      if (gcode::errorCount.load() != 0) {
        restoreEnableStates();
        gcode::abandonMdiPreview();
      } else {
        runClock.start();
        speedClock.start();
        runSession.speedClockMs = monotonicMs();
        beginMdiRun(runSession, limitValidButton->isChecked());
      }
    }
  }
  setFocus();
}

}  // namespace tarnex
