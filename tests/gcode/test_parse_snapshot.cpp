// What a parse owns, saved, put back and reset in one place (gcode/parse_snapshot.h): a reset to
// start-up leaves nothing of the parses before it, and restore puts back exactly the records it
// is asked for.
#include "gcode/parse_snapshot.h"
#include "tests/gcode/interp_fixture.h"
#include "tests/gcode/preview_outcome.h"

#include <cstring>

namespace tarnex::gcode::test {
namespace {

// Programs that leave as much behind as a parse can: variables, a work system and a G92 shift,
// inches, incremental moves, a spindle speed, compensation left on, a subprogram call, an error.
const char* const kLeavesMuchBehind[] = {
    "#100=7\n#450=2\nG55 G92 X3 Y4\nG20 G91 G1 X1 Y1 F40 S9000 M3\n",
    "G41 P2 G1 X5 Y5 F300\nG1 X9\n",
    "O0\nG1 X2 F100\nM98 P7\nM30\nO7\n#200=#200+1\nG1 Y3\nM99\n",
    "G1 X1 F100\nG1 X=\n",
};

class ParseSnapshotTest : public GcodeInterpTest {
 protected:
  std::string previewFromStartUp(const std::string& text) {
    resetForPass(Pass::StartUp);
    storeSettings(MachineSettings{});
    dumpStoreAfterPreview = false;
    setShownFileName("p.nc");
    host.results.clear();
    ::testing::internal::CaptureStdout();
    preview(text);
    ::testing::internal::GetCapturedStdout();
    return previewOutcome(host.results);
  }

  // The records a snapshot holds, as text: the scanner's counters and marks, the context's mode,
  // counts, program and variables, the interpreter's positions and modes, the block words and
  // the resume state.
  static std::string records() {
    std::string s = "lexer " + std::to_string(lexer.line) + " " + std::to_string(lexer.errorLine) +
                    " " + std::to_string(lexer.physicalLine) + " " + std::to_string(lexer.nextLinePos) +
                    " " + std::to_string(lexer.offset) + " " + std::to_string(lexer.flowFlag) +
                    " " + std::to_string(lexer.failed) + "\ncontext " +
                    std::to_string(static_cast<int>(parseContext.parseMode)) + " " +
                    std::to_string(static_cast<int>(parseContext.blockCount)) + " " +
                    std::to_string(parseContext.currentProgram) + " " + parseContext.mainFileName +
                    " " + std::to_string(parseContext.suppressErrors) + "\nvars";
    for (int i = 0; i < kVariables - kFirstGlobalVar; ++i) {
      if (parseContext.globalVars[i] != 0.0f)
        s += " #" + std::to_string(i + kFirstGlobalVar) + "=" + std::to_string(parseContext.globalVars[i]);
    }
    s += "\ninterp";
    for (int k = 0; k < 4; ++k) s += " " + std::to_string(interp.programPos[k]) + "/" + std::to_string(interp.travelPos[k]);
    s += " " + std::to_string(interp.absoluteMode) + " " + std::to_string(interp.workSystemIndex) + " " +
         std::to_string(interp.g92Active) + " " + std::to_string(interp.spindleState) + "\nwords";
    for (const BlockWords* w : {&block, &modal, &previousModal}) {
      unsigned char bytes[sizeof(BlockWords)];
      std::memcpy(bytes, w, sizeof bytes);
      for (unsigned char b : bytes) s += " " + std::to_string(b);
      s += " |";
    }
    s += "\nresume " + std::to_string(resumeState.valid) + " " + std::to_string(resumeState.filePos) + " " +
         std::to_string(resumeState.lineNo);
    return s;
  }
};

// Every test and every window fixture starts from this reset: a program previewed after it gives
// what it gives in a new process, whatever was parsed before.
TEST_F(ParseSnapshotTest, AStartUpResetLeavesNothingOfTheParsesBefore) {
  const char* const cases[] = {"G1 X10 Y5 F600\nG2 X20 Y5 R5\n", "G91 G1 X0.3 F100\nX0.3\nX0.4\n",
                               "#101=#100+1\nG1 X[#101] F100\n", "G1 Z-1 F100\nG41 P1 G1 X5\nG40 G1 X9\n"};
  for (const char* text : cases) {
    const std::string fresh = previewFromStartUp(text);
    for (const char* before : kLeavesMuchBehind) {
      SCOPED_TRACE(std::string(before) + "then\n" + text);
      previewFromStartUp(before);
      EXPECT_EQ(previewFromStartUp(text), fresh);
    }
  }
}

// restore puts back the records asked for, and only those. (A preview frees and makes program
// records, so the store's part, which stands for records only added since, is not asked for
// here; the single pass that gives way is where it is used, test_single_pass.cpp.)
TEST_F(ParseSnapshotTest, RestorePutsBackExactlyTheRecordsAskedFor) {
  const Records parseRecords = Records::Scanner | Records::Context | Records::Interpreter |
                               Records::Words | Records::Resume;
  for (const char* before : kLeavesMuchBehind) {
    SCOPED_TRACE(before);
    previewFromStartUp("G1 X1 F100\n");
    const std::string saved = records();
    const ParseSnapshot snapshot = take();
    host.results.clear();
    preview(before);
    const std::string after = records();
    ASSERT_NE(after, saved);
    restore(snapshot, Records::Interpreter | Records::Resume);
    EXPECT_NE(records(), saved);
    restore(snapshot, parseRecords);
    EXPECT_EQ(records(), saved);
  }
}

}  // namespace
}  // namespace tarnex::gcode::test
