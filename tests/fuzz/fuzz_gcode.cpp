// libFuzzer target: arbitrary bytes as a program file, through the whole preview - the index
// pass, then the run pass with the interpreter, cutter compensation, arcs and their step count,
// the records, speed planning and the running time - with the system library indexed, so that
// cycle codes run their programs. A watchdog requests a stop (`abortRun`) after 100 ms, as the
// stop button would; a parse that still runs 10 s after the request is a fault and aborts the run.
#include "core/host.h"
#include "tests/fuzz/preview_support.h"

#include <cstdint>

namespace {
tarnex::QuietHost quietHost;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarnex::fuzz::setUpProgramFile();
  tarnex::fuzz::setUpDataDirectory(true);
  tarnex::setHost(&quietHost);
  tarnex::fuzz::setUpPreview();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnex::fuzz::writeProgramFile(data, size);
  tarnex::fuzz::previewProgram();
  return 0;
}
