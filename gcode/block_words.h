// The words of one G-code block and the modal groups of G and M codes.
//
// `block` is filled by the parser while a line is read, `modal` holds the merged words of the
// last executed block and `previousModal` the `modal` before it (saved into every segment node).
// The record is copied into segment nodes and stored in break files, so its layout is fixed:
// 53 little-endian 32-bit words, 212 bytes, in the field order below.
//
// Threads: all of it belongs to the parse thread while a parse runs; the parse runs set the
// defaults before a run pass.
//
// Units: word values are in program units (mm, or inch in G20), feed in mm/min, S is the
// spindle value as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tarnex::gcode {

inline constexpr int kGGroups = 13;  // group 0 is the non-modal group
inline constexpr int kMGroups = 10;
inline constexpr int kWordSlots = 13;  // letter codes 0 X .. 11 H/P (slot 12 unused by letters)
inline constexpr int kGCodes = 200;    // G0 .. G199
inline constexpr int kMCodes = 100;    // M0 .. M99
inline constexpr std::int32_t kUnset = -1;
inline constexpr int kFeedModeGroup = 5;  // G94, G95
inline constexpr int kUnitsGroup = 6;     // G20, G21

// Letter codes: the index of a word in `present` and `value`.
enum Letter : int {
  kX = 0, kY = 1, kZ = 2, kA = 3, kB = 4, kC = 5,
  kI = 6, kJ = 7, kK = 8, kR = 9, kL = 10, kH = 11, kP = 11,
};

struct BlockWords {
  std::int32_t gCode[kGGroups];  // one G code per group, -1 unset
  std::int32_t mCode[kMGroups];  // one M code per group, -1 unset
  std::int32_t fPresent;
  float fValue;  // mm/min
  std::int32_t sPresent;
  std::int32_t sValue;
  std::int32_t present[kWordSlots];
  float value[kWordSlots];
};

static_assert(sizeof(BlockWords) == 212, "BlockWords is stored in break files: 53 words");
static_assert(sizeof(float) == 4 && std::is_standard_layout_v<BlockWords>);
static_assert(offsetof(BlockWords, mCode) == 13 * 4 && offsetof(BlockWords, fPresent) == 23 * 4 &&
              offsetof(BlockWords, present) == 27 * 4 && offsetof(BlockWords, value) == 40 * 4);

extern BlockWords block;
extern BlockWords modal;
extern BlockWords previousModal;

// Group of each G and M code, -1 for a code without a group.
extern std::int32_t gGroup[kGCodes];
extern std::int32_t mGroup[kMCodes];

// Fills the group tables.
void initGroupTables();

// The largest S value a block takes (error 9 above it).
inline constexpr std::int32_t kMaxSpindleValue = 99999;

// `b` is a block the interpreter can have made: every code unset or a code of its own group,
// flags 0 or 1, every value a number and S at most kMaxSpindleValue. A saved
// block read back from a file (a break point) is used only when it is. Any thread.
bool blockWordsValid(const BlockWords& b);

// previousModal = modal; modal = block; then block is reset: every code -1, the present flags
// and word values 0. block.fValue and block.sValue keep their contents.
void commitBlock();
// `block` is reset as commitBlock resets it, without touching `modal`: a line that is not
// executed leaves nothing behind.
void dropBlockWords();

// Puts the defaults of a run pass into `block` (the caller commits it): G1 G17 G90 G94 G21 G40
// G49 G99, the work system G54 + `workSystem` (0 .. 5), M groups 4 to 9 unset, and the feed
// `defaultFeedMmMin`.
void loadRunDefaults(int workSystem, float defaultFeedMmMin);

// A block with every code unset, no words, no F and S flags and zero F and S values.
BlockWords emptyBlock();

}  // namespace tarnex::gcode
