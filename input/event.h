// Events and their propagation through the scene graph to the handlers that
// scripts attach to nodes.
#pragma once

#include <lua.hpp>

#include <string>

#include "input/key.h"
#include "object/object.h"

class ZOSceneNode;
class ZOEventHandler;

ZO_DECLARE_TYPE(ZOEvent);

// Event bits; an event's kind and every handler filter are masks of these.
enum : int {
  ZO_EVENT_DOWN = 0x001,
  ZO_EVENT_UP = 0x002,
  ZO_EVENT_MOVE = 0x004,
  ZO_EVENT_ENTER = 0x010,  // only set during hit tests
  ZO_EVENT_EXIT = 0x020,   // only set during hit tests
  ZO_EVENT_POINTER = 0x100,
  ZO_EVENT_TOUCH = 0x200,
  ZO_EVENT_MOUSE = 0x400,
  ZO_EVENT_KEY = 0x800,
  ZO_EVENT_TEXT = 0x1000,

  ZO_TOUCH_DOWN = 0x301,
  ZO_TOUCH_UP = 0x302,
  ZO_TOUCH_MOVE = 0x304,
  ZO_MOUSE_DOWN = 0x501,
  ZO_MOUSE_UP = 0x502,
  ZO_MOUSE_MOVE = 0x504,
  ZO_KEY_DOWN_EVENT = 0x801,
  ZO_KEY_UP_EVENT = 0x802,
  ZO_TEXT_EVENT = 0x1000,
};

class ZOEvent : public ZOObject {
 public:
  ZOEvent()
      : event(0), orig_x(0), orig_y(0), x(0), y(0), prev_x(0), prev_y(0), touch(0), button(0),
        key(ZO_KEY_UNKNOWN), is_repeat(false), hit_node(nullptr), hit_handler(nullptr) {}
  ZOEvent(const ZOEvent&) = default;
  ZOEvent& operator=(const ZOEvent&) = default;

  int event;             // kind: a mask of event bits
  float orig_x, orig_y;  // world position as the host made it
  float x, y;            // position in the coordinates of the node being visited
  float prev_x, prev_y;  // previous position, mapped along with x, y
  int touch;             // 1 to 8 for touch events
  int button;            // 1 to 8 for mouse button events
  ZOKey key;
  bool is_repeat;        // a key_down that a held key repeats
  std::string text;      // text events: what was typed, UTF-8
  ZOSceneNode* hit_node;         // in a collected copy: the node whose handler matched
  ZOEventHandler* hit_handler;   // in a collected copy: that handler
};

class ZOEventHandler {
 public:
  ZOEventHandler(int filter, const float* bb);
  virtual ~ZOEventHandler();
  // True if the event has been consumed.
  virtual bool consume(ZOSceneNode* node, ZOEvent* event) = 0;
  // May add the enter or exit bits to the event's kind.
  bool hit(ZOEvent* event);

  float* bb;   // left, bottom, right, top (inclusive), or null: anywhere
  int filter;  // bits an event must have
  // Copies of this handler that propagation queues hold: a handler matches
  // more than once when its node is reachable by two paths, and a handler
  // may start a nested propagation that matches it again.
  int execution_pending;
  bool orphaned;  // its node was destroyed while queued; the last queue to let go deletes it
  unsigned long long offered_in;  // the last delivery that offered it an event
};

// Propagates from `node`; the event is modified during the walk and restored.
// A handler's Lua error propagates out (after the walk's bookkeeping is undone).
void zoPropagateEvent(ZOSceneNode* node, ZOEvent* event);

// Pushes a new zo.Event holding a copy of `event`.
void zoLuaPushEvent(lua_State* L, const ZOEvent& event);

int zo_AddEventHandler(lua_State* L);
int zo_AddMouseHandler(lua_State* L);
int zo_AddMouseDownHandler(lua_State* L);
int zo_AddMouseUpHandler(lua_State* L);
int zo_AddMouseMoveHandler(lua_State* L);
int zo_AddMouseEnterHandler(lua_State* L);
int zo_AddMouseExitHandler(lua_State* L);
int zo_AddTouchHandler(lua_State* L);
int zo_AddTouchDownHandler(lua_State* L);
int zo_AddTouchUpHandler(lua_State* L);
int zo_AddTouchMoveHandler(lua_State* L);
int zo_AddTouchEnterHandler(lua_State* L);
int zo_AddTouchExitHandler(lua_State* L);
int zo_AddPointerHandler(lua_State* L);
int zo_AddPointerDownHandler(lua_State* L);
int zo_AddPointerUpHandler(lua_State* L);
int zo_AddPointerMoveHandler(lua_State* L);
int zo_AddPointerEnterHandler(lua_State* L);
int zo_AddPointerExitHandler(lua_State* L);
int zo_AddKeyHandler(lua_State* L);
int zo_AddKeyDownHandler(lua_State* L);
int zo_AddKeyUpHandler(lua_State* L);
int zo_AddTextHandler(lua_State* L);
int zo_PropagateEvent(lua_State* L);
int zo_MakeSceneNodeExclusive(lua_State* L);
