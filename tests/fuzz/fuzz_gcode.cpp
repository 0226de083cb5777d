// libFuzzer target: arbitrary bytes as a program file, through the index pass and then the run
// pass of the main program. A watchdog requests a stop (`abortRun`) after 100 ms, as the stop
// button would; a parse that still runs 2 s after the request is a fault and aborts the run.
#include "core/host.h"
#include "core/run_state.h"
#include "tests/fuzz/program_file.h"
#include "tests/gcode/harness.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace tarnex::gcode;

using tarnex::QuietHost;

QuietHost quietHost;

// Requests a stop after 100 ms and checks that the parse ends soon after.
class Watchdog {
 public:
  Watchdog() : thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) return;
    tarnex::abortRun = true;
    if (!wake_.wait_for(lock, std::chrono::seconds(2), [this] { return done_; })) {
      std::fputs("the parse did not end after the stop request\n", stderr);
      std::abort();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarnex::fuzz::setUpProgramFile();
  tarnex::setHost(&quietHost);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnex::fuzz::writeProgramFile(data, size);
  const std::string& programPath = tarnex::fuzz::programPath();

  tarnex::resetRunState();
  store.clearStore();
  errorCount = 0;
  parseContext.suppressErrors = false;
  test::indexPass(programPath);
  {
    Watchdog watchdog;
    test::runPass(programPath, 0);
  }
  tarnex::abortRun = false;
  return 0;
}
