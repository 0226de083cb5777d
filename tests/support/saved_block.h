// The saved block of a real segment for records made by hand: the run defaults a program starts
// with (G1 G17 G90 G94 G21 G40 G49 G99 G54, F600), as the interpreter stores them.
#pragma once

#include "gcode/block_words.h"

#include <cstring>

namespace tarnex::test {

inline void fillRealSavedBlock(unsigned char* out) {
  gcode::BlockWords b = gcode::emptyBlock();
  const int codes[][2] = {{1, 1}, {2, 17}, {3, 90}, {5, 94}, {6, 21}, {7, 40}, {8, 49}, {10, 99}, {12, 54}};
  for (const auto& c : codes) b.gCode[c[0]] = c[1];
  b.fPresent = 1;
  b.fValue = 600.0f;
  static_assert(sizeof b == 212);
  std::memcpy(out, &b, sizeof b);
}

}  // namespace tarnex::test
