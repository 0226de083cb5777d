// The file browser's prompter: every warning and question the browser shows goes through one
// FilePrompter, so a test (or the main window, with its own prompter) can answer in place of a
// person. The default shows a QMessageBox.
//
// Threads: GUI thread only. Texts arrive already translated; the prompter shows them as they are.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tarnex::files {

class FilePrompter {
 public:
  virtual ~FilePrompter() = default;
  // A warning box titled `title` with one button.
  virtual void warning(QWidget* parent, const QString& title, const QString& text,
                       const QString& button) = 0;
  // A question with the given buttons (first = the affirmative one); returns the index of the
  // button chosen, or -1 when the box was dismissed without one.
  virtual int question(QWidget* parent, const QString& title, const QString& text,
                       const QStringList& buttons) = 0;
};

// Shows modal QMessageBox warnings.
class MessageBoxFilePrompter final : public FilePrompter {
 public:
  void warning(QWidget* parent, const QString& title, const QString& text,
               const QString& button) override;
  int question(QWidget* parent, const QString& title, const QString& text,
               const QStringList& buttons) override;
};

// The process-wide message-box prompter used when none was set.
FilePrompter& defaultFilePrompter();

}  // namespace tarnex::files
