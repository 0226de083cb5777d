// The program editor and its files: the file browser opened and closed, a chosen program loaded
// into gCodeEdit (whole, or as a notice in the big-size mode; read-only for the data directory's
// own files when "only read" is checked), saved, settled before a preview ("Save?" / "Reload"),
// and the loader that the system-library slot, the canned jobs and the break-point resume use.
//
// Every load starts the file index of the new program; the parse timer reports its end.
//
// Threads: GUI thread. The file index runs in a thread of its own (gcode/parse_runs.h); a load
// clears `parseDone` before starting it and leaves the rest to the parse timer.
#include "app/editor_loader.h"
#include "app/program_files.h"
#include "app/prompter.h"
#include "app/tarnex_form.h"
#include "track/track_paint.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "gcode/program_store.h"
#include "motion/segments.h"
#include "motion/track_list.h"

#include <algorithm>

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <string>

namespace tarnex {
namespace {

constexpr int kParseTimerMs = 40;

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The soft limit of an axis in steps, truncated.
std::int32_t limitSteps(float mm, std::uint32_t stepsPerMm) {
  return static_cast<std::int32_t>(mm * static_cast<float>(stepsPerMm));
}

}  // namespace

bool TarnexForm::programLoadPending() const { return editorLoader_ && editorLoader_->pending(); }

void TarnexForm::finishProgramLoad() {
  if (editorLoader_) editorLoader_->finish();
}

// ---------------------------------------------------------------------------------------------
// Browser

void TarnexForm::open_slot() {
  parseResultList->clear();
  gFileEditFrame->hide();
#ifdef TARNEX_HAVE_FILE_BROWSER
  fileBrowser->fileView()->updateDir();
#endif
  fileBrowser->show();
  // The settings go before the process panel returns, so the window never holds both at once
  // (it would grow, and without a window manager keep the height).
  editParameFrame->hide();
  udTableFrame->hide();
  mainFrame->show();
  showSettingButton->setChecked(false);
}

void TarnexForm::fileSelected(bool ok) {
  fileBrowser->hide();
  gFileEditFrame->show();
#ifdef TARNEX_HAVE_FILE_BROWSER
  files::FileView* view = fileBrowser->fileView();
  // The browser reopens where the operator left it, in canonical form (a path reached through
  // a link or "..", made plain; "/dev" stays refused by the view).
  const QString canonical = QFileInfo(view->currentDir()).canonicalFilePath();
  if (!canonical.isEmpty() && canonical != view->currentDir()) view->setDir(canonical);
  const QString path = view->chosenPath();
  if (ok && !path.isEmpty() && keepOrDropEditsBeforeLoading()) loadProgram(path);
#else
  (void)ok;
#endif
}

bool TarnexForm::keepOrDropEditsBeforeLoading() {
  // Loading replaces the editor's text, so unsaved edits are settled first: "Yes" (also Enter,
  // Escape or a closed box) saves them, "No" drops them. A save that fails keeps the edits and
  // the program they belong to in the editor.
  if (!fileChanged) return true;
  const int answer =
      prompter().ask(this, formText("Save?"), formText("File Changed,\nAre you save?"),
                     {formText("Yes"), formText("No")}, /*safeButton=*/0);
  if (answer == 1) return true;
  save_slot();
  return !fileChanged;
}

// ---------------------------------------------------------------------------------------------
// Editing and saving

TarnexForm::EditsSettled TarnexForm::settleEditsBeforeUse(const char* useSavedButton) {
  // Preview and run read the file, not the editor. Enter and Escape choose Cancel: nothing is
  // saved and nothing starts. The file on disk may be used as it is; the edits then stay in the
  // editor, still unsaved.
  if (!fileChanged || bigSizeMode) return EditsSettled::AsOnDisk;
  const int answer = prompter().ask(this, formText("Save?"), formText("File Changed,\nAre you save?"),
                                    {formText("Save"), formText(useSavedButton), formText("Cancel")},
                                    /*safeButton=*/2);
  if (answer == 1) return EditsSettled::AsOnDisk;
  if (answer != 0) return EditsSettled::Cancelled;
  save_slot();  // a failed save says so
  return fileChanged ? EditsSettled::Cancelled : EditsSettled::Saved;
}

bool TarnexForm::refuseProgramWithErrors() {
  if (knownErrors.count <= 0) return false;
  const QString text =
      knownErrors.firstLine > 0
          ? formText("The program has %1 known error(s), the first in line %2.\n"
                     "Preview it without errors before starting.")
                .arg(knownErrors.count)
                .arg(knownErrors.firstLine)
          : formText("The program has %1 known error(s).\nPreview it without errors before starting.")
                .arg(knownErrors.count);
  prompter().warn(this, formText("linux Tarnex"), text, formText("OK"));
  return true;
}

void TarnexForm::setFileChangeFlag() {
  // The slices of a load and the big-size notice are not edits.
  if (!bigSizeMode && !programLoadPending()) fileChanged = 1;
}

void TarnexForm::save_slot() {
  const QString path = fileNameLabel->text();
  // In the big-size mode the editor holds only the notice, which must never replace the program.
  if (path.isEmpty() || bigSizeMode) return;
  finishProgramLoad();  // never save half a program
  std::string error;
  if (programfiles::saveText(path, gCodeEdit->toPlainText(), &error)) {
    // The file holds other text now: what its last parse found is no longer known.
    if (fileChanged) knownErrors = KnownErrors{};
    // The file holds the editor's text now; a preview straight after a save has nothing to
    // settle, and asking "changed, save it?" then would leave the operator doubting the save.
    fileChanged = 0;
  } else {
    // The program on disk is unchanged; saying so keeps the operator from previewing or running
    // the old program in the belief that the edits are in it.
    prompter().warn(this, formText("linux Tarnex"),
                    formText("file not saved:") + "\n" + QString::fromStdString(error),
                    formText("OK"));
    // The editor still differs from the file: the next preview asks again.
    fileChanged = 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Loading

bool TarnexForm::loadProgram(const QString& path) {
  // 1. Nothing changes unless the file can be read.
  qint64 sizeBytes = 0;
  if (programfiles::checkReadable(path, &sizeBytes) != programfiles::Access::Readable) {
    return false;
  }
  const bool big = programfiles::isBigProgram(sizeBytes);
  QString text;
  if (!big && !programfiles::readText(path, &text)) return false;

  // 2. What an earlier parse found belongs to the program it read.
  knownErrors = KnownErrors{};
  for (QLineEdit* e : {filexfEdit, filexzEdit, fileyfEdit, fileyzEdit, filezfEdit, filezzEdit,
                       curveTimeEdit}) {
    e->clear();
  }
  gCodeLineEdit->setText("1");

  // 3.
  programParsed = false;
  editorLoader_->cancel();
  gCodeEdit->clear();

  // 4. Until a preview says otherwise, the program is taken to fill the soft limits.
  clearTrack(previewTrack);
  const MachineSettings& s = previewTrack.settings;
  for (int k = 0; k < 3; ++k) {
    previewTrack.extents.max[k] = limitSteps(s.workspaceLimitPlus[k], s.stepPulse[k]);
    previewTrack.extents.min[k] = limitSteps(s.workspaceLimitMinus[k], s.stepPulse[k]);
  }
  previewTrack.estimatedTime = 0.0f;

  // 5.
  fileNameLabel->setText(path);

  if (big) {
    // 6.
    bigSizeMode = 1;
    gCodeEdit->setReadOnly(true);
    bigExcerpt_.open(localPath(path));
    bigExcerptFirst_ = bigExcerptCount_ = 0;
    showBigProgramLine(1);
    fileChanged = 0;
  } else {
    // 7. The text goes in slice by slice (app/editor_loader.h); the completion puts the cursor
    //    on the first line, starts an empty undo history and decides the read-only state.
    bigSizeMode = 0;
    bigExcerpt_.close();
    const bool readOnly = programfiles::isProtectedPath(path) && loadStyleCheckBox->isChecked();
    editorLoader_->load(std::move(text), [this, readOnly] {
      fileChanged = 0;
      gCodeEdit->setReadOnly(readOnly);
    });
    fileChanged = 0;
  }

  // 8.
  limitCheckBox->setChecked(false);
  setWorkLimit_slot();

  // 9.
  gcode::announcePreview();
  errorCount = 0;

  // 10. The settings are hidden before the process panel is shown again, as in open_slot.
  editParameFrame->hide();
  udTableFrame->hide();
  mainFrame->show();
  parseResultList->clear();
  fileMessageFrame->show();
  ShowParseListButton->setChecked(false);
  showSettingButton->setChecked(false);

  // 11. A break-point resume keeps the window as its own start decides.
  if (!gcode::runAfterIndex.load()) showPreviewState();

  // The last program's path and tool marker go with it: the view shows nothing of the new one
  // until it is drawn.
  trackPaintWidget->clearPicture();

  // 12.
  parseResultList->clearFocus();
  parseResultList->addItem(path);
  parseResultList->addItem(formText("Preview..."));

  // 13. The library is indexed again from scratch.
  if (localPath(path) == datadir::systemLibraryFile()) gcode::store.clearStore();

  // 14. The index also names the file for the parse runs and the error rows.
  gcode::ParseRequest request = parseRequest(gcode::ParseKind::FileIndex);
  request.path = localPath(path);
  gcode::startParse(request);
  parseTimer->start(kParseTimerMs);

  // 15.
  return true;
}

void TarnexForm::storeShownExtents(const std::int32_t* max, const std::int32_t* min, float time) {
  for (TrackList* list : {&previewTrack, &runTrack}) {
    for (int k = 0; k < 3; ++k) {
      if (max) list->extents.max[k] = max[k];
      if (min) list->extents.min[k] = min[k];
    }
    list->estimatedTime = time;
  }
  showFileMessage();
  programParsed = true;
}

bool TarnexForm::loadProgramWithExtents(const QString& path, const std::int32_t* max,
                                        const std::int32_t* min, float time) {
  // 1. The program is already in the editor (and its index in the store).
  if (!path.isEmpty() && path == fileNameLabel->text()) {
    if (!programParsed && time > 0.0f) storeShownExtents(max, min, time);
    return true;
  }
  // 2.
  if (!loadProgram(path)) {
    prompter().warn(this, formText("linux Tarnex"), formText("not found break file!\n"),
                    formText("OK"));
    return false;
  }
  // 3.
  if (time > 0.0f) storeShownExtents(max, min, time);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lines of the editor

void TarnexForm::showBigProgramLine(int line) {
  // The excerpt moves only when the line comes near its edge, so a running job's marker does
  // not rewrite the editor at every step.
  constexpr int kAround = 40, kMargin = 10;
  const std::int64_t first = bigExcerptFirst_, last = bigExcerptFirst_ + bigExcerptCount_ - 1;
  // Near an edge of the excerpt the excerpt moves, unless that edge is the file's own.
  const bool inside = bigExcerptCount_ > 0 && line >= first && line <= last &&
                      (line >= first + kMargin || first == 1) &&
                      (line <= last - kMargin || last == bigExcerpt_.lineCount());
  if (!inside) {
    const programfiles::ProgramExcerpt::Text t = bigExcerpt_.around(line, kAround, kAround);
    gCodeEdit->setPlainText(formText("file too big,into big size mode") + "\n" +
                            formText("at big size mode file no be change,save") + "\n" +
                            QString::fromLocal8Bit(t.text.data(), static_cast<qsizetype>(t.text.size())));
    bigExcerptFirst_ = t.first;
    bigExcerptCount_ = t.count;
  }
  if (bigExcerptCount_ == 0) return;
  const qint64 clamped = std::clamp<qint64>(line, bigExcerptFirst_, bigExcerptFirst_ + bigExcerptCount_ - 1);
  // Two header lines, then the excerpt.
  const QTextBlock b = gCodeEdit->document()->findBlockByNumber(static_cast<int>(2 + clamped - bigExcerptFirst_));
  if (!b.isValid()) return;
  QTextCursor c(b);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  gCodeEdit->setTextCursor(c);
  gCodeEdit->ensureCursorVisible();
}

void TarnexForm::selectEditorLine(int line) {
  if (line < 1) return;
  finishProgramLoad();  // the line may be in a slice still to come
  const QTextBlock b = gCodeEdit->document()->findBlockByNumber(line - 1);
  if (!b.isValid()) return;
  QTextCursor c(b);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  gCodeEdit->setTextCursor(c);
  gCodeEdit->ensureCursorVisible();
}

}  // namespace tarnex
