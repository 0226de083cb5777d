// libFuzzer target: arbitrary bytes as the coordinate file. Every value must be taken only
// inside its range; what the program then writes must read back to the same text with no value
// refused; and a program that selects every work system (with the scale in force) must preview
// on what was taken, with the controller's work zero set from the selected system as the
// command-line checker sets it.
#include "core/host.h"
#include "machine/coordinate_file.h"
#include "tests/fuzz/preview_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

tarnex::QuietHost quietHost;

const char kProgram[] =
    "G1 X10 Y10 Z-1 F500\nG55 G1 X5\nG56 G2 X0 Y0 I-2 J-2\nG57 G0 Z3\nG58 G92 X1\nG59 G1 Y2\nG54 G1 X0 Y0\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarnex::fuzz::setUpProgramFile();
  tarnex::fuzz::setUpDataDirectory(false);
  tarnex::setHost(&quietHost);
  tarnex::fuzz::writeProgramFile(reinterpret_cast<const std::uint8_t*>(kProgram), sizeof kProgram - 1);
  tarnex::fuzz::setUpPreview();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnex;
  const std::string text(reinterpret_cast<const char*>(data), size);
  MachineSettings s;
  std::int32_t selected = 0;
  std::vector<int> rejected;
  const int read = parseCoordinateFileChecked(text, selected, s, &rejected);
  if (read < 0 || read > kCoordinateFileLines || selected < 0 || selected >= kWorkSystemCount) std::abort();

  const std::string written = formatCoordinateFile(selected, s);
  MachineSettings back;
  std::int32_t selectedBack = -1;
  std::vector<int> again;
  if (parseCoordinateFileChecked(written, selectedBack, back, &again) != kCoordinateFileLines ||
      !again.empty() || selectedBack != selected || formatCoordinateFile(selectedBack, back) != written) {
    std::fprintf(stderr, "the coordinates as written do not read back:\n%s", written.c_str());
    std::abort();
  }
  fuzz::useSettings(s);
  std::int32_t workOffset[3];
  for (int k = 0; k < 3; ++k) {
    workOffset[k] = static_cast<std::int32_t>(previewTrack.settings.workOffsets[selected][k] *
                                              static_cast<float>(previewTrack.settings.stepPulse[k]));
  }
  gcode::setControllerWorkOffset(workOffset);
  selectedWorkSystem = selected;
  fuzz::previewProgram();
  return 0;
}
