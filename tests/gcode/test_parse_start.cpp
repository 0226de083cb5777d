// One parse start (gcode/parse_start.h): every kind sets what the table in its header says and
// leaves the rest as an earlier start left it. Each row starts from the same leftovers - values
// no start would leave - so that a value a kind must not touch shows up unchanged.
#include "core/data_dir.h"
#include "gcode/parse_start.h"
#include "tests/gcode/interp_fixture.h"

#include <array>

namespace tarnex::gcode::test {
namespace {

constexpr int kLeft = -7;  // "left as it was": the leftover value below

struct StartCase {
  ParseKind kind;
  int indexOnly, paintAfterPreview, program, nullRun, abortRun, errors, previewRunning, mdi;
  bool namesFile;   // the program file and the error rows' name are the request's
  bool workZero;    // the controller's work zero is the request's
};

TEST_F(GcodeInterpTest, EachParseKindSetsWhatItsTableSays) {
  const std::string path = program("G1 X1 F100\nG1 Y1\n");
  tarnex::test::TempDataDir::write(datadir::mdiFile(), "G1 X2 F100\n");
  using K = ParseKind;
  const StartCase cases[] = {
      //  kind                  index paint program  dry  abort errors running mdi names zero
      {K::FileIndex,           1,    kLeft, kLeft,   kLeft, kLeft, 0,  0,     0,  true,  false},
      {K::Preview,             0,    kLeft, 0,       1,     0,     0,  0,     0,  true,  true},
      {K::StartLinePreview,    0,    0,     0,       kLeft, 0,     0,  0,     0,  true,  true},
      {K::StartLinePaint,      0,    1,     0,       kLeft, 0,     0,  0,     0,  true,  true},
      {K::Mdi,                 kLeft, 0,    0,       kLeft, 0,     0,  kLeft, 1,  false, true},
      {K::Run,                 kLeft, kLeft, 0,      1,     0,     kLeft, kLeft, 0, false, true},
      {K::PaintRun,            kLeft, kLeft, kLeft,  kLeft, 0,     kLeft, kLeft, 0, false, true},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // A run parse runs a program of the store, from the file the last start named.
    const bool runKind = c.kind == K::Run || c.kind == K::PaintRun;
    if (runKind) {
      ParseRequest index;
      index.kind = K::FileIndex;
      index.path = path;
      index.inCallerThread = true;
      startParse(index);
      programFlowFlag = lexer.flowFlag;
      setParseStartPoint(ResumeState{}, 0);
    }
    // The leftovers of some other start (a paint run parses the program its preview selected).
    const std::int32_t oldZero[3] = {5, 6, 7};
    setControllerWorkOffset(oldZero);
    setProgramFileName(runKind ? path : "elsewhere.nc");
    setShownFileName("elsewhere.nc");
    indexOnly = paintAfterPreview = true;
    selectedProgram = c.kind == K::PaintRun ? 0 : kLeft;
    nullRun = false;
    abortRun = true;
    errorCount = kLeft;
    previewRunning = true;
    mdiMode = false;
    mdiCreatedMain = true;

    ParseRequest r;
    r.kind = c.kind;
    r.path = path;
    r.program = 0;
    r.startLine = 1;
    r.nullRun = true;
    r.workOffset = {1, 2, 3};
    r.inCallerThread = true;
    const int programBefore = selectedProgram.load();
    startParse(r);

    auto want = [](int w, int leftover) { return w == kLeft ? leftover : w; };
    EXPECT_TRUE(parseDone.load());
    EXPECT_EQ(indexOnly.load(), want(c.indexOnly, 1) != 0);
    EXPECT_EQ(paintAfterPreview.load(), want(c.paintAfterPreview, 1) != 0);
    EXPECT_EQ(selectedProgram.load(), want(c.program, programBefore));
    EXPECT_EQ(nullRun.load(), want(c.nullRun, 0) != 0);
    EXPECT_EQ(abortRun.load(), want(c.abortRun, 1) != 0);
    EXPECT_EQ(errorCount.load(), want(c.errors, kLeft));
    EXPECT_EQ(previewRunning.load(), want(c.previewRunning, 1) != 0);
    EXPECT_EQ(mdiMode.load(), c.mdi != 0);
    if (c.kind == K::Mdi) {
      EXPECT_FALSE(mdiCreatedMain.load());
    }
    EXPECT_EQ(programFileName(), c.namesFile || runKind ? path : "elsewhere.nc");
    EXPECT_EQ(shownFileName(), c.namesFile ? path : "elsewhere.nc");
    const std::array<std::int32_t, 3> zero{parseRun.controllerWorkOffset[0], parseRun.controllerWorkOffset[1],
                                           parseRun.controllerWorkOffset[2]};
    EXPECT_EQ(zero, (c.workZero ? std::array<std::int32_t, 3>{1, 2, 3} : std::array<std::int32_t, 3>{5, 6, 7}));
    if (c.kind == K::StartLinePreview || c.kind == K::StartLinePaint) {
      EXPECT_EQ(startLine, 1);
    }
    if (c.kind == K::Mdi) abandonMdiPreview();
    clearTrack(runTrack);
  }
}

}  // namespace
}  // namespace tarnex::gcode::test
