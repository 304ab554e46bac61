// The debugger's options, shared by kelvane and kelvane-headless, and what
// the window does while a debugger holds the game stopped.
#pragma once

#include <string>
#include <vector>

#include "base/command_line.h"

// The options' help lines, for a tool's ZOTool.
#define ZO_DEBUG_OPTIONS_HELP                                                       \
  "  --dap            be the debug adapter of an editor: the Debug Adapter\n"      \
  "                   Protocol on standard input and output; the editor's launch\n" \
  "                   request names the game and the other options\n"             \
  "  --dap-port PORT  run the game and let one editor at a time attach to it\n"   \
  "                   with the Debug Adapter Protocol on 127.0.0.1:PORT\n"

// Takes "--dap" and "--dap-port PORT" out of `args` (the arguments after the
// program's name) and starts the debugger they ask for. With --dap it waits
// for the editor's launch request and puts the request's `args` and
// `program` in their place. A bad option or a debugger that cannot start
// ends the program as a bad option does; an editor that leaves before the
// game starts ends it with status 0.
// While a debugger is attached to a window's game: keeps the finished frame
// (call before it is presented) to show while the game is stopped.
void zoClientHoldFrame();

void zoClientTakeDebugOptions(const ZOTool& tool, bool headless, std::vector<std::string>* args);
