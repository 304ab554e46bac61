// The engine's side of the development link, driven by one step a frame:
// it receives files, resets, suspends and resumes, runs them in order
// within a frame's share of time, and sends the log lines and script errors
// queued by devlink/engine_log_queue.h.
//
//   zo_link_hooks.reset = ...;  zoClientInit();  every frame: zoClientStep();
#pragma once

#include <chrono>
#include <cstddef>

class ZOClientConnection;

// What the tool's reset, suspend and resume commands do on the engine side.
// The engine's owner sets them before the link starts; a null hook ignores
// its command.
struct ZOLinkHooks {
  void (*reset)() = nullptr;
  void (*suspend)() = nullptr;
  void (*resume)() = nullptr;
};
extern ZOLinkHooks zo_link_hooks;

// The connection. The queue of outgoing log lines outlives connections.
ZOClientConnection* zoClientInit();  // creates the connection if there is none
// Advances the connection, receives what arrived (within a frame's share of
// bytes), runs the commands received (every one but log) while a frame's
// share of time lasts, and sends queued log lines as the tool takes them.
// Never waits: a file is written in the background and the commands after
// it run once it is in place; a reset runs at most once a step. A failed
// connection is reported on standard error and destroyed (commands it
// brought still run); nothing reconnects until zoClientInit.
void zoClientStep();
void zoClientShutdown();
bool zoAmClient();
bool zoClientIsTryingToConnect();
bool zoClientIsReady();
bool zoClientIsClosed();  // it exists and gave up waiting for a tool
// At stop: sends what is queued if the connection is ready, waiting while
// the tool keeps taking bytes, but never `patience` without progress.
// Receives nothing.
void zoClientFlush(std::chrono::milliseconds patience = std::chrono::seconds(1));
// Commands received and not yet run (a file being written among them).
size_t zoClientPendingCommands();
// At stop: waits for a file being written, logs how that went, and drops
// the received commands that have not run.
void zoClientDropPending();
