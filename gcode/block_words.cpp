/*
 * Holds the three records a program line's words pass through, and the tables giving each G and M
 * code its modal group. Words gather in `block`; a commit shifts `modal` into `previousModal` and
 * `block` into `modal`, then clears `block` for the next line. One filler serves both the shared
 * tables and the validity check, so a regrouped code changes in both.
 */
#include "gcode/block_words.h"

#include <cmath>

#include <initializer_list>

namespace tarnex::gcode {

BlockWords block = emptyBlock();
BlockWords modal = emptyBlock();
BlockWords previousModal = emptyBlock();
std::int32_t gGroup[kGCodes];
std::int32_t mGroup[kMCodes];

namespace {

// Leaves fValue and sValue untouched, so emptyBlock has to zero them itself.
void clearWords(BlockWords& b) {
  for (auto& g : b.gCode) g = kUnset;
  for (auto& m : b.mCode) m = kUnset;
  b.fPresent = 0;
  b.sPresent = 0;
  for (auto& p : b.present) p = 0;
  for (auto& v : b.value) v = 0.0f;
}

// The tables are valid from start-up on, not only after the first run pass prepared them.
const bool groupTablesReady = (initGroupTables(), true);

}  // namespace

BlockWords emptyBlock() {
  BlockWords b{};
  clearWords(b);
  b.fValue = 0.0f;
  b.sValue = 0;
  return b;
}

namespace {

void fillGroupTables(std::int32_t* gGroups, std::int32_t* mGroups) {
  for (int g = 0; g < kGCodes; ++g) gGroups[g] = -1;
  for (int m = 0; m < kMCodes; ++m) mGroups[m] = -1;
  // The interpreter's merge starts at group 1, so these codes act on their own block only and are
  // not inherited.
  for (int g : {4, 53, 92}) gGroups[g] = 0;
  for (int g : {0, 1, 2, 3, 12, 13}) gGroups[g] = 1;
  for (int g = 81; g <= 89; ++g) gGroups[g] = 1;
  // G100 to G199 share the motion group, so one of them displaces G0 to G3 in a block.
  for (int g = 100; g < kGCodes; ++g) gGroups[g] = 1;
  for (int g : {17, 18, 19}) gGroups[g] = 2;
  for (int g : {90, 91}) gGroups[g] = 3;
  for (int g : {94, 95}) gGroups[g] = 5;
  for (int g : {20, 21}) gGroups[g] = 6;
  for (int g : {40, 41, 42}) gGroups[g] = 7;
  for (int g : {43, 49}) gGroups[g] = 8;
  for (int g : {98, 99}) gGroups[g] = 10;
  for (int g = 54; g <= 59; ++g) gGroups[g] = 12;

  for (int m : {0, 1, 2, 30}) mGroups[m] = 4;
  for (int m : {98, 99}) mGroups[m] = 5;
  mGroups[6] = 6;
  for (int m : {3, 4, 5, 19}) mGroups[m] = 7;
  for (int m : {8, 9}) mGroups[m] = 8;
  for (int m : {48, 49}) mGroups[m] = 9;
}

}  // namespace

void initGroupTables() { fillGroupTables(gGroup, mGroup); }

bool blockWordsValid(const BlockWords& b) {
  // Tables of its own keep the check off shared state, so any thread may call it.
  std::int32_t gGroups[kGCodes], mGroups[kMCodes];
  fillGroupTables(gGroups, mGroups);
  const auto flag = [](std::int32_t v) { return v == 0 || v == 1; };
  for (int k = 0; k < kGGroups; ++k) {
    const std::int32_t c = b.gCode[k];
    // The range tests come first because `c` indexes the table. G17 stored in slot 1 fails, since
    // its group is 2.
    if (c != kUnset && (c < 0 || c >= kGCodes || gGroups[c] != k)) return false;
  }
  for (int k = 0; k < kMGroups; ++k) {
    const std::int32_t c = b.mCode[k];
    if (c != kUnset && (c < 0 || c >= kMCodes || mGroups[c] != k)) return false;
  }
  if (!flag(b.fPresent) || !flag(b.sPresent)) return false;
  // F and S as the words gave them: a negative F is refused only by a feed move, a negative S
  // only by the spindle, so a real block may hold either.
  if (!std::isfinite(b.fValue) || b.sValue > kMaxSpindleValue) return false;
  for (int k = 0; k < kWordSlots; ++k) {
    if (!flag(b.present[k]) || !std::isfinite(b.value[k])) return false;
  }
  return true;
}

void dropBlockWords() { clearWords(block); }

void commitBlock() {
  // Must precede the next assignment, which overwrites `modal`.
  previousModal = modal;
  modal = block;
  clearWords(block);
}

void loadRunDefaults(int workSystem, float defaultFeedMmMin) {
  block.gCode[0] = kUnset;
  block.gCode[1] = 1;
  block.gCode[2] = 17;
  block.gCode[3] = 90;
  block.gCode[5] = 94;
  block.gCode[6] = 21;
  block.gCode[7] = 40;
  block.gCode[8] = 49;
  block.gCode[10] = 99;
  // A `workSystem` of 2 gives G56; the range is not checked here.
  block.gCode[12] = 54 + workSystem;
  for (int m = 4; m <= 9; ++m) block.mCode[m] = kUnset;
  // fPresent stays as it was, so a direct commit carries this feed into `modal`, whereas the
  // interpreter's merge would replace it when the flag is 0.
  block.fValue = defaultFeedMmMin;
}

}  // namespace tarnex::gcode
