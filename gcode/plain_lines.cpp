#include "gcode/plain_lines.h"

#include "gcode/lexer.h"
#include "gcode/scan_window.h"
#include "gcode/word_text.h"

namespace tarnex::gcode {

namespace {

using namespace wordtext;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// What a byte can be on a plain line, looked up once per word: the token of a word letter (M
// included) with its letter code, a blank, a line end, or anything else.
constexpr std::int32_t kBlank = -1;
constexpr std::int32_t kLineEnd = -2;
struct PlainChar {
  std::int32_t token;  // 0: none of these
  std::int32_t code;
};
struct PlainChars {
  PlainChar entry[256];
  constexpr PlainChars() : entry{} {
    for (int c = 0; c < 256; ++c) {
      const LetterToken letter = letterToken(static_cast<char>(c));
      entry[c] = {letter.token, letter.value};
    }
    entry[static_cast<unsigned char>('M')] = entry[static_cast<unsigned char>('m')] = {kTokM, 0};
    entry[static_cast<unsigned char>(' ')] = entry[static_cast<unsigned char>('\t')] = {kBlank, 0};
    entry[static_cast<unsigned char>('\n')] = entry[static_cast<unsigned char>('\r')] = {kLineEnd, 0};
  }
};
constexpr PlainChars kPlainChars{};

PlainChar plainChar(char c) { return kPlainChars.entry[static_cast<unsigned char>(c)]; }

}  // namespace

// The rules read such a line as: ^[Nn] and [0-9]+ for the label; for each word an optional
// blank, then the letter glued to its number (or [Mm] and the number), or the letter, '-' and
// the number, the number ended by a blank, the next letter or the line end; [ \t] for further
// blanks; [\r\n]{BLANKS}* for the line end. One reader for each pass kind (`kValues`).
namespace {

template <bool kValues>
bool takeLine(PlainLine* out) {
  char* const start = scanwindow::open();
  if (!start) return false;
  const char* p = start;
  auto fail = [start] {
    scanwindow::close(start);
    return false;
  };

  out->label = -1;
  if (*p == 'N' || *p == 'n') {
    if (!scanwindow::atLineStart() || !isDigit(p[1])) return fail();
    const char* digits = ++p;
    const NumberDigits d = readDigits(digits);
    if (d.fraction >= 0) return fail();  // "N10." is a real number: a syntax error
    p = d.end;
    out->label = integerOf(digits, d);
  }
  int count = 0;
  for (;;) {
    PlainChar k = plainChar(*p);
    while (k.token == kBlank) k = plainChar(*++p);
    if (k.token <= 0) {
      if (k.token == kLineEnd) break;
      return fail();
    }
    if (count == kMaxPlainWords) return fail();
    if (k.token == kTokM && p[1] == '9' && (p[2] == '8' || p[2] == '9')) return fail();
    PlainWord& w = out->words[count];
    w.token = k.token;
    w.code = k.code;
    // A minus sign makes it the negated number ('-' expr), an exact float negation.
    const bool negative = *++p == '-';
    if (negative) ++p;
    const char* digits = p;
    // "X", "X." and "X-." have no number: it starts with a digit or with a point and a digit.
    if (!isDigit(*p) && !(*p == '.' && isDigit(p[1]))) return fail();
    const bool convert = kValues || w.token == kTokG;
    const NumberDigits d = convert ? readDigits(digits) : readDigits<false>(digits);
    p = d.end;
    if (convert) {
      const float value =
          d.fraction < 0 ? static_cast<float>(integerOf(digits, d)) : realOf(digits, d);
      w.value = negative ? -value : value;
    } else {
      w.value = 0.0f;
    }
    ++count;
  }
  if (count == 0) return fail();  // a label alone is a syntax error: the rules report it
  const char* const lineEnd = p;
  int feeds = *p == '\n';
  for (++p; isBlank(*p) || *p == '\r' || *p == '\n'; ++p) feeds += *p == '\n';
  if (*p == '\0') return fail();

  lexer.beforePlainLine = {lexer.line, lexer.errorLine, lexer.physicalLine, lexer.lineStartPos,
                     lexer.nextLinePos};
  scanwindow::consumeLine(start, lineEnd, p, feeds);
  out->count = count;
  return true;
}

}  // namespace

bool takePlainLine(PlainLine* out, bool values) {
  if (!lexer.plainLinesOn) return false;
  return values ? takeLine<true>(out) : takeLine<false>(out);
}

void abandonPlainLine() {
  lexer.line = lexer.beforePlainLine.line;
  lexer.errorLine = lexer.beforePlainLine.errorLine;
  lexer.physicalLine = lexer.beforePlainLine.physicalLine;
  lexer.lineStartPos = lexer.beforePlainLine.lineStartPos;
  lexer.nextLinePos = lexer.beforePlainLine.nextLinePos;
  nextToken();
}

void setPlainLines(bool on) { lexer.plainLinesOn = on; }

}  // namespace tarnex::gcode
