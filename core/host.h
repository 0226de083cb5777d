// The host: the narrow interface through which the core libraries (device, motion, gcode, the
// file formats) reach whoever runs them - the operator window, the command-line checker or a
// test. The core never includes a widget header; it says "warn", "ask", "add a result row" or
// "do this on the GUI thread" and the host decides how.
//
// Threads: `warn` and `ask` are called on the GUI thread only (they may block on a person).
// `addResultItem`, `translate` and `post` may be called from any thread; a window host hands the
// work over to the GUI thread as a queued call.
//
// Texts are passed untranslated (the keys of the translation catalogue, context "TarnexForm");
// the host translates them.
#pragma once

#include <functional>
#include <string>

namespace tarnex {

class Host {
 public:
  virtual ~Host() = default;

  // A warning box titled "linux Tarnex" with an OK button.
  virtual void warn(const std::string& text) = 0;
  // A question with "Yes" and "No"; true for yes.
  virtual bool ask(const std::string& text) = 0;
  // The translation of a catalogue key in the main-window context; the key itself when the
  // catalogue has none.
  virtual std::string translate(const std::string& key) = 0;
  // Appends one row to the parse result list.
  virtual void addResultItem(const std::string& text) = 0;
  // Runs `work` on the GUI thread (queued); hosts without a GUI thread run it at once.
  virtual void post(std::function<void()> work) = 0;
};

// The host in force. Until one is installed this is a console host: warnings and result rows go
// to standard error and standard output, questions are answered "No", texts stay untranslated,
// posted work runs at once.
Host& host();
// Installs `h` (not owned); nullptr restores the console host. Set once at start-up, before any
// worker thread runs.
void setHost(Host* h);

// The console host, for programs without a window.
class ConsoleHost : public Host {
 public:
  void warn(const std::string& text) override;
  bool ask(const std::string& text) override;
  std::string translate(const std::string& key) override;
  void addResultItem(const std::string& text) override;
  void post(std::function<void()> work) override;
};

// A host that says nothing: counts the result rows, answers "No", translates nothing and runs
// posted work at once. For benchmarks and fuzzing, where output would only cost time.
class QuietHost : public Host {
 public:
  void warn(const std::string&) override {}
  bool ask(const std::string&) override { return false; }
  std::string translate(const std::string& key) override { return key; }
  void addResultItem(const std::string&) override { ++rows; }
  void post(std::function<void()> work) override {
    if (work) work();
  }
  long rows = 0;
};

}  // namespace tarnex
