// Shared pieces of the window tests: the one QApplication of a test program, a message
// handler that collects qWarning lines, and a device backend that answers like a controller
// at rest and records what it is asked.
#pragma once

#include "device/device_backend.h"
#include "device/motion_device.h"

#include <QApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tarnex::test {

// Created on first use and never destroyed: tearing QApplication down among the other static
// destructors at exit crashes inside Qt.
inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "tarnex-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Collects every warning line while it lives.
class WarningCapture {
 public:
  WarningCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler(&WarningCapture::handle);
  }
  ~WarningCapture() { qInstallMessageHandler(previous_); }
  QStringList take() {
    QStringList l = lines();
    lines().clear();
    return l;
  }

 private:
  static QStringList& lines() {
    static QStringList l;
    return l;
  }
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtWarningMsg) lines().append(msg);
  }
  QtMessageHandler previous_;
};

// A controller that is present: every open succeeds, reads return the fields below, writes of
// 16-bit words are recorded.
class FakeDevice : public DeviceBackend {
 public:
  FakeDevice() { setDeviceBackend(this); }
  ~FakeDevice() override { setDeviceBackend(nullptr); }

  std::uint16_t status = 0;
  std::int32_t stepPeriod = 0;
  std::int32_t positions[4] = {0, 0, 0, 0};
  struct Word {
    unsigned long request;
    std::uint16_t value;
  };
  std::vector<Word> words;  // every 16-bit write request, in order

  int open(const char*, int) override { return 7; }
  int ioctl(int, unsigned long req, void* arg) override {
    auto put32 = [arg](std::int32_t v) { std::memcpy(arg, &v, sizeof v); };
    if (req == request::readStatus) {
      std::memcpy(arg, &status, sizeof status);
    } else if (req == request::readStepPeriod) {
      put32(stepPeriod);
    } else if (req == request::readPositionX) {
      put32(positions[0]);
    } else if (req == request::readPositionY) {
      put32(positions[1]);
    } else if (req == request::readPositionZ) {
      put32(positions[2]);
    } else if (req == request::readPositionA) {
      put32(positions[3]);
    } else if (((req >> 30) & 3u) == kIocWrite && ((req >> 16) & 0x3FFFu) == 2 && arg) {
      std::uint16_t v;
      std::memcpy(&v, arg, sizeof v);
      words.push_back({req, v});
    }
    return 0;
  }
  long write(int, const void*, std::size_t bytes) override { return static_cast<long>(bytes); }
  int close(int) override { return 0; }
};

}  // namespace tarnex::test
