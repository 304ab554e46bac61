// Per-frame actions: behaviour owned by a scene node that runs every
// simulation step while the node is active. Scheduled actions sit in one
// global list; zoExecuteActions runs them and deletes the ones that finished
// or were cancelled, at the end of the run so that no list changes under the
// iteration.
#pragma once

#include <lua.hpp>

#include <list>

class ZOSceneNode;

class ZOAction {
 public:
  explicit ZOAction(ZOSceneNode* node);
  // Destroying a scheduled action is fatal: the global list would keep a
  // dangling pointer.
  virtual ~ZOAction();
  ZOAction(const ZOAction&) = delete;
  ZOAction& operator=(const ZOAction&) = delete;

  // Called once, when the action is cancelled (finished, replaced or stopped
  // by its owner); never when the node deletes the action.
  virtual void on_cancel() {}
  // Advances by `dt` seconds of the node's scaled time; true when finished.
  virtual bool doAction(float dt) = 0;

  // Puts the action at the front of the global list; fatal if scheduled.
  void schedule();
  // Takes it out of the global list; fatal if not scheduled.
  void unschedule();
  // Queues the action for deletion at the end of the next (or current) run.
  // Does nothing the second time.
  void cancel();

  std::list<ZOAction*>::iterator position;  // valid while scheduled
  // The owning node; null once the node was destroyed while the action
  // waited, cancelled, for the runner to delete it.
  ZOSceneNode* node;
  // What the action drives. Adding a `unique` action cancels the node's
  // other actions with the same key (a tween's key is its field's getter).
  const void* key = nullptr;
  bool unique = false;
  bool cancelled = false;
  bool scheduled = false;
};

// A script function run as function(dt, node) every step. A numeric result
// is the time it used: it is called again in the same step while unused
// time remains. Another true result finishes it; nil or false ends the step.
class ZOLuaAction : public ZOAction {
 public:
  // `node_ref` is a weak reference to the node's userdata, `func_ref` a
  // reference from the node's userdata to the function; the action takes
  // both over and drops them on cancellation.
  ZOLuaAction(ZOSceneNode* node, int node_ref, int func_ref);
  void on_cancel() override;
  bool doAction(float dt) override;

  int node_ref;
  int func_ref;
  double pending_time = 0;  // scaled time received but not yet used
};

// Runs every scheduled action of an active, unpaused node with dt scaled by
// its node's speed, then deletes the cancelled ones. Script errors raised by
// an action propagate out of it.
void zoExecuteActions(float dt);
// True while zoExecuteActions is under way.
bool zoExecutingActions();
// Deletes the cancelled actions still waiting for a run. For teardown, after
// every node was destroyed (so all of them are detached); never during a run.
void zoDeleteCancelledActions();

// The node side, called as the scene graph activates, deactivates and
// destroys nodes.
void zoScheduleNodeActions(ZOSceneNode* node);
void zoUnscheduleNodeActions(ZOSceneNode* node);
// Deletes the node's waiting actions and detaches the cancelled ones, which
// the runner deletes.
void zoReleaseNodeActions(ZOSceneNode* node);

int zo_AddAction(lua_State* L);
int zo_ExecuteActions(lua_State* L);
