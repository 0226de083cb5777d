// The plain-line reader: a line made of words alone ("G1 X12.5 Y-3", "N20 M3 S12000") is read
// from the scanner's buffer in one go and handed to the parser as a list of words, instead of
// the eight to twenty tokens the scanner's rules would give for it. Most lines a CAM program
// writes are such lines; everything else is read by the rules, token by token.
//
// The contract. A plain line is, from a line start with nothing read ahead:
//   - optionally an N label: "N" or "n" glued to an integer, only where the line starts at a
//     line feed (the rules' line-start state) - as the rules read ^[Nn] and [0-9]+;
//   - then 1 to kMaxPlainWords words, each an optional run of blanks or tabs, one word letter
//     (G F S T P X Y Z A B C I J K R L H, either case, or M) glued to a number ("12", "12.",
//     "12.5", ".5"), with at most one '-' between letter and number;
//   - then a line end: a line feed or carriage return and every blank, tab, line feed and
//     carriage return after it, ending in the next other character - the rules' newline.
// Anything else is left to the rules: another character, a letter without a number, "M98" and
// "M99" (keywords), a '+' or a second sign, an expression, a comment, a label alone or after
// blanks or of the real form "N10.", more words than a line holds, and every line that runs up
// to the end of the buffered text (a match of the rules could go on once the buffer refills).
//
// What it leaves, exactly as the separate tokens up to and including that line end would: each
// word's token (kTokLetter with its letter code, kTokP with 11, kTokG, kTokM, kTokF, kTokS,
// kTokT) and its value as the expression of its number has it (integers converted to float, a
// '-' an exact negation); and in the scanner `line`, `errorLine`, `physicalLine`,
// `lineStartPos`, `nextLinePos`, `offset`, `tokenLine`, `atLineStart` and flex's line-start
// state. The scanner's `flowFlag` stays as it is: nothing that sets it (O, #, the flow keywords,
// M98, M99) can be part of a plain line.
//
// tests/gcode/test_plain_lines.cpp and the fuzz target fuzz_plain_lines hold the reader to this:
// every program there is parsed both ways and everything the parser, the store, the result list
// and the interpreter see must be the same.
//
// Threads: the parse thread only (it reads and moves the scanner's state).
#pragma once

#include <cstdint>

namespace tarnex::gcode {

struct PlainWord {
  std::int32_t token;
  std::int32_t code;  // the letter code of a kTokLetter or kTokP word, else 0
  float value;
};
inline constexpr int kMaxPlainWords = 24;
struct PlainLine {
  std::int32_t label;  // the N number, or -1
  int count;
  PlainWord words[kMaxPlainWords];
};

// At the start of a line (the last token was a newline and the parser has finished the line it
// ended): when the text up to the line end is a plain line that lies wholly in the scanner's
// buffer, consumes it with its line end, leaves the scanner as described above and returns
// true. Otherwise nothing changes and false is returned; the tokens are then read by the rules.
// Without `values` only the G words get theirs (an index pass acts on nothing else); the other
// numbers are checked but not converted, and their values are 0.
bool takePlainLine(PlainLine* line, bool values);

// A word of the plain line just taken stopped the parse, and it was not the last word: with
// separate tokens the parser would have read only the next word, not the line end, and then the
// end of the input. Puts the line counters back to where they stood before the line end and
// reads the end of the input the same way.
void abandonPlainLine();

// Plain lines are taken unless switched off (the tests and the fuzz target compare both ways).
void setPlainLines(bool on);

}  // namespace tarnex::gcode
