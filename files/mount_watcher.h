// Notices storage media being mounted or removed: the kernel marks the mount table
// (/proc/self/mounts) with POLLPRI | POLLERR whenever a mount is added or removed, which a
// QSocketNotifier of the Exception type turns into mountsChanged() on the owning thread.
//
// Threads: lives on, and signals on, the thread that created it (the GUI thread).
#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace tarnex::files {

class MountWatcher : public QObject {
  Q_OBJECT
 public:
  // Watches `mountTable` (the process's mount table unless a test names another).
  explicit MountWatcher(QObject* parent = nullptr,
                        const QString& mountTable = QStringLiteral("/proc/self/mounts"));
  ~MountWatcher() override;

  // False when the table could not be opened (then nothing is ever signalled).
  bool isWatching() const { return notifier_ != nullptr; }

 signals:
  void mountsChanged();

 private:
  void onActivated();

  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tarnex::files
