// Break points in the window: the four slots of the break-point tab and the six summaries. The
// file format and the operations are in machine/ (break_file.h, break_points.h); this side reads
// the widgets and shows the outcome.
#include "app/tarnex_form.h"

#include "app/prompter.h"
#include "core/run_state.h"
#include "gcode/parse_runs.h"
#include "gcode/record_plan.h"
#include "machine/break_resume.h"
#include "machine/machine_frame.h"
#include "motion/track_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include <utility>

namespace tarnex {

int TarnexForm::selectedBreakSlot() const {
  for (int k = 0; k < kBreakSlotCount; ++k)
    if (breakPointButtons[k]->isChecked()) return k;
  return -1;
}

void TarnexForm::showBreakSummary(int k) {
  if (k < 0 || k >= kBreakSlotCount) return;
  const BreakWorkTable work{runTrack.settings.workOffsets, selectedWorkSystem.load()};
  const BreakSummary s = breakSummary(k, runTrack.settings.stepPulse, &work);
  // The end of a long path stays in view (the file name and the line); the tip shows it all.
  breakFileMsgLabels[k]->setText(QString::fromStdString(s.text));
  breakFileMsgLabels[k]->setToolTip(breakFileMsgLabels[k]->text());
  breakFileEdits[k][0]->setText(QString::fromStdString(s.x));
  breakFileEdits[k][1]->setText(QString::fromStdString(s.y));
  breakFileEdits[k][2]->setText(QString::fromStdString(s.z));
  QLabel* workLine = breakFileWorkLabels[k];
  if (s.workSystem < 0) {
    workLine->clear();
    workLine->setToolTip(QString());
    return;
  }
  const QString wx = QString::fromStdString(s.workX), wy = QString::fromStdString(s.workY),
                wz = QString::fromStdString(s.workZ);
  workLine->setText(breakWorkLine(s.workSystem, wx, wy, wz));
  workLine->setToolTip(breakWorkTip(s.workSystem, wx, wy, wz));
}

void TarnexForm::recordBreakpoint(int k) {
  PausedRun run;
  run.savedNode = &savedNode;
  run.savedProgram = savedProgram;
  run.breakStep = breakStep.load();
  run.resumePoint = resumePoint;
  // An unwritable data directory keeps the old record, as with every other file there.
  recordBreakPoint(k, run, machineZero, fileNameLabel->text().toStdString(), previewTrack.extents,
                   previewTrack.estimatedTime);
  showBreakSummary(k);
}

void TarnexForm::recordBreakpoint_slot() {
  const int k = selectedBreakSlot();
  if (k < 0) return;
  recordBreakpoint(k);
}

void TarnexForm::movetoBreak_slot() {
  const int k = selectedBreakSlot();
  if (k < 0 || limitAlarmRefuses()) return;
  moveToBreakPoint(k, machineFrame(), limitValidButton->isChecked());
}

void TarnexForm::breakCurve_slot() {
  const bool previewed = std::exchange(breakPreviewed, false);
  const int k = selectedBreakSlot();
  if (k < 0 || startWhenRunHasLetGo(&TarnexForm::breakCurve_slot) || limitAlarmRefuses()) return;
  BreakResume b;
  // A missing file does nothing; a damaged one is refused with a warning.
  if (prepareBreakResume(runSession, k, &b) != BreakUse::Done) return;
  if (!b.programMatches) {
    prompter().warn(this, formText("linux Tarnex"), formText(kFileLengthNoPipeiText), formText("OK"));
    return;
  }
  const QString path = QString::fromStdString(b.record.path);
  if (path == fileNameLabel->text()) {
    // The resume reads the file as a start does: edits settled first (after a Save nothing
    // resumes, since the changed program no longer fits the break point), known errors refused.
    if (fileChanged && !bigSizeMode &&
        settleEditsBeforeUse("Run the saved file") != EditsSettled::AsOnDisk) return;
    if (refuseProgramWithErrors()) return;
  }
  if (path == fileNameLabel->text()) {
    // The remaining time counts down from the plan of a preview of the program; a preview whose
    // G53 moves were placed from another work zero is made again (the soft-limit check).
    if (!previewed && (!gcode::plannedRecordsOf(gcode::programFilePath(), b.savedProgram) ||
                       !previewHoldsForWorkZero(workOffset))) {
      breakResumeAfterPreview = true;
      preview_slot();
      return;
    }
    showRunningState();
    pauseButton->setEnabled(false);
    startRun(2);
    return;
  }
  showRunningState();
  pauseButton->setEnabled(false);
  // Another program: it is loaded first; the end of its index comes back here, to preview it and
  // resume.
  gcode::runAfterIndex = true;
  if (!loadProgramWithExtents(path, b.record.extents.max, b.record.extents.min,
                              b.record.estimatedTime)) {
    gcode::runAfterIndex = false;
    // Nothing starts: the window must not stay in its running state.
    showIdleState();
  }
}

void TarnexForm::localBreakFile_slot() {
  const int k = selectedBreakSlot();
  if (k < 0) return;
  BreakRecord r;
  switch (readBreakFile(k, &r)) {
    case BreakFileState::Missing:
      return;
    case BreakFileState::Damaged:
      prompter().warn(this, formText("linux Tarnex"), formText(kBreakFileDamagedText),
                      formText("OK"));
      return;
    case BreakFileState::Ok:
      break;
  }
  if (!loadProgramWithExtents(QString::fromStdString(r.path), r.extents.max, r.extents.min,
                              r.estimatedTime))
    return;
  if (!bigSizeMode) selectEditorLine(r.blockNo);
  if (bigSizeMode) showBigProgramLine(r.blockNo);
  gCodeLineEdit->setText(QString::number(r.lineNo + 1));
}

}  // namespace tarnex
