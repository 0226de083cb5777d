// What the fuzz targets share. The program file: one temporary file, removed at exit, that every
// input is written to before it is parsed; comment text, which the parse writes to standard
// output, goes to /dev/null so that the fuzzer's console stays readable. The watchdog: requests a
// stop (`abortRun`) as the stop button would, and aborts when the parse has not ended 10 s later.
#pragma once

#include "core/data_dir.h"
#include "core/run_state.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tarnex::fuzz {

inline std::string& programPath() {
  static std::string path;
  return path;
}

// For LLVMFuzzerInitialize.
inline void setUpProgramFile() {
  const int devNull = ::open("/dev/null", O_WRONLY);
  if (devNull >= 0) ::dup2(devNull, STDOUT_FILENO);
  char name[] = "/tmp/tarnex-fuzz-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) std::abort();
  ::close(fd);
  programPath() = name;
  std::atexit([] { ::unlink(programPath().c_str()); });
}

inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline void writeProgramFile(const std::uint8_t* data, std::size_t size) {
  writeFile(programPath(), data, size);
}

// For LLVMFuzzerInitialize: a data directory of its own ("<tmp>/tarnex/"), removed at exit,
// with the shipped system library in it when `withLibrary` (so that cycles are reached).
inline void setUpDataDirectory(bool withLibrary) {
  static std::string base;
  char name[] = "/tmp/tarnex-fuzz-data-XXXXXX";
  if (!::mkdtemp(name)) std::abort();
  base = name;
  const std::string root = base + "/tarnex/";
  if (::mkdir(root.c_str(), 0700) != 0) std::abort();
  tarnex::datadir::setRoot(root);
#ifdef TARNEX_DATA_DIR
  if (withLibrary) {
    std::FILE* in = std::fopen(TARNEX_DATA_DIR "/systemLib.nc", "rb");
    if (!in) std::abort();
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) bytes.append(buf, n);
    std::fclose(in);
    writeFile(tarnex::datadir::systemLibraryFile(),
              reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
#else
  (void)withLibrary;
#endif
  std::atexit([] { std::filesystem::remove_all(base); });
}

// Lives for one parse: requests the stop when the parse still runs after `stopAfter`.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds stopAfter)
      : stopAfter_(stopAfter), thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The stop was requested.
  bool fired() const { return fired_.load(); }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, stopAfter_, [this] { return done_; })) return;
    fired_ = true;
    tarnex::abortRun = true;
    // Generous: eight niced workers on a loaded machine can stall a parse thread for a while.
    if (!wake_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
      std::fputs("the parse did not end after the stop request\n", stderr);
      std::abort();
    }
  }

  const std::chrono::milliseconds stopAfter_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;  // last: it starts once the members it uses exist
};

}  // namespace tarnex::fuzz
