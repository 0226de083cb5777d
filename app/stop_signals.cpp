#include "app/stop_signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnex {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGTERM, SIGINT, SIGHUP};
// The live instance's end of the socket pair: set before the handlers are installed and reset
// after they are removed, read by the handler.
volatile std::sig_atomic_t writeFd = -1;
// Stop signals received since the handlers were installed. Writer: the handler.
volatile std::sig_atomic_t received = 0;
std::array<struct sigaction, kStopSignals.size()> previous{};

void onSignal(int signal) {
  const int saved = errno;
  received = received + 1;
  if (received >= kSignalsThatKill) {
    // The operator insists: the default action, which ends the program.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
  }
  const char number = static_cast<char>(signal);
  if (writeFd >= 0) (void)!::write(writeFd, &number, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop, QObject* parent)
    : QObject(parent), onStop_(std::move(onStop)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
    std::perror("tarnex: stop signals not handled: socketpair");
    fds_[0] = fds_[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::readSignal);
  writeFd = fds_[0];
  received = 0;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    // The other stop signals wait while one is handled, so that the count stays whole.
    sigemptyset(&sa.sa_mask);
    for (const int other : kStopSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_RESTART;
    ::sigaction(kStopSignals[i], &sa, &previous[i]);
  }
}

StopSignals::~StopSignals() {
  // Without a socket pair no handler was installed, so previous holds nothing to restore.
  if (fds_[0] < 0) return;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) ::sigaction(kStopSignals[i], &previous[i], nullptr);
  writeFd = -1;
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void StopSignals::readSignal() {
  char number = 0;
  while (::read(fds_[1], &number, 1) == 1) {
  }
  // SIGINT and then SIGTERM can get here twice; onStop_ runs for the first alone.
  if (requested_) return;
  requested_ = true;
  if (onStop_) onStop_();
}

}  // namespace tarnex
