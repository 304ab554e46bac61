/*
 * Turns commands into link payloads and back, and judges the file names that arrive with them. The
 * opcode byte selects the layout in both directions, so encoder and decoder must change together.
 * Text parts are delimited by zero bytes, while file data runs to the end of the payload. The name
 * checks are separate: decoding applies neither of them.
 */
#include "devlink/command.h"

#include <cstring>

char* encode_command(const ZOCommand* command, int* length) {
  std::string bytes(1, command->opcode);
  switch (command->opcode) {
    case ZO_COMMAND_LOG:
      bytes += static_cast<const ZOCommandLog*>(command)->msg;
      bytes += '\0';
      break;
    case ZO_COMMAND_ERROR: {
      auto* error = static_cast<const ZOCommandError*>(command);
      bytes += error->message;
      bytes += '\0';
      bytes += error->traceback;
      bytes += '\0';
      break;
    }
    case ZO_COMMAND_UPDATE_FILE: {
      auto* update = static_cast<const ZOCommandUpdateFile*>(command);
      bytes += update->path;
      bytes += '\0';
      // No terminator follows, so the data may itself contain zero bytes; its size comes from the
      // payload length.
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
      // The constructor stops at the first zero byte, so text after an earlier one is dropped.
      return new ZOCommandLog(std::string(payload + 1));
    case ZO_COMMAND_ERROR: {
      // The message ends at the first zero byte and the traceback at the
      // next, which the last byte guarantees.
      if (length < 3 || payload[length - 1] != '\0') return nullptr;
      const char* message = payload + 1;
      const char* end = static_cast<const char*>(memchr(message, '\0', length - 1));
      // The first zero is also the last byte, so no traceback terminator is left: "E", "a", zero
      // has length 3 and is refused at index 2.
      if (end == payload + length - 1) return nullptr;
      return new ZOCommandError(std::string(message, end), std::string(end + 1));
    }
    case ZO_COMMAND_RESUME:
      return new ZOCommandResume;
    case ZO_COMMAND_RESET:
      return new ZOCommandReset;
    case ZO_COMMAND_SUSPEND:
      return new ZOCommandSuspend;
    case ZO_COMMAND_UPDATE_FILE: {
      const char* name = payload + 1;
      const char* end = static_cast<const char*>(memchr(name, '\0', length - 1));
      // A payload of the opcode alone searches zero bytes and ends here too.
      if (!end) return nullptr;
      const char* data = end + 1;
      return new ZOCommandUpdateFile(std::string(name, end), std::string(data, payload + length));
    }
    default:
      return nullptr;
  }
}

// Display text only; zoIsGameFileName matches against its own array, so an extension has to be
// added in both.
const char* const kZOGameFileExtensions = ".lua, .png, .wav, .ogg, .obj, .json, .ttf, .otf";

// Whether `name` is well-formed UTF-8 without control characters (C0, DEL
// or C1): a name that shows as itself in a listing and on a terminal.
static bool is_printable_utf8(const std::string& name) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
  const unsigned char* end = p + name.size();
  while (p < end) {
    unsigned c = *p;
    int more;
    unsigned code, least;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) return false;
      ++p;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      more = 1, code = c & 0x1f, least = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
      more = 2, code = c & 0x0f, least = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
      more = 3, code = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // The sequence needs more + 1 bytes; checking first keeps the loop below inside the string.
    if (end - p <= more) return false;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
      code = code << 6 | (p[i] & 0x3f);
    }
    // Overlong forms, surrogates, beyond Unicode, C1 controls.
    if (code < least || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff || (code >= 0x80 && code < 0xa0))
      return false;
    p += more + 1;
  }
  return true;
}

bool zoIsPlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
         is_printable_utf8(name);
}

bool zoIsGameFileName(const std::string& name) {
  static const char* const extensions[] = {".lua", ".png", ".wav", ".ogg", ".obj", ".json", ".ttf", ".otf"};
  for (const char* e : extensions) {
    size_t n = strlen(e);
    // The strict comparison refuses a bare ".lua", and case matters: "a.PNG" does not match.
    if (name.size() > n && name.compare(name.size() - n, n, e) == 0) return true;
  }
  return false;
}
