#include "devlink/command.h"

#include <cstring>

char* encode_command(const ZOCommand* command, int* length) {
  std::string bytes(1, command->opcode);
  switch (command->opcode) {
    case ZO_COMMAND_LOG:
      bytes += static_cast<const ZOCommandLog*>(command)->msg;
      bytes += '\0';
      break;
    case ZO_COMMAND_UPDATE_FILE: {
      auto* update = static_cast<const ZOCommandUpdateFile*>(command);
      bytes += update->path;
      bytes += '\0';
      bytes += update->data;
      break;
    }
    default:
      break;
  }
  char* payload = new char[bytes.size()];
  memcpy(payload, bytes.data(), bytes.size());
  *length = static_cast<int>(bytes.size());
  return payload;
}

ZOCommand* decode_command(const char* payload, int length) {
  if (!payload || length < 1) return nullptr;
  switch (payload[0]) {
    case ZO_COMMAND_LOG:
      if (length < 2 || payload[length - 1] != '\0') return nullptr;
      return new ZOCommandLog(std::string(payload + 1));
    case ZO_COMMAND_RESUME:
      return new ZOCommandResume;
    case ZO_COMMAND_RESET:
      return new ZOCommandReset;
    case ZO_COMMAND_SUSPEND:
      return new ZOCommandSuspend;
    case ZO_COMMAND_UPDATE_FILE: {
      const char* name = payload + 1;
      const char* end = static_cast<const char*>(memchr(name, '\0', length - 1));
      if (!end) return nullptr;
      const char* data = end + 1;
      return new ZOCommandUpdateFile(std::string(name, end), std::string(data, payload + length));
    }
    default:
      return nullptr;
  }
}

const char* const kZOGameFileExtensions = ".lua, .png, .wav, .ogg, .obj, .json";

bool zoIsPlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

bool zoIsGameFileName(const std::string& name) {
  static const char* const extensions[] = {".lua", ".png", ".wav", ".ogg", ".obj", ".json"};
  for (const char* e : extensions) {
    size_t n = strlen(e);
    if (name.size() > n && name.compare(name.size() - n, n, e) == 0) return true;
  }
  return false;
}
