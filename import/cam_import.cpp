// CAM import: one pass over the lines, each line taken apart into its label, words and comments,
// the rules below applied with the modal state a peer control would keep, and the line written
// back - byte for byte when no rule fired.
//
// The rules, by family:
//   [Comments]   "( )" comments stand at line start, one per line, in the dialect: a comment after
//                code, glued to a word, after N or O, or several on one line moves to lines of its
//                own before the block; parentheses nested inside one become "[ ]"; an empty "()"
//                goes; "//" becomes ";"; text after "%" becomes a comment; blanks before N, O, %,
//                "(" go; a block-delete line "/..." is skipped (kept as a comment).
//   [Words]      upper case; "+" signs and exponents become plain decimals; F on a rapid moves to
//                a line of its own before it (a line of F alone sets the feed of the next feed
//                move); S without M3/M4 waits for the next M3/M4, or goes with the running
//                spindle's M3/M4; S0 on M5 goes; M7 becomes M8; M6 gets "(MSG, insert tool N)".
//   [Codes]      G91.1, G61.1, G9, G97 go (they change nothing here); G64 loses its P/Q; G90.1
//                arcs get centres relative to their start; G41.1/G42.1 D become G41/G42 P with
//                the radius; G4 X becomes G4 P; M60 becomes M0; the drilling cycles G73, G81,
//                G82, G83, G85 and G89 are written out as the moves a peer makes; G52, G53 and
//                G92.1/G92.2 that change nothing go. G53 moves stay (the dialect has them); G28
//                and G30 become the peer's moves: to the intermediate point given, then G53 G0
//                to the stored position, machine zero (as a peer keeps it without a stored one).
//   [Motion]     These change where the machine goes and are made only when accepted: a bare
//                G28/G30 in a program that turns A (A stays), G41/G42 D (a tool-table entry),
//                G43.1, G10. G38.x, other cycles, unknown codes and words are refused.
//   [Programs]   LinuxCNC "oN sub/endsub/call/return" become O-programs, M99 and M98 PN;
//                M98 P L k becomes k calls.
//
// Each change says whether it mends something the dialect refuses in the original (change) or
// only rewrites what the dialect would take as written (note): tarnex-check checks the original
// only when nothing was mended.
#include "import/cam_import.h"

#include "gcode/errors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnex::camimport {

bool Result::changesMotion() const {
  return std::any_of(changes.begin(), changes.end(), [](const Change& c) { return c.movesMachine; });
}

std::string changeRow(const Change& c) {
  std::string row = "line " + std::to_string(c.line) + ": " + c.text;
  if (c.movesMachine) row += " (moves the machine differently; accepted)";
  return row;
}

std::string refusalRow(const Refusal& r) {
  return "line " + std::to_string(r.line) + ": refused: " + r.reason;
}

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperText(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper(c);
  return r;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (upper(s[i]) != prefix[i]) return false;
  }
  return true;
}

// A value as the dialect writes it: up to six decimals, no trailing zeros, no "-0".
std::string formatValue(double v) {
  if (std::fabs(v) < 5e-7) v = 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

// "1.2E-3" as "0.0012", by moving the point in the digits: no rounding on the way.
std::string plainDecimal(std::string_view mantissa, int exponent) {
  std::string sign;
  if (!mantissa.empty() && (mantissa[0] == '-' || mantissa[0] == '+')) {
    if (mantissa[0] == '-') sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  int point = -1;
  for (char c : mantissa) {
    if (c == '.') point = static_cast<int>(digits.size());
    else digits += c;
  }
  if (point < 0) point = static_cast<int>(digits.size());
  point += exponent;
  while (point < 1) {
    digits.insert(digits.begin(), '0');
    ++point;
  }
  while (point > static_cast<int>(digits.size())) digits += '0';
  std::string intPart = digits.substr(0, static_cast<std::size_t>(point));
  std::string frac = digits.substr(static_cast<std::size_t>(point));
  while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  std::string r = sign + intPart;
  if (!frac.empty()) r += "." + frac;
  if (r == "-0") r = "0";
  return r;
}

// A decimal "-12.345" as the nearest double: the digits as an integer, divided once by a power of
// ten (exact up to 15 digits, which is every value a G-code program writes); longer texts go
// through strtod.
double decimalValue(const std::string& text) {
  const char* p = text.c_str();
  bool negative = false;
  if (*p == '-') { negative = true; ++p; }
  std::uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; *p; ++p) {
    if (*p == '.') { point = true; continue; }
    if (!isDigit(*p) || ++digits > 15) return std::strtod(text.c_str(), nullptr);
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    if (point) ++decimals;
  }
  static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double v = static_cast<double>(mantissa) / kPowers[decimals];
  return negative ? -v : v;
}

// Comment text that stands inside "( )" in the dialect: a ")" would end it early.
std::string commentText(std::string_view text, bool* bracketed) {
  std::string r(text);
  for (char& c : r) {
    if (c == '(') { c = '['; *bracketed = true; }
    if (c == ')') { c = ']'; *bracketed = true; }
  }
  return r;
}

struct Word {
  char letter = 0;
  std::string value;                // as written in the dialect (plain decimal or expression)
  std::optional<double> number;     // when the value is a literal
};

// One input line taken apart.
struct Parsed {
  std::vector<std::string> comments;  // "( )" texts in order, nesting kept
  std::string semicolon;              // a ";" comment with its ";", or empty
  std::string label;                  // N word value, or empty
  std::vector<Word> words;
  bool lowerCase = false;
  bool unclosedComment = false;
  bool slashComment = false;
  bool signDropped = false;
  std::vector<std::string> exponents;  // "1.2E-3 written as 0.0012"
  std::string problem;                 // a refusal reason
  bool macro = false;                  // an assignment or flow statement: kept as text
  std::string macroText;

  void clear() {
    comments.clear();
    semicolon.clear();
    label.clear();
    words.clear();
    lowerCase = unclosedComment = slashComment = signDropped = macro = false;
    exponents.clear();
    problem.clear();
    macroText.clear();
  }
};

// Codes as ten times their value: G91.1 is 911, G0 is 0, G81 is 810.
std::optional<int> codeOf(const Word& w) {
  if (!w.number) return std::nullopt;
  const double v = *w.number * 10.0;
  const double r = std::round(v);
  if (std::fabs(v - r) > 1e-6 || r < 0 || r > 99999) return std::nullopt;
  return static_cast<int>(r);
}

std::string codeName(char letter, int code10) {
  std::string s(1, letter);
  s += std::to_string(code10 / 10);
  if (code10 % 10) s += "." + std::to_string(code10 % 10);
  return s;
}

bool isAxisLetter(char c) {
  return c == 'X' || c == 'Y' || c == 'Z' || c == 'A' || c == 'B' || c == 'C';
}

// Words that make a block a move in the dialect (its error for F on a rapid counts them).
bool isMotionWordLetter(char c) {
  return isAxisLetter(c) || c == 'I' || c == 'J' || c == 'K' || c == 'R' || c == 'L' || c == 'H' ||
         c == 'P';
}

const char* const kKeywords[] = {"GOTO", "IF", "WHILE", "DO", "END", "EQ", "NE", "GT", "LT", "GE",
                                  "LE", "SIN", "COS", "TAN", "SQRT", "ATAN", "ABS", "FUP", "FIX"};

bool startsKeyword(std::string_view s) {
  for (const char* k : kKeywords) {
    if (startsWithNoCase(s, k)) return true;
  }
  return false;
}

// Reads a number at `p` ("-1.5", "+2", ".5", "1.2e-3"); returns its length, 0 when there is none.
std::size_t readNumber(std::string_view s, std::size_t p, Parsed& out, std::string* text,
                       double* value) {
  std::size_t q = p;
  std::string mant;
  if (q < s.size() && (s[q] == '+' || s[q] == '-')) {
    if (s[q] == '+') out.signDropped = true;
    else mant += '-';
    ++q;
    while (q < s.size() && isBlank(s[q])) ++q;
  }
  const std::size_t digitsStart = q;
  while (q < s.size() && isDigit(s[q])) mant += s[q++];
  if (q < s.size() && s[q] == '.') {
    mant += s[q++];
    while (q < s.size() && isDigit(s[q])) mant += s[q++];
  }
  const std::size_t digitsLen = q - digitsStart;
  if (digitsLen == 0 || (digitsLen == 1 && s[digitsStart] == '.')) return 0;
  std::string written(s.substr(p, q - p));
  *text = mant;
  // An exponent only where it is glued and complete: "E-3" after the digits.
  if (q < s.size() && (s[q] == 'e' || s[q] == 'E')) {
    std::size_t e = q + 1;
    int sign = 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) {
      if (s[e] == '-') sign = -1;
      ++e;
    }
    if (e < s.size() && isDigit(s[e])) {
      int exp = 0;
      while (e < s.size() && isDigit(s[e])) {
        exp = std::min(exp * 10 + (s[e] - '0'), 400);
        ++e;
      }
      *text = plainDecimal(mant, sign * exp);
      out.exponents.push_back(std::string(s.substr(p, e - p)) + " written as " + *text);
      q = e;
    }
  }
  *value = decimalValue(*text);
  return q - p;
}

// A bracketed expression "[...]" or a variable "#12", "#[...]" at `p`; its length, 0 if unbalanced.
std::size_t readExpression(std::string_view s, std::size_t p) {
  std::size_t q = p;
  if (s[q] == '#') {
    ++q;
    if (q < s.size() && s[q] == '<') return 0;  // a named parameter
    if (q < s.size() && isDigit(s[q])) {
      while (q < s.size() && isDigit(s[q])) ++q;
      return q - p;
    }
    if (q >= s.size() || s[q] != '[') return 0;
  }
  int depth = 0;
  for (; q < s.size(); ++q) {
    if (s[q] == '[') ++depth;
    else if (s[q] == ']' && --depth == 0) return q + 1 - p;
    else if (s[q] == '(' || s[q] == ';') return 0;
  }
  return 0;
}

// Takes a line apart. `p` is where its text begins (after a removed blank run).
void parseWords(std::string_view s, std::size_t p, Parsed& out) {
  while (p < s.size()) {
    const char c = s[p];
    if (isBlank(c)) { ++p; continue; }
    if (c == '(') {
      int depth = 0;
      std::size_t q = p;
      for (; q < s.size(); ++q) {
        if (s[q] == '(') ++depth;
        else if (s[q] == ')' && --depth == 0) break;
      }
      if (q >= s.size()) {
        out.unclosedComment = true;
        out.comments.emplace_back(s.substr(p + 1));
        return;
      }
      out.comments.emplace_back(s.substr(p + 1, q - p - 1));
      p = q + 1;
      continue;
    }
    if (c == ';') {
      out.semicolon = std::string(s.substr(p));
      return;
    }
    if (c == '/' && p + 1 < s.size() && s[p + 1] == '/') {
      out.slashComment = true;
      out.semicolon = ";" + std::string(s.substr(p + 2));
      return;
    }
    if (c == '#' || (isAlpha(c) && p + 1 < s.size() && isAlpha(s[p + 1]) && startsKeyword(s.substr(p)))) {
      out.macro = true;
      // The rest of the line up to a comment is the statement.
      std::size_t q = p;
      int depth = 0;
      for (; q < s.size(); ++q) {
        if (s[q] == '[') ++depth;
        else if (s[q] == ']') --depth;
        else if (depth == 0 && (s[q] == '(' || s[q] == ';')) break;
      }
      std::string text(s.substr(p, q - p));
      while (!text.empty() && isBlank(text.back())) text.pop_back();
      for (char ch : text) if (ch >= 'a' && ch <= 'z') out.lowerCase = true;
      out.macroText = upperText(text);
      p = q;
      continue;
    }
    if (isAlpha(c)) {
      if (c >= 'a' && c <= 'z') out.lowerCase = true;
      Word w;
      w.letter = upper(c);
      std::size_t q = p + 1;
      while (q < s.size() && isBlank(s[q])) ++q;
      if (q < s.size() && (s[q] == '[' || s[q] == '#')) {
        const std::size_t n = readExpression(s, q);
        if (n == 0) {
          out.problem = std::string("the value of word ") + w.letter + " is not an expression of this control";
          return;
        }
        for (std::size_t i = q; i < q + n; ++i) if (s[i] >= 'a' && s[i] <= 'z') out.lowerCase = true;
        w.value = upperText(s.substr(q, n));
        p = q + n;
      } else if (q < s.size() && s[q] == '-' && q + 1 < s.size() && (s[q + 1] == '[' || s[q + 1] == '#')) {
        const std::size_t n = readExpression(s, q + 1);
        if (n == 0) {
          out.problem = std::string("the value of word ") + w.letter + " is not an expression of this control";
          return;
        }
        w.value = "-" + upperText(s.substr(q + 1, n));
        p = q + 1 + n;
      } else {
        std::string text;
        double v = 0;
        const std::size_t n = readNumber(s, q, out, &text, &v);
        if (n == 0) {
          out.problem = std::string("word ") + w.letter + " without a value";
          return;
        }
        w.value = text;
        w.number = v;
        p = q + n;
      }
      if (w.letter == 'N' && out.words.empty() && out.label.empty() && w.number) {
        out.label = w.value;
      } else {
        out.words.push_back(std::move(w));
      }
      continue;
    }
    char buf[80];
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
      std::snprintf(buf, sizeof buf, "the character 0x%02x is not understood", static_cast<unsigned char>(c));
    else
      std::snprintf(buf, sizeof buf, "the character '%c' is not understood", c);
    out.problem = buf;
    return;
  }
}

// The G codes the dialect takes as they are (ten times their value).
bool dialectG(int g) {
  switch (g) {
    case 0: case 10: case 20: case 30: case 40: case 120: case 130: case 170: case 180: case 190:
    case 200: case 210: case 400: case 410: case 420: case 430: case 490:
    case 530: case 540: case 550: case 560: case 570: case 580: case 590: case 610: case 640: case 800:
    case 900: case 910: case 920: case 940: case 950: case 980: case 990:
      return true;
    default:
      return false;
  }
}

// Modal codes that may stand on a G28/G30 line: the peer sets them before it moves (units,
// plane, work system, feed mode, compensation and length offset off, cycle cancelled), so they
// go on a line of their own before the moves.
bool setBeforeRetract(int g) {
  switch (g) {
    case 170: case 180: case 190: case 200: case 210: case 400: case 490: case 540: case 550:
    case 560: case 570: case 580: case 590: case 610: case 640: case 800: case 940: case 980: case 990:
      return true;
    default:
      return false;
  }
}

// The drilling and boring cycles written out as moves: G73, G81, G82, G83, G85, G89.
bool isRewrittenCycle(int g) { return g == 730 || g == 810 || g == 820 || g == 830 || g == 850 || g == 890; }

bool dialectM(int m) {
  switch (m) {
    case 0: case 10: case 20: case 30: case 40: case 50: case 60: case 80: case 90: case 300:
    case 480: case 490: case 980: case 990:
      return true;
    default:
      return false;
  }
}

// What the first look gathers from the lines, roughly (words outside comments, in upper case);
// a false alarm only makes the rules that need it refuse.
struct Facts {
  bool jumps = false;        // jumps or calls: positions known from the text are not known at run time
  bool turnsA = false;       // an A word with a value: the program turns the rotary axis
  // The labels GOTO names; any label when one GOTO computes its target.
  std::vector<long> gotoTargets;
  bool computedGoto = false;

  bool mayJumpTo(const std::string& label) const {
    if (computedGoto) return true;
    const long n = std::strtol(label.c_str(), nullptr, 10);
    return std::find(gotoTargets.begin(), gotoTargets.end(), n) != gotoTargets.end();
  }
};

class Importer {
 public:
  Importer(const Options& options, const Facts& facts, const Sink& out, Result& result)
      : options_(options), facts_(facts), jumps_(facts.jumps), out_(out), r_(result) {
    r_.sourceLine.push_back(0);
  }

  void line(std::string_view raw, int number);

 private:
  struct Out {
    std::vector<std::string> before;  // lines before the block (comments, MSG, F)
    std::vector<std::string> block;   // the block's replacement lines (empty: the words)
    bool replaced = false;            // `block` stands for the words
    bool dropped = false;             // the block goes (only its comments stay)
  };

  void emit(std::string_view text, int src) {
    lastWasMessage_ = text.size() >= 5 && std::equal(text.begin(), text.begin() + 5, "(MSG,",
                                                      [](char a, char b) { return upper(a) == b; });
    buffer_.append(text);
    buffer_ += '\n';
    if (buffer_.size() >= kReadBlock) flush();
    r_.sourceLine.push_back(src);
  }

 public:
  // Hands the lines written so far to the sink.
  void flush() {
    if (!buffer_.empty()) out_(buffer_);
    buffer_.clear();
  }

 private:
  // A change that mends what the dialect refuses in the original (its check would fail there).
  void change(int line, std::string text, bool motion = false) {
    r_.originalFails = true;
    note(line, std::move(text), motion);
  }
  // A change of something the dialect would take as written, though not as the peer means it.
  void note(int line, std::string text, bool motion = false) {
    if (motion && !options_.acceptMotionChanges) {
      refuse(line, text + ": this moves the machine differently (--accept-motion-changes to import it)");
      return;
    }
    r_.changes.push_back({line, std::move(text), motion});
    changed_ = true;
  }
  void refuse(int line, std::string why) {
    if (r_.refusals.size() < kMaxRefusals) r_.refusals.push_back({line, std::move(why)});
    changed_ = true;
  }

  void oWord(std::string_view s, std::size_t p, int number);
  void words(Parsed& pl, int number, Out& o);
  void retract(Parsed& pl, int number, Out& o, int code);
  void cycle(Parsed& pl, int number, Out& o, int code);
  void updatePosition(const Parsed& pl, bool setPosition);
  void forgetPositions(const std::vector<Word>& axes);
  static std::string joinWords(const std::string& label, const std::vector<Word>& ws);

  const Options& options_;
  const Facts& facts_;
  const bool jumps_;
  const Sink& out_;
  std::string buffer_;  // output not yet handed to the sink
  Parsed pl_;           // the line being rewritten; kept to reuse its storage
  Result& r_;
  bool changed_ = false;
  bool lastWasMessage_ = false;  // the last line written is an operator message "(MSG, ...)"

  // The peer's modal state, as far as the rules need it.
  int motion_ = 10;          // G1; -1 after G80 (no motion mode)
  int cycle_ = 0;            // the drilling cycle in force (730, 810, 820, 830), 0 none
  bool absolute_ = true;
  bool absoluteBeforeLine_ = true;  // absolute_ as the line being rewritten found it
  bool arcAbsolute_ = false;  // G90.1
  bool inch_ = false;
  bool retractToR_ = false;   // G99 (the peer's default is G98)
  int plane_ = 170;
  std::optional<double> pos_[3] = {0.0, 0.0, 0.0};
  std::optional<double> cycleR_, cycleZ_, cycleQ_, cycleP_;
  double seriesZ_ = 0.0;      // Z before the first cycle of the series in force
  int spindle_ = 0;           // 0 off, 30 M3, 40 M4
  std::optional<double> spindleS_;
  std::string pendingS_;
  int pendingSLine_ = 0;
  std::string tool_;
  bool g92Seen_ = false;
  int restate_ = -1;          // a motion code to write on the next move that gives none
};

std::string Importer::joinWords(const std::string& label, const std::vector<Word>& ws) {
  std::string t;
  if (!label.empty()) t = "N" + label;
  for (const Word& w : ws) {
    if (!t.empty()) t += ' ';
    t += w.letter;
    t += w.value;
  }
  return t;
}

void Importer::line(std::string_view raw, int number) {
  changed_ = false;
  std::string_view s = raw;
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  if (number == 1 && s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xEF &&
      static_cast<unsigned char>(s[1]) == 0xBB && static_cast<unsigned char>(s[2]) == 0xBF) {
    s.remove_prefix(3);
    change(number, "byte order mark removed");
  }
  std::size_t p = 0;
  while (p < s.size() && isBlank(s[p])) ++p;
  if (p == s.size()) {
    emit(s, number);
    return;
  }
  const char first = s[p];
  if (p > 0 && (first == 'N' || first == 'n' || first == 'O' || first == 'o' || first == '%' ||
                first == '(' || first == '/')) {
    change(number, "leading blanks removed");
  }
  if (first == '%') {
    std::string rest(s.substr(p + 1));
    while (!rest.empty() && isBlank(rest.back())) rest.pop_back();
    std::size_t b = 0;
    while (b < rest.size() && isBlank(rest[b])) ++b;
    rest.erase(0, b);
    bool allDigits = !rest.empty() && std::all_of(rest.begin(), rest.end(), isDigit);
    if (rest.empty() || allDigits) {
      if (changed_) emit("%" + rest, number);
      else emit(s, number);
      return;
    }
    if (rest.front() == '(' && rest.back() == ')') rest = rest.substr(1, rest.size() - 2);
    bool bracketed = false;
    const std::string text = commentText(rest, &bracketed);
    change(number, "text after % moved to a comment line");
    emit("%", number);
    if (!text.empty()) emit("(" + text + ")", number);
    return;
  }
  if (first == '/' && !(p + 1 < s.size() && s[p + 1] == '/')) {
    bool bracketed = false;
    std::string text(s.substr(p + 1));
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    change(number, "block delete: the line is skipped");
    emit("(block delete: " + commentText(text, &bracketed) + ")", number);
    return;
  }
  if (first == '$') {
    std::string text(s.substr(p));
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    bool bracketed = false;
    change(number, "grbl command " + text + " dropped");
    emit("(" + commentText(text, &bracketed) + ")", number);
    return;
  }
  if ((first == 'O' || first == 'o') && p + 1 < s.size() && (isDigit(s[p + 1]) || s[p + 1] == '<')) {
    oWord(s, p, number);
    return;
  }

  Parsed& pl = pl_;
  pl.clear();
  parseWords(s, p, pl);
  if (!pl.problem.empty()) {
    refuse(number, pl.problem);
    return;
  }
  if (pl.lowerCase) note(number, "lower case written in upper case");
  if (pl.signDropped) change(number, "+ sign dropped");
  for (const auto& e : pl.exponents) change(number, e);
  if (pl.slashComment) change(number, "// comment written as ;");
  if (pl.unclosedComment) note(number, "unclosed comment closed");

  // [Comments] One well-formed comment alone at line start stays as it is.
  const bool aloneComment = pl.comments.size() == 1 && pl.words.empty() && pl.label.empty() &&
                            pl.semicolon.empty() && !pl.macro && !pl.unclosedComment;
  Out o;
  bool bracketed = false;
  // One comment at the very start of the line, whatever follows it, is one the dialect reads as
  // well: rewriting it mends nothing.
  const bool dialectComment = p == 0 && s[0] == '(' && pl.comments.size() == 1 && !pl.unclosedComment;
  for (const auto& c : pl.comments) {
    if (c.find_first_not_of(" \t") == std::string::npos) {
      if (dialectComment) note(number, "empty comment removed");
      else change(number, "empty comment removed");
      continue;
    }
    o.before.push_back("(" + commentText(c, &bracketed) + ")");
  }
  if (bracketed) change(number, "parentheses inside a comment written as [ ]");
  if (!aloneComment && !o.before.empty() && (!pl.words.empty() || !pl.label.empty() || pl.macro)) {
    if (dialectComment && !bracketed) note(number, "comment moved to a line of its own before the block");
    else change(number, "comment moved to a line of its own before the block");
  }
  else if (pl.comments.size() > 1)
    change(number, "comments written one to a line");

  if (pl.macro) {
    if (!pl.words.empty()) {
      refuse(number, "words and a statement on one line");
      return;
    }
  } else if (!pl.words.empty()) {
    words(pl, number, o);
  } else if (!pl.label.empty()) {
    if (facts_.mayJumpTo(pl.label)) {
      refuse(number, "label N" + pl.label + " stands alone on its line and is a jump target");
      return;
    }
    change(number, "label N" + pl.label + " without a block dropped");
    o.dropped = true;
  }
  if (!r_.refusals.empty() && r_.refusals.back().line == number) return;
  if (!changed_) {
    emit(s, number);
    return;
  }
  for (const auto& b : o.before) emit(b, number);
  std::string tail;
  if (!pl.semicolon.empty()) tail = pl.semicolon;
  if (o.replaced) {
    for (std::size_t i = 0; i < o.block.size(); ++i) {
      std::string t = o.block[i];
      if (i == 0 && !pl.label.empty()) t = "N" + pl.label + " " + t;
      if (i + 1 == o.block.size() && !tail.empty()) t += " " + tail;
      emit(t, number);
    }
  } else if (pl.macro) {
    std::string t = pl.label.empty() ? pl.macroText : "N" + pl.label + " " + pl.macroText;
    emit(tail.empty() ? t : t + " " + tail, number);
  } else if (!o.dropped && !pl.words.empty()) {
    const std::string t = joinWords(pl.label, pl.words);
    if (!t.empty()) emit(tail.empty() ? t : t + " " + tail, number);
    else if (!tail.empty()) emit(tail, number);
  } else if (!tail.empty()) {
    emit(tail, number);
  }
}

// LinuxCNC o-words: numbered subprograms map onto O-programs; anything else is refused.
void Importer::oWord(std::string_view s, std::size_t p, int number) {
  if (s[p + 1] == '<') {
    refuse(number, "named subprogram " + std::string(s.substr(p)) + ": only numbered ones are rewritten");
    return;
  }
  std::size_t q = p + 1;
  while (q < s.size() && isDigit(s[q])) ++q;
  const std::string num(s.substr(p + 1, q - p - 1));
  std::size_t k = q;
  while (k < s.size() && isBlank(s[k])) ++k;
  std::size_t e = k;
  while (e < s.size() && isAlpha(s[e])) ++e;
  // A LinuxCNC keyword ("sub", "call"), or else words after a Fanuc program number.
  if (e - k < 2 || (e < s.size() && (isDigit(s[e]) || s[e] == '.'))) e = k;
  const std::string keyword = upperText(s.substr(k, e - k));
  std::string rest(s.substr(e));
  // Whatever follows: comments only.
  Parsed tail;
  parseWords(rest, 0, tail);
  const bool onlyComments = tail.problem.empty() && tail.words.empty() && tail.label.empty() &&
                            !tail.macro;
  std::vector<std::string> comments;
  bool bracketed = false;
  for (const auto& c : tail.comments) {
    if (c.find_first_not_of(" \t") != std::string::npos) comments.push_back("(" + commentText(c, &bracketed) + ")");
  }
  const bool lower = s[p] == 'o';
  std::string dialect;
  if (keyword.empty()) {
    // A Fanuc program number "O1000 (NAME)".
    if (!onlyComments) {
      refuse(number, "words after the program number O" + num);
      return;
    }
    if (comments.empty() && tail.semicolon.empty() && !lower && p == 0 && s.size() == q) {
      emit(s, number);
      return;
    }
    dialect = "O" + num;
    if (lower) note(number, "lower case written in upper case");
    if (!comments.empty()) change(number, "comment moved to a line of its own before the program number");
  } else if (keyword == "SUB" && onlyComments) {
    dialect = "O" + num;
    change(number, "o" + num + " sub written as O" + num);
  } else if ((keyword == "ENDSUB" || keyword == "RETURN") && onlyComments) {
    dialect = "M99";
    change(number, "o" + num + " " + std::string(s.substr(k, e - k)) + " written as M99");
  } else if (keyword == "CALL" && onlyComments) {
    dialect = "M98 P" + num;
    change(number, "o" + num + " call written as M98 P" + num);
  } else if (keyword == "CALL") {
    refuse(number, "o" + num + " call with arguments: the called program's parameters have no counterpart here");
    return;
  } else {
    refuse(number, "o" + num + " " + upperText(keyword) + ": this control's flow statements are not rewritten");
    return;
  }
  for (const auto& c : comments) emit(c, number);
  emit(tail.semicolon.empty() ? dialect : dialect + " " + tail.semicolon, number);
}

void Importer::updatePosition(const Parsed& pl, bool setPosition) {
  static const char kAxes[3] = {'X', 'Y', 'Z'};
  for (int k = 0; k < 3; ++k) {
    for (const Word& w : pl.words) {
      if (w.letter != kAxes[k]) continue;
      if (jumps_ || !w.number) {
        pos_[k].reset();
      } else if (setPosition || absolute_) {
        pos_[k] = *w.number;
      } else if (pos_[k]) {
        pos_[k] = *pos_[k] + *w.number;
      }
    }
  }
}

void Importer::words(Parsed& pl, int number, Out& o) {
  std::vector<Word>& ws = pl.words;
  auto find = [&](char letter) -> Word* {
    for (Word& w : ws) if (w.letter == letter) return &w;
    return nullptr;
  };
  auto erase = [&](char letter) {
    ws.erase(std::remove_if(ws.begin(), ws.end(), [&](const Word& w) { return w.letter == letter; }), ws.end());
  };
  auto eraseWord = [&](const Word* which) {
    ws.erase(std::find_if(ws.begin(), ws.end(), [&](const Word& w) { return &w == which; }));
  };

  // [Codes] G codes one by one; those that change nothing here go.
  absoluteBeforeLine_ = absolute_;
  int motionHere = -2;  // the motion code this block gives, -2 none
  bool setsPosition = false;
  bool machineLine = false;  // G53: the axis words are machine coordinates
  for (std::size_t i = 0; i < ws.size();) {
    Word& w = ws[i];
    if (w.letter != 'G') { ++i; continue; }
    const auto code = codeOf(w);
    if (!code) {
      refuse(number, "computed G code G" + w.value);
      return;
    }
    const int g = *code;
    const std::string name = codeName('G', g);
    auto drop = [&](const std::string& why, bool motion = false) {
      change(number, name + " dropped: " + why, motion);
      ws.erase(ws.begin() + static_cast<std::ptrdiff_t>(i));
    };
    if (g == 530 && std::none_of(ws.begin(), ws.end(), [](const Word& a) { return isAxisLetter(a.letter); })) {
      drop("without axis words it moves nothing");
      continue;
    }
    if (g == 280 || g == 300) {
      retract(pl, number, o, g);
      return;
    }
    if (g == 530) {
      machineLine = true;
      ++i;
      continue;
    }
    if (isRewrittenCycle(g)) {
      cycle(pl, number, o, g);
      return;
    }
    if (g == 911) {
      arcAbsolute_ = false;
      note(number, name + " dropped: arc centres are relative to the start here anyway");
      ws.erase(ws.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (g == 611) { drop("the path is followed exactly here anyway"); continue; }
    if (g == 90) { drop("the block ends exactly here anyway"); continue; }
    if (g == 970) { drop("the spindle speed is in revolutions per minute here anyway"); continue; }
    if (g == 901) {
      arcAbsolute_ = true;
      drop("the arc centres that follow are written relative to their start");
      continue;
    }
    if (g == 921 || g == 922) {
      if (g92Seen_) { refuse(number, name + " cancels an offset set by G92: not rewritten"); return; }
      drop("no G92 offset is in force");
      continue;
    }
    if (g == 520) {
      bool zero = true;
      for (const Word& a : ws) if (isAxisLetter(a.letter) && (!a.number || *a.number != 0.0)) zero = false;
      if (!zero) { refuse(number, "G52 shifts the coordinates; the offsets are the operator's here"); return; }
      erase('X'); erase('Y'); erase('Z'); erase('A'); erase('B'); erase('C');
      for (i = 0; i < ws.size() && !(ws[i].letter == 'G' && codeOf(ws[i]) == 520); ++i) {}
      drop("no local offset is in force");
      continue;
    }
    if (g == 100) {
      const Word* l = find('L');
      const std::string what = l ? "G10 L" + l->value : "G10";
      change(number, what + " dropped: the work offsets and tools are set on this machine, not by the program", true);
      if (!options_.acceptMotionChanges) return;
      o.dropped = true;
      ws.clear();
      return;
    }
    if (g == 431) {
      change(number, "G43.1 dropped: the tool length comes from the tool setting here", true);
      if (!options_.acceptMotionChanges) return;
      o.dropped = true;
      ws.clear();
      return;
    }
    if (g == 411 || g == 421) {
      Word* d = find('D');
      if (!d || !d->number) { refuse(number, name + " without a literal diameter D"); return; }
      const std::string radius = formatValue(*d->number / 2.0);
      change(number, name + " D" + d->value + " written as G" + std::to_string(g / 10) + " P" + radius +
                         " (the radius)");
      w.value = std::to_string(g / 10);
      w.number = g / 10;
      d->letter = 'P';
      d->value = radius;
      d->number = *d->number / 2.0;
      ++i;
      continue;
    }
    if ((g == 410 || g == 420) && find('D')) {
      change(number, name + " D" + find('D')->value +
                         " dropped: D names a tool-table entry; the path runs as programmed, uncompensated",
             true);
      if (!options_.acceptMotionChanges) return;
      erase('D');
      for (i = 0; i < ws.size() && !(ws[i].letter == 'G' && codeOf(ws[i]) == g); ++i) {}
      ws.erase(ws.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (g == 640 && (find('P') || find('Q'))) {
      std::string what;
      for (const Word& a : ws) if (a.letter == 'P' || a.letter == 'Q') what += std::string(" ") + a.letter + a.value;
      const std::string row = "G64" + what + ": the tolerance dropped, the path is followed as programmed";
      if (find('Q')) change(number, row);  // Q is no word here
      else note(number, row);
      erase('P');
      erase('Q');
      for (i = 0; i < ws.size() && !(ws[i].letter == 'G' && codeOf(ws[i]) == 640); ++i) {}
      ++i;
      continue;
    }
    if (g >= 381 && g <= 385) { refuse(number, name + " probing: this machine has no probe input"); return; }
    if (!dialectG(g)) {
      if (g == 740 || g == 760 || (g >= 840 && g <= 890)) refuse(number, name + ": this cycle is not rewritten");
      else refuse(number, name + " is not known here");
      return;
    }
    // The dialect's own codes: the modal state follows them.
    if (g <= 30) motionHere = g;
    else if (g == 800) { motionHere = -1; cycle_ = 0; }
    else if (g == 900) absolute_ = true;
    else if (g == 910) absolute_ = false;
    else if (g == 200) inch_ = true;
    else if (g == 210) inch_ = false;
    else if (g == 170 || g == 180 || g == 190) plane_ = g;
    else if (g == 980) retractToR_ = false;
    else if (g == 990) retractToR_ = true;
    else if (g == 920) { setsPosition = true; g92Seen_ = true; }
    ++i;
  }
  if (ws.empty()) { o.dropped = true; return; }
  // G53 moves as the dialect does, and as the peer: the same refusals.
  if (machineLine) {
    const int motion = motionHere != -2 ? motionHere : motion_;
    if (!absolute_) { refuse(number, "G53 in G91: a machine coordinate is a place, not an increment"); return; }
    // A drilling cycle in force would repeat at the G53 line's axis words.
    if ((motion != 0 && motion != 10) || (cycle_ && motionHere == -2)) { refuse(number, "G53 needs G0 or G1"); return; }
    if (find('A')) { refuse(number, "G53 A: the rotary axis does not move in machine coordinates here"); return; }
  }

  // A modal drilling cycle repeats at every block with axis words until G80 or another move.
  bool hasAxis = false, hasMotionWord = false;
  for (const Word& w : ws) {
    if (isAxisLetter(w.letter)) hasAxis = true;
    if (isMotionWordLetter(w.letter)) hasMotionWord = true;
  }
  if (motionHere >= 0) cycle_ = 0;
  if (cycle_ && motionHere == -2 && hasAxis) {
    cycle(pl, number, o, cycle_);
    return;
  }

  // [Codes] M codes.
  bool hasM7 = false, hasM8 = false, hasM6 = false;
  int spindleCode = -1;
  for (const Word& w : ws) {
    if (w.letter != 'M') continue;
    const auto code = codeOf(w);
    if (!code) { refuse(number, "computed M code M" + w.value); return; }
    const int m = *code;
    if (m == 70) hasM7 = true;
    else if (m == 80) hasM8 = true;
    else if (m == 60) hasM6 = true;
    else if (m == 30 || m == 40 || m == 50) spindleCode = m;
    else if (m == 600) continue;  // the pallet change stop: a pause here (below)
    else if (m >= 620 && m <= 680) {
      refuse(number, codeName('M', m) + " switches an output of the other control, which this machine does not have");
      return;
    } else if (!dialectM(m)) {
      refuse(number, codeName('M', m) + " is not known here");
      return;
    }
  }
  for (Word& w : ws) {
    if (w.letter == 'M' && codeOf(w) == 600) {
      w.value = "0";
      w.number = 0.0;
      note(number, "M60 (pallet change stop) written as M0 (pause)");
    }
  }
  if (hasM7) {
    for (std::size_t i = 0; i < ws.size(); ++i) {
      if (ws[i].letter == 'M' && codeOf(ws[i]) == 70) {
        if (hasM8) ws.erase(ws.begin() + static_cast<std::ptrdiff_t>(i));
        else { ws[i].value = "8"; ws[i].number = 8; }
        break;
      }
    }
    note(number, hasM8 ? "M7 (mist) dropped beside M8 (coolant)" : "M7 (mist) written as M8 (coolant)");
  }

  // Words the dialect has no letter for.
  for (const Word& w : ws) {
    if (std::strchr("DEQUVW", w.letter)) {
      refuse(number, std::string("word ") + w.letter + w.value + " is not known here");
      return;
    }
    if (w.letter == 'N') {
      refuse(number, "N word inside the block");
      return;
    }
    if ((w.letter == 'B' || w.letter == 'C') && (!w.number || *w.number != 0.0)) {
      refuse(number, std::string("axis ") + w.letter + w.value + ": this machine has X, Y, Z and A");
      return;
    }
  }

  // [Programs] M98 P n L k: the call k times (a count written as a number).
  for (const Word& w : ws) {
    if (w.letter != 'M' || codeOf(w) != 980) continue;
    const Word* l = find('L');
    const Word* pw = find('P');
    if (!l) break;
    if (!l->number || *l->number < 1 || *l->number > 1000 || std::floor(*l->number) != *l->number || !pw ||
        ws.size() != 3) {
      refuse(number, "M98 with L" + l->value + ": only a call with P and a repeat count of 1 to 1000 is rewritten");
      return;
    }
    const int times = static_cast<int>(*l->number);
    o.replaced = true;
    for (int k = 0; k < times; ++k) o.block.push_back("M98 P" + pw->value);
    change(number, "M98 P" + pw->value + " L" + l->value + " written as " + std::to_string(times) + " calls");
    return;
  }

  const int motion = motionHere >= -1 ? motionHere : motion_;

  // [Codes] G4 X: a dwell given in seconds by X, as Fanuc controls write it.
  bool dwell = false;
  for (const Word& w : ws) if (w.letter == 'G' && codeOf(w) == 40) dwell = true;
  // [Codes] G4 P with a move on its line: the peer dwells first and then moves. Here the dwell
  // of a G4 line belongs to the move before it, which is the same moment, so the dwell goes on a
  // line of its own before the block. Spindle, coolant and tool codes on the line act before
  // the peer's dwell but with the move here: such a line is refused.
  if (dwell && find('P') && (std::any_of(ws.begin(), ws.end(), [](const Word& a) { return isAxisLetter(a.letter); }) ||
                             motionHere >= 0)) {
    for (const Word& m : ws) {
      if (m.letter == 'M' || m.letter == 'T') {
        refuse(number, "G4 with " + std::string(1, m.letter) + m.value + " and a move on one line: the order differs here");
        return;
      }
    }
    const Word* p = find('P');
    const std::string line = "G4 P" + p->value;
    o.before.push_back(line);
    change(number, line + " on a line of its own before the move (the dwell comes first, as on the peer)");
    eraseWord(p);
    ws.erase(std::find_if(ws.begin(), ws.end(), [](const Word& w) { return w.letter == 'G' && codeOf(w) == 40; }));
    dwell = false;
  }
  if (dwell && find('X') && !find('P')) {
    Word* x = find('X');
    note(number, "G4 X" + x->value + " written as G4 P" + x->value + " (seconds)");
    x->letter = 'P';
  }

  // [Codes] G2/G3 P: the peer's number of turns; one turn is what an arc does here.
  if ((motion == 20 || motion == 30) && find('P') && !dwell) {
    Word* turns = find('P');
    if (!turns->number || *turns->number != 1.0) {
      refuse(number, "arc of P" + turns->value + " turns: only single turns are written here");
      return;
    }
    note(number, "P1 (one turn) dropped from the arc");
    eraseWord(turns);
  }

  // [Codes] G90.1: the centre becomes relative to the arc's start.
  if (arcAbsolute_ && (motion == 20 || motion == 30)) {
    const int a = plane_ == 190 ? 1 : 0, b = plane_ == 180 ? 2 : (plane_ == 190 ? 2 : 1);
    const char centre[3] = {'I', 'J', 'K'};
    for (int k : {a, b}) {
      Word* c = find(centre[k]);
      if (!c) continue;
      if (!c->number || !pos_[k]) {
        refuse(number, "arc centre in G90.1 from a position not known here");
        return;
      }
      const double rel = *c->number - *pos_[k];
      change(number, std::string(1, centre[k]) + c->value + " (absolute) written as " + centre[k] +
                         formatValue(rel) + " (from the start)");
      c->value = formatValue(rel);
      c->number = rel;
    }
  }

  // An arc by its centre whose end lies off the circle through its start: the program here
  // refuses it (more than kArcEndOffCircleMm along the radius), and so does the peer; the
  // import says so at its line instead of writing a program that stops there.
  if ((motion == 20 || motion == 30) && !find('R')) {
    const int a = plane_ == 190 ? 1 : 0, b = plane_ == 180 ? 2 : (plane_ == 190 ? 2 : 1);
    const char letters[3] = {'X', 'Y', 'Z'}, centre[3] = {'I', 'J', 'K'};
    double start[2], mid[2], end[2];
    bool known = true;
    for (int i = 0; i < 2 && known; ++i) {
      const int k = i == 0 ? a : b;
      const Word* c = find(centre[k]);
      const Word* e = find(letters[k]);
      known = pos_[k].has_value() && (!c || c->number) && (!e || e->number);
      if (!known) break;
      start[i] = *pos_[k];
      mid[i] = start[i] + (c ? *c->number : 0.0);
      end[i] = !e ? start[i] : absolute_ ? *e->number : start[i] + *e->number;
    }
    if (known) {
      const double unit = inch_ ? 25.4 : 1.0;
      const double r0 = std::hypot(start[0] - mid[0], start[1] - mid[1]) * unit;
      const double r1 = std::hypot(end[0] - mid[0], end[1] - mid[1]) * unit;
      if (r0 > 0.0 && std::fabs(r1 - r0) > gcode::arcEndOffCircleMm(inch_)) {
        refuse(number, "arc end " + formatValue(std::fabs(r1 - r0)) + " mm off the circle through its start");
        return;
      }
    }
  }

  // [Words] F on a rapid: a line of its own before it.
  if (motion == 0 && hasMotionWord && !dwell) {
    if (Word* f = find('F')) {
      const std::string fv = f->value;
      o.before.push_back("F" + fv);
      change(number, "F" + fv + " on a rapid moved to a line of its own: it applies to the next feed move");
      eraseWord(f);
    }
  }

  // [Words] S goes with M3/M4.
  if (Word* sw = find('S')) {
    const std::string sv = sw->value;
    if (spindleCode == 30 || spindleCode == 40) {
      // as written
    } else if (spindleCode == 50) {
      if (sw->number && *sw->number == 0.0) change(number, "S0 on M5 dropped");
      else {
        pendingS_ = sv;
        pendingSLine_ = number;
        change(number, "S" + sv + " on M5 kept for the next M3/M4");
      }
      eraseWord(sw);
    } else if (spindle_ && sw->number && spindleS_ && *sw->number == *spindleS_) {
      change(number, "S" + sv + " dropped: the spindle turns at that speed already");
      eraseWord(sw);
    } else if (spindle_) {
      Word m{'M', spindle_ == 30 ? "3" : "4", spindle_ / 10.0};
      change(number, "S" + sv + " while the spindle turns: written with M" + m.value);
      ws.push_back(m);
      spindleCode = spindle_;
    } else {
      pendingS_ = sv;
      pendingSLine_ = number;
      change(number, "S" + sv + " without M3/M4 kept for the next M3/M4");
      eraseWord(sw);
    }
  } else if ((spindleCode == 30 || spindleCode == 40) && !pendingS_.empty()) {
    ws.push_back(Word{'S', pendingS_, decimalValue(pendingS_)});
    change(number, "S" + pendingS_ + " of line " + std::to_string(pendingSLine_) + " given with M" +
                       std::to_string(spindleCode / 10));
  }
  if (spindleCode == 30 || spindleCode == 40) {
    spindle_ = spindleCode;
    pendingS_.clear();
    if (const Word* sw = find('S')) spindleS_ = sw->number;
  } else if (spindleCode == 50) {
    spindle_ = 0;
  }

  // [Words] Tool change: the operator is told which tool, then M6 pauses for the gauge.
  if (const Word* t = find('T')) tool_ = t->number ? formatValue(*t->number) : t->value;
  if (hasM6 && !lastWasMessage_ &&
      std::none_of(o.before.begin(), o.before.end(), [](const std::string& b) { return b.rfind("(MSG,", 0) == 0; })) {
    const std::string msg = tool_.empty() ? "(MSG, change the tool)" : "(MSG, insert tool " + tool_ + ")";
    o.before.push_back(msg);
    note(number, "tool change" + (tool_.empty() ? std::string() : " to tool " + tool_) + ": M6 with " + msg);
    erase('T');
  }

  // A motion code the peer kept but a rewrite changed.
  if (restate_ >= 0 && motionHere == -2 && hasAxis) {
    ws.insert(ws.begin(), Word{'G', std::to_string(restate_ / 10), restate_ / 10.0});
    change(number, "G" + std::to_string(restate_ / 10) + " restated (a rewritten retract moved in G0)");
    restate_ = -1;
  }
  if (motionHere >= 0) restate_ = -1;
  if (motionHere == -1 && hasAxis) {
    refuse(number, "axis words after G80 without a motion code");
    return;
  }
  if (motionHere != -2) motion_ = motionHere;
  if (motion_ == -1 && motionHere == -2 && hasAxis && !setsPosition) {
    refuse(number, "axis words after G80 without a motion code");
    return;
  }
  if (hasAxis || setsPosition) updatePosition(pl, setsPosition);
  // Where a machine coordinate lies in the program's depends on the work offsets.
  if (machineLine) forgetPositions(pl.words);
  if (ws.empty()) o.dropped = true;
}

void Importer::forgetPositions(const std::vector<Word>& axes) {
  for (const Word& w : axes) {
    for (int k = 0; k < 3; ++k) {
      if (w.letter == "XYZ"[k]) pos_[k].reset();
    }
  }
}

// G28/G30 go to the intermediate point given (the axes named, in the program's coordinates and
// distance mode), then the axes named - all of them when none is - to the stored position, each
// part one rapid. The peer keeps machine zero as that position unless a program stores another
// (G28.1/G30.1, refused here), so the second part is G53 G0 to 0 on those axes. The rotary axis
// does not move in machine coordinates here: naming A is refused, and a bare G28/G30 in a
// program that turns A leaves A where it is, a motion change.
void Importer::retract(Parsed& pl, int number, Out& o, int code) {
  const std::string name = "G" + std::to_string(code / 10);
  std::vector<Word> axes;
  std::vector<std::string> stops, modal;
  bool incremental = !absolute_;
  int motion = -2;
  for (const Word& w : pl.words) {
    if (w.letter == 'G') {
      // The codes after the G28 on its line have not been looked at yet.
      const auto code = codeOf(w);
      if (!code) {
        refuse(number, "computed G code G" + w.value);
        return;
      }
      const int g = *code;
      if (g == 900) incremental = false;
      else if (g == 910) incremental = true;
      else if (g == 0) motion = g;
      else if (setBeforeRetract(g)) modal.push_back(codeName('G', g));
      else if (g != code) {
        refuse(number, name + " with " + codeName('G', g) + " on one line");
        return;
      }
    } else if (w.letter == 'X' || w.letter == 'Y' || w.letter == 'Z' || w.letter == 'A') {
      if (!w.number) {
        refuse(number, name + " with a computed axis word");
        return;
      }
      if (w.letter == 'A') {
        refuse(number, name + " A: the rotary axis does not move in machine coordinates here");
        return;
      }
      axes.push_back(w);
    } else if (w.letter == 'M' && codeOf(w) &&
               (*codeOf(w) == 50 || *codeOf(w) == 90 || *codeOf(w) == 0 || *codeOf(w) == 10)) {
      // M5, M9, M0, M1 act before the move, as on the peer: a line of their own before it.
      stops.push_back(std::string("M") + w.value);
      if (*codeOf(w) == 50) spindle_ = 0;
    } else {
      refuse(number, name + " with word " + std::string(1, w.letter) + w.value);
      return;
    }
  }
  std::string written;
  for (const Word& w : pl.words) written += std::string(written.empty() ? "" : " ") + w.letter + w.value;
  // The distance mode in force before the line (a G90/G91 ahead of the code on the line has
  // been taken already).
  const bool wasAbsolute = absoluteBeforeLine_;
  absolute_ = !incremental;
  // The intermediate point: where the tool goes first (an increment of 0 goes nowhere).
  std::string intermediate, home;
  for (const Word& a : axes) {
    if (!incremental || *a.number != 0.0) intermediate += std::string(" ") + a.letter + a.value;
    home += std::string(" ") + a.letter + "0";
  }
  if (axes.empty()) home = " X0 Y0 Z0";
  const std::string final = "G53 G0" + home;
  std::string what = written + " written as " + (intermediate.empty() ? "" : "G0" + intermediate + " and ") + final +
                     (intermediate.empty() ? " (" : " (the intermediate point, then ") +
                     "the stored position: machine zero";
  const bool leavesA = axes.empty() && facts_.turnsA;
  what += leavesA ? "; A stays where it is)" : ")";
  change(number, what, leavesA);
  if (leavesA && !options_.acceptMotionChanges) return;
  o.replaced = true;
  for (const auto* codes : {&modal, &stops}) {
    if (codes->empty()) continue;
    std::string line;
    for (const auto& m : *codes) line += (line.empty() ? "" : " ") + m;
    o.block.push_back(line);
    note(number, line + " on a line of its own before the " + name + " move");
  }
  // The intermediate move in the line's distance mode, the machine move in G90, and the mode
  // the line leaves after them.
  bool nowAbsolute = wasAbsolute;
  auto mode = [&](bool abs) {
    if (nowAbsolute != abs) o.block.push_back(abs ? "G90" : "G91");
    nowAbsolute = abs;
  };
  if (!intermediate.empty()) {
    mode(absolute_);
    o.block.push_back("G0" + intermediate);
    updatePosition(pl, false);
  }
  mode(true);
  o.block.push_back(final);
  mode(absolute_);
  if (axes.empty()) {
    for (auto& p : pos_) p.reset();
  } else {
    forgetPositions(axes);
  }
  for (const Word& w : pl.words) {
    if (w.letter != 'G') continue;
    const int g = *codeOf(w);
    if (g == 200 || g == 210) inch_ = g == 200;
    else if (g == 170 || g == 180 || g == 190) plane_ = g;
    else if (g == 980 || g == 990) retractToR_ = g == 990;
    else if (g == 800) motion_ = -1;
  }
  // The rapids leave G0 in force here; the peer keeps the motion mode unless the line gave G0.
  if (motion >= 0) {
    motion_ = motion;
  } else if (motion_ > 0 && motion_ <= 30) {
    restate_ = motion_;
  }
  cycle_ = 0;
}

// G73/G81/G82/G83/G85/G89 in G17 and G90, written out as the peer moves: up to R first when
// below it, over to X Y, down to R, the cycle's feeds (G83 back to R after each peck and down
// again to a little above the last depth; G73 a little back after each peck; G82 a dwell at the
// bottom; G85 out to R at the feed, G89 after a dwell),
// back to R after G99, or after G98 to the height before the series began (R when higher).
void Importer::cycle(Parsed& pl, int number, Out& o, int code) {
  const std::string name = "G" + std::to_string(code / 10);
  if (jumps_) { refuse(number, name + " in a program with jumps or subprograms: the start height is not known"); return; }
  std::optional<double> x, y, z, r, q, p;
  std::string feed;
  for (const Word& w : pl.words) {
    if (w.letter == 'G') {
      // The codes after the cycle's on its line have not been looked at yet.
      const auto known = codeOf(w);
      if (!known) {
        refuse(number, "computed G code G" + w.value);
        return;
      }
      const int g = *known;
      if (g == code || g == 800) continue;
      if (g == 980) { retractToR_ = false; continue; }
      if (g == 990) { retractToR_ = true; continue; }
      if (g == 900) { absolute_ = true; continue; }
      if (g == 170) { plane_ = 170; continue; }
      if (g == 910) absolute_ = false;
      if (!dialectG(g) && !isRewrittenCycle(g)) {
        refuse(number, codeName('G', g) + " is not known here");
        return;
      }
      continue;
    }
    if (w.letter == 'F') { feed = w.value; continue; }
    if (!w.number) { refuse(number, name + " with a computed word " + w.letter); return; }
    switch (w.letter) {
      case 'X': x = w.number; break;
      case 'Y': y = w.number; break;
      case 'Z': z = w.number; break;
      case 'R': r = w.number; break;
      case 'Q': q = w.number; break;
      case 'P': p = w.number; break;
      case 'K': if (code == 830 || code == 730) { q = w.number; break; } [[fallthrough]];
      default:
        refuse(number, name + " with word " + w.letter + w.value);
        return;
    }
  }
  if (!absolute_) { refuse(number, name + " in G91: only absolute cycles are rewritten"); return; }
  if (plane_ != 170) { refuse(number, name + " outside G17: only XY-plane cycles are rewritten"); return; }
  if (r) cycleR_ = r;
  if (z) cycleZ_ = z;
  if (q) cycleQ_ = q;
  if (p) cycleP_ = p;
  if (!cycleR_ || !cycleZ_) { refuse(number, name + " without R or Z"); return; }
  if ((code == 830 || code == 730) && (!cycleQ_ || *cycleQ_ <= 0)) {
    refuse(number, name + " without a peck depth Q above 0");
    return;
  }
  if (!pos_[2]) { refuse(number, name + ": the height the cycle starts from is not known"); return; }
  if ((!x && !pos_[0]) || (!y && !pos_[1])) { refuse(number, name + ": the position is not known"); return; }
  const double rz = *cycleR_, bottom = *cycleZ_;
  // G98 returns to where the series of cycles began (the Z before its first one), or to R
  // when that is higher.
  if (!cycle_) seriesZ_ = *pos_[2];
  double oldZ = *pos_[2];
  o.replaced = true;
  auto& b = o.block;
  if (oldZ < rz) {
    b.push_back("G0 Z" + formatValue(rz));
    oldZ = rz;
  }
  const double clear = retractToR_ ? rz : std::max(seriesZ_, rz);
  std::string xy = "G0";
  if (x) xy += " X" + formatValue(*x);
  if (y) xy += " Y" + formatValue(*y);
  if (x || y) b.push_back(xy);
  b.push_back("G0 Z" + formatValue(rz));
  bool feedGiven = false;
  auto feedTo = [&](double zz) {
    std::string t = "G1 Z" + formatValue(zz);
    if (!feed.empty() && !feedGiven) { t += " F" + feed; feedGiven = true; }
    b.push_back(t);
  };
  const double delta = inch_ ? 0.010 : 0.254;
  if (code == 830 || code == 730) {
    const double peck = *cycleQ_;
    int guard = 0;
    for (double d = rz - peck; d > bottom; d -= peck) {
      if (++guard > 10000) { refuse(number, name + " with more than 10000 pecks"); return; }
      feedTo(d);
      if (code == 830) {
        b.push_back("G0 Z" + formatValue(rz));
        b.push_back("G0 Z" + formatValue(d + delta));
      } else {
        b.push_back("G0 Z" + formatValue(d + delta));
      }
    }
  }
  feedTo(bottom);
  if (code == 820 || code == 890) b.push_back("G4 P" + formatValue(cycleP_.value_or(0.0)));
  if (code == 850 || code == 890) feedTo(rz);  // out at the feed
  b.push_back("G0 Z" + formatValue(clear));
  if (x) pos_[0] = x;
  if (y) pos_[1] = y;
  pos_[2] = clear;
  cycle_ = code;
  motion_ = 0;
  restate_ = -1;
  note(number, name + " cycle written out as its moves");
}

// [Not a program] Checks one line: control characters, conflict markers.
std::string nonProgramReason(std::string_view line) {
  for (char c : line) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\r') || u == 0x7f) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "binary data (byte 0x%02x): this is not a G-code program", u);
      return buf;
    }
  }
  for (const char* marker : {"<<<<<<<", ">>>>>>>", "======="}) {
    if (line.size() >= 7 && line.substr(0, 7) == marker &&
        (line.size() == 7 || line[7] == ' ' || line[7] == '\r' || line[7] == '\t'))
      return "a text conflict marker: the file is in the middle of a merge";
  }
  return {};
}

void gatherFacts(std::string_view line, Facts& facts) {
  // The words outside comments, blanks left out, in upper case, looked at as they go by: the
  // last few characters are enough for the keywords and codes looked for.
  char last[6] = {0, 0, 0, 0, 0, 0};  // last[5] is the newest
  int paren = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    const char c = i < line.size() ? line[i] : ' ';
    if (c == '(') { ++paren; continue; }
    if (c == ')') { paren = paren > 0 ? paren - 1 : 0; continue; }
    if (paren) continue;
    if (c == ';') break;
    if (isBlank(c) && i < line.size()) continue;
    const char u = upper(c);
    // A value after A, not a letter of a keyword (ATAN, CALL, MAX).
    if (last[5] == 'A' && !isAlpha(last[4]) && (isDigit(u) || u == '.' || u == '-' || u == '+' || u == '[' || u == '#'))
      facts.turnsA = true;
    std::memmove(last, last + 1, 5);
    last[5] = u;
    if (u == 'O' && std::string_view(last + 2, 4) == "GOTO") {
      std::size_t j = i + 1;
      while (j < line.size() && isBlank(line[j])) ++j;
      if (j < line.size() && isDigit(line[j])) {
        // The digits within the line (a view: no terminating NUL to stop a strtol).
        long target = 0;
        for (; j < line.size() && isDigit(line[j]) && target < 100000000; ++j) target = target * 10 + (line[j] - '0');
        if (facts.gotoTargets.size() < 100000) facts.gotoTargets.push_back(target);
      } else {
        facts.computedGoto = true;
      }
    }
    if (!facts.jumps && (u == 'O' || u == 'E' || u == '8' || u == 'L' || u == 'B')) {
      const std::string_view tail(last, 6);
      for (const char* k : {"GOTO", "WHILE", "M98", "CALL", "SUB"}) {
        if (tail.substr(6 - std::strlen(k)) == k) facts.jumps = true;
      }
    }
  }
}

// Reads `path` in blocks and hands out its lines (without the line feed); false when a read
// failed. `onLine` returns false to stop early. A line over kMaxLineBytes is handed out cut at
// that length with `tooLong` set.
template <typename F>
bool forEachLineOfFile(const std::string& path, F&& onLine) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // A line that ends in the block read is handed out from the block; only the part of a line
  // that runs over into the next block is copied.
  std::string carried;
  std::vector<char> buf(kReadBlock);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    const char* p = buf.data();
    const char* const end = p + n;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!nl) {
        carried.append(p, static_cast<std::size_t>(end - p));
        if (carried.size() > kMaxLineBytes) {
          ::close(fd);
          onLine(std::string_view(carried).substr(0, kMaxLineBytes), true);
          return true;
        }
        break;
      }
      std::string_view line(p, static_cast<std::size_t>(nl - p));
      if (!carried.empty()) {
        carried.append(line);
        line = carried;
      }
      if (line.size() > kMaxLineBytes) {
        ::close(fd);
        onLine(line.substr(0, kMaxLineBytes), true);
        return true;
      }
      if (!onLine(line, false)) {
        ::close(fd);
        return true;
      }
      carried.clear();
      p = nl + 1;
    }
  }
  ::close(fd);
  if (ok && !carried.empty()) onLine(std::string_view(carried), false);
  return ok;
}

template <typename F>
void forEachLineOfText(std::string_view text, F&& onLine) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.size() > kMaxLineBytes) {
      onLine(line.substr(0, kMaxLineBytes), true);
      return;
    }
    if (!onLine(line, false)) return;
    start = end + 1;
  }
}

// The first look: jumps, and whether the text is a program at all.
template <typename Each>
bool firstLook(Each&& each, Result& result, Facts* facts) {
  int number = 0;
  each([&](std::string_view line, bool tooLong) {
    ++number;
    if (tooLong) {
      result.refusals.push_back({number, "a line of more than " + std::to_string(kMaxLineBytes) +
                                             " bytes: this is not a G-code program"});
      result.notAProgram = true;
      return false;
    }
    const std::string why = nonProgramReason(line);
    if (!why.empty()) {
      result.refusals.push_back({number, why});
      result.notAProgram = true;
      return false;
    }
    gatherFacts(line, *facts);
    return true;
  });
  return !result.notAProgram;
}

}  // namespace

Result importText(std::string_view text, const Options& options, const Sink& out) {
  Result result;
  Facts facts;
  auto each = [&](auto&& f) { forEachLineOfText(text, f); };
  if (!firstLook(each, result, &facts)) return result;
  Importer importer(options, facts, out, result);
  int number = 0;
  forEachLineOfText(text, [&](std::string_view line, bool) {
    importer.line(line, ++number);
    return true;
  });
  importer.flush();
  return result;
}

Result importFile(const std::string& path, const Options& options, const Sink& out) {
  Result result;
  Facts facts;
  bool readOk = true;
  auto each = [&](auto&& f) { readOk = forEachLineOfFile(path, f) && readOk; };
  if (!firstLook(each, result, &facts)) return result;
  if (!readOk) {
    result.readFailed = true;
    return result;
  }
  Importer importer(options, facts, out, result);
  int number = 0;
  if (!forEachLineOfFile(path, [&](std::string_view line, bool) {
        importer.line(line, ++number);
        return true;
      })) {
    result.readFailed = true;
  }
  importer.flush();
  return result;
}

Result importTextToString(std::string_view text, const Options& options, std::string* out) {
  out->clear();
  return importText(text, options, [&](std::string_view piece) { out->append(piece); });
}

}  // namespace tarnex::camimport
