// The engine's use of the development link, on only when the command line
// asks for it (--dev-link): the engine keeps announcing itself until a tool
// connects, forwards the lines scripts log, and lets the tool replace game
// files and reset the game.
#pragma once

// Once the window is open: routes script log lines to the link and starts
// the first announcement.
void zoDevLinkStart();
// Once a frame, between frames: one step of the link. A link that gave up
// (no tool) or failed is made again about a second later.
void zoDevLinkFrame();
// At stop: sends what is still queued, then closes the link.
void zoDevLinkStop();
