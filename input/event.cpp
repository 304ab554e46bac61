/*
 * Routes input events through the scene graph to the Lua functions attached to its nodes. Work
 * goes in two phases: ZOEventVisitor walks down from a start node, mapping pointer positions into
 * node coordinates, and queues a copy of the event for each handler that hits; Delivery then
 * offers the copies in walk order until one is consumed. Handlers run only after the walk has
 * ended, so they do not disturb it by changing the graph or propagating again. A handler belongs
 * to its node but can outlive it while queued, which execution_pending and orphaned keep track of.
 */
#include "input/event.h"

#include <vector>

#include "base/util.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "object/lua_state.h"
#include "render/scene_node.h"
#include "threed/mesh.h"

ZO_TYPE(ZOEvent, "zo.Event", "zo.Object");

// A node owns its handlers; one still waiting in a propagation's queue when
// the node ends is deleted by the last propagation that holds it.
static void release_handlers(ZOSceneNode* node) {
  if (!node->event_handlers) return;
  for (ZOEventHandler* h : *node->event_handlers) {
    if (h->execution_pending > 0)
      h->orphaned = true;
    else
      delete h;
  }
  delete node->event_handlers;
  // With the pointer cleared, a second call for the same node returns at the top instead of
  // deleting the list twice.
  node->event_handlers = nullptr;
}

static const ZONodeObserver node_handlers{nullptr, nullptr, release_handlers};
// Initialising this flag is what registers the observer, as the program's statics are set up; the
// comma expression supplies its value.
[[maybe_unused]] static const bool node_handlers_observed = (zoAddNodeObserver(&node_handlers), true);

static const ZOEnumVal event_enum_vals[] = {
    {"touch_down", ZO_TOUCH_DOWN}, {"touch_up", ZO_TOUCH_UP}, {"touch_move", ZO_TOUCH_MOVE},
    {"mouse_down", ZO_MOUSE_DOWN}, {"mouse_up", ZO_MOUSE_UP}, {"mouse_move", ZO_MOUSE_MOVE},
    {"key_down", ZO_KEY_DOWN_EVENT}, {"key_up", ZO_KEY_UP_EVENT},     {"text", ZO_TEXT_EVENT},
    {nullptr, 0}};

// Positional constructor fields, in this order.
ZO_FIELD(ZOEvent, x);
ZO_FIELD(ZOEvent, y);
ZO_FIELD(ZOEvent, orig_x);
ZO_FIELD(ZOEvent, orig_y);
ZO_FIELD(ZOEvent, button);
ZO_FIELD(ZOEvent, touch);
ZO_ENUM_FIELD(ZOEvent, key, key_enum_vals);
ZO_ENUM_FIELD(ZOEvent, event, event_enum_vals);
ZO_FIELD_NOT_CTOR_ARG(ZOEvent, is_repeat);

static const char* get_text(ZOObject* o) { return static_cast<ZOEvent*>(o)->text.c_str(); }
// The assignment copies the characters, so the event does not depend on how long the script's
// string lives.
static void set_text(ZOObject* o, const char* text) { static_cast<ZOEvent*>(o)->text = text; }
ZO_ACCESSOR_FIELD_NOT_CTOR_ARG(ZOEvent, text, string, get_text, set_text);

void zoLuaPushEvent(lua_State* L, const ZOEvent& event) { zoLuaNew<ZOEvent>(L, &ZOEvent_type_def, event); }

// --- Handlers ------------------------------------------------------------------

ZOEventHandler::ZOEventHandler(int filter_, const float* area)
    : bb(nullptr), filter(filter_), execution_pending(0), orphaned(false), offered_in(0) {
  // The four floats are copied because callers may pass a local array, as add_handler does.
  if (area) bb = new float[4]{area[0], area[1], area[2], area[3]};
}

ZOEventHandler::~ZOEventHandler() {
  // A queue still counting this handler would be left with a dangling pointer, so deletion has to
  // wait until the count is back to zero.
  if (execution_pending) {
    zoAbort("zoevent", "!execution_pending");
  }
  delete[] bb;
}

static bool inside(const float* bb, float x, float y) { return bb[0] <= x && x <= bb[2] && bb[1] <= y && y <= bb[3]; }

static bool has_all(int bits, int mask) { return (bits & mask) == mask; }

// Enter and exit are worked out from a move's two positions. Take filter 0x514 and an area from 0
// to 10 on both axes: a mouse move (0x504) from (-5, 5) to (5, 5) was out and is in, so the kind
// becomes 0x514 and matches. A move from (4, 5) to (5, 5) leaves 0x504, which lacks 0x010, and
// fails. The caller must restore the kind afterwards.
bool ZOEventHandler::hit(ZOEvent* e) {
  const int pointer_move = ZO_EVENT_POINTER | ZO_EVENT_MOVE;
  if (bb && has_all(e->event, pointer_move)) {
    bool was_in = inside(bb, e->prev_x, e->prev_y), is_in = inside(bb, e->x, e->y);
    const int enter = pointer_move | ZO_EVENT_ENTER, exit = pointer_move | ZO_EVENT_EXIT;
    if (has_all(filter, enter) && !was_in && is_in) {
      e->event |= enter;
      // The device bits still have to agree: a touch enter filter, 0x314, fails on a mouse move
      // because 0x514 lacks 0x200.
      return has_all(e->event, filter);
    }
    // An exit ends outside the area, so it has to return here; the position test at the end would
    // reject it.
    if (has_all(filter, exit) && was_in && !is_in) {
      e->event |= exit;
      return has_all(e->event, filter);
    }
  }
  if (!has_all(e->event, filter)) return false;
  return !bb || inside(bb, e->x, e->y);
}

namespace {

// A script function attached to a node. The function is referenced from the
// node's userdata; the node only weakly, so the handler never keeps its own
// node alive.
class ZOLuaEventHandler : public ZOEventHandler {
 public:
  ZOLuaEventHandler(int filter, const float* bb, int func, int node)
      : ZOEventHandler(filter, bb), func_ref(func), node_ref(node) {}
  // Only the weak reference is given back; the function's reference is kept with the node's
  // userdata. Without a Lua state there is nothing to release it from.
  ~ZOLuaEventHandler() override {
    if (lua_State* L = zoLuaCallingState()) zoLuaDelWeakRef(L, node_ref);
  }

  bool consume(ZOSceneNode*, ZOEvent* event) override {
    lua_State* L = zoLuaCallingState();
    zoLuaGetWeakRef(L, node_ref);
    int node = lua_gettop(L);
    zoLuaGetRef(L, node, func_ref);
    if (!lua_isfunction(L, -1)) {
      zoAbort("zoevent", "event handler without a function");
    }
    // The script is called as f(event, node). It gets its own copy of the event, so changes it
    // makes are not seen by later handlers.
    zoLuaPushEvent(L, *event);
    lua_pushvalue(L, node);
    lua_call(L, 2, 1);
    // A handler that returns nothing yields nil here and consumes the event. Only an explicit
    // false passes it on; 0 is true in Lua and consumes too.
    bool consumed = lua_isnil(L, -1) || lua_toboolean(L, -1);
    lua_settop(L, node - 1);
    return consumed;
  }

  int func_ref;
  int node_ref;
};

class ZOEventVisitor : public ZOSceneNodeVisitor {
 public:
  ZOEventVisitor(ZOEvent* e, ZOSceneNode* exclusive_node)
      : event(e), enabled(exclusive_node == nullptr), exclusive(exclusive_node) {}

  void visit(ZOSceneNode* node) override {
    // A paused node and everything below it receive nothing.
    if (node->action_speed == 0) return;
    bool was_enabled = enabled;
    // With an exclusive node set, handlers outside its subtree are skipped, but the walk still
    // descends through them to find it. The old value comes back on leaving the node, so siblings
    // stay shut out.
    if (node == exclusive) enabled = true;
    bool captured = false;
    if (enabled && node->event_handlers) {
      for (ZOEventHandler* h : *node->event_handlers) {
        // The queued copy keeps the enter or exit bits that hit() added, while the shared event
        // gets its plain kind back before the next handler is tested.
        int bits = event->event;
        if (h->hit(event)) {
          queue.push_back(*event);
          queue.back().hit_node = node;
          queue.back().hit_handler = h;
          ++h->execution_pending;
          captured = true;
        }
        event->event = bits;
      }
    }
    // A match stops the descent: handlers below this node are not queued, even if the ones here
    // later decline the event. Siblings are still visited.
    if (!captured) {
      bool pointer = (event->event & ZO_EVENT_POINTER) != 0;
      float x = event->x, y = event->y, px = event->prev_x, py = event->prev_y;
      // Both positions must be mapped, since hit() compares them in the same coordinates. If
      // either mapping fails, the children are skipped.
      bool reaches = !pointer || (node->inverse_transform(&event->prev_x, &event->prev_y) &&
                                  node->inverse_transform(&event->x, &event->y));
      if (reaches) node->visit_children(this, true);
      // Undoes the mapping, including one that failed halfway, so that the next sibling starts
      // from the parent's coordinates.
      if (pointer) event->x = x, event->y = y, event->prev_x = px, event->prev_y = py;
    }
    enabled = was_enabled;
  }

  ZOEvent* event;
  bool enabled;
  ZOSceneNode* exclusive;
  std::vector<ZOEvent> queue;
};

// Delivers the collected copies in order until one is consumed; a handler
// that matched more than once is offered the event once, with its first copy.
// Whatever is left when a handler's error unwinds through here is released
// all the same, so no handler stays queued and no orphan is lost.
class Delivery {
 public:
  explicit Delivery(std::vector<ZOEvent>& queue) : queue_(queue), id_(++deliveries) {}
  ~Delivery() {
    for (; next_ < queue_.size(); ++next_) release(queue_[next_].hit_handler);
  }
  void run() {
    bool consumed = false;
    for (; next_ < queue_.size(); ++next_) {
      ZOEvent& copy = queue_[next_];
      ZOEventHandler* h = copy.hit_handler;
      // An orphan's node is gone, so it is passed over. After consumption the loop still runs on,
      // only to release the remaining entries.
      if (!h->orphaned && h->offered_in != id_ && !consumed) {
        h->offered_in = id_;
        consumed = h->consume(copy.hit_node, &copy);
      }
      // The pending count has kept h alive through consume, even if the script destroyed its node.
      // next_ moves on only after this, so when consume throws, the destructor starts with the
      // entry that failed.
      release(h);
    }
  }

 private:
  // This queue is done with one copy. An orphan is deleted once no queue,
  // this one or an enclosing propagation's, holds it any more.
  static void release(ZOEventHandler* h) {
    if (--h->execution_pending == 0 && h->orphaned) delete h;
  }
  static unsigned long long deliveries;
  std::vector<ZOEvent>& queue_;
  const unsigned long long id_;
  size_t next_ = 0;
};

unsigned long long Delivery::deliveries = 0;

}  // namespace

// The exclusive receiver is read once, so a handler that changes it affects later propagations,
// not this one. The visitor is declared first because the delivery's destructor still needs its
// queue.
void zoPropagateEvent(ZOSceneNode* node, ZOEvent* event) {
  ZOEventVisitor visitor(event, zo_exclusive_receiver);
  visitor.visit(node);
  Delivery delivery(visitor.queue);
  delivery.run();
}

// --- Script side ---------------------------------------------------------------

static int add_handler(lua_State* L, int filter) {
  int n = zoLuaCheckNArgs(L, 2);
  ZOSceneNode* node = zo_expect_ZOSceneNode(L, 1);
  if (!lua_isfunction(L, 2)) return luaL_error(L, "argument not a function");
  float area[4];
  bool has_area = n >= 3;
  ZOMesh* mesh = zo_is_ZOMesh(L, 1) ? zo_expect_ZOMesh(L, 1) : nullptr;
  // A mesh's bounding box is the hit area of its enter, exit and down
  // handlers, or of any handler given a margin around it.
  const bool box_filter = has_all(filter, 0x114) || has_all(filter, 0x124) || has_all(filter, 0x101);
  // Two arguments with a box filter mean a margin of 0, and a third argument is the margin: a box
  // from 0 to 10 with margin 2 accepts -2 to 12. A plain move filter such as 0x504 gets no area by
  // default. Four or more arguments give an explicit area, even for a mesh.
  if (mesh && (n == 3 || (n == 2 && box_filter))) {
    float margin = n == 3 ? zoArgFloat(L, 3) : 0;
    has_area = true;
    mesh->ensure_bb_uptodate();
    area[0] = mesh->bb_left - margin;
    area[1] = mesh->bb_bottom - margin;
    area[2] = mesh->bb_right + margin;
    area[3] = mesh->bb_top + margin;
  } else if (has_area) {
    // The order is left, bottom, right, top; sides left out are placed a million units away, which
    // makes them practically open.
    area[0] = zoArgFloat(L, 3);
    area[1] = static_cast<float>(zoArgOptNumber(L, 4, -1000000));
    area[2] = static_cast<float>(zoArgOptNumber(L, 5, 1000000));
    area[3] = static_cast<float>(zoArgOptNumber(L, 6, 1000000));
  }
  int func = zoLuaAddRef(L, 1, 2);
  int weak = zoLuaMakeWeakRef(L, 1);
  // The node takes ownership. The arguments were read before this allocation, so an error in one
  // of them leaks no handler.
  node->add_event_handler(new ZOLuaEventHandler(filter, has_area ? area : nullptr, func, weak));
  lua_settop(L, 1);
  return 1;
}

#define ZO_HANDLER_ENTRY(name, filter)                              \
  int zo_##name(lua_State* L) { return add_handler(L, filter); } \
  ZO_FUNCTION(name, zo_##name);

// Each filter lists the bits an event must have, so fewer bits match more: 0 takes every kind,
// 0x100 both mouse and touch, and 0x500 any mouse action.
ZO_HANDLER_ENTRY(AddEventHandler, 0)
ZO_HANDLER_ENTRY(AddMouseHandler, 0x500)
ZO_HANDLER_ENTRY(AddMouseDownHandler, 0x501)
ZO_HANDLER_ENTRY(AddMouseUpHandler, 0x502)
ZO_HANDLER_ENTRY(AddMouseMoveHandler, 0x504)
ZO_HANDLER_ENTRY(AddMouseEnterHandler, 0x514)
ZO_HANDLER_ENTRY(AddMouseExitHandler, 0x524)
ZO_HANDLER_ENTRY(AddTouchHandler, 0x300)
ZO_HANDLER_ENTRY(AddTouchDownHandler, 0x301)
ZO_HANDLER_ENTRY(AddTouchUpHandler, 0x302)
ZO_HANDLER_ENTRY(AddTouchMoveHandler, 0x304)
ZO_HANDLER_ENTRY(AddTouchEnterHandler, 0x314)
ZO_HANDLER_ENTRY(AddTouchExitHandler, 0x324)
ZO_HANDLER_ENTRY(AddPointerHandler, 0x100)
ZO_HANDLER_ENTRY(AddPointerDownHandler, 0x101)
ZO_HANDLER_ENTRY(AddPointerUpHandler, 0x102)
ZO_HANDLER_ENTRY(AddPointerMoveHandler, 0x104)
ZO_HANDLER_ENTRY(AddPointerEnterHandler, 0x114)
ZO_HANDLER_ENTRY(AddPointerExitHandler, 0x124)
ZO_HANDLER_ENTRY(AddKeyHandler, 0x800)
ZO_HANDLER_ENTRY(AddKeyDownHandler, 0x801)
ZO_HANDLER_ENTRY(AddKeyUpHandler, 0x802)
ZO_HANDLER_ENTRY(AddTextHandler, 0x1000)

int zo_PropagateEvent(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOSceneNode* node = zo_expect_ZOSceneNode(L, 1);
  ZOEvent* event = zo_expect_ZOEvent(L, 2);
  // Handlers fetch their Lua state through zoLuaCallingState, so the scope has to be open before
  // propagation starts.
  ZOLuaCallingScope calling(L);
  zoPropagateEvent(node, event);
  return 0;
}

int zo_MakeSceneNodeExclusive(lua_State* L) {
  int n = zoLuaCheckNArgs(L, 1);
  ZOSceneNode* node = zo_expect_ZOSceneNode(L, 1);
  // Leaving the argument out switches exclusivity on, whereas an explicit nil counts as false and
  // switches it off. Switching off has no effect unless this node is the current receiver.
  bool flag = n < 2 || lua_toboolean(L, 2);
  if (flag) {
    if (node->active == 0) return luaL_error(L, "scene node not active");
    zo_exclusive_receiver = node;
  } else if (zo_exclusive_receiver == node) {
    zo_exclusive_receiver = nullptr;
  }
  return 0;
}

// node:MouseDown(f) is zo.AddMouseDownHandler(node, f), and so on.
ZO_FUNCTION_METHOD(ZOSceneNode, Event, AddEventHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, Mouse, AddMouseHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, MouseDown, AddMouseDownHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, MouseUp, AddMouseUpHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, MouseMove, AddMouseMoveHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, MouseEnter, AddMouseEnterHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, MouseExit, AddMouseExitHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, Touch, AddTouchHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, TouchDown, AddTouchDownHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, TouchUp, AddTouchUpHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, TouchMove, AddTouchMoveHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, TouchEnter, AddTouchEnterHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, TouchExit, AddTouchExitHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, Pointer, AddPointerHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, PointerDown, AddPointerDownHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, PointerUp, AddPointerUpHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, PointerMove, AddPointerMoveHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, PointerEnter, AddPointerEnterHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, PointerExit, AddPointerExitHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, Key, AddKeyHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, KeyDown, AddKeyDownHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, KeyUp, AddKeyUpHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, Text, AddTextHandler);
ZO_FUNCTION_METHOD(ZOSceneNode, PropagateEvent, PropagateEvent);
ZO_FUNCTION_METHOD(ZOSceneNode, Exclusive, MakeSceneNodeExclusive);

ZO_FUNCTION(PropagateEvent, zo_PropagateEvent);
ZO_FUNCTION(MakeSceneNodeExclusive, zo_MakeSceneNodeExclusive);
