#include "action/action.h"

#include <vector>

#include "base/util.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "object/lua_state.h"
#include "render/scene_node.h"

// Every scheduled action, most recently scheduled first.
static std::list<ZOAction*> action_list;
// The next action to run while a run iterates; unschedule() moves it on when
// it takes out the action it points at.
static std::list<ZOAction*>::iterator next_action = action_list.end();
// Cancelled actions waiting for deletion, in order of cancellation.
static std::vector<ZOAction*> cancelled_actions;
static bool executing = false;

static void check(bool ok, const char* what, const char* file) {
  if (ok) return;
  zoAbort(file, "%s", what);
}

ZOAction::ZOAction(ZOSceneNode* node) : node(node) {}

ZOAction::~ZOAction() { check(!scheduled, "!scheduled", "zoaction"); }

void ZOAction::schedule() {
  check(!scheduled, "ZOAction::schedule: already scheduled", "zoaction");
  action_list.push_front(this);
  position = action_list.begin();
  scheduled = true;
}

void ZOAction::unschedule() {
  check(scheduled, "ZOAction::unschedule: not scheduled", "zoaction");
  if (next_action == position) ++next_action;
  action_list.erase(position);
  scheduled = false;
}

void ZOAction::cancel() {
  if (cancelled) return;
  cancelled_actions.push_back(this);
  cancelled = true;
  on_cancel();
}

static void delete_cancelled_actions() {
  for (ZOAction* action : cancelled_actions) {
    check(action->cancelled, "action->cancelled", "zoaction");
    if (action->scheduled) action->unschedule();
    if (action->node) action->node->actions->remove(action);
    delete action;
  }
  cancelled_actions.clear();
}

void zoExecuteActions(float dt) {
  // A script error unwinds through here; the next run starts afresh and
  // deletes what this one cancelled.
  struct Run {
    Run() {
      executing = true;
      next_action = action_list.begin();
    }
    ~Run() {
      executing = false;
      next_action = action_list.end();
    }
  } run;
  while (next_action != action_list.end()) {
    ZOAction* action = *next_action++;
    check(action->cancelled || action->node->active, "action->cancelled || action->node->active", "zoaction");
    if (action->cancelled) continue;
    float speed = action->node->action_speed;
    if (speed == 0) continue;
    if (action->doAction(speed * dt)) action->cancel();
  }
  delete_cancelled_actions();
}

bool zoExecutingActions() { return executing; }

void zoDeleteCancelledActions() {
  check(!executing, "zoDeleteCancelledActions: actions are running", "zoaction");
  delete_cancelled_actions();
}

// --- The node side --------------------------------------------------------------

void ZOSceneNode::add_action(ZOAction* action) {
  if (!actions) actions = new std::list<ZOAction*>;
  check(action->node == this, "ZOSceneNode::add_action: invalid node", "zoscene");
  if (action->unique) {
    for (ZOAction* other : *actions)
      if (other->key == action->key) other->cancel();
  }
  actions->push_back(action);
  if (active) action->schedule();
}

void zoScheduleNodeActions(ZOSceneNode* node) {
  if (!node->actions) return;
  for (ZOAction* action : *node->actions) action->schedule();
}

void zoUnscheduleNodeActions(ZOSceneNode* node) {
  if (!node->actions) return;
  for (ZOAction* action : *node->actions) action->unschedule();
}

// Nodes start and stop their actions with their activation and release them
// when they end.
static const ZONodeObserver node_actions{zoScheduleNodeActions, zoUnscheduleNodeActions,
                                         zoReleaseNodeActions};
[[maybe_unused]] static const bool node_actions_observed = (zoAddNodeObserver(&node_actions), true);

void zoReleaseNodeActions(ZOSceneNode* node) {
  if (!node->actions) return;
  for (ZOAction* action : *node->actions) {
    check(!action->scheduled, "!action->scheduled", "zoscene");
    // A cancelled action is in the runner's list; it deletes it.
    if (action->cancelled)
      action->node = nullptr;
    else
      delete action;
  }
  delete node->actions;
  node->actions = nullptr;
}

// --- Script actions ---------------------------------------------------------------

ZOLuaAction::ZOLuaAction(ZOSceneNode* node, int node_ref, int func_ref)
    : ZOAction(node), node_ref(node_ref), func_ref(func_ref) {}

// Pushes the node's userdata through the weak reference.
static void push_node(lua_State* L, const ZOAction* action, int node_ref) {
  zoLuaGetWeakRef(L, node_ref);
  check(lua_touserdata(L, -1) == action->node, "ZOLuaAction: node reference lost", "zoaction");
}

bool ZOLuaAction::doAction(float dt) {
  lua_State* L = zoLuaCallingState();
  bool finished = false;
  pending_time += dt;
  push_node(L, this, node_ref);
  int node_index = lua_gettop(L);
  while (pending_time > 0) {
    zoLuaGetRef(L, node_index, func_ref);
    check(lua_isfunction(L, -1), "ZOLuaAction: not a function", "zoaction");
    lua_pushnumber(L, dt);
    lua_pushvalue(L, node_index);
    lua_call(L, 2, 1);
    if (lua_type(L, -1) == LUA_TNUMBER) {
      double used = lua_tonumber(L, -1);
      lua_pop(L, 1);
      // A result that uses no time (0, negative, NaN) would call the
      // function forever: it ends this step, and like nil it drops the rest
      // of the time, which would otherwise pile up for a later burst.
      if (!(used > 0)) {
        pending_time = 0;
        break;
      }
      pending_time -= used;
    } else {
      finished = lua_toboolean(L, -1);
      pending_time = 0;
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return finished;
}

void ZOLuaAction::on_cancel() {
  lua_State* L = zoLuaCallingState();
  push_node(L, this, node_ref);
  zoLuaDelRef(L, -1, func_ref);
  zoLuaDelWeakRef(L, node_ref);
  lua_pop(L, 1);
}

// --- Library entries --------------------------------------------------------------

int zo_AddAction(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOSceneNode* node = zo_expect_ZOSceneNode(L, 1);
  if (!lua_isfunction(L, 2)) return luaL_error(L, "argument not a function");
  int func_ref = zoLuaAddRef(L, 1, 2);
  int node_ref = zoLuaMakeWeakRef(L, 1);
  node->add_action(new ZOLuaAction(node, node_ref, func_ref));
  lua_pushvalue(L, 1);
  return 1;
}

int zo_ExecuteActions(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  double dt = zoArgNumber(L, 1);
  // A run inside a run would run the calling action again and could delete
  // it under the outer run.
  if (executing) return luaL_error(L, "zo.ExecuteActions called from an action");
  ZOLuaCallingScope calling(L);
  zoExecuteActions(static_cast<float>(dt));
  return 0;
}

ZO_FUNCTION_METHOD(ZOSceneNode, Action, AddAction);

ZO_FUNCTION(AddAction, zo_AddAction);
ZO_FUNCTION(ExecuteActions, zo_ExecuteActions);
