/*
 * Keeps one GLFW window and its GL context behind a static pointer that the other functions act
 * on. A run initialises the window system, opens the window, then installs the callbacks; these
 * attach to the window open at that moment, so a reopened one needs them installed again. Input
 * flows from the event polling in zoSwapBuffers() through the small handlers to the client's input
 * functions.
 */
#include "client/window.h"

// GLEW before GLFW, which would otherwise declare GL itself.
#include "render/gl_flavour.h"

#include <GLFW/glfw3.h>

#include "client/client.h"
#include "render/gl.h"

static GLFWwindow* window = nullptr;

bool zoWindowSystemInit() { return glfwInit() == GLFW_TRUE; }

void zoWindowSystemTerminate() {
  // Must come before glfwTerminate(): it destroys the cursor, which GLFW can do only while
  // initialised.
  zoForgetWindowLook();
  glfwTerminate();
  window = nullptr;
}

void zoGetDesktopSize(int* width, int* height) {
  const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
  *width = mode ? mode->width : 0;
  *height = mode ? mode->height : 0;
}

bool zoOpenWindow(const ZOWindowParams& p) {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  // Hints persist from one window to the next, so each opening starts from the defaults.
  glfwDefaultWindowHints();
  // At the desktop's size and channel depths, a fullscreen window keeps the current video mode
  // instead of switching it.
  if (mode) {
    glfwWindowHint(GLFW_RED_BITS, mode->redBits);
    glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
  }
  glfwWindowHint(GLFW_ALPHA_BITS, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_VISIBLE, p.visible ? GLFW_TRUE : GLFW_FALSE);
  window = glfwCreateWindow(p.width, p.height, p.title, p.fullscreen ? monitor : nullptr, nullptr);
  if (!window) return false;
  glfwMakeContextCurrent(window);
  zoForgetWindowDepth();
  glfwSwapInterval(p.vsync ? 1 : 0);
  glfwSetInputMode(window, GLFW_CURSOR, p.show_cursor ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
#ifdef GLFW_LOCK_KEY_MODS
  // Lets the key conversion tell the keypad's arrows from its digits.
  glfwSetInputMode(window, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
#endif
  // The kept title replaces p.title here, and an icon or pointer set before this window existed
  // reaches it.
  zoApplyWindowLook();
  return true;
}

void zoCloseWindow() {
  if (window) glfwDestroyWindow(window);
  window = nullptr;
}

bool zoWindowIsOpen() { return window && !glfwWindowShouldClose(window); }

void zoClearWindow() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void zoSwapBuffers() {
  glfwSwapBuffers(window);
  glfwPollEvents();
}

void zoGetWindowSize(int* width, int* height) { glfwGetWindowSize(window, width, height); }

double zoGetTime() { return glfwGetTime(); }

GLFWwindow* zoGlfwWindow() { return window; }

static void on_key(GLFWwindow*, int key, int, int action, int mods) {
  zoClientKey(key, action, mods);
}

static void on_character(GLFWwindow*, unsigned int code_point) { zoClientCharacter(code_point); }

static void on_mouse_button(GLFWwindow* w, int button, int action, int) {
  double x, y;
  // GLFW's button event carries no position, so it is asked for here.
  glfwGetCursorPos(w, &x, &y);
  zoClientMouseButton(button, action, static_cast<float>(x), static_cast<float>(y));
}

static void on_cursor(GLFWwindow*, double x, double y) {
  zoClientMouseMove(static_cast<float>(x), static_cast<float>(y));
}

static void on_resize(GLFWwindow*, int width, int height) { zoClientResize(width, height); }

void zoInstallWindowCallbacks(bool resize) {
  glfwSetKeyCallback(window, on_key);
  glfwSetCharCallback(window, on_character);
  glfwSetMouseButtonCallback(window, on_mouse_button);
  glfwSetCursorPosCallback(window, on_cursor);
  // Null also removes a size callback installed on this window earlier.
  glfwSetWindowSizeCallback(window, resize ? on_resize : nullptr);
}
