// The semantic actions of the grammar (parser.y), kept in plain C++ so that the generated parser
// only wires rules to them. Internal to the gcode library; parse thread only.
//
// Expression values are floats; labels, program and loop numbers are ints. "The line being
// parsed" is the scanner's `tokenLine`.
#pragma once

#include "gcode/lexer.h"
#include "gcode/plain_lines.h"

#include <cstdint>

namespace tarnex::gcode::actions {

// Float to int by truncation toward zero, saturating at the int range; NaN gives 0.
std::int32_t truncInt(float v);

// Expressions.
float divide(float a, float b);
float readVar(std::int32_t n);
float readVarAt(float index);
float assign(std::int32_t n, float v);
float sinDeg(float v);
float cosDeg(float v);
float tanDeg(float v);
float squareRoot(float v);
float atanDeg(float y, float x);
float fup(float v);
float fix(float v);

// Statement values. A jump target that is not a number or lies beyond the int range (where
// every label is) gives kBadJumpTarget; the jump then reports kInvalidValueError instead of
// finding the label the saturated number would name.
inline constexpr std::int32_t kBadJumpTarget = -2147483647 - 1;
std::int32_t jumpIf(float condition, float target);
std::int32_t jumpTo(float target);
std::int32_t loopHead(float condition, std::int32_t n);
std::int32_t loopEnd(std::int32_t n);

// Word actions.
void wordLetter(std::int32_t code, float v);
// wordG returns true when the word stopped the parse (error 10).
bool wordG(float v);
void wordM(float v);
void wordF(float v);
void wordS(float v);
// A Q word: its value is read and dropped (G64's second tolerance; refused in any other line).
void wordQ();

// A plain line (plain_lines.h): the word actions in order, then lineWords. False when a G word before
// the last word stopped the parse: the parser is then to end as it does when the word after the
// stop finds the end of the input (the scanner has been put back and has read that end).
bool plainLine(const PlainLine& line);

// Line actions; `label` is the N number or -1, `atEnd` says the line ended at the end of input.
void lineProgramNumber(std::int32_t n);
void lineReturn(bool atEnd);
void lineWords(std::int32_t label, bool atEnd);
void lineExpression(std::int32_t label, bool atEnd);
void lineJump(std::int32_t label, std::int32_t value, bool atEnd);
void lineWhile(std::int32_t label, std::int32_t value, bool atEnd);
void lineEnd(std::int32_t label, std::int32_t value, bool atEnd);
void lineCall(std::int32_t label, std::int32_t program, bool atEnd);
void lineEmpty();

// The syntax-error hook.
void syntaxError(const char* message);

}  // namespace tarnex::gcode::actions
