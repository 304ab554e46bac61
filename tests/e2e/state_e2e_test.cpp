// The saved state across runs of the real headless executable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/game.h"

namespace {

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A game directory and a home directory of its own, where the state is kept.
class SavedGame {
 public:
  explicit SavedGame(const std::string& main_lua) {
    dir_.write("game/config.lua", "zo.config.short_name = 'e2estate'\n");
    dir_.write("game/main.lua", main_lua);
    dir_.write("home/.keep", "");
  }
  RunResult run() const {
    RunOptions o;
    o.env["HOME"] = dir_.path() + "/home";
    return run_process({kHeadless, "--frames", "20", dir_.path() + "/game"}, o);
  }
  void write_main(const std::string& main_lua) const { dir_.write("game/main.lua", main_lua); }
  std::string saved() const { return read_file(dir_.path() + "/home/.e2estate/zostate"); }
  std::string saved_path(const std::string& name) const { return dir_.path() + "/home/.e2estate/" + name; }
  void write_saved(const std::string& name, const std::string& bytes) const {
    dir_.write("home/.e2estate/" + name, bytes);
  }

 private:
  TempDir dir_;
};

TEST(StateAcrossRuns, SurvivesARestart) {
  SavedGame game(
      "zo.RestoreState()\n"
      "zo.state.runs = (zo.state.runs or 0) + 1\n"
      "log('run ' .. zo.state.runs)\n"
      "zo.Quit()\n");
  RunResult first = game.run();
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.output, "main.lua:3: run 1\n");
  // Saved at stop: {runs = 1}.
  EXPECT_EQ(game.saved(), std::string("\x15\0\0\0\x04\x03\x05\0\0\0runs\0\x01\0\0\0\0\0\0\xF0\x3F\0", 25));
  RunResult second = game.run();
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.output, "main.lua:3: run 2\n");
}

TEST(StateAcrossRuns, ModeSwitchSavesBeforeTheReset) {
  SavedGame game(
      "zo.RestoreState()\n"
      "zo.state.starts = (zo.state.starts or 0) + 1\n"
      "log('start ' .. zo.state.starts)\n"
      "if zo.state.starts == 1 then zo.SetFullScreen(true) else zo.Quit() end\n");
  RunResult r = game.run();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "main.lua:3: start 1\nmain.lua:3: start 2\n");
}

TEST(StateAcrossRuns, ACrashKeepsWhatWasSaved) {
  SavedGame game(
      "zo.RestoreState()\n"
      "zo.state.v = 'saved' zo.SaveState()\n"
      "zo.state.v = 'lost'\n"
      "error('crash')\n");
  RunResult crashed = game.run();
  EXPECT_EQ(crashed.status, 1) << crashed.output;
  game.write_main("zo.RestoreState() log(zo.state.v) zo.Quit()\n");
  RunResult next = game.run();
  ASSERT_EQ(next.status, 0) << next.output;
  EXPECT_EQ(next.output, "main.lua:1: saved\n");
}

// The stop saves only what the game has: one that never restored or set
// zo.state (it quit early, or failed before restoring) keeps its last save.
TEST(StateAcrossRuns, AGameWithoutStateKeepsItsSave) {
  SavedGame game("zo.RestoreState() zo.state.v = 'kept' zo.Quit()\n");
  ASSERT_EQ(game.run().status, 0);
  const std::string saved = game.saved();
  ASSERT_FALSE(saved.empty());
  game.write_main("zo.Quit()\n");
  RunResult early = game.run();
  ASSERT_EQ(early.status, 0) << early.output;
  EXPECT_EQ(game.saved(), saved);
  game.write_main("error('before restoring')\n");
  EXPECT_EQ(game.run().status, 1);
  EXPECT_EQ(game.saved(), saved);
  // An explicit save writes whatever it is given.
  game.write_main("zo.SaveState() zo.Quit()\n");
  ASSERT_EQ(game.run().status, 0);
  EXPECT_EQ(game.saved(), std::string("\x01\0\0\0\0", 5));
}

// A damaged save is set aside: the game starts with an empty state, and a
// temporary file of a killed save is swept away.
TEST(StateAcrossRuns, ADamagedSaveNeverKeepsTheGameFromStarting) {
  SavedGame game("zo.RestoreState() log(tostring(next(zo.state))) zo.state.v = 2 zo.Quit()\n");
  game.write_saved("zostate", std::string("\x05\0", 2));
  game.write_saved(".zostate.partial-Ab3dEf", "half a save");
  RunResult r = game.run();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("The damaged file is kept as "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("main.lua:1: nil\n"), std::string::npos) << r.output;
  EXPECT_EQ(game.saved().size(), 22u) << "{v = 2}";
  EXPECT_EQ(read_file(game.saved_path("zostate.damaged")), std::string("\x05\0", 2));
  EXPECT_FALSE(file_exists(game.saved_path(".zostate.partial-Ab3dEf")));
}

// A game run without a home directory (a service account, a container)
// runs: it starts as a first run does, and its saves fail the way any save
// that cannot be written does, without stopping it.
TEST(StateAcrossRuns, NoHomeDirectoryRunsTheGameAndReportsItsSaves) {
  TempDir dir;
  dir.write("game/config.lua", "zo.config.short_name = 'e2enohome'\n");
  dir.write("game/main.lua",
            "log('first line')\n"
            "zo.RestoreState()\n"
            "log(type(zo.state) .. ' ' .. tostring(next(zo.state)))\n"
            "zo.state.v = 1\n"
            "zo.SaveState()\n"
            "log('still running')\n"
            "zo.Quit()\n");
  const std::string missing = dir.path() + "/nobody";
  struct Case {
    std::string home;  // empty: HOME unset
    std::string why;
  };
  const Case cases[] = {
      {missing, "Home directory '" + missing + "' does not exist"},
      {"", "HOME is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RunOptions o;
    o.env["HOME"] = c.home;
    RunResult r = run_process({kHeadless, "--frames", "20", dir.path() + "/game"}, o);
    const std::string failed = "Error opening zostate for writing: " + c.why + ". The previous file is kept.\n";
    EXPECT_EQ(r.status, 0) << r.output;
    // The explicit save, then the one at stop.
    EXPECT_EQ(r.output, "main.lua:1: first line\nmain.lua:3: table nil\n" + failed + "main.lua:6: still running\n" + failed);
    EXPECT_FALSE(file_exists(missing)) << "nothing is made where the home should be";
  }
}

}  // namespace
