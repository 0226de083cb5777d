// Turns the system's stop requests (SIGTERM, SIGINT, SIGHUP) into one call on the GUI thread,
// where the window can be closed the normal way. The signal handler only writes the signal's
// number into a socket pair; a notifier reads it in the event loop. A second stop signal while
// the first is handled changes nothing (a service manager or an impatient operator often sends
// two): the stop goes on and the position file is still written. The third ends the program at
// once with the signal's default action.
//
// Threads: constructed and destroyed on the GUI thread; `onStop` runs there. One instance at a
// time (the handler writes to the live instance's socket).
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tarnex {

// The stop signal that ends the program at once (counting every stop signal since start-up).
inline constexpr int kSignalsThatKill = 3;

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
