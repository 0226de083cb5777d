/*
 * Holds a pointer to the installed backend and falls back to one shared POSIX object while that
 * pointer is null. The POSIX methods forward straight to the system calls.
 */
#include "device/device_backend.h"

#include "device/motion_device.h"

#include <atomic>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnex {
namespace {

PosixBackend& posixBackend() {
  static PosixBackend b;
  return b;
}

std::atomic<DeviceBackend*> current{nullptr};

}  // namespace

int PosixBackend::open(const char* path, int flags) { return ::open(path, flags); }

int PosixBackend::ioctl(int fd, unsigned long request, void* arg) {
  return ::ioctl(fd, request, arg);
}

long PosixBackend::write(int fd, const void* data, std::size_t bytes) {
  return static_cast<long>(::write(fd, data, bytes));
}

int PosixBackend::close(int fd) { return ::close(fd); }

DeviceBackend& deviceBackend() {
  DeviceBackend* b = current.load(std::memory_order_acquire);
  return b ? *b : posixBackend();
}

void setDeviceBackend(DeviceBackend* backend) {
  const int fd = deviceFd.exchange(-1);
  // Must come before the store below: deviceBackend() still returns the backend that issued this
  // descriptor.
  if (fd > 0) deviceBackend().close(fd);
  current.store(backend, std::memory_order_release);
}

}  // namespace tarnex
