// The backend seam of the motion device: every open, ioctl, write and close that MotionDevice
// makes goes through the backend installed here. The product backend is POSIX on
// "/dev/tarnex_fpga"; the simulated machine (sim/) installs itself in its place and answers the
// same calls at the ioctl level, byte for byte.
//
// Threads: the backend in force is read by every thread that talks to the device (GUI thread,
// segment feeder). Install a backend at start-up, before the device is opened and before any
// worker runs; tests install one per test.
//
// Units: none of its own; request numbers are Linux ioctl numbers (type 'l'), sizes are bytes.
#pragma once

#include <cstddef>

namespace tarnex {

// The controller's device node.
inline constexpr const char* kDevicePath = "/dev/tarnex_fpga";

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;

  // Opens `path` with the open(2) `flags`; a descriptor greater than 0, or -1 with errno set.
  virtual int open(const char* path, int flags) = 0;
  // One request on `fd`. `arg` points at the argument (or is nullptr for requests without one).
  // 0 (or a non-negative driver result) on success, -1 with errno set on failure.
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  // Writes `bytes` bytes; the count written, or -1 with errno set. May block while the
  // controller's queue is full.
  virtual long write(int fd, const void* data, std::size_t bytes) = 0;
  // 0, or -1 with errno set.
  virtual int close(int fd) = 0;
};

// open(2), ioctl(2), write(2) and close(2) of the operating system.
class PosixBackend : public DeviceBackend {
 public:
  int open(const char* path, int flags) override;
  int ioctl(int fd, unsigned long request, void* arg) override;
  long write(int fd, const void* data, std::size_t bytes) override;
  int close(int fd) override;
};

// The backend in force (the POSIX backend until another is installed).
DeviceBackend& deviceBackend();

// Installs `backend` (not owned; it must outlive its use); nullptr restores the POSIX backend.
// A descriptor still open on the previous backend is closed through it first and `deviceFd`
// goes back to -1, so a descriptor never reaches a backend that did not issue it.
void setDeviceBackend(DeviceBackend* backend);

}  // namespace tarnex
