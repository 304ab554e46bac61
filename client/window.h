// The one window and its GL context, behind the operations the client uses.
#pragma once

struct ZOWindowParams {
  int width, height;
  bool fullscreen;  // on the primary monitor at the desktop's size
  bool visible;
  bool vsync;
  bool show_cursor;
  const char* title;
};

bool zoWindowSystemInit();
void zoWindowSystemTerminate();
void zoGetDesktopSize(int* width, int* height);
// Opens the window with a current context; false on failure.
bool zoOpenWindow(const ZOWindowParams& params);
void zoCloseWindow();
// False once the user asked to close the window.
bool zoWindowIsOpen();
void zoClearWindow();
// Presents the frame, then delivers pending input through the callbacks.
void zoSwapBuffers();
void zoGetWindowSize(int* width, int* height);
// Key, button and pointer callbacks; the size callback only when `resize`.
void zoInstallWindowCallbacks(bool resize);
double zoGetTime();

// The open window, or null; for the window's services.
struct GLFWwindow;
GLFWwindow* zoGlfwWindow();

// Window services (client/window_services.cpp): installs them for scripts,
// with the clipboard kept in the process when `own_clipboard`; gives the
// window just opened the title, icon and pointer set so far; and forgets
// them before the window system ends.
void zoInstallWindowServices(bool own_clipboard);
void zoApplyWindowLook();
void zoForgetWindowLook();
