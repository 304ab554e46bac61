// The engine's use of the development link, on only when the command line
// asks for it (--dev-link): the engine keeps announcing itself until a tool
// connects, forwards the lines scripts log and the script error that stopped
// the game, and lets the tool replace game files and reset the game.
#pragma once

#include <string>

// Once the window is open: routes script log lines to the link and starts
// the first announcement.
void zoDevLinkStart();
// Once a frame, between frames: one step of the link. A link that gave up
// (no tool) or failed is made again about a second later.
void zoDevLinkFrame();
// Sends the tool a script error that stopped the game (each part cut to the
// length of a log line). May come before zoDevLinkStart: it waits for a
// tool like the log lines do.
void zoDevLinkReportError(const std::string& message, const std::string& traceback);
// At stop: sends what is still queued, then closes the link.
void zoDevLinkStop();
