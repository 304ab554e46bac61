// kelvane [--record FILE] [--profile FILE] [-fullscreen] [--dev-link] [GAME_DIR]:
// runs a game in a window; --record writes its input, frame steps and
// zo.Time() values to FILE as it runs, for kelvane-headless --replay, and
// --profile a trace of its frames and Lua functions.
#include <cstdio>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "client/client.h"
#include "client/record.h"
#include "client/window.h"
#include "profile/profile.h"

namespace {

const ZOTool kTool = {
    "kelvane",
    "usage: kelvane [--record FILE] [--profile FILE] [-fullscreen] [--dev-link] [GAME_DIR]\n",
    "Runs the game in GAME_DIR (default: ./data) in a window. Ctrl+Esc quits,\n"
    "Ctrl+F switches between a window and full screen, F3 shows the frame overlay\n"
    "(twice: the game's busiest Lua functions).\n",
    "  --record FILE    write every input event, frame step and zo.Time() value\n"
    "                   to FILE, for kelvane-headless --replay\n"
    "  --profile FILE   write a trace of the run to FILE (frames, engine work and\n"
    "                   sampled Lua stacks; open it in Chromium's chrome://tracing\n"
    "                   or in Perfetto)\n"
    "  --dev-link       run the engine's end of the development link: kelvane-push\n"
    "                   sends changed game files, and a script error waits for the\n"
    "                   next push instead of ending the engine\n"
    "  -fullscreen, --fullscreen\n"
    "                   zo.IsFullScreen() returns true while config.lua runs (the\n"
    "                   game's zo.config.fullscreen decides the window's mode)\n"};

class WallClock : public ZOClientDriver {
 public:
  double now() override { return zoGetTime(); }
};

}  // namespace

int main(int argc, char** argv) {
  // Static: in the browser the frame loop outlives this function's frame.
  static WallClock clock;
  static ZORecorder recorder(clock);
  const char* record = nullptr;
  const char* profile = nullptr;
  std::vector<const char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--record") {
      if (i + 1 == argc) zoUsageError(kTool, "--record needs a file");
      record = argv[++i];
    } else if (arg == "--profile") {
      if (i + 1 == argc) zoUsageError(kTool, "--profile needs a file");
      profile = argv[++i];
    } else if (arg == "--fullscreen") {
      args.push_back("-fullscreen");
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-fullscreen" && arg != "--dev-link") {
      zoStandardOption(kTool, arg);
      zoUsageError(kTool, "unknown option " + arg);
    } else {
      args.push_back(argv[i]);
    }
  }
  static ZOClientArgs client_args;
  client_args = zoProcessArgs(static_cast<int>(args.size()), args.data());
  std::string error;
  if (record && !recorder.open(record, client_args.dir, &error)) zoUsageError(kTool, error);
  if (profile && !zoProfileStart(profile, &error)) zoUsageError(kTool, error);
  return zoClientRun(client_args, recorder);
}
