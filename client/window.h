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
