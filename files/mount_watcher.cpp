#include "files/mount_watcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace tarnex::files {

MountWatcher::MountWatcher(QObject* parent, const QString& mountTable) : QObject(parent) {
  fd_ = ::open(mountTable.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
  connect(notifier_, &QSocketNotifier::activated, this, &MountWatcher::onActivated);
}

MountWatcher::~MountWatcher() {
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

void MountWatcher::onActivated() {
  // The kernel reports a change once per poll of this open file, and the event loop's own poll
  // has consumed it; nothing needs reading. A change while the listing is being redone is
  // reported by the next poll.
  emit mountsChanged();
}

}  // namespace tarnex::files
