// libFuzzer target: arbitrary bytes as the settings file. Every value it holds must be taken
// only inside its range; what the program then writes must read back to the same text with no
// value refused; and the machine must run on what was taken: the ramp table is built from it
// and a short program with lines, an arc and compensation is previewed with it.
#include "core/host.h"
#include "motion/settings_file.h"
#include "tests/fuzz/preview_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

tarnex::QuietHost quietHost;

const char kProgram[] =
    "G1 X10 Y5 F500\nG2 X0 Y0 I-5 J-2.5\nG41 P1 G1 X20 Y0\nG1 Y20\nG40 G1 X0\nG0 Z2\nG4 P0.5\n";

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
  std::vector<int> rejected;
  const int read = parseSettingsFileChecked(text, s, &rejected);
  if (read < 0 || read > kSettingsFileLines || rejected.size() > static_cast<std::size_t>(read)) std::abort();

  const std::string written = formatSettingsFile(s);
  MachineSettings back;
  std::vector<int> again;
  if (parseSettingsFileChecked(written, back, &again) != kSettingsFileLines || !again.empty() ||
      formatSettingsFile(back) != written) {
    std::fprintf(stderr, "the settings as written do not read back:\n%s", written.c_str());
    std::abort();
  }
  fuzz::useSettings(s);
  fuzz::previewProgram();
  return 0;
}
