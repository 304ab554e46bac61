// The keyboard, typed text, the clipboard and the window's title and icon in
// the real client, driven from outside with xdotool and xclip under X.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/game.h"
#include "support/png_file.h"

namespace {

// Logs every key and text event it hears; Q quits.
const char kKeyLogger[] =
    "local pad = zo.Wrap()\n"
    "pad:Text(function(e) log('text ' .. e.text) end)\n"
    "pad:Key(function(e)\n"
    "  log(e.event .. ' ' .. e.key .. (e.is_repeat and ' repeat' or ''))\n"
    "  if e.key == 'Q' then zo.Quit() end\n"
    "end)\n"
    "zo.root.child = pad\n"
    "log('ready')\n";

// The lines the game logged, without anything else the engine said.
std::string game_lines(const std::string& output) {
  std::string lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.rfind("main.lua:", 0) == 0) lines += line + "\n";
    start = end + 1;
  }
  return lines;
}

TEST(Keyboard, TypedTextKeysAndRepeatsReachTheGameAndReplay) {
  Game game(kKeyLogger, "zo.config.title = 'Typing test'\n");
  const std::string recording = game.file("typed.txt");
  Child child = start_process({kClient, "--record", recording, game.path()}, game.options());
  const std::string id = find_window("^Typing test$");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for_output(child, "ready", 30));
  xdotool("windowfocus --sync " + id);
  // Characters the keyboard map lacks (the e with diaeresis) are typed
  // through a key xdotool maps for the moment: the text is right whatever
  // the key is called.
  xdotool("type --delay 30 'Zo\xc3\xab a\\b'");
  xdotool("key --clearmodifiers BackSpace F5 KP_Add Home Page_Down shift+Insert Escape");
  // A key held long enough repeats.
  xdotool("keydown a");
  shell_output("sleep 1");
  xdotool("keyup a");
  // Ctrl+Esc quits, and the game does not see the Esc of it.
  xdotool("key ctrl+Escape");
  RunResult r = wait_process(child, 30);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string log = game_lines(r.output);
  for (const char* line : {"text Z\n", "text o\n", "text \xc3\xab\n", "text  \n", "text \\\n", "key_down \\\n",
                           "key_down lshift\n", "key_down backspace\n", "key_up backspace\n", "key_down f5\n",
                           "key_down kp+\n", "text +\n", "key_down home\n", "key_down pagedown\n",
                           "key_down insert\n", "key_down esc\n", "key_up esc\n", "key_down A repeat\n",
                           "key_down lctrl\n"})
    EXPECT_NE(log.find(std::string("main.lua:") + (line[0] == 't' ? "2: " : "4: ") + line), std::string::npos)
        << line << log;
  EXPECT_EQ(count_of(log, "esc"), 2) << log;
  EXPECT_LT(log.find("key_down A\n"), log.find("key_down A repeat\n"));
  EXPECT_GT(count_of(log, "text a\n"), 1) << "a repeated key types again";

  // The recording repeats the run: the same events in the same order.
  RunResult replay = game.run_headless({"--replay", recording});
  ASSERT_EQ(replay.status, 0) << replay.output;
  EXPECT_EQ(game_lines(replay.output), log);
}

// Ctrl+Esc and Ctrl+F are the engine's: neither their press, nor a repeat,
// nor their release reaches the game, while the Ctrl key itself does.
TEST(Keyboard, EngineShortcutsAreNotDeliveredToTheGame) {
  Game game(kKeyLogger);
  game.write("fullscreen.txt",
             "2 key_down lctrl\n2 key_down F\n3 key_repeat F\n4 key_up F\n4 key_up lctrl\n"
             "6 key_down F\n6 key_up F\n");
  RunResult r = game.run_headless({"--frames", "8", "--input", game.file("fullscreen.txt")});
  ASSERT_EQ(r.status, 0) << r.output;
  // Ctrl+F restarts the game in the other mode: the F that follows is the
  // first the new run hears.
  EXPECT_EQ(count_of(game_lines(r.output), "key_down F\n"), 1) << r.output;
  EXPECT_EQ(count_of(game_lines(r.output), " F"), 2) << r.output;

  game.write("quit.txt", "2 key_down rctrl\n3 key_down esc\n3 key_repeat esc\n4 key_up esc\n");
  r = game.run_headless({"--frames", "10", "--input", game.file("quit.txt")});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(game_lines(r.output), "main.lua:8: ready\nmain.lua:4: key_down rctrl\n");
}

TEST(Keyboard, TheClipboardIsSharedWithOtherPrograms) {
  Game game(
      "local pad = zo.Wrap()\n"
      "pad:KeyDown(function(e)\n"
      "  if e.key == 'S' then zo.SetClipboard('from the game \\226\\156\\147') log('set') end\n"
      "  if e.key == 'G' then log('clipboard: ' .. zo.GetClipboard()) end\n"
      "  if e.key == 'Q' then zo.Quit() end\n"
      "end)\n"
      "zo.root.child = pad\n"
      "log('ready')\n");
  Child child = start_process({kClient, game.path()}, game.options());
  const std::string id = find_window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for_output(child, "ready", 30));
  xdotool("windowfocus --sync " + id);
  xdotool("key --clearmodifiers s");
  ASSERT_TRUE(wait_for_output(child, "set", 30));
  // The game answers other programs between its frames.
  EXPECT_EQ(shell_output("xclip -selection clipboard -o"), "from the game \xe2\x9c\x93");
  // What another program puts there, the game reads; xclip serves one
  // request, the game's, and ends.
  shell_output("printf %s \"copied outside\" | xclip -selection clipboard -i -loops 1 >/dev/null 2>&1");
  xdotool("key --clearmodifiers g");
  ASSERT_TRUE(wait_for_output(child, "clipboard:", 30));
  xdotool("key --clearmodifiers q");
  RunResult r = wait_process(child, 30);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("main.lua:4: clipboard: copied outside\n"), std::string::npos) << r.output;
}

TEST(Keyboard, TitleIconAndPointerReachTheWindow) {
  Game game(
      "local pad = zo.Wrap()\n"
      "pad:KeyDown(function(e)\n"
      "  if e.key == 'T' then zo.SetTitle('Renamed \\195\\171') zo.SetCursor('icon.png', 3, 4) log('renamed') end\n"
      "  if e.key == 'Q' then zo.SetCursor(nil) zo.Quit() end\n"
      "end)\n"
      "zo.root.child = pad\n"
      "log('ready')\n",
      "zo.config.title = 'Icon test'\nzo.config.icon = 'icon.png'\n");
  std::vector<uint32_t> pixels(16 * 16, 0xffff0000);
  ASSERT_TRUE(write_png(game.path() + "/icon.png", 16, 16, pixels));
  Child child = start_process({kClient, game.path()}, game.options());
  const std::string id = find_window("^Icon test$");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for_output(child, "ready", 30));
  // The icon as the window announces it to the desktop.
  const std::string icon = shell_output("xprop -id " + id + " _NET_WM_ICON");
  EXPECT_NE(icon.find("Icon (16 x 16)"), std::string::npos) << icon;
  xdotool("windowfocus --sync " + id);
  xdotool("key --clearmodifiers t");
  ASSERT_TRUE(wait_for_output(child, "renamed", 30));
  EXPECT_EQ(find_window("^Renamed \xc3\xab$"), id);
  xdotool("key --clearmodifiers q");
  RunResult r = wait_process(child, 30);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
