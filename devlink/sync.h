// The two sides of the development link, each driven by repeated steps from
// its owner's loop. The engine side (client) receives files, resets,
// suspends and resumes and sends log lines and script errors; the tool side
// (server) sends those commands and collects what the engine sends.
//
//   engine:  zoClientInit();  every frame: zoClientStep();  zoClientLog(line);
//   tool:    zoServerInit();  loop: zoServerStep(); zoServerClientUpdateFile(path);
//            zoServerClientReset(); ZOEngineMessage m; while (zoPopEngineMessage(&m)) { ... }
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class ZOClientConnection;
class ZOServerConnection;
struct sockaddr_in;

// What the tool's reset, suspend and resume commands do on the engine side.
// The engine's owner sets them before the link starts; a null hook ignores
// its command.
struct ZOLinkHooks {
  void (*reset)() = nullptr;
  void (*suspend)() = nullptr;
  void (*resume)() = nullptr;
};
extern ZOLinkHooks zo_link_hooks;

// Engine side. The queue of outgoing log lines outlives connections.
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
// Queues a copy of `text`. While the tool takes none, only the newest
// kZOMaxQueuedLogs lines, and kZOMaxQueuedLogBytes bytes of them, are kept.
void zoClientLog(const char* text);
constexpr size_t kZOMaxQueuedLogs = 1000;
constexpr size_t kZOMaxQueuedLogBytes = 4 << 20;
// Queues a script error that stopped the game, behind the log lines queued
// before it. Trimming the log lines never drops it; a newer error replaces
// one that has not begun to go out.
void zoClientReportError(const std::string& message, const std::string& traceback);
// At stop: sends what is queued if the connection is ready, waiting while
// the tool keeps taking bytes, but never `patience` without progress.
// Receives nothing.
void zoClientFlush(std::chrono::milliseconds patience = std::chrono::seconds(1));
// Commands received and not yet run (a file being written among them).
size_t zoClientPendingCommands();
// At stop: waits for a file being written, logs how that went, and drops
// the received commands that have not run.
void zoClientDropPending();

// Writes `data` as the file `name` in `dir` whole or not at all
// (zoWriteFileWhole), with the old file's permission bits or, for a new
// file, a new file's. Returns the line to log: "Synced NAME", or why the
// file was refused or could not be written (the old file, if any, is then
// as it was). Touches no engine state: safe off the main thread.
std::string zoWriteSyncedFile(const std::string& dir, const std::string& name, const std::string& data);

// Tool side. A failed connection is reported and started again.
ZOServerConnection* zoServerInit();
// Makes every later zoServerInit connect straight to `address` (the engine
// need not be able to announce itself); null returns to announcements.
void zoServerSetDirectAddress(const sockaddr_in* address);
// Advances the connection, keeps the log lines and errors that arrived
// (every other command is dropped), sends the queued commands as the engine
// takes them: a command leaves the queue once all its bytes went out.
void zoServerStep();
void zoServerShutdown();
bool zoAmServer();
bool zoServerIsReady();
const char* zoServerStateStr();
ZOServerConnection* zoServerConnection();  // may be null
// Reads the file and queues it under the part of `path` after its last "/".
// Problems are logged; returns whether the file was queued.
bool zoServerClientUpdateFile(const char* path);
void zoServerClientReset();
void zoServerClientSuspend();
void zoServerClientResume();
size_t zoServerQueueSize();
// What the engine sent: a log line, or a script error that stopped its game.
struct ZOEngineMessage {
  bool error = false;
  std::string text;       // the line, or the error's message
  std::string traceback;  // an error's; may be empty
};
// Takes the oldest message received from the engine; false when none is left.
bool zoPopEngineMessage(ZOEngineMessage* out);
// The oldest log line received from the engine (release with delete[]), or
// null; errors are left for zoPopEngineMessage.
char* zoPopClientLog();
