// A host for tests: records every warning, question and result row, answers questions from a
// script (default "No"), translates nothing and runs posted work at once.
#pragma once

#include "core/host.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tarnex::test {

class RecordingHost : public Host {
 public:
  RecordingHost() { setHost(this); }
  ~RecordingHost() override { setHost(nullptr); }

  void warn(const std::string& text) override {
    std::lock_guard lock(mutex_);
    warnings.push_back(text);
  }
  bool ask(const std::string& text) override {
    std::lock_guard lock(mutex_);
    questions.push_back(text);
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string translate(const std::string& key) override { return key; }
  void addResultItem(const std::string& text) override {
    std::lock_guard lock(mutex_);
    results.push_back(text);
  }
  void post(std::function<void()> work) override {
    if (work) work();
  }

  std::vector<std::string> warnings, questions, results;
  std::deque<bool> answers;  // next answers to questions, front first

 private:
  std::mutex mutex_;
};

}  // namespace tarnex::test
