// The desktop client: command line, window, frame loop and stop sequence.
#pragma once

#include <functional>
#include <string>

#include "host/library.h"
#include "input/key.h"


// What the command line asked for: the last argument that is not
// "-fullscreen" or "--dev-link" names the resource directory.
struct ZOClientArgs {
  std::string dir = "data";
  bool fullscreen = false;
  bool dev_link = false;  // run the engine side of the development link
};
ZOClientArgs zoProcessArgs(int argc, const char* const* argv);

// Windowed-mode size for a design size: designs lower than 640 pixels are
// scaled up to a height of 640 keeping their aspect ratio.
void zoComputeWindowSize(float design_width, float design_height, int* width, int* height);

// Longest frame time the simulation is advanced by; a slower frame makes the
// game run slower instead of taking huge steps.
constexpr double kMaxFrameTime = 1.0 / 15;
// Variable steps wait until more than this has accumulated.
constexpr double kMinVariableStep = 0.0025;

// Adds one frame's elapsed time (clamped to kMaxFrameTime) to *accumulated
// and runs the simulation steps it pays for through `advance`: whole fixed
// steps while time is owed, or one variable step of everything accumulated.
void zoStepSimulation(double frame_time, double fixed_step, double* accumulated,
                      const std::function<void(double)>& advance);

// GLFW's Num Lock modifier bit (GLFW_MOD_NUM_LOCK). The browser's GLFW
// (3.2) has no lock-key modifiers: there it never comes, and the keypad's
// arrows and Delete always count as the ordinary keys, as with Num Lock off.
constexpr int kZOModNumLock = 0x0020;

// GLFW key code (and modifier bits) to engine key.
ZOKey zoConvertKey(int glfw_key, int mods);
// The first GLFW key code that converts (with Num Lock on) to the engine
// key of that name; -1 for a name that is no key's.
int zoGlfwKeyFromName(const char* name);

// The window callbacks, in GLFW terms; the headless runner feeds them too.
void zoClientKey(int glfw_key, int action, int mods);
// One typed character (a Unicode code point), as GLFW's character callback
// gives it; or typed text in UTF-8, as an input file gives it.
void zoClientCharacter(unsigned int code_point);
void zoClientText(const std::string& utf8);
void zoClientMouseButton(int glfw_button, int action, float x, float y);
void zoClientMouseMove(float x, float y);
void zoClientResize(int width, int height);

// Sees every input event the client is handed, in GLFW terms and before it
// is delivered: repeats included, Ctrl+F included.
class ZOInputObserver {
 public:
  virtual ~ZOInputObserver() = default;
  virtual void key(int glfw_key, int action, int mods) = 0;
  virtual void text(const std::string& utf8) = 0;
  virtual void mouse_button(int glfw_button, int action, float x, float y) = 0;
  virtual void mouse_move(float x, float y) = 0;
  virtual void resize(int width, int height) = 0;
};
// May be null; a recording sets it.
extern ZOInputObserver* zo_input_observer;

// What differs between the desktop client and the headless runner.
class ZOClientDriver {
 public:
  virtual ~ZOClientDriver() = default;
  // Hidden windows, always windowed, no wall-clock pauses.
  virtual bool headless() const { return false; }
  // A windowed-mode size that replaces the one computed from the design
  // size, when both are positive.
  virtual void window_size(int* width, int* height) {}
  // Seconds on the loop's clock.
  virtual double now() = 0;
  // Around each frame's render; frames are counted from 1.
  virtual void before_render(int frame) {}
  virtual void after_render(int frame) {}
  // After the frame is presented and the window's input delivered, before
  // the simulation catches up.
  virtual void after_present(int frame) {}
  // The time the simulation advances by after this frame (before clamping),
  // given what the loop's clock measured.
  virtual double frame_time(double measured) { return measured; }
  virtual void after_frame(int frame) {}
};

// Runs a game from start-up to stop; the result is the process's exit status.
int zoClientRun(const ZOClientArgs& args, ZOClientDriver& driver);
