// libFuzzer target: arbitrary bytes as a program file, parsed twice - with the scanner reading
// lines of words alone in one go, and token by token - through the index pass and the run pass of
// the main program. The two traces (tests/gcode/parse_trace.h) must be equal; a difference
// aborts with both printed.
//
// A program that loops runs until the watchdog requests a stop after 200 ms. Where that stop
// falls depends on timing, so such an input is not compared.
#include "core/run_state.h"
#include "gcode/plain_lines.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/gcode/parse_trace.h"
#include "tests/support/recording_host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tarnex::gcode;

// One way of reading: the trace, or nothing when the watchdog had to stop the parse.
bool traceOneWay(bool plain, std::vector<std::string>* out) {
  tarnex::test::RecordingHost host;
  tarnex::resetRunState();
  setPlainLines(plain);
  bool fired;
  {
    tarnex::fuzz::Watchdog watchdog(std::chrono::milliseconds(200));
    *out = test::traceBothPasses(tarnex::fuzz::programPath(), host.results);
    fired = watchdog.fired();
  }
  tarnex::abortRun = false;
  setPlainLines(true);
  return !fired;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarnex::fuzz::setUpProgramFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnex::fuzz::writeProgramFile(data, size);
  std::vector<std::string> plain, separate;
  if (!traceOneWay(true, &plain) || !traceOneWay(false, &separate)) return 0;
  if (plain == separate) return 0;
  std::fprintf(stderr, "the two ways of reading differ\n");
  for (std::size_t i = 0; i < plain.size() || i < separate.size(); ++i) {
    const std::string a = i < plain.size() ? plain[i] : "(none)";
    const std::string b = i < separate.size() ? separate[i] : "(none)";
    if (a != b) {
      std::fprintf(stderr, "%zu plain:    %s\n%zu separate: %s\n", i, a.c_str(), i, b.c_str());
    }
  }
  std::abort();
}
