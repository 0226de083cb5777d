// A tap on the device seam: every request passes through to the simulated machine, and the
// request numbers with their 16-bit words are kept, so a test sees both what was sent and what
// the machine made of it.
#pragma once

#include "device/device_backend.h"
#include "device/motion_device.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tarnex::test {

class DeviceTap : public DeviceBackend {
 public:
  struct Request {
    unsigned long number = 0;
    std::uint16_t word = 0;  // the argument of a 16-bit write, else 0
  };

  // Changing the backend closes the device; both ends open it again on the new one.
  explicit DeviceTap(DeviceBackend& inner) : inner_(inner) {
    setDeviceBackend(this);
    openDevice(false);
    requests.clear();
  }
  ~DeviceTap() override {
    setDeviceBackend(&inner_);
    openDevice(false);
  }
  DeviceTap(const DeviceTap&) = delete;
  DeviceTap& operator=(const DeviceTap&) = delete;

  int open(const char* path, int flags) override { return inner_.open(path, flags); }
  int ioctl(int fd, unsigned long request, void* arg) override {
    Request r{request, 0};
    if (((request >> 30) & 3u) == kIocWrite && ((request >> 16) & 0x3FFFu) == 2 && arg)
      std::memcpy(&r.word, arg, 2);
    requests.push_back(r);
    return inner_.ioctl(fd, request, arg);
  }
  long write(int fd, const void* data, std::size_t bytes) override {
    ++blocks;
    return inner_.write(fd, data, bytes);
  }
  int close(int fd) override { return inner_.close(fd); }

  // The requests other than reads (status and counter polls), in order.
  std::vector<Request> commands() const {
    std::vector<Request> out;
    for (const Request& r : requests)
      if (((r.number >> 30) & 3u) != kIocRead) out.push_back(r);
    return out;
  }
  // The words sent with `request`, in order.
  std::vector<std::uint16_t> wordsOf(unsigned long request) const {
    std::vector<std::uint16_t> out;
    for (const Request& r : requests)
      if (r.number == request) out.push_back(r.word);
    return out;
  }
  void clear() {
    requests.clear();
    blocks = 0;
  }

  std::vector<Request> requests;
  int blocks = 0;  // record blocks written

 private:
  DeviceBackend& inner_;
};

}  // namespace tarnex::test
