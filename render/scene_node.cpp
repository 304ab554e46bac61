#include "render/scene_node.h"

#include "base/util.h"
#include "object/binding.h"
#include "object/lua_state.h"
#include "render/gl.h"

ZO_TYPE(ZOSceneNode, "zo.SceneNode", "zo.Object");
ZO_TYPE(ZOWrapNode, "zo.Wrap", "zo.SceneNode");
ZO_TYPE(ZOHiddenNode, "zo.Hidden", "zo.Wrap");

// Wrap nodes forward the fields and methods they lack to their child; no
// node may end up inside itself.
[[maybe_unused]] static const bool wrap_forwards = [] {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  zoLuaSetForwardingType(&ZOWrapNode_type_def, offsetof(ZOWrapNode, forward), offsetof(ZOWrapNode, child));
#pragma GCC diagnostic pop
  zoLuaSetAssignmentCheck(zoLuaCheckObjectAssignment);
  return true;
}();

ZOSceneNode* zo_exclusive_receiver = nullptr;

static const ZONodeObserver* observers[4];
static int observer_count = 0;

void zoAddNodeObserver(const ZONodeObserver* observer) {
  if (observer_count == static_cast<int>(sizeof observers / sizeof observers[0]))
    zoAbort("zoscene", "Too many node observers (at most %d)",
            static_cast<int>(sizeof observers / sizeof observers[0]));
  observers[observer_count++] = observer;
}

ZOSceneNode::ZOSceneNode()
    : event_handlers(nullptr), holders(0), active(0), action_speed(1), actions(nullptr) {}

ZOSceneNode::ZOSceneNode(StandIn)
    : ZOObject(StandIn{}), event_handlers(nullptr), holders(0), active(0), action_speed(1), actions(nullptr) {}

ZOSceneNode::~ZOSceneNode() {
  // Active nodes are always reachable (scene roots or parents hold them), so
  // the collector never gets here with one.
  if (active) {
    zoAbort("zoscene", "!active");
  }
  for (int i = 0; i < observer_count; ++i)
    if (observers[i]->destroyed) observers[i]->destroyed(this);
}

void ZOSceneNode::add_event_handler(ZOEventHandler* h) {
  if (!event_handlers) event_handlers = new std::list<ZOEventHandler*>;
  event_handlers->push_front(h);
}

namespace {

class EnterVisitor : public ZOSceneNodeVisitor {
 public:
  explicit EnterVisitor(int n) : n_(n) {}
  void visit(ZOSceneNode* node) override {
    if (zoIsDestroyed(node)) return;  // a finalised child, see ZODestroyedNode
    if (node->active == 0) {
      node->on_activate();
      for (int i = 0; i < observer_count; ++i)
        if (observers[i]->activated) observers[i]->activated(node);
    }
    node->active += n_;
    node->visit_children(this, false);
  }

 private:
  int n_;
};

class ExitVisitor : public ZOSceneNodeVisitor {
 public:
  explicit ExitVisitor(int n) : n_(n) {}
  void visit(ZOSceneNode* node) override {
    if (zoIsDestroyed(node)) return;
    node->visit_children(this, false);
    node->active -= n_;
    if (node->active < 0) {
      zoAbort("zoscene", "node->active >= 0");
    }
    if (node->active == 0) {
      for (int i = 0; i < observer_count; ++i)
        if (observers[i]->deactivated) observers[i]->deactivated(node);
      node->on_deactivate();
      if (zo_exclusive_receiver == node) zo_exclusive_receiver = nullptr;
    }
  }

 private:
  int n_;
};

class SpeedVisitor : public ZOSceneNodeVisitor {
 public:
  explicit SpeedVisitor(float speed) : speed_(speed) {}
  void visit(ZOSceneNode* node) override {
    node->action_speed = speed_;
    node->visit_children(this, false);
  }

 private:
  float speed_;
};

// Stops at the first sighting of the target; the graph has no cycles, since
// attaching refuses them.
class ReachVisitor : public ZOSceneNodeVisitor {
 public:
  explicit ReachVisitor(const ZOSceneNode* target) : target_(target) {}
  void visit(ZOSceneNode* node) override {
    if (found) return;
    if (node == target_) {
      found = true;
      return;
    }
    node->visit_children(this, false);
  }
  bool found = false;

 private:
  const ZOSceneNode* target_;
};

// What a finalised node leaves in its memory: a node that draws nothing, has
// no children, takes no events and is never activated. A parent whose
// finaliser has not run yet can still point at it (the collector finalises
// a parent and its children in one collection, in no order that protects
// the parent, and another object's finaliser can draw or attach the parent
// in between).
class ZODestroyedNode final : public ZOSceneNode {
 public:
  ZODestroyedNode() : ZOSceneNode(StandIn{}) {}
  bool inverse_transform(float*, float*) override { return false; }
};

// A node finalised while active was attached again by a finaliser that ran
// before its own: it leaves the scene first, so that its subtree is
// deactivated as when it is detached.
void leave_scene(ZOObject* o) {
  auto* node = static_cast<ZOSceneNode*>(o);
  if (!node->active) return;
  ExitVisitor v(node->active);
  v.visit(node);
}

void make_destroyed_node(void* memory) { new (memory) ZODestroyedNode(); }

[[maybe_unused]] const bool destroyed_nodes_stay_nodes = [] {
  zoLuaSetDestroyedStandIn(&ZOSceneNode_type_def, leave_scene, make_destroyed_node, sizeof(ZODestroyedNode));
  return true;
}();

}  // namespace

void ZOSceneNode::enter(ZOSceneNode* parent) {
  if (parent) ++holders;
  if (parent && !parent->active) return;
  EnterVisitor v(parent ? parent->active : 1);
  v.visit(this);
}

void ZOSceneNode::exit(ZOSceneNode* parent) {
  if (parent) --holders;
  if (parent && !parent->active) return;
  ExitVisitor v(parent ? parent->active : 1);
  v.visit(this);
}

bool ZOSceneNode::reaches(const ZOSceneNode* node) {
  ReachVisitor v(node);
  v.visit(this);
  return v.found;
}

void ZOWrapNode::draw() {
  if (child) child->draw();
}

void ZOWrapNode::visit_children(ZOSceneNodeVisitor* v, bool) {
  if (child) v->visit(child);
}

void ZOWrapNode::set_child(ZOSceneNode* node) {
  ++zo_forward_generation;  // fields found below this node may be elsewhere now
  if (child) child->exit(this);
  child = node;
  if (child) child->enter(this);
}

void zoLuaCheckObjectAssignment(lua_State* L, int owner, int value) {
  if (!zo_is_ZOSceneNode(L, owner) || !zo_is_ZOSceneNode(L, value)) return;
  auto* parent = static_cast<ZOSceneNode*>(lua_touserdata(L, owner));
  auto* node = static_cast<ZOSceneNode*>(lua_touserdata(L, value));
  // A node that no container holds is in nobody's subtree, so only the node
  // itself could close a cycle; this keeps building scenes bottom-up cheap.
  bool cycle = node == parent || (parent->holders > 0 && node->reaches(parent));
  if (cycle) luaL_error(L, "A scene node cannot contain itself");
}

// --- Script side ---------------------------------------------------------------

// The registry key of the scene roots table.
static char scene_roots_key;

static void push_scene_roots(lua_State* L) { zoLuaPushRegistryTable(L, &scene_roots_key); }

static ZOSceneNode* check_node(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  return zo_expect_ZOSceneNode(L, 1);
}

static int zo_SceneNode_Activate(lua_State* L) {
  ZOSceneNode* node = check_node(L);
  push_scene_roots(L);
  lua_pushvalue(L, 1);
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) return luaL_error(L, "Scene node already active");
  lua_pop(L, 1);
  lua_pushvalue(L, 1);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  node->enter(nullptr);
  return 0;
}

static int zo_SceneNode_Deactivate(lua_State* L) {
  ZOSceneNode* node = check_node(L);
  push_scene_roots(L);
  lua_pushvalue(L, 1);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) return luaL_error(L, "Scene node not active");
  lua_pop(L, 1);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  lua_rawset(L, -3);
  node->exit(nullptr);
  return 0;
}

static void set_speed(ZOSceneNode* node, float speed) {
  SpeedVisitor v(speed);
  v.visit(node);
}

static int zo_SceneNode_Pause(lua_State* L) {
  set_speed(check_node(L), 0);
  return 0;
}

static int zo_SceneNode_Resume(lua_State* L) {
  set_speed(check_node(L), 1);
  return 0;
}

void zoDeactivateAllScenes(lua_State* L) {
  push_scene_roots(L);
  for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1))
    static_cast<ZOSceneNode*>(lua_touserdata(L, -2))->exit(nullptr);
  lua_pop(L, 1);
}

static float get_action_speed(ZOObject* o) { return static_cast<ZOSceneNode*>(o)->action_speed; }
static void set_action_speed(ZOObject* o, float speed) { set_speed(static_cast<ZOSceneNode*>(o), speed); }

ZO_ACCESSOR_FIELD_NOT_CTOR_ARG(ZOSceneNode, action_speed, float, get_action_speed, set_action_speed);
ZO_METHOD(ZOSceneNode, Activate, zo_SceneNode_Activate);
ZO_METHOD(ZOSceneNode, Deactivate, zo_SceneNode_Deactivate);
ZO_METHOD(ZOSceneNode, Pause, zo_SceneNode_Pause);
ZO_METHOD(ZOSceneNode, Resume, zo_SceneNode_Resume);

static ZOObject* get_child(ZOObject* o) { return static_cast<ZOWrapNode*>(o)->child; }
static void set_child(ZOObject* o, ZOObject* child) {
  static_cast<ZOWrapNode*>(o)->set_child(static_cast<ZOSceneNode*>(child));
}

ZO_OBJECT_FIELD(ZOWrapNode, child, ZOSceneNode, get_child, set_child);

ZO_FUNCTION_METHOD(ZOSceneNode, Draw, DrawSceneNode);
