// The engine's debugger: it speaks the Debug Adapter Protocol, the one
// editors use to drive debuggers, over standard input and output (`--dap`,
// the editor starts the engine as its debug adapter) or on a TCP port of
// 127.0.0.1 (`--dap-port`, an editor attaches to a running game). It stops
// the game's Lua at breakpoints, on script errors and on request, and while
// the game is stopped it answers questions about the stack and the values
// on it. Nothing of it runs unless one of the two options was given.
//
// While a client is attached the state runs under line and count hooks, and
// on LuaJIT the compiler is off (hooks do not run inside compiled code);
// both come back off and on when it detaches.
#pragma once

#include <lua.hpp>

#include <string>
#include <vector>

// What the debugger needs of the window while the game is stopped inside a
// frame: the host keeps it answering.
struct ZODebugHost {
  // Called every few milliseconds while stopped: handle the window's events
  // (the game receives no input while stopped) and show the frame again.
  // False once the window has been closed.
  bool (*serve_window)() = nullptr;
  // Ends the game after its current frame (the client asked, or the window
  // was closed while stopped).
  void (*quit)() = nullptr;
};

// Starts listening. `port` 0 takes standard input and output; otherwise
// 127.0.0.1:port. False with *error set when that cannot be done.
bool zoDebuggerStart(int port, const ZODebugHost& host, std::string* error);
// Whether a client is attached now.
bool zoDebuggerAttached();

// Over standard input and output the editor names the game: waits for its
// `launch` (or `attach`) request and then for the end of its configuration,
// and gives the request's `program` and `args` (empty for `attach`). False
// when the client left first.
bool zoDebuggerWaitForLaunch(std::string* program, std::vector<std::string>* args, std::string* error);

// The host's events. A state is ready once the libraries and the engine's
// own scripts are loaded, before the game's; it ends before it closes.
void zoDebuggerStateReady(lua_State* L);
void zoDebuggerStateEnding(lua_State* L);
// A game script was compiled: `chunk` is its chunk name without the "@",
// `entry` its name inside the game.
void zoDebuggerScriptLoaded(const char* chunk, const std::string& entry);
// Between two frames: answers what the client sent meanwhile.
void zoDebuggerFrame();
// True while the game is stopped: input is held back from it.
bool zoDebuggerStopped();
// Seconds the game has spent stopped since the debugger started: a stop is
// not a frame, so the frame clock leaves it out.
double zoDebuggerStoppedSeconds();
// The game ends with this exit status: the client hears of it.
void zoDebuggerEnd(int status);
