// A prompter for tests: records every warning and question and answers questions from a script
// (the index of the button to press, front first; "No" - the last button - when the script is
// empty).
#pragma once

#include "files/file_prompter.h"

#include <deque>
#include <vector>

namespace tarnex::test {

class RecordingPrompter : public files::FilePrompter {
 public:
  struct Box {
    QString title, text;
    QStringList buttons;
  };

  void warning(QWidget*, const QString& title, const QString& text,
               const QString& button) override {
    warnings.push_back({title, text, {button}});
  }
  int question(QWidget*, const QString& title, const QString& text,
               const QStringList& buttons) override {
    questions.push_back({title, text, buttons});
    if (answers.empty()) return int(buttons.size()) - 1;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }

  std::vector<Box> warnings, questions;
  std::deque<int> answers;
};

}  // namespace tarnex::test
