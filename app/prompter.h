// The prompter: every warning box and every question the operator program shows goes through
// one Prompter, so that a test can give the next answer in place of a person. The program uses
// the message-box prompter; tests install a ScriptedPrompter.
//
// Threads: GUI thread only (a message box blocks in its own event loop). Texts arrive
// translated; the prompter shows them as they are.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

class QWidget;

namespace tarnex {

class Prompter {
 public:
  enum class Kind { Warning, Question };

  virtual ~Prompter() = default;

  // Shows `text` under `title` with `buttons` and returns the index of the button chosen, or -1
  // when the box was closed without choosing one. Enter and Escape choose the safe answer:
  // button `safeButton`, or the last button when it is -1 (in most questions the first button
  // is the affirmative answer and the last one "No").
  virtual int prompt(Kind kind, QWidget* parent, const QString& title, const QString& text,
                     const QStringList& buttons, int safeButton = -1) = 0;

  // A warning with one button.
  void warn(QWidget* parent, const QString& title, const QString& text, const QString& button) {
    prompt(Kind::Warning, parent, title, text, {button});
  }
  // A question; the index of the chosen button, -1 when dismissed.
  int ask(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
          int safeButton = -1) {
    return prompt(Kind::Question, parent, title, text, buttons, safeButton);
  }
};

// Modal QMessageBox boxes.
class MessageBoxPrompter final : public Prompter {
 public:
  int prompt(Kind kind, QWidget* parent, const QString& title, const QString& text,
             const QStringList& buttons, int safeButton = -1) override;
};

// For tests: records every prompt and answers from a script, front first. An empty script
// answers `defaultAnswer` (-1: the box was dismissed, which every caller treats as "no").
class ScriptedPrompter final : public Prompter {
 public:
  struct Prompt {
    Kind kind;
    QString title;
    QString text;
    QStringList buttons;
    int safeButton;  // index that Enter and Escape choose
  };

  int prompt(Kind kind, QWidget* parent, const QString& title, const QString& text,
             const QStringList& buttons, int safeButton = -1) override;

  std::vector<Prompt> prompts;
  std::deque<int> answers;
  int defaultAnswer = -1;
};

// The prompter in force: the message-box prompter unless one was set. Every box is reached
// through here, so the before-prompt hook runs first.
Prompter& prompter();
// A function run each time a box is about to open (nullptr: none). The window ends a continuous
// jog with it: while a box is open the jog button's release goes to the box.
void setBeforePromptHook(void (*hook)());
// Installs `p` (not owned); nullptr restores the message boxes.
void setPrompter(Prompter* p);

}  // namespace tarnex
