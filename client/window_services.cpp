// The window's side of zo.SetTitle, zo.SetIcon, zo.SetCursor and the
// clipboard (host/window_lua.h). Title, icon and pointer are kept here, so
// that a window opened later (at start-up, after Ctrl+F) gets them too.
#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include "client/window.h"
#include "host/window_lua.h"

namespace {

std::string title = "Kelvane";

// An image as GLFW takes it: RGBA bytes, top row first.
struct Rgba {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  bool empty() const { return pixels.empty(); }
};

Rgba to_rgba(const ZOImageBuffer* image) {
  Rgba out;
  if (!image) return out;
  out.width = image->width;
  out.height = image->height;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  for (int r = image->bb_bottom; r <= image->bb_top; ++r) {
    for (int c = image->bb_left; c <= image->bb_right; ++c) {
      const uint32_t p = image->bb_pixels[(r - image->bb_bottom) * image->bb_width() + (c - image->bb_left)];
      unsigned char* q = &out.pixels[(static_cast<size_t>(out.height - 1 - r) * out.width + c) * 4];
      q[0] = static_cast<unsigned char>(p >> 16);
      q[1] = static_cast<unsigned char>(p >> 8);
      q[2] = static_cast<unsigned char>(p);
      q[3] = static_cast<unsigned char>(p >> 24);
    }
  }
  return out;
}

Rgba icon, cursor_image;
int hot_x = 0, hot_y = 0;
GLFWcursor* cursor = nullptr;  // made from cursor_image for the window open now

void apply_title() {
  if (GLFWwindow* w = zoGlfwWindow()) glfwSetWindowTitle(w, title.c_str());
}

void apply_icon() {
#ifndef __EMSCRIPTEN__  // browsers take the page's icon
  GLFWwindow* w = zoGlfwWindow();
  if (!w) return;
  GLFWimage image{icon.width, icon.height, icon.pixels.data()};
  glfwSetWindowIcon(w, icon.empty() ? 0 : 1, icon.empty() ? nullptr : &image);
#endif
}

void apply_cursor() {
#ifndef __EMSCRIPTEN__
  GLFWwindow* w = zoGlfwWindow();
  if (!w) return;
  GLFWcursor* made = nullptr;
  if (!cursor_image.empty()) {
    GLFWimage image{cursor_image.width, cursor_image.height, cursor_image.pixels.data()};
    made = glfwCreateCursor(&image, hot_x, hot_y);
  }
  glfwSetCursor(w, made);
  if (cursor) glfwDestroyCursor(cursor);
  cursor = made;
#endif
}

void set_title(const std::string& utf8) {
  title = utf8;
  apply_title();
}

void set_icon(const ZOImageBuffer* image) {
  icon = to_rgba(image);
  apply_icon();
}

void set_cursor(const ZOImageBuffer* image, int x, int y) {
  cursor_image = to_rgba(image);
  hot_x = x;
  hot_y = y;
  apply_cursor();
}

// The X clipboard belongs to the window: other programs read what was set
// while the window lives and answers them between frames.
std::string get_clipboard() {
  GLFWwindow* w = zoGlfwWindow();
  const char* text = w ? glfwGetClipboardString(w) : nullptr;
  return text ? text : "";
}

void set_clipboard(const std::string& text) {
  if (GLFWwindow* w = zoGlfwWindow()) glfwSetClipboardString(w, text.c_str());
}

const ZOWindowServices window_services{set_title, set_icon, set_cursor, get_clipboard, set_clipboard};
// The headless runner's windows are hidden and its runs must repeat: the
// clipboard stays inside the process.
const ZOWindowServices headless_services{set_title, set_icon, set_cursor, nullptr, nullptr};

}  // namespace

void zoInstallWindowServices(bool own_clipboard) {
  zoSetWindowServices(own_clipboard ? &headless_services : &window_services);
}

void zoApplyWindowLook() {
  apply_title();
  apply_icon();
  apply_cursor();  // replaces the cursor made for the window before
}

void zoForgetWindowLook() {
  title = "Kelvane";
  icon = Rgba();
  cursor_image = Rgba();
  if (cursor) glfwDestroyCursor(cursor);
  cursor = nullptr;
}
