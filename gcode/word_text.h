// The text of a word as the scanner reads it: which token a word letter is, where a number's
// digits end and what value they have. The scanner's rules (lexer.l) and the plain-line reader
// (plain_lines.cpp) both read words with these routines, so a change here changes both alike.
//
// Threads: pure functions, callable from any thread.
//
// Units: none; values are the int32 and float values of the language's tokens.
#pragma once

#include "gcode/lexer.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <limits>

namespace tarnex::gcode::wordtext {

// The token of a single-letter word and its value (the letter code of X .. H, 11 for P); token
// 0 for every other character. M is not here: its keywords M98 and M99 are read by the rules.
struct LetterToken {
  int token;
  std::int32_t value;
};

constexpr LetterToken letterToken(char c) {
  switch (c | 0x20) {
    case 'g': return {kTokG, 0};
    case 'f': return {kTokF, 0};
    case 's': return {kTokS, 0};
    case 't': return {kTokT, 0};
    case 'p': return {kTokP, 11};
    case 'x': return {kTokLetter, 0};
    case 'y': return {kTokLetter, 1};
    case 'z': return {kTokLetter, 2};
    case 'a': return {kTokLetter, 3};
    case 'b': return {kTokLetter, 4};
    case 'c': return {kTokLetter, 5};
    case 'i': return {kTokLetter, 6};
    case 'j': return {kTokLetter, 7};
    case 'k': return {kTokLetter, 8};
    case 'r': return {kTokLetter, 9};
    case 'l': return {kTokLetter, 10};
    case 'h': return {kTokLetter, 11};
    default: return {0, 0};
  }
}

// letterToken for every byte, looked up once per word instead of switched on.
struct LetterTable {
  LetterToken entry[256];
  constexpr LetterTable() : entry{} {
    for (int c = 0; c < 256; ++c) entry[c] = letterToken(static_cast<char>(c));
  }
};
inline constexpr LetterTable kLetters{};

inline LetterToken letterOf(char c) { return kLetters.entry[static_cast<unsigned char>(c)]; }

inline bool isWordLetter(char c) { return letterOf(c).token != 0; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isDigitOrPoint(char c) { return isDigit(c) || c == '.'; }

inline constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A decimal double narrowed to float; beyond the float range: infinity.
inline float narrow(double v) {
  if (v > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(v);
}

// Digits as a decimal int; beyond the range of int32 the value saturates.
inline std::int32_t integerValue(const char* text, int length) {
  std::uint64_t v = 0;
  for (int i = 0; i < length; ++i) {
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::numeric_limits<std::int32_t>::max();
    }
  }
  return static_cast<std::int32_t>(v);
}

inline constexpr float kPow10Float[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};

// The quotient of up to fifteen digits, `mantissa` / 10^`fraction`, as a double narrowed to float.
// A mantissa below 2^24 with at most seven decimals - nearly every number a CAM program writes -
// takes one float division, which gives the same float as the double division narrowed:
// both numbers are exact floats, so the division rounds x = m / 10^k once, correctly; the double
// route rounds twice, and could differ only where a midpoint c of two neighbouring floats lay
// between x and its double. But c = M 2^e with M below 2^25, and x - c = (m - M 2^e 10^k) / 10^k
// is either 0 or, its numerator an integer multiple of 2^min(e, 0), at least 2^min(e, 0) / 10^k:
// more than 2^-49 x, while the double is within 2^-53 x of x. (Float arithmetic must be done in
// float for this, as on every target we build for.)
static_assert(FLT_EVAL_METHOD == 0, "float division must round to float");
inline float decimalQuotient(std::uint64_t mantissa, int fraction) {
  if (mantissa < (std::uint64_t{1} << 24) && fraction <= 7) {
    return static_cast<float>(static_cast<std::int32_t>(mantissa)) / kPow10Float[fraction];
  }
  // Fifteen digits are below 2^63: the mantissa converts as a signed integer, to the same double.
  return narrow(static_cast<double>(static_cast<std::int64_t>(mantissa)) / kPow10[fraction]);
}

// A real token ("12.", "12.5", ".5": it always has its point), read as a double and narrowed to
// float. Short numbers - all a CAM program writes - take the exact path: up to 15 digits make an
// integer below 2^53, and its quotient by an exact power of ten is the correctly rounded double
// (decimalQuotient, which the plain-line reader's realOf shares).
inline float realValue(const char* text, int length) {
  if (length <= 16) {
    const char* p = text;
    const char* end = text + length;
    std::uint64_t mantissa = 0;
    for (; p < end && *p != '.'; ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    int fraction = 0;
    if (p < end) {
      fraction = static_cast<int>(end - p - 1);
      for (++p; p < end; ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    return decimalQuotient(mantissa, fraction);
  }
  double v = 0.0;
  const auto r = std::from_chars(text, text + length, v, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    for (int i = 0; i < length && text[i] != '.'; ++i) {
      if (text[i] != '0') return std::numeric_limits<float>::infinity();
    }
    return 0.0f;
  }
  return narrow(v);
}

// The digits of a number ("12", "12.", "12.5", ".5", or none) read once: where they end, all of
// them as one integer (exact up to 19 digits; 0 unless `kMantissa`, for a caller that only needs
// the extent) and how many follow the point (-1: no point). The text must end in a character
// that is neither a digit nor a point (the scanner's buffers end in NUL characters).
struct NumberDigits {
  const char* end;
  std::uint64_t mantissa;
  int fraction;
};

// The value of a digit, or a value above 9 for any other character.
inline unsigned digitValue(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

template <bool kMantissa = true>
[[gnu::always_inline]] inline NumberDigits readDigits(const char* p) {
  std::uint64_t mantissa = 0;
  for (unsigned d; (d = digitValue(*p)) <= 9; ++p) {
    if constexpr (kMantissa) mantissa = mantissa * 10 + d;
  }
  if (*p != '.') return {p, mantissa, -1};
  const char* point = p;
  for (unsigned d; (d = digitValue(*++p)) <= 9;) {
    if constexpr (kMantissa) mantissa = mantissa * 10 + d;
  }
  return {p, mantissa, static_cast<int>(p - point - 1)};
}

// What integerValue and realValue give for the digits from `text`: nine digits always fit an
// int32 and fifteen make realValue's exact quotient, straight from the mantissa; longer numbers
// are read again by them.
inline std::int32_t integerOf(const char* text, const NumberDigits& d) {
  const int length = static_cast<int>(d.end - text);
  return length <= 9 ? static_cast<std::int32_t>(d.mantissa) : integerValue(text, length);
}

inline float realOf(const char* text, const NumberDigits& d) {
  const int length = static_cast<int>(d.end - text);
  return length <= 16 ? decimalQuotient(d.mantissa, d.fraction) : realValue(text, length);
}

}  // namespace tarnex::gcode::wordtext
