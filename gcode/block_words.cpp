#include "gcode/block_words.h"

#include <initializer_list>

namespace tarnex::gcode {

BlockWords block = emptyBlock();
BlockWords modal = emptyBlock();
BlockWords previousModal = emptyBlock();
std::int32_t gGroup[kGCodes];
std::int32_t mGroup[kMCodes];

namespace {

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

void initGroupTables() {
  for (auto& g : gGroup) g = -1;
  for (auto& m : mGroup) m = -1;
  for (int g : {4, 53, 92}) gGroup[g] = 0;
  for (int g : {0, 1, 2, 3, 12, 13}) gGroup[g] = 1;
  for (int g = 81; g <= 89; ++g) gGroup[g] = 1;
  for (int g = 100; g < kGCodes; ++g) gGroup[g] = 1;
  for (int g : {17, 18, 19}) gGroup[g] = 2;
  for (int g : {90, 91}) gGroup[g] = 3;
  for (int g : {94, 95}) gGroup[g] = 5;
  for (int g : {20, 21}) gGroup[g] = 6;
  for (int g : {40, 41, 42}) gGroup[g] = 7;
  for (int g : {43, 49}) gGroup[g] = 8;
  for (int g : {98, 99}) gGroup[g] = 10;
  for (int g = 54; g <= 59; ++g) gGroup[g] = 12;

  for (int m : {0, 1, 2, 30}) mGroup[m] = 4;
  for (int m : {98, 99}) mGroup[m] = 5;
  mGroup[6] = 6;
  for (int m : {3, 4, 5, 19}) mGroup[m] = 7;
  for (int m : {8, 9}) mGroup[m] = 8;
  for (int m : {48, 49}) mGroup[m] = 9;
}

void dropBlockWords() { clearWords(block); }

void commitBlock() {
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
  block.gCode[12] = 54 + workSystem;
  for (int m = 4; m <= 9; ++m) block.mCode[m] = kUnset;
  block.fValue = defaultFeedMmMin;
}

}  // namespace tarnex::gcode
