// The commands of the development link and their encoding as a message
// payload: the opcode byte, then the command's own bytes.
//
//   int n;
//   char* payload = encode_command(&command, &n);   // delete[] it
//   ZOCommand* back = decode_command(payload, n);    // null when invalid; delete it
#pragma once

#include <string>

enum ZOCommandOpcode : char {
  ZO_COMMAND_ERROR = 'E',        // "E", the message, a zero byte, the traceback, a zero byte
  ZO_COMMAND_LOG = 'L',          // "L", the text, a zero byte
  ZO_COMMAND_RESUME = 'P',       // "P"
  ZO_COMMAND_RESET = 'R',        // "R"
  ZO_COMMAND_SUSPEND = 'S',      // "S"
  ZO_COMMAND_UPDATE_FILE = 'U',  // "U", the file name, a zero byte, the file's bytes
};

class ZOCommand {
 public:
  explicit ZOCommand(ZOCommandOpcode op) : opcode(op) {}
  virtual ~ZOCommand() = default;
  // What the command does on the side that receives it.
  virtual void doCommand() = 0;

  const ZOCommandOpcode opcode;
};

// A log line from the engine; the tool keeps it for zoPopClientLog.
class ZOCommandLog : public ZOCommand {
 public:
  explicit ZOCommandLog(std::string text) : ZOCommand(ZO_COMMAND_LOG), msg(std::move(text)) {}
  void doCommand() override;
  std::string msg;  // no zero bytes: the encoding ends it with one
};

// A script error that stopped the engine's game, from the engine; the tool
// keeps it for zoPopEngineMessage. A tool that does not know the opcode
// drops the message, as it drops any payload it cannot decode.
class ZOCommandError : public ZOCommand {
 public:
  ZOCommandError(std::string message_, std::string traceback_)
      : ZOCommand(ZO_COMMAND_ERROR), message(std::move(message_)), traceback(std::move(traceback_)) {}
  void doCommand() override;
  std::string message;    // no zero bytes: the encoding ends each part with one
  std::string traceback;  // may be empty
};

class ZOCommandResume : public ZOCommand {
 public:
  ZOCommandResume() : ZOCommand(ZO_COMMAND_RESUME) {}
  void doCommand() override;
};

class ZOCommandReset : public ZOCommand {
 public:
  ZOCommandReset() : ZOCommand(ZO_COMMAND_RESET) {}
  void doCommand() override;
};

class ZOCommandSuspend : public ZOCommand {
 public:
  ZOCommandSuspend() : ZOCommand(ZO_COMMAND_SUSPEND) {}
  void doCommand() override;
};

// A file for the engine's game directory. Only a plain file name with the
// extension of a file a game loads is written; anything else is refused
// and logged.
class ZOCommandUpdateFile : public ZOCommand {
 public:
  ZOCommandUpdateFile(std::string name, std::string bytes)
      : ZOCommand(ZO_COMMAND_UPDATE_FILE), path(std::move(name)), data(std::move(bytes)) {}
  // Writes the file now and logs the outcome.
  void doCommand() override;
  std::string path;  // a file name without directories
  std::string data;  // the file's bytes, possibly none
};

// A new[] payload of *length bytes; the caller releases it with delete[].
char* encode_command(const ZOCommand* command, int* length);
// A new command, or null when the payload is not a valid command: empty, an
// unknown opcode, a log without its closing zero byte, an error without its
// two, an update without the zero byte after its name. Never reads outside
// the `length` bytes.
ZOCommand* decode_command(const char* payload, int length);

// A name that stays inside the directory it is joined to and shows as
// itself: not empty, no "/", not "." or "..", valid UTF-8 without control
// characters (no newline, no escape sequences).
bool zoIsPlainFileName(const std::string& name);
// The names of files a game loads: .lua, .png, .wav, .ogg, .obj, .json.
bool zoIsGameFileName(const std::string& name);
extern const char* const kZOGameFileExtensions;  // the list above, for messages
