// What scripts ask of the window: its title, icon and mouse pointer, and the
// clipboard. The client installs the window's services; without them (a
// host without a window, the headless runner's clipboard) the clipboard is
// a string of the process's own and the rest is accepted and kept nowhere.
#pragma once

#include <lua.hpp>

#include <string>

#include "image/image_buffer.h"

struct ZOWindowServices {
  // Each may be null. Images are passed for the call only: a service keeps
  // a copy of what it needs.
  void (*set_title)(const std::string& utf8);
  // Null restores the system's default.
  void (*set_icon)(const ZOImageBuffer* image);
  // The hot spot is in image pixels from the top-left corner; null restores
  // the system's arrow.
  void (*set_cursor)(const ZOImageBuffer* image, int hot_x, int hot_y);
  std::string (*get_clipboard)();
  void (*set_clipboard)(const std::string& text);
};

// `services` must outlive its use; null removes them.
void zoSetWindowServices(const ZOWindowServices* services);

// The largest icon or pointer image, per side in pixels.
constexpr int kMaxWindowImageSide = 512;

int zo_SetTitle(lua_State* L);
int zo_SetIcon(lua_State* L);
int zo_SetCursor(lua_State* L);
int zo_GetClipboard(lua_State* L);
int zo_SetClipboard(lua_State* L);
