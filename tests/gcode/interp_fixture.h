// Fixture of the interpreter and parse-run tests: default machine settings with their ramp
// table in force, the system library of data/ seeded into the temporary data directory when a
// test asks for it, and helpers that run a preview or a run parse and read runTrack the way the
// feeder does (ready nodes in list order).
#pragma once

#include "core/data_dir.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "motion/compensation.h"
#include "motion/segments.h"
#include "motion/updown_table.h"
#include "tests/gcode/fixture.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarnex::gcode::test {

class GcodeInterpTest : public GcodeTest {
 protected:
  void SetUp() override {
    GcodeTest::SetUp();
    storeSettings(MachineSettings{});
    storeCoordinateSettings(MachineSettings{});  // work offsets and program scale, which a test may set
    auto t = std::make_shared<UpDownTable>(computeUpDownTable(previewTrack.settings));
    confirmUpDownTable(*t);
    setCurrentUpDownTable(t);
    dumpStoreAfterPreview = false;
  }

  // Copies data/systemLib.nc into the data directory and indexes it.
  void loadLibrary() {
    tarnex::test::TempDataDir::write(datadir::systemLibraryFile(),
                                     tarnex::test::TempDataDir::read(TARNEX_DATA_DIR "/systemLib.nc"));
    indexSystemLibrary();
    ASSERT_EQ(errors(), std::vector<ReportedError>{}) << "the system library indexes cleanly";
  }

  // Index and preview of `text` as the program file; errors are in errors().
  void preview(const std::string& text) {
    setProgramFileName(program(text));
    parseDone = false;
    previewParse();
  }

  // Index pass and run parse of `text`, then the ready nodes of runTrack in order.
  std::vector<std::string> run(const std::string& text) {
    setProgramFileName(program(text));
    parseDone = false;
    indexFile();
    programFlowFlag = lexer.flowFlag;
    parseDone = false;
    runParse();
    return consume();
  }

  // The MDI line `line` through its preview and its run parse, as the window runs it (the test
  // sets mdiMode): the errors of the preview; runTrack then holds what the run parse sent and
  // errors() what the run added.
  std::vector<ReportedError> mdiPreviewAndRun(const std::string& line) {
    tarnex::test::TempDataDir::write(datadir::mdiFile(), line);
    host.results.clear();
    parseDone = false;
    previewParse();
    const std::vector<ReportedError> previewErrors = errors();
    parseDone = false;
    runParse();
    return previewErrors;
  }

  // What the feeder would send: one line per ready node, its dump, line and dwell.
  static std::vector<std::string> consume() {
    std::vector<std::string> out;
    setFeedCursorToFirst(runTrack);
    while (TrackControl* n = readyFeedNode(runTrack)) {
      char extra[96];
      std::snprintf(extra, sizeof extra, " line:%d dwell:%d skip:%d", n->lineNo, n->record.dwell,
                    n->record.skipSteps);
      out.push_back(dumpFeedSegment(runTrack) + extra);
      if (!advanceFeedCursor(runTrack)) break;
    }
    return out;
  }

  // The nodes of runTrack (ready or not), for field checks.
  static std::vector<const TrackControl*> runNodes() {
    std::vector<const TrackControl*> out;
    for (const TrackControl* n = runTrack.first; n; n = n->next) out.push_back(n);
    return out;
  }

  static float var(int n) { return parseContext.globalVars[n - kFirstGlobalVar]; }
};

}  // namespace tarnex::gcode::test
