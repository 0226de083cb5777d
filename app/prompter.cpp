/*
 * Shows a prompt as a modal box or answers it from a script, and reports the choice as an index
 * into the caller's button list. Callers reach either kind through prompter(), which falls back to
 * one shared message-box instance. The installed prompter and the hook are plain globals without
 * locking.
 */
#include "app/prompter.h"

#include <QMessageBox>
#include <QPushButton>

namespace tarnex {
namespace {

// Not owned: reset it before the installed object dies, or prompter() returns a dangling
// reference.
Prompter* current = nullptr;
void (*beforePrompt)() = nullptr;

MessageBoxPrompter& messageBoxes() {
  static MessageBoxPrompter p;
  return p;
}

}  // namespace

int MessageBoxPrompter::prompt(Kind kind, QWidget* parent, const QString& title,
                               const QString& text, const QStringList& buttons, int safeButton) {
  QMessageBox box(kind == Kind::Warning ? QMessageBox::Warning : QMessageBox::Question, title,
                  text, QMessageBox::NoButton, parent);
  box.setObjectName(kind == Kind::Warning ? "warningBox" : "questionBox");
  std::vector<QAbstractButton*> added;
  for (int i = 0; i < buttons.size(); ++i) {
    QPushButton* b =
        box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    b->setObjectName(QString("promptButton%1").arg(i));
    added.push_back(b);
  }
  // With three buttons, a `safeButton` of -1 or 3 falls back to index 2.
  if (!added.empty()) {
    // A stray Enter or Escape must not confirm a question or throw work away: both choose the
    // safe answer.
    const std::size_t safe = safeButton >= 0 && static_cast<std::size_t>(safeButton) < added.size()
                                 ? static_cast<std::size_t>(safeButton)
                                 : added.size() - 1;
    box.setDefaultButton(static_cast<QPushButton*>(added[safe]));
    box.setEscapeButton(added[safe]);
  }
  box.exec();
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (box.clickedButton() == added[i]) return static_cast<int>(i);
  }
  // With no buttons given, nothing can match.
  return -1;
}

int ScriptedPrompter::prompt(Kind kind, QWidget*, const QString& title, const QString& text,
                             const QStringList& buttons, int safeButton) {
  // The default is resolved before recording: for two buttons, -1 is stored as 1.
  prompts.push_back({kind, title, text, buttons,
                     safeButton >= 0 ? safeButton : static_cast<int>(buttons.size()) - 1});
  if (answers.empty()) return defaultAnswer;
  const int a = answers.front();
  answers.pop_front();
  return a;
}

Prompter& prompter() {
  // The hook runs on each fetch, so prompting again through a kept reference would skip it.
  if (beforePrompt) beforePrompt();
  return current ? *current : messageBoxes();
}

void setBeforePromptHook(void (*hook)()) { beforePrompt = hook; }

void setPrompter(Prompter* p) { current = p; }

}  // namespace tarnex
