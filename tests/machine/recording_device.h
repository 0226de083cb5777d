// A device backend for tests: opens as descriptor 3 (or fails), records every request with the
// bytes of its argument as the driver would read them, and can refuse chosen requests.
#pragma once

#include "device/device_backend.h"
#include "device/motion_device.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace tarnex::test {

class RecordingDevice : public DeviceBackend {
 public:
  struct Call {
    unsigned long request = 0;
    std::vector<unsigned char> arg;

    std::int32_t i32(std::size_t index = 0) const {
      std::int32_t v = 0;
      if (arg.size() >= (index + 1) * 4) std::memcpy(&v, arg.data() + index * 4, 4);
      return v;
    }
    std::uint16_t u16() const {
      std::uint16_t v = 0;
      if (arg.size() >= 2) std::memcpy(&v, arg.data(), 2);
      return v;
    }
    std::uint32_t u32(std::size_t index) const { return static_cast<std::uint32_t>(i32(index)); }
  };

  RecordingDevice() { setDeviceBackend(this); }
  ~RecordingDevice() override { setDeviceBackend(nullptr); }
  RecordingDevice(const RecordingDevice&) = delete;
  RecordingDevice& operator=(const RecordingDevice&) = delete;

  int open(const char*, int) override {
    ++opens;
    if (!present) {
      errno = ENOENT;
      return -1;
    }
    return 3;
  }
  int ioctl(int, unsigned long request, void* arg) override {
    Call c;
    c.request = request;
    std::size_t bytes = (request >> 16) & 0x3FFF;
    bool read = (request >> 30) == 2;
    if ((request & 0xFFFF) == 0x6C06) {
      // The table download carries its word count in bits 16-30, over the direction bits.
      bytes = (((request - request::downloadUpDownTableBase) >> 16) & 0x7FFF) * 4;
      read = false;
    }
    if (request == request::setPositions) bytes = 16;
    if (arg && bytes > 0) {
      if (read) std::memset(arg, 0, bytes);  // reads answer 0
      const auto* p = static_cast<const unsigned char*>(arg);
      c.arg.assign(p, p + bytes);
    }
    calls.push_back(c);
    if (refused.count(request & 0xFFFF)) {
      errno = EIO;
      return -1;
    }
    return 0;
  }
  long write(int, const void*, std::size_t bytes) override { return static_cast<long>(bytes); }
  int close(int) override { return 0; }

  // Refuses every request whose low 16 bits (type and number) are `typeAndNumber`.
  void refuse(unsigned long typeAndNumber) { refused.insert(typeAndNumber); }

  // The calls whose request number (all 32 bits, or with `anySize` the low 16) is `request`.
  std::vector<Call> callsOf(unsigned long request, bool anySize = false) const {
    std::vector<Call> out;
    for (const auto& c : calls)
      if (anySize ? (c.request & 0xFFFF) == (request & 0xFFFF) : c.request == request)
        out.push_back(c);
    return out;
  }

  bool present = true;
  int opens = 0;
  std::vector<Call> calls;
  std::set<unsigned long> refused;
};

}  // namespace tarnex::test
