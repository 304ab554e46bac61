// Encoding and decoding of the link's commands, on memory buffers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devlink/command.h"

namespace {

std::string encoded(const ZOCommand& command) {
  int length = -1;
  char* payload = encode_command(&command, &length);
  std::string bytes(payload, length);
  delete[] payload;
  return bytes;
}

std::unique_ptr<ZOCommand> decoded(const std::string& bytes) {
  return std::unique_ptr<ZOCommand>(decode_command(bytes.data(), static_cast<int>(bytes.size())));
}

TEST(Command, EncodesEachCommand) {
  EXPECT_EQ(encoded(ZOCommandLog("main.lua:3: hi")), std::string("Lmain.lua:3: hi\0", 16));
  EXPECT_EQ(encoded(ZOCommandLog("")), std::string("L\0", 2));
  EXPECT_EQ(encoded(ZOCommandError("main.lua:1: boom", "stack traceback:\n\t[C]: ?")),
            std::string("Emain.lua:1: boom\0stack traceback:\n\t[C]: ?\0", 43));
  EXPECT_EQ(encoded(ZOCommandError("no traceback", "")), std::string("Eno traceback\0\0", 15));
  EXPECT_EQ(encoded(ZOCommandResume()), "P");
  EXPECT_EQ(encoded(ZOCommandReset()), "R");
  EXPECT_EQ(encoded(ZOCommandSuspend()), "S");
  EXPECT_EQ(encoded(ZOCommandUpdateFile("main.lua", std::string("a\0b", 3))), std::string("Umain.lua\0a\0b", 13));
  // An empty file: the name and its zero byte, nothing after.
  EXPECT_EQ(encoded(ZOCommandUpdateFile("empty.lua", "")), std::string("Uempty.lua\0", 11));
}

TEST(Command, DecodesWhatItEncodes) {
  auto log = decoded(encoded(ZOCommandLog("line")));
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(log->opcode, ZO_COMMAND_LOG);
  EXPECT_EQ(static_cast<ZOCommandLog*>(log.get())->msg, "line");

  auto update = decoded(encoded(ZOCommandUpdateFile("hero.png", std::string("\x89PNG\0\x01", 6))));
  ASSERT_NE(update, nullptr);
  ASSERT_EQ(update->opcode, ZO_COMMAND_UPDATE_FILE);
  auto* file = static_cast<ZOCommandUpdateFile*>(update.get());
  EXPECT_EQ(file->path, "hero.png");
  EXPECT_EQ(file->data, std::string("\x89PNG\0\x01", 6));

  auto error = decoded(encoded(ZOCommandError("main.lua:1: boom", "stack traceback:")));
  ASSERT_NE(error, nullptr);
  ASSERT_EQ(error->opcode, ZO_COMMAND_ERROR);
  EXPECT_EQ(static_cast<ZOCommandError*>(error.get())->message, "main.lua:1: boom");
  EXPECT_EQ(static_cast<ZOCommandError*>(error.get())->traceback, "stack traceback:");
  // The traceback ends at its first zero byte, as a log line does.
  auto cut = decoded(std::string("Em\0t\0rest\0", 10));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(static_cast<ZOCommandError*>(cut.get())->traceback, "t");

  auto empty = decoded(std::string("Uempty.lua\0", 11));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(static_cast<ZOCommandUpdateFile*>(empty.get())->data, "");

  // Resume, reset and suspend are known by their first byte alone.
  for (const char* bytes : {"P", "R", "S", "Pxyz", "R\0\0"}) {
    auto command = decoded(bytes);
    ASSERT_NE(command, nullptr) << bytes;
    EXPECT_EQ(command->opcode, bytes[0]);
  }
}

TEST(Command, RejectsInvalidPayloads) {
  const std::string cases[] = {
      "",                          // empty
      "X",                         // unknown opcode
      std::string("\0", 1),        // zero opcode
      "l",                         // opcodes are upper case
      "L",                         // log shorter than 2 bytes
      "Lno zero byte",             // log text without its zero byte
      std::string("L\0tail", 6),   // the zero byte is not the last
      "E",                         // error without its parts
      std::string("E\0", 2),       // error without its traceback's zero byte
      std::string("Emessage\0", 9),  // the same, with a message
      std::string("Em\0t", 4),      // the traceback without its zero byte
      "U",                         // update without a name
      "Umain.lua",                 // update without the zero byte after its name
  };
  for (const std::string& bytes : cases) EXPECT_EQ(decoded(bytes), nullptr) << "payload '" << bytes << "'";
  EXPECT_EQ(decode_command(nullptr, 0), nullptr);
  EXPECT_EQ(decode_command("R", -1), nullptr);
}

TEST(Command, DecodesNamesThatTheEngineRefusesLater) {
  // The codec keeps the name as sent; the engine refuses it on receipt.
  auto update = decoded(std::string("U../escape.lua\0x", 16));
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(static_cast<ZOCommandUpdateFile*>(update.get())->path, "../escape.lua");
}

TEST(Command, FileNames) {
  struct Case {
    const char* name;
    bool plain, game;
  };
  const Case cases[] = {
      {"main.lua", true, true},     {"hero.png", true, true},      {"boom.wav", true, true},
      {"song.ogg", true, true},     {"ship.obj", true, true},      {"level.json", true, true},
      {"title.ttf", true, true},    {"body.otf", true, true},      {"font.ttf.tmp", true, false},
      {"", false, false},           {".", false, false},           {"..", false, false},
      {"a/b.lua", false, true},     {"/etc/x.lua", false, true},   {"../main.lua", false, true},
      {"run.sh", true, false},      {"main.lua.bak", true, false}, {".lua", true, false},
      {"MAIN.LUA", true, false},    {"libx.so", true, false},      {"zostate", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zoIsPlainFileName(c.name), c.plain) << c.name;
    EXPECT_EQ(zoIsGameFileName(c.name), c.game) << c.name;
  }
}

}  // namespace
