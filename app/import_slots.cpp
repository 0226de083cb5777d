// The window's CAM import: when the parse of a loaded program ends in errors that import can
// mend (import/cam_import.h), one question offers to import it. "Yes" writes NAME.tarnex.nc
// beside the program (or into the data directory when that folder cannot be written, such as a
// mounted stick), loads it like any other program and, once its parse has ended, lists the
// changes in the result list; "No" leaves everything as it was. The changes that move the
// machine differently are named in the question, so answering "Yes" is accepting them.
//
// Threads: GUI thread. The import runs here, between two parses (the rewrite is one pass over
// the lines, a few milliseconds for a usual program).
#include "app/prompter.h"
#include "app/tarnex_form.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "core/safe_save.h"
#include "import/cam_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>

#include <string>
#include <unistd.h>

namespace tarnex {
namespace {

constexpr int kMotionRowsShown = 8;

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// "part.ngc" -> "part.tarnex.nc".
QString importedProgramName(const QString& source) {
  return QFileInfo(source).completeBaseName() + QStringLiteral(".tarnex.nc");
}

}  // namespace

void TarnexForm::offerImport() {
  const QString source = fileNameLabel->text();
  if (source.isEmpty() || mdiMode.load() || runActive.load()) return;
  if (source == importOffered_ || source.endsWith(QStringLiteral(".tarnex.nc"))) return;
  const std::string path = localPath(source);
  if (path == datadir::systemLibraryFile()) return;

  camimport::Options options;
  options.acceptMotionChanges = true;  // listed in the question and accepted by its "Yes"
  std::string text;
  const camimport::Result result =
      camimport::importFile(path, options, [&](std::string_view piece) { text.append(piece); });
  if (result.refused() || result.changes.empty()) return;
  importOffered_ = source;

  const QString name = importedProgramName(source);
  QString question = formText("This program was written for another control.\n"
                              "Import it as %1? (%2 changes)")
                         .arg(name)
                         .arg(result.changes.size());
  // An earlier import (perhaps edited since) is not replaced without saying so.
  const QString beside = QFileInfo(source).absoluteDir().filePath(name);
  const QString inData = QDir(QString::fromStdString(datadir::root())).filePath(name);
  if (QFileInfo::exists(beside) || QFileInfo::exists(inData))
    question += "\n" + formText("%1 exists already and is replaced.").arg(name);
  int motionRows = 0;
  for (const auto& c : result.changes) {
    if (!c.movesMachine) continue;
    if (motionRows == 0) question += "\n\n" + formText("These change where the machine goes:");
    if (++motionRows > kMotionRowsShown) {
      question += "\n...";
      break;
    }
    question += "\nline " + QString::number(c.line) + ": " + QString::fromStdString(c.text);
  }
  // "No" is the safe answer: nothing is written.
  if (prompter().ask(this, formText("Import?"), question, {formText("Yes"), formText("No")},
                     /*safeButton=*/1) != 0)
    return;

  // Beside the program, or into the data directory when its folder takes no new file.
  std::string error;
  QString target = beside;
  const bool folderWritable = ::access(localPath(QFileInfo(source).absolutePath()).c_str(), W_OK) == 0;
  if (!folderWritable || !saveFileAtomically(localPath(beside), text, &error)) {
    target = inData;
    if (!saveFileAtomically(localPath(inData), text, &error)) {
      prompter().warn(this, formText("linux Tarnex"),
                      formText("Import failed: %1").arg(QString::fromStdString(error)), formText("OK"));
      return;
    }
  }
  importRows_.clear();
  importRows_ << formText("Imported %1 as %2:").arg(source, target);
  for (const auto& c : result.changes) importRows_ << QString::fromStdString(camimport::changeRow(c));
  if (!loadProgram(target)) importRows_.clear();
}

void TarnexForm::showImportRows() {
  if (importRows_.isEmpty()) return;
  parseResultList->addItems(importRows_);
  importRows_.clear();
}

}  // namespace tarnex
