// The G-code scanner: turns the bytes of a program file into tokens for the parser, counts
// lines and keeps the exact byte offsets of line starts that the program store records and the
// flow-control statements jump to. It always reads an open file, never a string.
//
// There is one scanner in the process; its state (`lexer`) belongs to the parse thread while a
// parse runs and is reset by the parse run that starts one. Nothing here is locked. The record
// also holds the plain-line reader's state (plain_lines.h) and the scanner's two settings, the
// buffer limit and the plain-line switch, so that everything the scanner keeps is in one place.
//
// Offsets are byte offsets in the file being scanned; line numbers count from 1 (0 before the
// first line feed).
#pragma once

#include "gcode/file_stamp.h"
#include "gcode/plain_lines.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarnex::gcode {

// Token codes returned by nextToken (0 is the end of the input).
enum Token : int {
  kTokNewline = 10,
  kTokO = 300,
  kTokN = 301,
  kTokG = 302,
  kTokM = 303,
  kTokF = 304,
  kTokS = 305,
  kTokT = 306,
  kTokPercent = 307,
  kTokLetter = 308,
  kTokInteger = 309,
  kTokReal = 310,
  kTokSharp = 311,
  kTokSin = 312,
  kTokCos = 313,
  kTokTan = 314,
  kTokComma = 315,
  kTokGoto = 316,
  kTokIf = 317,
  kTokWhile = 318,
  kTokDo = 319,
  kTokEnd = 320,
  kTokEq = 321,
  kTokNe = 322,
  kTokGt = 323,
  kTokLt = 324,
  kTokGe = 325,
  kTokLe = 326,
  kTokM98 = 327,
  kTokP = 328,
  kTokM99 = 331,
  kTokSqrt = 332,
  kTokAtan = 333,
  kTokAbs = 334,
  kTokFup = 335,
  kTokFix = 336,
  kTokQ = 337,  // a G64's second tolerance; a word of no other block
  // A word letter together with its number, for the parser only (gclex forms them from a letter
  // and its number when takeClosedWordNumber allows it; nextToken never returns them).
  kTokWordLetter = 340,
  kTokWordF = 341,
  kTokWordS = 342,
  kTokWordT = 343,
  kTokWordG = 344,
};

enum class StartCondition { Normal, ParenComment, LineComment };

// The value of the last token: an integer (INTEGER, LETTER, P, newline) or a float (REAL); a
// word token of the parser carries the letter code and the number's value.
union TokenValue {
  std::int32_t i;
  float f;
  struct {
    std::int32_t code;
    float value;
  } word;
};

struct LexerState {
  std::FILE* input = nullptr;  // opened read-only; nullptr when closed
  std::string inputFileName;
  StartCondition startCondition = StartCondition::Normal;
  bool atLineStart = true;
  std::int32_t line = 0;          // counted program line; counted only while countLines
  std::int32_t errorLine = 0;     // line named by messages while the current line is parsed
  std::int32_t physicalLine = 0;  // line feeds consumed since the last reset, always counted
  bool countLines = true;         // the input is the main program file
  std::int32_t lineStartPos = 0;  // start of the line that the last newline ended
  std::int32_t nextLinePos = 0;   // first byte after the last newline (start of the next line)
  bool flowFlag = false;          // the program uses O, #, flow control, calls (or G41/G42)

  // The line on which the last token returned stands (for a newline token: the line it ends).
  // This is "the line being parsed" even when the parser already holds that line's newline as
  // look-ahead and `line` has moved on.
  std::int32_t tokenLine = 1;
  // Offset of the first byte not yet consumed by a token.
  std::int64_t offset = 0;
  // The input could not be read or the scanner ran out of buffer memory during this parse;
  // from then on the input reads as ended (error 37 was reported once).
  bool failed = false;
  // The end of the input has been counted since the last (re)positioning.
  bool endCounted = false;
  // The error reporter stopped the parse (too many errors): from then on the input reads as
  // ended, whatever is still buffered; cleared by resetLexerCounters.
  bool stopped = false;
  // After `stopped`, the first token moved the input to its end (every later one is the end).
  bool stopSeeked = false;

  // A word letter glued to its number is matched as one text and handed out as the two tokens
  // the separate rules would give: the letter first, the number (`pendingToken` kTokInteger or
  // kTokReal with `pendingValue`) on the next call. Repositioning drops it with the rest of the
  // buffered input. `pendingClosed`: the number is known to end its expression
  // (takeClosedWordNumber).
  int pendingToken = 0;
  TokenValue pendingValue{};
  bool pendingClosed = false;

  // The run parse's watch of its file (watchInput).
  struct InputWatch {
    bool active = false;
    std::string path;
    FileStamp expected;
  } watch;

  // The plain-line reader: the line the parser acts on, whether the parser asks for the first
  // token of a line (the last token it was given was a newline, or none yet), and the counters
  // that the newline of the plain line taken last moved, as they stood before it.
  PlainLine plainLine{};
  bool askingForLineStart = true;
  struct LineCounters {
    std::int32_t line, errorLine, physicalLine, lineStartPos, nextLinePos;
  } beforePlainLine{};

  // Settings, kept by every reset: the largest buffer for one token (setScannerBufferLimit) and
  // whether plain lines are taken (setPlainLines).
  std::size_t bufferLimit = std::size_t{64} << 20;
  bool plainLinesOn = true;
};

extern LexerState lexer;
extern TokenValue tokenValue;

// Returns the next token and sets `tokenValue`; 0 at the end of the input, also when called again.
int nextToken();

// Right after nextToken returned the letter of a word glued to its number ("X12.5"): when the
// text after the number cannot continue an expression (a line end, a line comment, the next such
// word or an M code follows), takes the number that the next nextToken would return - as the
// float value an expression of it has - and returns true. Otherwise nothing changes. Lets the
// parser read the word as one token without changing what it means.
bool takeClosedWordNumber(float* value);

// Positions the input at byte `offset` (negative: the end of the file), drops everything
// buffered and restarts scanning there, at line start.
void seekInput(std::int64_t offset);

// Reopens the input when `fileName` is not the current file (on failure the input stays closed,
// error 37 is reported and the input reads as ended), then resets the start condition and seeks
// to `offset`.
void switchInput(const std::string& fileName, std::int64_t offset);

void resetStartCondition();

// For the parse runs: opens `fileName` read-only as the input (closing any other), with the
// scanner at offset 0 and at line start. False (input closed) when it cannot be opened or is
// not a regular file (a FIFO, a device, a folder: `*notRegular` is then set), which is refused
// before a read could block. switchInput refuses such a file the same way.
bool openInput(const std::string& fileName, bool* notRegular = nullptr);
void closeInput();

// Zeroes the counters and offsets, counts lines, clears the failure mark and the start
// condition; `flowFlag` is left alone (the parse runs clear it only before an index pass).
void resetLexerCounters();

// The largest buffer the scanner may allocate for one token (bytes). A longer token is handled
// like exhausted memory: error 37 and the end of the input. 64 MiB unless changed.
void setScannerBufferLimit(std::size_t bytes);
std::size_t scannerBufferLimit();

// The run parse must read the very file that was previewed. While a watch is set, every read from
// the file named `path` is followed by a look at the open file: when it is another file, or its
// size or modification time differ from `expected`, the bytes just read are dropped, the input
// ends there with kProgramChangedInRunError and watchedInputChanged() turns true. A rewrite in
// place therefore never reaches the parser; a file replaced under its name keeps being read as
// it was, and the run monitor sees the new name (parse_runs.h).
void watchInput(const std::string& path, const FileStamp& expected);
void unwatchInput();
// Set by the scanner (parse thread) when the watched file changed; cleared by watchInput.
extern std::atomic<bool> watchedInputChanged;

}  // namespace tarnex::gcode
