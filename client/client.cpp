#include "client/client.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <malloc.h>
#include <signal.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "base/game_files.h"
#include "base/resource.h"
#include "base/trace.h"
#include "base/util.h"
#include "client/error_screen.h"
#include "client/window.h"
#ifndef __EMSCRIPTEN__
#include "client/debugging.h"
#include "debug/debugger.h"
#include "host/engine_link.h"
#endif
#include "host/lua_host.h"
#include "host/window_lua.h"
#include "image/utf8.h"
#include "input/entry.h"
#include "object/object.h"
#include "object/state.h"
#include "profile/profile.h"
#include "render/gl.h"
#include "render/overlay.h"
#include "render/screen.h"

ZOInputObserver* zo_input_observer = nullptr;

// While a debugger holds the game stopped its window is still served, but
// the game hears of no input (a stop is not a frame, and its script cannot
// run), and a new size reaches it once it goes on.
static bool input_held() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  return zoDebuggerStopped();
#endif
}
static bool resize_held = false;
static int held_width, held_height;

// Mode of the window that is open now.
static bool fullscreen = false;
static int window_width = 960, window_height = 640;
static const char* const title = "Kelvane";

ZOClientArgs zoProcessArgs(int argc, const char* const* argv) {
  ZOClientArgs args;
  // An executable with a game appended runs that game; a game named on the
  // command line still comes first.
  const std::string fused = zoFusedGamePath();
  if (!fused.empty()) args.dir = fused;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-fullscreen") == 0)
      args.fullscreen = true;
    else if (strcmp(argv[i], "--dev-link") == 0)
      args.dev_link = true;
    else
      args.dir = argv[i];
  }
  return args;
}

void zoComputeWindowSize(float w, float h, int* width, int* height) {
  if (h < 640) {
    *width = static_cast<int>(w / h * 640);
    *height = 640;
  } else {
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
  }
}

void zoStepSimulation(double frame_time, double fixed_step, double* accumulated,
                      const std::function<void(double)>& advance) {
  *accumulated += std::min(kMaxFrameTime, frame_time);
  if (fixed_step > 0) {
    // Ends at most 0 and above -fixed_step: the overshoot is paid back by
    // the next frame.
    while (*accumulated > 0) {
      advance(fixed_step);
      *accumulated -= fixed_step;
    }
  } else if (*accumulated > kMinVariableStep) {
    advance(*accumulated);
    *accumulated = 0;
  }
}

// Runs the engine's own shortcut for a key press, if it is one; the game
// sees neither the press nor its repeats and release (a game that pauses on
// Esc must not pause on the way out).
static bool engine_shortcut(int glfw_key, ZOKey key, int mods) {
  if ((mods & GLFW_MOD_CONTROL) == 0) return false;
  if (glfw_key == GLFW_KEY_ESCAPE) {
    zo_quit = true;
    return true;
  }
  if (key == ZO_KEY_A + ('F' - 'A')) {
    zo_fullscreen = !zo_fullscreen;
    return true;
  }
  return false;
}

void zoClientKey(int glfw_key, int action, int mods) {
  if (input_held()) return;
  // F3 is the engine's: it turns the frame overlay's pages, and neither the
  // game nor a recording sees its press or release.
  if (glfw_key == GLFW_KEY_F3) {
    if (action == GLFW_PRESS) zoCycleOverlay();
    return;
  }
  if (zo_input_observer) zo_input_observer->key(glfw_key, action, mods);
  ZOKey key = zoConvertKey(glfw_key, mods);
  // Physical keys whose last press was a shortcut. A press decides afresh,
  // as a release may never come (Ctrl+F opens a new window).
  static bool shortcut_held[GLFW_KEY_LAST + 1];
  const bool named = glfw_key >= 0 && glfw_key <= GLFW_KEY_LAST;
  if (named && action == GLFW_PRESS) shortcut_held[glfw_key] = engine_shortcut(glfw_key, key, mods);
  if (named && shortcut_held[glfw_key]) return;
  if (action == GLFW_PRESS)
    zoLuaKeyDown(key);
  else if (action == GLFW_REPEAT)
    zoLuaKeyDown(key, true);
  else if (action == GLFW_RELEASE)
    zoLuaKeyUp(key);
}

void zoClientCharacter(unsigned int code_point) {
  // GLFW gives Unicode scalar values only; anything else is dropped rather
  // than handed on as bytes that are not UTF-8.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return;
  std::string text;
  zoUtf8Append(&text, code_point);
  zoClientText(text);
}

void zoClientText(const std::string& utf8) {
  if (input_held()) return;
  if (zo_input_observer) zo_input_observer->text(utf8);
  zoLuaText(utf8);
}

void zoClientMouseButton(int glfw_button, int action, float x, float y) {
  if (input_held()) return;
  if (zo_input_observer) zo_input_observer->mouse_button(glfw_button, action, x, y);
  int button = glfw_button >= 0 && glfw_button <= 7 ? glfw_button + 1 : 0;
  if (action == GLFW_PRESS)
    zoLuaMouseDown(button, x, y);
  else
    zoLuaMouseUp(button, x, y);
}

void zoClientMouseMove(float x, float y) {
  if (input_held()) return;
  if (zo_input_observer) zo_input_observer->mouse_move(x, y);
  zoLuaMouseMove(x, y);
}

void zoClientResize(int width, int height) {
  if (input_held()) {
    resize_held = true;
    held_width = width, held_height = height;
    return;
  }
  resize_held = false;
  zoForgetWindowDepth();
  if (zo_input_observer) zo_input_observer->resize(width, height);
  zoLuaResizeWindow(static_cast<float>(width), static_cast<float>(height));
}

#ifdef __EMSCRIPTEN__
// A page has no process to end: a script error stops the game, the canvas
// shows the error screen, and the console has the message (logged already).
static void on_script_error(const std::string&, const std::string&) {
  zoAudioSuspend();
  zoLog("The game stopped on this error; reload the page to run it again.");
}
#else
// With the development link a script error stops the game instead of the
// process: the window shows the error, the tool gets it, and the reset the
// tool sends with its next push runs the game again.
static void on_script_error(const std::string& message, const std::string& traceback) {
  zoAudioSuspend();
  zoLog("The game stopped on this error; the next push from the development tool runs it again.");
  zoDevLinkReportError(message, traceback);
}
#endif

#ifndef __EMSCRIPTEN__
// Ctrl+C or a kill while a profile is written ends the run the way closing
// the window does, so that the trace is completed; a second one, or one
// while no profile is written, ends the process as it always did.
static void stop_on_signal(int signal_number) {
  if (!zo_trace_on || zo_quit) {
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
    return;
  }
  zo_quit = true;
}

static void catch_stop_signals() {
  for (int s : {SIGINT, SIGTERM}) ::signal(s, stop_on_signal);
}

// A stopped game's frame in the desktop window: nothing moves, so the loop
// need not outrun the screen (a window without vertical sync would spin).
constexpr int kErrorScreenPauseMs = 30;
#endif

static void setup_window(ZOClientDriver& driver) {
  int width = window_width, height = window_height;
  bool full = fullscreen && !driver.headless();
  if (full) zoGetDesktopSize(&width, &height);
  ZOWindowParams params{width, height, full, !driver.headless(), zo_vsync, zo_show_mouse_cursor, title};
  if (!zoOpenWindow(params)) {
    fputs("Failed to create window\n", stderr);
    zoWindowSystemTerminate();
    exit(1);
  }
#ifndef __EMSCRIPTEN__
  // Half a second of blank frames while the window system settles (a page's
  // canvas is there at once, and a page must not block).
  for (int i = 0; i < 5; ++i) {
    zoClearWindow();
    zoSwapBuffers();
    if (!driver.headless()) zoSleep(100);
  }
#endif
  int w, h;
  zoGetWindowSize(&w, &h);
  zoLuaResizeWindow(static_cast<float>(w), static_cast<float>(h));
  zoForgetHeldInput();
  zoInstallWindowCallbacks(!full);
}

namespace {

// What the frame loop keeps between frames.
struct Loop {
  const ZOClientArgs* args;
  ZOClientDriver* driver;
  double previous = 0;
  double accumulated = 0;
  int frame = 0;
};

// One frame: the body of the desktop's loop, and what the browser calls
// once per animation frame. False once the game is to stop.
bool run_frame(Loop& loop) {
  ZOClientDriver& driver = *loop.driver;
  const int frame = ++loop.frame;
  if (zo_quit || !zoWindowIsOpen()) {
    zo_quit = true;
    return false;
  }
  if (zo_fullscreen != fullscreen) {
#ifdef __EMSCRIPTEN__
    // A page's canvas stays as the page lays it out.
    zo_fullscreen = fullscreen;
#else
    if (!zoLuaHasFailed()) zoSaveState();
    zoLuaReset();
    zoCloseWindow();
    fullscreen = zo_fullscreen;
    setup_window(driver);
#endif
  }
#ifndef __EMSCRIPTEN__
  // Files, resets and suspensions from the development tool land here,
  // between two frames.
  if (loop.args->dev_link) zoDevLinkFrame();
  zoDebuggerFrame();
#endif
  if (resize_held) zoClientResize(held_width, held_height);
  ZOTraceScope frame_span("frame");
  driver.before_render(frame);
  {
    ZOTraceScope scope("draw");
    zoLuaRender();
    if (zoLuaHasFailed()) zoDrawErrorScreen(zoLuaFailureMessage(), zoLuaFailureTraceback());
    zoOverlayFrame();
  }
  driver.after_render(frame);
#ifndef __EMSCRIPTEN__
  zoClientHoldFrame();
#endif
  {
    ZOTraceScope scope("present");
    zoSwapBuffers();
  }
  driver.after_present(frame);
  double now = driver.now();
  {
    ZOTraceScope scope("update");
    zoStepSimulation(driver.frame_time(now - loop.previous), zo_fixed_update_time, &loop.accumulated, zoLuaAdvance);
  }
  loop.previous = now;
  zoProfileFrame();
  driver.after_frame(frame);
#ifndef __EMSCRIPTEN__
  if (zoLuaHasFailed() && !driver.headless()) zoSleep(kErrorScreenPauseMs);
#endif
  return !zo_quit;
}

int stop(const ZOClientArgs& args) {
#ifndef __EMSCRIPTEN__
  if (args.dev_link) zoDevLinkStop();
  zoDebuggerEnd(0);
#endif
  std::string error;
  if (!zoProfileStop(&error)) zoLog("%s", error.c_str());
  // A game stopped by an error keeps the state it last saved.
  if (!zoLuaHasFailed()) zoSaveState();
  zoLuaTeardown();
  zoLuaSetErrorHandler(nullptr);
  zoSetWindowServices(nullptr);
  if (zoNumLiveObjects() != 0) fprintf(stderr, "ERROR: num live objects not zero (%d in fact)\n", zoNumLiveObjects());
  zoWindowSystemTerminate();
  return 0;
}

#ifdef __EMSCRIPTEN__
void browser_frame(void* data) {
  Loop& loop = *static_cast<Loop*>(data);
  if (run_frame(loop)) return;
  emscripten_cancel_main_loop();
  stop(*loop.args);
}
#endif

}  // namespace

int zoClientRun(const ZOClientArgs& args, ZOClientDriver& driver) {
#ifndef __EMSCRIPTEN__
  // The GL driver allocates and frees megabytes for every large draw; the C
  // library's default would hand that memory back to the system each time
  // and take it again, page fault by page fault, every frame. Keep it.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  // The resource layer keeps the prefix by reference.
  static std::string dir;
  dir = args.dir;
  zo_fullscreen = args.fullscreen;
  zo_quit = false;
  // A game that is not there is reported by the host as before, when it
  // finds no config.lua; one that is there but cannot be read ends here.
  std::string error;
  if (zoFileExists(dir.c_str()) && !zoMountGame(dir, &error)) {
    zoLog("%s", error.c_str());
    return 1;
  }
  zoSetResourcePrefix(dir.c_str());
#ifdef __EMSCRIPTEN__
  zoLuaSetErrorHandler(on_script_error);
#else
  zoLuaSetErrorHandler(args.dev_link ? on_script_error : nullptr);
#endif
  zoInstallWindowServices(driver.headless());
  zoLuaSetup();
  fullscreen = zo_fullscreen;

  float design_width, design_height;
  zoGetDesignScreenSize(&design_width, &design_height);
  zoComputeWindowSize(design_width, design_height, &window_width, &window_height);
  driver.window_size(&window_width, &window_height);

  if (!zoWindowSystemInit()) {
    fputs("Failed to initialize glfw. Aborting.\n", stderr);
    return 1;
  }
  setup_window(driver);
  GLenum err = glewInit();
  if (err != GLEW_OK) {
    fprintf(stderr, "Error: %s\n", glewGetErrorString(err));
    return 1;
  }
#ifndef __EMSCRIPTEN__
  // The renderer's shaders need OpenGL 2.0 (in the browser, WebGL 1).
  if (!GLEW_VERSION_2_0) {
    fputs("Sorry, OpenGL 2.0 is required.\n", stderr);
    return 1;
  }
  if (args.dev_link) zoDevLinkStart();
  catch_stop_signals();
#endif

  static Loop loop;
  loop = Loop{&args, &driver};
  loop.previous = driver.now();
#ifdef __EMSCRIPTEN__
  // The browser calls each frame when it paints (its own vertical sync);
  // this call does not return, and the page keeps the engine running.
  emscripten_set_main_loop_arg(browser_frame, &loop, 0, true);
  return 0;
#else
  while (run_frame(loop)) {
  }
  return stop(args);
#endif
}
