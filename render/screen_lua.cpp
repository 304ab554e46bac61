// The `zo` functions of the screen (the world rectangle, the design size,
// letter-boxing, orientation), of the drawing stacks and of immediate
// drawing: they check the arguments and call the engine, and drawing
// functions do nothing before GL is ready.
#include <string_view>

#include "object/arguments.h"
#include "object/binding.h"
#include "render/drawing_stacks.h"
#include "render/gl.h"
#include "render/immediate_draw.h"
#include "render/screen.h"

// The `zo` function of a drawing call that takes no arguments.
template <void (*draw)()>
int when_gl_ready(lua_State*) {
  if (zoGLReady()) draw();
  return 0;
}

static int zo_PushTint(lua_State* L) {
  zoLuaCheckNArgs(L, 3);
  float alpha = static_cast<float>(zoArgOptNumber(L, 4, 1));
  float r = zoArgFloat(L, 1), g = zoArgFloat(L, 2), b = zoArgFloat(L, 3);
  if (zoGLReady()) zoPushTint(r, g, b, alpha);
  return 0;
}

static int zo_DrawRect(lua_State* L) {
  zoLuaCheckNArgs(L, 4);
  float x1 = zoArgFloat(L, 1), y1 = zoArgFloat(L, 2), x2 = zoArgFloat(L, 3), y2 = zoArgFloat(L, 4);
  if (zoGLReady()) zoDrawRect(x1, y1, x2, y2);
  return 0;
}

static int zo_DrawEllipse(lua_State* L) {
  zoLuaCheckNArgs(L, 4);
  float x = zoArgFloat(L, 1), y = zoArgFloat(L, 2), rx = zoArgFloat(L, 3), ry = zoArgFloat(L, 4);
  if (zoGLReady()) zoDrawEllipse(x, y, rx, ry);
  return 0;
}

static int zo_SetViewPort(lua_State* L) {
  zoLuaCheckNArgs(L, 4);
  zoSetViewPort(zoArgNumber(L, 1), zoArgNumber(L, 2), zoArgNumber(L, 3), zoArgNumber(L, 4));
  return 0;
}

static int zo_SetDesignScreenSize(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  zoSetDesignScreenSize(zoArgNumber(L, 1), zoArgNumber(L, 2));
  return 0;
}

static int zo_SetLetterBox(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zoSetLetterBox(lua_toboolean(L, 1));
  return 0;
}

static int zo_SetOrientation(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  const char* name = lua_tostring(L, 1);
  if (!name) return luaL_error(L, "Invalid orientation: %s", luaL_typename(L, 1));
  std::string_view value = name;
  if (value == "portrait") {
    zoSetDisplayOrientation(ZO_PORTRAIT);
  } else if (value == "landscape") {
    zoSetDisplayOrientation(ZO_LANDSCAPE);
  } else {
    return luaL_error(L, "Invalid orientation: %s", name);
  }
  return 0;
}

ZO_FUNCTION(SetViewPort, zo_SetViewPort);
ZO_FUNCTION(SetDesignScreenSize, zo_SetDesignScreenSize);
ZO_FUNCTION(SetLetterBox, zo_SetLetterBox);
ZO_FUNCTION(SetOrientation, zo_SetOrientation);
ZO_FUNCTION(PushTint, zo_PushTint);
ZO_FUNCTION(PopTint, when_gl_ready<zoPopTint>);
ZO_FUNCTION(PushMatrix, when_gl_ready<zoPushMatrix>);
ZO_FUNCTION(PopMatrix, when_gl_ready<zoPopMatrix>);
ZO_FUNCTION(DrawUnitSquare, when_gl_ready<zoDrawUnitSquare>);
ZO_FUNCTION(DrawUnitCircle, when_gl_ready<zoDrawUnitCircle>);
ZO_FUNCTION(DrawRect, zo_DrawRect);
ZO_FUNCTION(DrawEllipse, zo_DrawEllipse);
