// The developer tool's side of the development link, driven by repeated
// steps from the tool's loop: it sends files, resets, suspends and resumes
// to the engine and collects the log lines and script errors the engine
// sends.
//
//   zoServerInit();  loop: zoServerStep(); zoServerClientUpdateFile(path);
//   zoServerClientReset(); ZOEngineMessage m; while (zoPopEngineMessage(&m)) { ... }
#pragma once

#include <cstddef>
#include <string>

class ZOServerConnection;
struct sockaddr_in;

// A failed connection is reported and started again.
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
