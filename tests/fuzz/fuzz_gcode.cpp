// libFuzzer target: arbitrary bytes as a program file, through the index pass and then the run
// pass of the main program. A watchdog requests a stop (`abortRun`) after 100 ms, as the stop
// button would; a parse that still runs 2 s after the request is a fault and aborts the run.
#include "core/host.h"
#include "core/run_state.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/gcode/harness.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace tarnex::gcode;

using tarnex::QuietHost;

QuietHost quietHost;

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
    tarnex::fuzz::Watchdog watchdog(std::chrono::milliseconds(100));
    test::runPass(programPath, 0);
  }
  tarnex::abortRun = false;
  return 0;
}
