// Profiles written by the real executables: the trace is whole JSON however
// the run ends, and shows the frames, the game's spans and its sampled
// functions.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/game.h"
#include "support/trace_reader.h"

namespace {

// A game whose zo.Advance marks a span and spends its time in `spin`, and
// ends as `ending` says once `frames` frames have run.
std::string busy_game(const std::string& ending, int frames = 10) {
  // `ending` is pasted in as Lua statements and may be empty. It runs once, on the frame whose
  // number equals `frames`, and after zo.ProfileEnd, so the span is closed even when the ending
  // raises an error. Unless the ending stops the game, it keeps running. The long loop in `spin`
  // gives the sampler a named function to catch.
  return "local function spin(n) local s = 0 for i = 1, n do s = s + math.sin(i) end return s end\n"
         "local frames = 0\n"
         "function zo.Advance()\n"
         "  frames = frames + 1\n"
         "  zo.ProfileBegin('my span')\n"
         "  spin(300000)\n"
         "  zo.ProfileEnd()\n"
         "  if frames == " + std::to_string(frames) + " then " + ending + " end\n"
         "end\n"
         "log('ready')\n";
}

void expect_whole_profile(const std::string& summary) {
  // X, C and M are the trace format's phases for a complete event, a counter and metadata. The
  // entry for spin stops after the colon so that its line number is not pinned.
  for (const char* event : {"X 1 frame", "X 1 update", "X 1 draw", "X 1 present", "X 1 zo.Advance",
                            "X 1 my span", "X 2 spin (main.lua:", "C 1 Lua memory", "M 2 thread_name"})
    EXPECT_NE(summary.find(event), std::string::npos) << "no " << event << " in\n" << summary;
}

TEST(Profile, TheTraceIsWholeHoweverTheRunEnds) {
  const struct {
    const char* how;
    const char* ending;
    std::vector<std::string> args;
    // The exit status expected from the run: the script error must still give 1, and profiling
    // must not hide it.
    int status;
  } cases[] = {
      {"zo.Quit", "zo.Quit()", {}, 0},
      {"a script error", "error('boom')", {}, 1},
      {"the last frame", "", {"--frames", "10"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Game game(busy_game(c.ending));
    std::vector<std::string> args = c.args;
    args.push_back("--profile");
    args.push_back(game.file("trace.json"));
    RunResult r = game.run_headless(args);
    EXPECT_EQ(r.status, c.status) << r.output;
    // The message is expected after a failed run too, not just a clean one.
    EXPECT_NE(r.output.find("Profile written to " + game.file("trace.json")), std::string::npos) << r.output;
    expect_whole_profile(trace_summary(game.file("trace.json")));
  }
}

TEST(Profile, TheTraceIsWholeWhenTheWindowCloses) {
  // Logging does not end the game, so it runs until the window is closed. Seeing "busy" proves
  // that three frames have been worked through and the trace has something to show.
  Game game(busy_game("log('busy')", 3));
  Child child = start_process({kClient, "--profile", game.file("trace.json"), game.path()}, game.options());
  // A failed ASSERT returns from the test at once, so the guard is set up before the first of
  // them.
  EndOnExit end(&child);
  const std::string id = find_window();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_for_output(child, "busy", 30));
  // The close request comes from a separate program that is given the window's id.
  RunResult closer = run_process({KELVANE_WM_CLOSE_BIN, id});
  EXPECT_EQ(closer.status, 0) << closer.output;
  RunResult r = wait_process(child, 30);
  EXPECT_EQ(r.status, 0) << r.output;
  expect_whole_profile(trace_summary(game.file("trace.json")));
}

// Ctrl+C (SIGINT) or a kill (SIGTERM) while profiling stops the run as a
// closed window does.
TEST(Profile, AnInterruptedRunCompletesItsTrace) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    Game game(busy_game("log('busy')", 3));
    Child child = start_process({kHeadless, "--profile", game.file("trace.json"), game.path()}, game.options());
    EndOnExit end(&child);
    // Waiting first makes sure the signal lands in the middle of a running game, not during
    // start-up.
    ASSERT_TRUE(wait_for_output(child, "busy", 30));
    ASSERT_EQ(kill(child.pid, signal_number), 0);
    RunResult r = wait_process(child, 30);
    // A process killed by the signal's default action would not exit with 0, so this shows an
    // orderly end.
    EXPECT_EQ(r.status, 0) << r.output;
    expect_whole_profile(trace_summary(game.file("trace.json")));
  }
}

TEST(Profile, AGameStartsAndStopsItsOwnInItsDataFolder) {
  // A path outside the data folder raises an error, hence the pcall. A second start while one is
  // running returns its message as a second value instead. The third name looks harmless at first
  // but climbs out: a/../../x.json comes to ../x.json.
  Game game("for _, bad in ipairs({'/tmp/x.json', '../x.json', 'a/../../x.json'}) do\n"
            "  log(select(2, pcall(zo.StartProfile, bad)))\n"
            "end\n"
            "log('start ' .. tostring(zo.StartProfile('run.json')))\n"
            "log('twice ' .. select(2, zo.StartProfile('other.json')))\n" +
            busy_game("log('stop ' .. tostring(zo.StopProfile())) "
                      "log('again ' .. select(2, zo.StopProfile())) zo.Quit()"));
  // No --profile here: the script alone starts and stops the recording.
  RunResult r = game.run_headless({});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string path = game.file("home/.e2e/run.json");
  // The list needs a single element type, so the bare literals are wrapped in std::string to match
  // the joined ones.
  for (const std::string& line :
       {std::string("Profile file /tmp/x.json is outside the game's data folder"),
        std::string("Profile file ../x.json is outside the game's data folder"),
        std::string("Profile file a/../../x.json is outside the game's data folder"),
        "start " + path, "twice A profile is already being written to " + path, "stop " + path,
        std::string("again No profile is being written")})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << " not in\n" << r.output;
  // The refused second start must not have disturbed the first profile, which still has to hold
  // all the expected events.
  expect_whole_profile(trace_summary(path));
}

}  // namespace
