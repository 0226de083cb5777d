%{
// The G-code grammar (bison, LALR(1)). Precedence, loosest first: the assignment "#n=" (its right
// side reaches as far as it can, and it nests: "#1=#2=3"), the six comparisons, '+' '-',
// '*' '/', unary minus. A line holds words, one expression, or one flow statement.
//
// The optional N label and the two line ends are spelt out in every line rule instead of being
// nonterminals of their own, and the seven word forms are spelt out in the list of words: the
// same language and the same order of actions, with fewer reductions per line (no label, no
// line end and no single word of its own to reduce).
//
// There are no error productions: the first syntax error abandons the parse. The actions live in
// parser_actions.cpp.

#include "gcode/lexer.h"
#include "gcode/parser.h"
#include "gcode/parser_actions.h"
#include "gcode/plain_lines.h"

#include <cmath>

using namespace tarnex::gcode;
namespace act = tarnex::gcode::actions;

// Both stacks start with 200 entries and double when full, up to 100 000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 100000

[[gnu::always_inline]] static inline int gclex();
static void gcerror(const char* message) { act::syntaxError(message); }
static void unglueLookahead();
static void readLookahead();
%}

%define api.prefix {gc}
%define api.value.type {tarnex::gcode::TokenValue}

%token EOI 0
%token NL 10
%token TOK_O 300 TOK_N 301 TOK_G 302 TOK_M 303 TOK_F 304 TOK_S 305 TOK_T 306
%token TOK_PERCENT 307 TOK_LETTER 308 TOK_INTEGER 309 TOK_REAL 310 TOK_SHARP 311
%token TOK_SIN 312 TOK_COS 313 TOK_TAN 314 TOK_COMMA 315 TOK_GOTO 316 TOK_IF 317
%token TOK_WHILE 318 TOK_DO 319 TOK_END 320
%token TOK_EQ 321 TOK_NE 322 TOK_GT 323 TOK_LT 324 TOK_GE 325 TOK_LE 326
%token TOK_M98 327 TOK_P 328 TOK_M99 331 TOK_Q 337
%token TOK_SQRT 332 TOK_ATAN 333 TOK_ABS 334 TOK_FUP 335 TOK_FIX 336
%token TOK_WORD_LETTER 340 TOK_WORD_F 341 TOK_WORD_S 342 TOK_WORD_T 343 TOK_WORD_G 344
%token TOK_PLAIN_STOP 345

%initial-action { lexer.askingForLineStart = true; }

%precedence '='
%left TOK_EQ TOK_NE TOK_GT TOK_LT TOK_GE TOK_LE
%left '+' '-'
%left '*' '/'
%precedence UMINUS

%%

program
  : %empty
  | program line
  ;

line
  : TOK_O TOK_INTEGER NL                          { act::lineProgramNumber($2.i); }
  | TOK_PERCENT TOK_INTEGER NL                    { act::lineProgramNumber($2.i); }
  | TOK_M99 NL                                    { act::lineReturn(false); }
  | TOK_M99 EOI                                   { act::lineReturn(true); }
  | words NL                                      { act::lineWords(-1, false); }
  | words EOI                                     { act::lineWords(-1, true); }
  | TOK_N TOK_INTEGER words NL                    { act::lineWords($2.i, false); }
  | TOK_N TOK_INTEGER words EOI                   { act::lineWords($2.i, true); }
  | expr NL                                       { act::lineExpression(-1, false); }
  | expr EOI                                      { act::lineExpression(-1, true); }
  | TOK_N TOK_INTEGER expr NL                     { act::lineExpression($2.i, false); }
  | TOK_N TOK_INTEGER expr EOI                    { act::lineExpression($2.i, true); }
  | jump NL                                       { act::lineJump(-1, $1.i, false); }
  | jump EOI                                      { act::lineJump(-1, $1.i, true); }
  | TOK_N TOK_INTEGER jump NL                     { act::lineJump($2.i, $3.i, false); }
  | TOK_N TOK_INTEGER jump EOI                    { act::lineJump($2.i, $3.i, true); }
  | loop_head NL                                  { act::lineWhile(-1, $1.i, false); }
  | loop_head EOI                                 { act::lineWhile(-1, $1.i, true); }
  | TOK_N TOK_INTEGER loop_head NL                { act::lineWhile($2.i, $3.i, false); }
  | TOK_N TOK_INTEGER loop_head EOI               { act::lineWhile($2.i, $3.i, true); }
  | loop_end NL                                   { act::lineEnd(-1, $1.i, false); }
  | loop_end EOI                                  { act::lineEnd(-1, $1.i, true); }
  | TOK_N TOK_INTEGER loop_end NL                 { act::lineEnd($2.i, $3.i, false); }
  | TOK_N TOK_INTEGER loop_end EOI                { act::lineEnd($2.i, $3.i, true); }
  | TOK_M98 TOK_P TOK_INTEGER NL                  { act::lineCall(-1, $3.i, false); }
  | TOK_M98 TOK_P TOK_INTEGER EOI                 { act::lineCall(-1, $3.i, true); }
  | TOK_N TOK_INTEGER TOK_M98 TOK_P TOK_INTEGER NL  { act::lineCall($2.i, $5.i, false); }
  | TOK_N TOK_INTEGER TOK_M98 TOK_P TOK_INTEGER EOI { act::lineCall($2.i, $5.i, true); }
  | TOK_PLAIN_STOP                                { YYABORT; }
  | NL                                            { act::lineEmpty(); }
  | TOK_PERCENT NL                                { act::lineEmpty(); }
  | TOK_PERCENT EOI                               { act::lineEmpty(); }
  ;

words
  : words TOK_LETTER expr                       { act::wordLetter($2.i, $3.f); }
  | words TOK_P expr                            { act::wordLetter($2.i, $3.f); }
  | words TOK_G expr                            { if (act::wordG($3.f) || lexer.stopped) unglueLookahead(); }
  | words TOK_M expr                            { act::wordM($3.f); if (lexer.stopped) unglueLookahead(); }
  | words TOK_F expr                            { act::wordF($3.f); }
  | words TOK_S expr                            { act::wordS($3.f); if (lexer.stopped) unglueLookahead(); }
  | words TOK_T expr                            { }
  | words TOK_Q expr                            { act::wordQ(); }
  | words TOK_WORD_LETTER                       { act::wordLetter($2.word.code, $2.word.value); }
  | words TOK_WORD_F                            { act::wordF($2.word.value); }
  | words TOK_WORD_S                            { act::wordS($2.word.value); if (lexer.stopped) unglueLookahead(); }
  | words TOK_WORD_T                            { }
  | words TOK_WORD_G                            { readLookahead(); if (act::wordG($2.word.value) || lexer.stopped) unglueLookahead(); }
  | TOK_LETTER expr                             { act::wordLetter($1.i, $2.f); }
  | TOK_P expr                                  { act::wordLetter($1.i, $2.f); }
  | TOK_G expr                                  { if (act::wordG($2.f) || lexer.stopped) unglueLookahead(); }
  | TOK_M expr                                  { act::wordM($2.f); if (lexer.stopped) unglueLookahead(); }
  | TOK_F expr                                  { act::wordF($2.f); }
  | TOK_S expr                                  { act::wordS($2.f); if (lexer.stopped) unglueLookahead(); }
  | TOK_T expr                                  { }
  | TOK_Q expr                                  { act::wordQ(); }
  | TOK_WORD_LETTER                             { act::wordLetter($1.word.code, $1.word.value); }
  | TOK_WORD_F                                  { act::wordF($1.word.value); }
  | TOK_WORD_S                                  { act::wordS($1.word.value); if (lexer.stopped) unglueLookahead(); }
  | TOK_WORD_T                                  { }
  | TOK_WORD_G                                  { readLookahead(); if (act::wordG($1.word.value) || lexer.stopped) unglueLookahead(); }
  ;

jump
  : TOK_IF expr TOK_GOTO expr                     { $$.i = act::jumpIf($2.f, $4.f); }
  | TOK_GOTO expr                                 { $$.i = act::jumpTo($2.f); }
  ;

loop_head
  : TOK_WHILE expr TOK_DO TOK_INTEGER             { $$.i = act::loopHead($2.f, $4.i); }
  ;

loop_end
  : TOK_END TOK_INTEGER                           { $$.i = act::loopEnd($2.i); }
  ;

expr
  : TOK_SHARP TOK_INTEGER '=' expr                { $$.f = act::assign($2.i, $4.f); }
  | expr '+' expr                                 { $$.f = $1.f + $3.f; }
  | expr '-' expr                                 { $$.f = $1.f - $3.f; }
  | expr '*' expr                                 { $$.f = $1.f * $3.f; }
  | expr '/' expr                                 { $$.f = act::divide($1.f, $3.f); }
  | '[' expr ']'                                  { $$.f = $2.f; }
  | '-' expr %prec UMINUS                         { $$.f = -$2.f; }
  | TOK_INTEGER                                   { $$.f = static_cast<float>($1.i); }
  | TOK_REAL                                      { $$.f = $1.f; }
  | TOK_SHARP TOK_INTEGER                         { $$.f = act::readVar($2.i); }
  | TOK_SHARP '[' expr ']'                        { $$.f = act::readVarAt($3.f); }
  | TOK_SIN '[' expr ']'                          { $$.f = act::sinDeg($3.f); }
  | TOK_COS '[' expr ']'                          { $$.f = act::cosDeg($3.f); }
  | TOK_TAN '[' expr ']'                          { $$.f = act::tanDeg($3.f); }
  | TOK_SQRT '[' expr ']'                         { $$.f = act::squareRoot($3.f); }
  | TOK_ATAN '[' expr TOK_COMMA expr ']'          { $$.f = act::atanDeg($3.f, $5.f); }
  | TOK_ABS '[' expr ']'                          { $$.f = std::fabs($3.f); }
  | TOK_FUP '[' expr ']'                          { $$.f = act::fup($3.f); }
  | TOK_FIX '[' expr ']'                          { $$.f = act::fix($3.f); }
  | expr TOK_EQ expr                              { $$.f = $1.f == $3.f ? 1.0f : 0.0f; }
  | expr TOK_NE expr                              { $$.f = $1.f != $3.f ? 1.0f : 0.0f; }
  | expr TOK_GT expr                              { $$.f = $1.f > $3.f ? 1.0f : 0.0f; }
  | expr TOK_LT expr                              { $$.f = $1.f < $3.f ? 1.0f : 0.0f; }
  | expr TOK_GE expr                              { $$.f = $1.f >= $3.f ? 1.0f : 0.0f; }
  | expr TOK_LE expr                              { $$.f = $1.f <= $3.f ? 1.0f : 0.0f; }
  ;

%%

// A word whose number certainly ends its expression ("X12.5" before a blank and the next word,
// or before the line end) reaches the grammar as one token: one shift and one reduction instead
// of three shifts and reductions, with the same action on the same value.
// Inlined into both of its callers (the parser and readLookahead): it runs for every token.
//
// At the start of a line the parser stands where it stands after every line, with nothing read
// ahead. A line of words alone (takePlainLine) is acted on right here - its words, then the line,
// in the order and with the scanner as the reductions of its separate tokens would have it - and
// the next line is looked at. A stop inside such a line ends the parse through TOK_PLAIN_STOP.
[[gnu::always_inline]] static inline int gclex() {
  while (lexer.askingForLineStart && !lexer.stopped && takePlainLine(&lexer.plainLine, parseContext.parseMode != 0)) {
    if (!act::plainLine(lexer.plainLine)) return TOK_PLAIN_STOP;
  }
  const int token = nextToken();
  lexer.askingForLineStart = token == NL;
  gclval = tokenValue;
  int word = 0;
  switch (token) {
    case kTokLetter: word = kTokWordLetter; break;
    case kTokF: word = kTokWordF; break;
    case kTokS: word = kTokWordS; break;
    case kTokT: word = kTokWordT; break;
    case kTokG: word = kTokWordG; break;
    default: return token;
  }
  float value;
  if (!takeClosedWordNumber(&value)) return token;
  gclval.word.value = value;  // word.code is the letter's own value: 0 for F, S and T
  return word;
}

// A word that stopped the parse (a G word's error 10, or any word's error that made the reporter
// cut the list) while the look-ahead was a word token: the stop drops a number the scanner still
// held back, so the look-ahead goes back to being the letter alone - and the parse then ends on
// the missing number exactly as with separate tokens.
static void unglueLookahead() {
  switch (gcchar) {
    case kTokWordLetter: gcchar = kTokLetter; break;  // the value keeps the letter code
    case kTokWordF: gcchar = kTokF; break;
    case kTokWordS: gcchar = kTokS; break;
    case kTokWordT: gcchar = kTokT; break;
    case kTokWordG: gcchar = kTokG; break;
    default: break;
  }
}

// A G word is acted on with the token after it already read, as when its number was an
// expression that only the next token could end: the scanner has then counted the line end
// (or dropped a held-back number) before a stop inside the word repositions it, and the errors
// of the word name the line of that token.
static void readLookahead() {
  if (gcchar == GCEMPTY) gcchar = gclex();
}

namespace tarnex::gcode {

int parse() { return gcparse() == 0 ? 0 : 1; }

}  // namespace tarnex::gcode
