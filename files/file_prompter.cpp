/*
 * Shows each message in a modal QMessageBox built on the stack, so a call returns only once the
 * box has closed. A question's answer comes from the order in which its buttons were added, not
 * from where the platform's style places them on screen.
 */
#include "files/file_prompter.h"

#include <QMessageBox>
#include <QPushButton>

namespace tarnex::files {

void MessageBoxFilePrompter::warning(QWidget* parent, const QString& title, const QString& text,
                                     const QString& button) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
  box.addButton(button, QMessageBox::AcceptRole);
  box.exec();
}

int MessageBoxFilePrompter::question(QWidget* parent, const QString& title, const QString& text,
                                     const QStringList& buttons) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
  QList<QAbstractButton*> added;
  for (int i = 0; i < buttons.size(); ++i)
    added.append(box.addButton(buttons[i], i == 0 ? QMessageBox::YesRole : QMessageBox::NoRole));
  if (added.size() > 1) {
    // The safe answer is the default, so a stray Enter does not confirm a delete.
    box.setDefaultButton(qobject_cast<QPushButton*>(added.last()));
    // Escape therefore counts as the last button: with {"Delete", "Keep"} question() returns 1,
    // not -1.
    box.setEscapeButton(added.last());
  }
  box.exec();
  return added.indexOf(box.clickedButton());
}

FilePrompter& defaultFilePrompter() {
  static MessageBoxFilePrompter prompter;
  return prompter;
}

}  // namespace tarnex::files
