// libFuzzer target: arbitrary bytes as a program file, previewed twice from the same start -
// with the single pass allowed and with it switched off - with the shipped system library
// indexed afresh each time. Everything the preview leaves (tests/gcode/preview_outcome.h) must
// be the same both ways; a difference aborts with both printed. The length of the input picks
// how it is previewed, so that the run part's early stops are reached too: a whole preview, a
// preview to line 3, or one stopped by a line limit of 5.
//
// A program still running after 200 ms is stopped by the watchdog; where that stop falls
// depends on timing, so such an input is not compared.
#include "core/data_dir.h"
#include "core/run_state.h"
#include "gcode/block_words.h"
#include "tests/fuzz/preview_support.h"
#include "tests/gcode/preview_outcome.h"
#include "tests/support/recording_host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace tarnex;
using namespace tarnex::gcode;

tarnex::test::RecordingHost* recordingHost = nullptr;

// One preview; false when the watchdog had to stop it.
bool previewOneWay(bool singlePass, std::size_t size, std::string* out) {
  setSinglePass(singlePass);
  recordingHost->results.clear();
  tarnex::resetRunState();
  for (float& v : parseContext.globalVars) v = 0.0f;  // the library's index reads them too
  store.clearStore();
  indexSystemLibrary();
  parseContext.suppressErrors = false;
  resetInterpreterState();
  block = modal = previousModal = emptyBlock();  // the S value is kept from parse to parse
  setParseStartPoint(ResumeState{}, 0);
  programFlowFlag = false;
  previewTrack.estimatedTime = 0.0f;
  previewTrack.extents = tarnex::ProgramExtents{};
  setRunLineLimit(size % 3 == 2 ? 5 : 0);
  ParseRequest request;
  request.kind = size % 3 == 1 ? ParseKind::StartLinePreview : ParseKind::Preview;
  request.path = tarnex::fuzz::programPath();
  request.startLine = 3;
  request.inCallerThread = true;
  bool fired;
  {
    tarnex::fuzz::Watchdog watchdog(std::chrono::milliseconds(200));
    startParse(request);
    fired = watchdog.fired();
  }
  tarnex::abortRun = false;
  *out = tarnex::gcode::test::previewOutcome(recordingHost->results);
  clearTrack(previewTrack);
  clearTrack(runTrack);
  setSinglePass(true);
  setRunLineLimit(0);
  return !fired;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarnex::fuzz::setUpProgramFile();
  tarnex::fuzz::setUpDataDirectory(true);
  recordingHost = new tarnex::test::RecordingHost;
  tarnex::fuzz::useSettings(tarnex::MachineSettings{});
  dumpStoreAfterPreview = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnex::fuzz::writeProgramFile(data, size);
  std::string single, two;
  if (!previewOneWay(true, size, &single) || !previewOneWay(false, size, &two)) return 0;
  if (single == two) return 0;
  std::fprintf(stderr, "the single pass and the two passes differ\n--- single pass\n%s--- two passes\n%s",
               single.c_str(), two.c_str());
  std::abort();
}
