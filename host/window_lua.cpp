#include "host/window_lua.h"

#include <cstring>
#include <memory>

#include "base/resource.h"
#include "host/game_files_lua.h"
#include "image/png.h"
#include "object/arguments.h"
#include "object/binding.h"

static const ZOWindowServices* services = nullptr;
// The clipboard when the services have none.
static std::string own_clipboard;

void zoSetWindowServices(const ZOWindowServices* s) { services = s; }

// Argument `index` as text without zero bytes, which neither a title nor
// the system's clipboard can hold.
static std::string text_arg(lua_State* L, int index) {
  size_t length;
  const char* text = zoLuaExpectString(L, index, "Expecting a string argument");
  text = lua_tolstring(L, index, &length);
  if (strlen(text) != length) luaL_error(L, "The text holds a zero byte");
  return std::string(text, length);
}

// zo.SetTitle(text)
int zo_SetTitle(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  const std::string title = text_arg(L, 1);
  if (services && services->set_title) services->set_title(title);
  return 0;
}

// The PNG file of the game named by argument 1, decoded; raises for a name
// outside the game, a file that is no image and an image too large for a
// window's icon or pointer.
static std::unique_ptr<ZOImageBuffer> window_image(lua_State* L) {
  const std::string name = zoLuaGameNameArg(L, 1, "PNG file");
  std::unique_ptr<ZOImageBuffer> image(zoReadImage(zoResourcePath(name.c_str(), "").c_str(), name.c_str()));
  if (!image) luaL_error(L, "Cannot read the image %s", name.c_str());
  if (image->width > kMaxWindowImageSide || image->height > kMaxWindowImageSide) {
    const int width = image->width, height = image->height;
    image.reset();
    luaL_error(L, "The image %s is %dx%d pixels: at most %d on each side", name.c_str(), width, height,
               kMaxWindowImageSide);
  }
  return image;
}

// zo.SetIcon(file) or zo.SetIcon(nil)
int zo_SetIcon(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  if (lua_isnil(L, 1)) {
    if (services && services->set_icon) services->set_icon(nullptr);
    return 0;
  }
  std::unique_ptr<ZOImageBuffer> image = window_image(L);
  if (services && services->set_icon) services->set_icon(image.get());
  return 0;
}

// zo.SetCursor(file, hot_x, hot_y) or zo.SetCursor(nil)
int zo_SetCursor(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  if (lua_isnil(L, 1)) {
    if (services && services->set_cursor) services->set_cursor(nullptr, 0, 0);
    return 0;
  }
  const lua_Integer hot_x = lua_isnoneornil(L, 2) ? 0 : zoArgInteger(L, 2);
  const lua_Integer hot_y = lua_isnoneornil(L, 3) ? 0 : zoArgInteger(L, 3);
  std::unique_ptr<ZOImageBuffer> image = window_image(L);
  if (hot_x < 0 || hot_y < 0 || hot_x >= image->width || hot_y >= image->height) {
    const int width = image->width, height = image->height;
    image.reset();
    return luaL_error(L, "The hot spot (%d, %d) is outside the %dx%d image", static_cast<int>(hot_x),
                      static_cast<int>(hot_y), width, height);
  }
  if (services && services->set_cursor)
    services->set_cursor(image.get(), static_cast<int>(hot_x), static_cast<int>(hot_y));
  return 0;
}

// zo.GetClipboard() -> text; "" when the clipboard holds no text.
int zo_GetClipboard(lua_State* L) {
  const std::string text = services && services->get_clipboard ? services->get_clipboard() : own_clipboard;
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// zo.SetClipboard(text)
int zo_SetClipboard(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  std::string text = text_arg(L, 1);
  if (services && services->set_clipboard)
    services->set_clipboard(text);
  else
    own_clipboard.swap(text);
  return 0;
}

ZO_FUNCTION(SetTitle, zo_SetTitle);
ZO_FUNCTION(SetIcon, zo_SetIcon);
ZO_FUNCTION(SetCursor, zo_SetCursor);
ZO_FUNCTION(GetClipboard, zo_GetClipboard);
ZO_FUNCTION(SetClipboard, zo_SetClipboard);
