// The parse runs in the window: the preview start, the parse timer that shows progress and the
// end of every parse in the result list, the program list, the extents and time of the last
// preview, and the jumps from a result row or a program to its line in the editor.
//
// The parse runs themselves and the texts they produce are in gcode/parse_runs.h; this file
// moves those texts into the controls and switches the enable patterns.
//
// Threads: GUI thread. A parse thread owns the parse state until it sets `parseDone`; the timer
// reads the store and the track lists only after that (progress rows read two counters).
#include "app/prompter.h"
#include "app/tarnex_form.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "gcode/program_store.h"
#include "motion/track_list.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

namespace tarnex {
namespace {

constexpr int kParseTimerMs = 40;
// Row 0 holds the file name, rows 1 and 2 the progress of the two passes; error rows follow.
constexpr int kProgressRows = 3;

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string translated(const std::string& key) { return formText(key.c_str()).toStdString(); }

// The result list's first rows as texts, and back. Only these rows change; the error rows after
// them stay where the reporter put them, however many there are.
std::vector<std::string> progressRows(const QListWidget* list) {
  std::vector<std::string> rows;
  const int n = std::min(list->count(), kProgressRows);
  for (int i = 0; i < n; ++i) rows.push_back(list->item(i)->text().toStdString());
  return rows;
}

void setProgressRows(QListWidget* list, int oldCount, const std::vector<std::string>& rows) {
  const int newCount = static_cast<int>(rows.size());
  for (int i = oldCount; i > newCount; --i) delete list->takeItem(i - 1);
  for (int i = 0; i < newCount; ++i) {
    const QString text = QString::fromStdString(rows[static_cast<std::size_t>(i)]);
    if (i < std::min(oldCount, newCount)) {
      if (list->item(i)->text() != text) list->item(i)->setText(text);
    } else {
      list->insertItem(i, text);
    }
  }
}

}  // namespace

QString TarnexForm::programFilePath() const {
  if (mdiMode.load()) return QString::fromStdString(datadir::mdiFile());
  return fileNameLabel->text();
}

int TarnexForm::selectedProgramNumber() {
  const QListWidgetItem* item = gCodeIndexList->currentItem();
  return gcode::selectedProgramNumber(item ? item->text().toStdString() : std::string());
}

void TarnexForm::showProgramList() {
  int current = 0;
  const std::vector<std::string> rows = gcode::programListRows(gcode::selectedProgram.load(), &current);
  gCodeIndexList->clear();
  for (const std::string& r : rows) gCodeIndexList->addItem(QString::fromStdString(r));
  if (!rows.empty()) gCodeIndexList->setCurrentRow(current);
}

void TarnexForm::showFileMessage() {
  gcode::FileMessage m;
  if (!gcode::fileMessage(previewTrack, &m)) return;
  filexfEdit->setText(QString::fromStdString(m.xMin));
  filexzEdit->setText(QString::fromStdString(m.xMax));
  fileyfEdit->setText(QString::fromStdString(m.yMin));
  fileyzEdit->setText(QString::fromStdString(m.yMax));
  filezfEdit->setText(QString::fromStdString(m.zMin));
  filezzEdit->setText(QString::fromStdString(m.zMax));
  curveTimeEdit->setText(QString::fromStdString(m.time));
}

gcode::ParseRequest TarnexForm::parseRequest(gcode::ParseKind kind) const {
  gcode::ParseRequest request;
  request.kind = kind;
  request.path = localPath(fileNameLabel->text());
  std::copy(workOffset, workOffset + 3, request.workOffset.begin());
  return request;
}

void TarnexForm::preview_slot() {
  // No program loaded: nothing to preview (the pass would report success over no file).
  if (fileNameLabel->text().isEmpty()) {
    prompter().warn(this, formText("linux Tarnex"), formText("preview: no program file loaded!\n"),
                    formText("OK"));
    return;
  }
  // 1.
  gcode::announcePreview();
  errorCount = 0;
  parseResultList->clear();
  showPreviewState();

  // 2. The preview reads the file, so unsaved edits are settled first; Cancel previews nothing.
  if (settleEditsBeforeUse("Preview the saved file") == EditsSettled::Cancelled) {
    startAfterPreview = false;
    breakResumeAfterPreview = false;
    gcode::withdrawPreview();
    parseResultList->clear();
    showIdleState();
    return;
  }

  // 3.
  const QString file = programFilePath();
  if (localPath(file) == datadir::systemLibraryFile()) gcode::store.clearStore();

  // 4.
  parseResultList->addItem(file);
  parseResultList->addItem(formText("Preview..."));

  // 5. and 6.
  gcode::ParseRequest request = parseRequest(gcode::ParseKind::Preview);
  request.program = selectedProgramNumber();
  request.nullRun = nullRunCheckBox->isChecked();
  gcode::startParse(request);
  parseTimer->start(kParseTimerMs);
}

void TarnexForm::parseTimer_slot() {
  // A break-point resume that fails ends there: no import question on its way (the flag is
  // cleared when the parse's end is seen).
  const bool resuming = gcode::runAfterIndex.load();
  const std::vector<std::string> before = progressRows(parseResultList);
  std::vector<std::string> rows = before;
  const gcode::ParseOutcome outcome = gcode::updateParseRows(rows, translated);
  setProgressRows(parseResultList, static_cast<int>(before.size()), rows);

  using gcode::ParseOutcome;
  switch (outcome) {
    case ParseOutcome::Running:
      return;
    case ParseOutcome::Failed:
    case ParseOutcome::IndexFailedRun: {
      // Remembered until the program previews cleanly: Start refuses it meanwhile.
      knownErrors.count = gcode::errorCount.load();
      knownErrors.firstLine = gcode::firstErrorLine.load();
      startAfterPreview = false;  // the errors are listed; Start refuses the program now
      breakResumeAfterPreview = false;
      showIdleState();
      break;
    }
    case ParseOutcome::RunAfterIndex:
      // The program of a break point is loaded: the resume goes on, with its preview.
      showProgramList();
      parseTimer->stop();
      showIdleState();
      breakCurve_slot();
      return;
    case ParseOutcome::StartLineRun:
      parseTimer->stop();
      startRun(1);
      break;
    case ParseOutcome::StartLinePaint:
      parseTimer->stop();
      startTrackPaintFromStartLine();
      break;
    case ParseOutcome::Succeeded:
      if (!gcode::indexOnly.load()) {
        showFileMessage();
        knownErrors = KnownErrors{};
        if (breakResumeAfterPreview) {
          breakResumeAfterPreview = false;
          breakPreviewed = true;
          parseTimer->stop();
          showIdleState();
          showProgramList();
          breakCurve_slot();
          return;
        }
        if (startAfterPreview) {
          // The Start that saved the edits goes on, now with the saved program checked.
          startAfterPreview = false;
          startPreviewed_ = true;
          parseTimer->stop();
          showIdleState();
          showProgramList();
          QMetaObject::invokeMethod(this, &TarnexForm::curve_slot, Qt::QueuedConnection);
          return;
        }
      }
      showIdleState();
      showProgramList();
      break;
  }
  parseTimer->stop();
  // An imported program's changes follow the rows of its first parse; a program that stopped on
  // errors may be one of another control's.
  showImportRows();
  if (!resuming && (outcome == ParseOutcome::Failed || outcome == ParseOutcome::IndexFailedRun))
    offerImport();
}

void TarnexForm::showParseList_slot() {
  if (ShowParseListButton->isChecked()) {
    fileMessageFrame->hide();
  } else {
    fileMessageFrame->show();
  }
}

void TarnexForm::errlocal_slot() {
  const QListWidgetItem* item = parseResultList->currentItem();
  if (!item) return;
  selectEditorLine(gcode::errorRowLine(item->text().toStdString()));
}

void TarnexForm::gCodeLocal_slot() {
  if (bigSizeMode) return;
  // The store belongs to a running parse until it ends.
  if (!parseDone.load()) return;
  const int line = gcode::store.programLine(selectedProgramNumber());
  if (line >= 1) selectEditorLine(line);
}

}  // namespace tarnex
