// The scanner's buffered text, opened for a reader that takes a whole line at once instead of
// token by token (the plain-line reader, plain_lines.h). Internal to the gcode library; the
// parse thread only, between two calls of nextToken.
//
// The scanner (lexer.l) owns its buffer and its counters. This is the one way in from outside:
// the reader looks at the unread text, and either gives it back untouched or hands the line it
// read back to the scanner, which then moves every counter, offset and line-start state exactly
// as its own newline rule does.
#pragma once

namespace tarnex::gcode::scanwindow {

// The unread text from the scanner's position to the end of what is buffered, which is marked
// by a NUL character (a NUL in the file looks the same: a reader that meets a NUL must leave the
// line to the rules). nullptr when the text cannot be handed out now: a token is held back, the
// input is closed or has failed, scanning has not started, or a comment is being read. An open
// window must be closed (close) or consumed (consumeLine) before the next nextToken.
char* open();

// Whether the position is at a line start for the rules anchored there (N, O, "%", "("): the
// last matched text ended with a line feed, or the input was restarted.
bool atLineStart();

// Gives the text back unread.
void close(char* start);

// The text [start, end) was read as one line: [start, lineEnd) its tokens, and [lineEnd, end)
// a line end with the blanks, tabs and line ends after it - the text of the newline rule, which
// must stop at a character that is not one of those; `feeds` is the number of line feeds in it,
// which the reader counted as it read them. The scanner moves past it and does what
// that rule does: `offset`, `tokenLine`, the line counters, `lineStartPos`, `nextLinePos`,
// `atLineStart` and flex's own line-start state end as after the separate tokens.
void consumeLine(char* start, const char* lineEnd, const char* end, int feeds);

}  // namespace tarnex::gcode::scanwindow
