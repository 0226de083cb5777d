// Turns the system's stop requests (SIGTERM, SIGINT, SIGHUP) into one call on the GUI thread,
// where the window can be closed the normal way. The signal handler only writes the signal's
// number into a socket pair; a notifier reads it in the event loop. Each handler is installed
// with SA_RESETHAND, so a second signal of the same kind while the first is still being handled
// takes its default action and ends the program.
//
// Threads: constructed and destroyed on the GUI thread; `onStop` runs there. One instance at a
// time (the handler writes to the live instance's socket).
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tarnex {

class StopSignals : public QObject {
 public:
  // Installs the handlers; construct it after the application object, so that it replaces any
  // handler a platform plugin installed.
  explicit StopSignals(std::function<void()> onStop, QObject* parent = nullptr);
  // Puts the previous handlers back.
  ~StopSignals() override;

  // A stop was requested (set before `onStop` runs).
  bool requested() const { return requested_; }

 private:
  void readSignal();

  std::function<void()> onStop_;
  int fds_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  bool requested_ = false;
};

}  // namespace tarnex
