// Scene nodes: the base of everything drawn, activation counting, the wrap
// node that holds one child and the hidden node.
#pragma once

#include <lua.hpp>

#include <list>

#include "object/object.h"

class ZOEventHandler;
class ZOAction;

ZO_DECLARE_TYPE(ZOSceneNode);
ZO_DECLARE_TYPE(ZOWrapNode);
ZO_DECLARE_TYPE(ZOHiddenNode);

class ZOSceneNodeVisitor {
 public:
  virtual ~ZOSceneNodeVisitor() = default;
  virtual void visit(class ZOSceneNode* node) = 0;
};

class ZOSceneNode : public ZOObject {
 public:
  ZOSceneNode();
  ZOSceneNode(const ZOSceneNode&) = delete;
  ZOSceneNode& operator=(const ZOSceneNode&) = delete;
  ~ZOSceneNode() override;

  // Draws the node and, for containers, their children.
  virtual void draw() {}
  // Calls v->visit on each direct child; front-most first when `reverse`.
  virtual void visit_children(ZOSceneNodeVisitor* v, bool reverse) {}
  // Maps a point from the parent's coordinates into the children's, in
  // place; false when the mapping does not exist.
  virtual bool inverse_transform(float* x, float* y) { return true; }
  // The activation count went from 0 to positive / back to 0.
  virtual void on_activate() {}
  virtual void on_deactivate() {}

  // Called on a node just attached under `parent` (null: activated directly).
  // Every container calls it on each attachment, and exit on each detachment.
  void enter(ZOSceneNode* parent);
  // Called on a node about to be detached from `parent` (null: deactivated directly).
  void exit(ZOSceneNode* parent);
  // True if `node` is this node or can be reached from it.
  bool reaches(const ZOSceneNode* node);
  // The node owns the handler from now on; the newest is tested first.
  void add_event_handler(ZOEventHandler* h);

  std::list<ZOEventHandler*>* event_handlers;  // null until the first handler
  int holders;         // container entries that hold this node
  int active;          // number of activation paths; 0 when inactive
  float action_speed;  // time scale of this node's actions; 0 pauses

  // Takes ownership of `a` (whose node must be this one) and schedules it if
  // the node is active; a unique action first cancels the node's actions
  // with the same key. Defined with the actions (action/action.cpp).
  void add_action(ZOAction* a);
  // In order of adding; null until the first action. Owned, except that
  // cancelled actions belong to the action runner.
  std::list<ZOAction*>* actions;

 protected:
  explicit ZOSceneNode(StandIn);  // see zoLuaSetDestroyedStandIn
};

// What the subsystems above the scene graph that keep state on its nodes
// (actions, event handlers) hear of a node: its activation (after
// on_activate), its deactivation (before on_deactivate) and its destruction.
// Any hook may be null.
struct ZONodeObserver {
  void (*activated)(ZOSceneNode* node);
  void (*deactivated)(ZOSceneNode* node);
  void (*destroyed)(ZOSceneNode* node);
};
// Registered once each, at static initialisation; called in the order of
// registration. `observer` must outlive every node.
void zoAddNodeObserver(const ZONodeObserver* observer);

class ZOWrapNode : public ZOSceneNode {
 public:
  void draw() override;
  void visit_children(ZOSceneNodeVisitor* v, bool reverse) override;
  // Exits the old child, enters the new one. The binding keeps the child's
  // userdata alive in the wrap's environment table.
  void set_child(ZOSceneNode* node);

  ZOSceneNode* child;  // may be null
  ZOForwardCache forward{};  // kept by the binding (object/binding.cpp)
};

// Draws nothing, but its child is still activated and receives events.
class ZOHiddenNode : public ZOWrapNode {
 public:
  void draw() override {}
};

// Nodes the script activated directly are kept in a table in the registry;
// this deactivates all of them (teardown calls it before closing the state).
void zoDeactivateAllScenes(lua_State* L);

// The node that receives every event exclusively, or null.
extern ZOSceneNode* zo_exclusive_receiver;

// Refuses (with a Lua error) making the object at `value` a child of the one
// at `owner` when that would put a node inside itself.
void zoLuaCheckObjectAssignment(lua_State* L, int owner, int value);

