// The screen a game stopped by a script error shows while it waits for the
// next push (with --dev-link): the error's message and stack traceback in
// the engine's own small font, wrapped to the window and scaled to its size.
#pragma once

#include <string>
#include <vector>

struct ZOErrorScreenLine {
  enum Kind { TITLE, MESSAGE, TRACEBACK, HINT } kind;
  std::string text;  // printable ASCII, at most the columns asked for
};

// The lines of the screen for a window of `columns` x `rows` characters:
// a title, the message, the traceback and a hint at the bottom, with blank
// lines between. Long lines wrap (at a space where one is near), tabs
// indent by two, a zero byte shows as "\0", other characters outside
// printable ASCII as "?" (one for each UTF-8 sequence). What does not fit is
// cut at the traceback's end first, with a "..." line. Of the message and of
// the traceback only the first kZOMaxLogLength bytes count, as in the log,
// and wrapping stops once the window is full: an error of megabytes costs
// a frame no more than one of a hundred kilobytes. `columns` and `rows` are
// at least 1.
std::vector<ZOErrorScreenLine> zoErrorScreenLines(const std::string& message, const std::string& traceback,
                                                  int columns, int rows);
// Window pixels to a font pixel: the largest whole number for which 64
// columns and 24 rows fit with their margins, and at least 1.
int zoErrorScreenScale(int width, int height);

// Draws the screen over the whole window, in place of a game's frame. The
// GL state is put back to the engine's starting state first: the error may
// have left it anywhere (a render target bound, matrices pushed).
void zoDrawErrorScreen(const std::string& message, const std::string& traceback);
