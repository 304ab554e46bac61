// kelvane-headless: runs a game like kelvane, in a hidden window and on a
// simulated clock, so that runs repeat exactly. For tests and CI.
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "client/client.h"
#include "client/debugging.h"
#include "client/record.h"
#include "client/replay.h"
#include "host/library.h"
#include "profile/profile.h"

namespace {

// Help text only: nothing here is parsed, so a changed option has to be changed in main's loop as
// well. ZO_DEBUG_OPTIONS_HELP is a string literal that joins the one before it, which is why no
// comma separates them.
const ZOTool kTool = {
    "kelvane-headless",
    "usage: kelvane-headless [--frames N] [--dt SECONDS] [--capture FRAME:FILE.png]...\n"
    "                        [--input FILE | --replay FILE] [--record FILE] [--size WIDTHxHEIGHT]\n"
    "                        [--profile FILE]\n"
    "                        [-fullscreen] [--dev-link] [--dap | --dap-port PORT]\n"
    "                        [GAME_DIR]\n",
    "Runs the game in GAME_DIR (default: ./data) like kelvane, in a hidden window and\n"
    "on a simulated clock, so that every run is the same. Exits with the engine's\n"
    "status: 0 after a normal stop, 1 after a script error, 2 for a bad option.\n",
    "  --frames N       stop after N frames (default: when the game quits)\n"
    "  --dt SECONDS     the time each frame takes (default 1/60)\n"
    "  --capture FRAME:FILE.png\n"
    "                   save the window to FILE.png after frame FRAME is drawn\n"
    "                   (frames count from 1); may be given more than once\n"
    "  --size WIDTHxHEIGHT\n"
    "                   open the window at that size instead of the design's\n"
    "  --input FILE     feed the input events of FILE, each before its frame is drawn\n"
    "  --replay FILE    replay a recording made with --record, frame for frame\n"
    "  --record FILE    record the run as kelvane --record does\n"
    "  --profile FILE   write a trace of the run to FILE as kelvane --profile does\n"
    "                   (times are the real clock's)\n"
    "  --dev-link       run the engine's end of the development link (kelvane-push)\n"
    "  -fullscreen, --fullscreen\n"
    "                   zo.IsFullScreen() returns true while config.lua runs\n"
    ZO_DEBUG_OPTIONS_HELP};

// Callers count on this not returning: after a missing value they go straight on to argv[++i].
[[noreturn]] void fail(const std::string& message) { zoUsageError(kTool, message); }

// Main writes the --size result straight into width and height before the run starts.
class Headless : public ZOSimulatedDriver {
 public:
  int width = 0, height = 0;  // 0: the size the game's design asks for

  // A bad line ends the program when the run reaches it.
  void input_error(const std::string& message) override { fail(message); }

  bool headless() const override { return true; }
  void window_size(int* w, int* h) override {
    // With no --size both stay 0 and *w and *h are left as the caller set them.
    if (width > 0 && height > 0) *w = width, *h = height;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Headless driver;
  std::vector<std::string> given(argv + 1, argv + argc);
  // Has to come before the parsing below: with --dap the editor's launch arguments replace those
  // in `given`, and the loop then reads them as if they had been typed.
  zoClientTakeDebugOptions(kTool, true, &given);
  std::vector<char*> arg_pointers{argv[0]};
  // These point into the strings of `given`, and record, profile and client_args later keep the
  // same pointers, so `given` must not change from here on. No null pointer ends the new argv;
  // only argc bounds it.
  for (std::string& a : given) arg_pointers.push_back(&a[0]);
  argc = static_cast<int>(arg_pointers.size());
  argv = arg_pointers.data();
  const char* record = nullptr;
  const char* profile = nullptr;
  std::vector<const char*> client_args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    std::string error;
    // Takes `i` by address so that it can step over an option's value. Negative means a bad
    // option, positive one it took, and 0 leaves the argument to the tests below.
    const int taken = driver.take_option(argc, argv, &i, &error);
    if (taken < 0) fail(error);
    if (taken > 0) {
      continue;
    } else if (arg == "--size") {
      // "640x480" gives 640 and 480; "640" alone fills one number and fails, as does "0x480". Each
      // side may be 1 to 16384.
      if (!has_value || sscanf(argv[++i], "%dx%d", &driver.width, &driver.height) != 2 || driver.width < 1 ||
          driver.height < 1 || driver.width > 16384 || driver.height > 16384)
        fail("--size needs WIDTHxHEIGHT in pixels");
    } else if (arg == "--record") {
      if (!has_value) fail("--record needs a file");
      record = argv[++i];
    } else if (arg == "--profile") {
      if (!has_value) fail("--profile needs a file");
      profile = argv[++i];
    } else if (arg == "--fullscreen") {
      // zoProcessArgs knows only the single-dash spelling and would take this one for the resource
      // directory.
      client_args.push_back("-fullscreen");
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-fullscreen" && arg != "--dev-link") {
      // The unknown-option error is reached only when this call returns. A lone "-" does not get
      // here and is passed on as a directory.
      zoStandardOption(kTool, arg);
      fail("unknown option " + arg);
    } else {
      client_args.push_back(argv[i]);
    }
  }
  // A recording keeps a window's order of input and steps, which --input
  // does not follow; a replay does.
  if (record && driver.has_input() && !driver.replays()) fail("--record goes with --replay, not with --input");
  std::string error;
  if (!driver.open_input(&error)) fail(error);
  ZOClientArgs args = zoProcessArgs(static_cast<int>(client_args.size()), client_args.data());
  // The recorder wraps the driver and is what the loop talks to even without --record; only open()
  // depends on that option.
  ZORecorder recorder(driver);
  if (record && !recorder.open(record, args.dir, &error)) fail(error);
  if (profile && !zoProfileStart(profile, &error)) fail(error);
  int status = zoClientRun(args, recorder);
  // A failed capture turns status 0 into 1; a status that is already nonzero is kept.
  return status == 0 && driver.capture_failed ? 1 : status;
}
