// The error reporter's rows and count, and the block words: layout, group tables, commit and
// the run defaults.
#include "tests/gcode/fixture.h"

#include <cstring>

namespace tarnex::gcode::test {
namespace {

using GcodeErrors = GcodeTest;

TEST_F(GcodeErrors, RowsNameTheFileAndLineOrMdi) {
  setShownFileName("/media/usb/part.nc");
  reportError(6, 12);
  reportError(22, 3);
  // In MDI mode the row starts with "MDI:" and drops both the file name and the line, so the 7
  // passed below appears nowhere in the expected rows.
  mdiMode = true;
  reportError(32, 7);
  mdiMode = false;
  EXPECT_EQ(host.results, (std::vector<std::string>{
                              "/media/usb/part.nc(12):unrecognised charcater ",
                              "/media/usb/part.nc(3):err22",
                              "MDI:err32",
                          }));
  // The MDI report counts like the two from the file.
  EXPECT_EQ(errorCount.load(), 3);
}

// Codes 6, 7 and 8 have their own text; the others checked here fall back to "err" followed by the
// number.
TEST_F(GcodeErrors, KeysCoverTheWholeTable) {
  EXPECT_EQ(errorKey(0), "err0");
  EXPECT_EQ(errorKey(6), "unrecognised charcater ");
  EXPECT_EQ(errorKey(7), "unrecognised G word");
  EXPECT_EQ(errorKey(8), "unrecognised M word");
  EXPECT_EQ(errorKey(kScannerFailureError), "err37");
  EXPECT_EQ(errorKey(41), "err41");
}

// The host translates the key in force at the time of the report.
class TranslatingHost : public tarnex::test::RecordingHost {
 public:
  // The brackets show which part of a row was translated: the message only, not the "a.nc(1):"
  // before it.
  std::string translate(const std::string& key) override { return "<" + key + ">"; }
};

TEST(GcodeErrorsTranslation, MessagesPassThroughTheHostTranslator) {
  TranslatingHost host;
  setShownFileName("a.nc");
  errorCount = 0;
  reportError(22, 1);
  EXPECT_EQ(host.results, std::vector<std::string>{"a.nc(1):<err22>"});
  EXPECT_EQ(errorCount.load(), 1);
}

TEST(GcodeBlockWords, LayoutIsFiftyThreeWords) {
  // 53 words of 4 bytes make 212. The words are read back by index below, so a field added, moved
  // or resized breaks this test.
  EXPECT_EQ(sizeof(BlockWords), 212u);
  BlockWords b = emptyBlock();
  b.gCode[1] = 2;
  b.value[12] = 1.5f;
  std::int32_t words[53];
  std::memcpy(words, &b, sizeof words);
  EXPECT_EQ(words[1], 2);
  // An unused G group holds -1, not 0, because 0 is a real code (G0).
  EXPECT_EQ(words[0], -1);
  float last;
  std::memcpy(&last, &words[52], 4);
  // value[12] lies in word 52, the last one, so nothing follows the values.
  EXPECT_EQ(last, 1.5f);
}

TEST(GcodeBlockWords, GroupTables) {
  initGroupTables();
  // Pairs of code and modal group; -1 marks a code that belongs to no group.
  const std::pair<int, int> g[] = {
      {4, 0},    {53, 0},  {92, 0},  {0, 1},   {1, 1},   {2, 1},   {3, 1},  {12, 1},  {13, 1},
      {81, 1},   {89, 1},  {100, 1}, {150, 1}, {199, 1}, {17, 2},  {18, 2}, {19, 2},  {90, 3},
      {91, 3},   {94, 5},  {95, 5},  {20, 6},  {21, 6},  {40, 7},  {41, 7}, {42, 7},  {43, 8},
      {49, 8},   {98, 10}, {99, 10}, {54, 12}, {59, 12}, {80, -1}, {5, -1}, {60, -1}, {44, -1},
  };
  for (auto [code, group] : g) EXPECT_EQ(gGroup[code], group) << "G" << code;
  const std::pair<int, int> m[] = {
      {0, 4}, {1, 4}, {2, 4},  {30, 4}, {98, 5}, {99, 5},  {6, 6},  {3, 7},   {4, 7},
      {5, 7}, {19, 7}, {8, 8}, {9, 8},  {48, 9}, {49, 9},  {7, -1}, {50, -1}, {97, -1},
  };
  for (auto [code, group] : m) EXPECT_EQ(mGroup[code], group) << "M" << code;
  int inGroup9 = 0;
  // Counting over the whole table proves that M48 and M49, checked above, are the only members of
  // group 9.
  for (int code = 0; code < kMCodes; ++code) inGroup9 += mGroup[code] == 9;
  EXPECT_EQ(inGroup9, 2);
}

TEST(GcodeBlockWords, CommitShiftsTheModalsAndKeepsFAndS) {
  block = modal = previousModal = emptyBlock();
  block.gCode[1] = 1;
  block.fPresent = 1;
  block.fValue = 800.0f;
  block.sPresent = 1;
  block.sValue = 12000;
  block.present[kX] = 1;
  block.value[kX] = 4.0f;
  // A commit moves modal to previousModal and block to modal, then empties block except for fValue
  // and sValue.
  commitBlock();
  EXPECT_EQ(modal.gCode[1], 1);
  EXPECT_EQ(modal.value[kX], 4.0f);
  EXPECT_EQ(block.gCode[1], -1);
  EXPECT_EQ(block.fPresent, 0);
  EXPECT_EQ(block.sPresent, 0);
  EXPECT_EQ(block.present[kX], 0);
  EXPECT_EQ(block.value[kX], 0.0f);
  EXPECT_EQ(block.fValue, 800.0f);  // a later line without F still has the last feed
  EXPECT_EQ(block.sValue, 12000);
  block.gCode[1] = 0;
  commitBlock();
  // The G1 of the first commit has moved on one step, and the G0 has taken its place in modal.
  EXPECT_EQ(previousModal.gCode[1], 1);
  EXPECT_EQ(modal.gCode[1], 0);
}

TEST(GcodeBlockWords, RunDefaults) {
  initGroupTables();
  block = modal = previousModal = emptyBlock();
  // M3 is committed first so that the -1 check of the M groups shows the defaults leave no earlier
  // M code in force.
  block.mCode[7] = 3;
  commitBlock();
  loadRunDefaults(2, 1200.0f);
  commitBlock();
  // Indexed by group: group 1 holds G1, group 2 G17, group 3 G90. The 2 passed above comes out in
  // group 12 as G56, which is 54 + 2.
  const std::int32_t want[13] = {-1, 1, 17, 90, -1, 94, 21, 40, 49, -1, 99, -1, 56};
  for (int g = 0; g < 13; ++g) EXPECT_EQ(modal.gCode[g], want[g]) << g;
  for (int m = 0; m < kMGroups; ++m) EXPECT_EQ(modal.mCode[m], -1) << m;
  EXPECT_EQ(modal.fValue, 1200.0f);
}

}  // namespace
}  // namespace tarnex::gcode::test
