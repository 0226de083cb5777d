// The common fixture of the G-code tests: a temporary data directory for the program files, a
// recording host for the result list, and the language's global state reset before each test.
#pragma once

#include "gcode/parse_snapshot.h"
#include "tests/gcode/harness.h"
#include "tests/support/recording_host.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnex::gcode::test {

class GcodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunState();
    resetForPass(Pass::StartUp);
    setShownFileName("p.nc");
  }
  void TearDown() override {
    resetForPass(Pass::StartUp);
    resetRunState();
  }

  // Writes `text` as the file `name` of the data directory and returns its path.
  std::string program(const std::string& text, const std::string& name = "p.nc") {
    const std::string path = dir.file(name);
    tarnex::test::TempDataDir::write(path, text);
    return path;
  }

  std::vector<ReportedError> errors() const { return parseResultRows(host.results); }

  tarnex::test::TempDataDir dir;
  tarnex::test::RecordingHost host;
};

// The programs of tests/gcode/bad, in name order. Each opens with "(expect CODE:LINE ...)" or
// "(expect none)".
inline std::vector<std::filesystem::path> badProgramFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder = std::filesystem::path(TARNEX_GCODE_TEST_DIR) / "bad";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".nc") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tarnex::gcode::test
