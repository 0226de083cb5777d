// The mount-table watch, on a real mount: a child process gets a mount namespace of its own
// (so nothing is mounted where the rest of the machine could see it), watches its mount table,
// mounts a tmpfs and checks that the change was noticed - and that nothing is signalled
// without one. Skipped where the kernel refuses a private mount namespace.
#include "files/mount_watcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace tarnex::files {
namespace {

enum ChildResult { kOk = 0, kNoNamespace = 77, kNotWatching = 2, kSpurious = 3, kMissed = 4,
                   kMountFailed = 5 };

// Runs in the child, which is single-threaded (no Qt object exists before the fork).
int watchInOwnNamespace() {
  if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return kNoNamespace;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNoNamespace;
  int argc = 1;
  char name[] = "mount_child";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QTemporaryDir point;
  MountWatcher watcher;
  if (!watcher.isWatching()) return kNotWatching;
  int changes = 0;
  QObject::connect(&watcher, &MountWatcher::mountsChanged, [&] { ++changes; });

  // Quiet table: no signal.
  QTimer::singleShot(200, &app, [&] { app.exit(0); });
  app.exec();
  if (changes != 0) return kSpurious;

  if (::mount("tarnex-test", point.path().toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
    return kMountFailed;
  QTimer::singleShot(2000, &app, [&] { app.exit(0); });
  QObject::connect(&watcher, &MountWatcher::mountsChanged, &app, [&] { app.exit(0); });
  app.exec();
  ::umount(point.path().toLocal8Bit().constData());
  return changes >= 1 ? kOk : kMissed;
}

TEST(MountWatcher, NoticesAMountAndOnlyThen) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(watchInOwnNamespace());
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  if (code == kNoNamespace || code == kMountFailed)
    GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(code, kOk) << "2 not watching, 3 signal without a change, 4 change missed";
}

TEST(MountWatcher, UnopenableTableWatchesNothing) {
  int argc = 1;
  char name[] = "mount_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  MountWatcher watcher(nullptr, QStringLiteral("/nonexistent/mounts"));
  EXPECT_FALSE(watcher.isWatching());
}

}  // namespace
}  // namespace tarnex::files
