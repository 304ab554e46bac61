/*
 * Moves a numeric node field over time on behalf of scripts. zo_AddTween resolves the field to a
 * getter and setter, builds a float or int tween and hands it to the node, whose activation
 * schedules it. On each run doAction uses up the delay, then writes eased values through
 * set_value; the last step writes the target, calls the on-done function and returns true. The
 * runner then cancels the tween, which drops its script references, and deletes it when the run
 * ends.
 */
#include "action/tween.h"

#include <climits>
#include <cmath>

#include "base/util.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "object/lua_state.h"
#include "render/scene_node.h"

static void check(bool ok, const char* what) {
  if (ok) return;
  zoAbort("zotween", "%s", what);
}

// --- On-done functions -------------------------------------------------------------

ZOLuaTweenOnDone::ZOLuaTweenOnDone(ZOSceneNode* node, int node_ref, int func_ref)
    : node(node), node_ref(node_ref), func_ref(func_ref) {}

// The function may start another tween of the same field, which cancels this one and drops both
// references during the call. That works because the function and node are already on the Lua
// stack and neither reference is used afterwards.
void ZOLuaTweenOnDone::done(ZOAction* action) {
  check(action->node == node && !executed && !cancelled, "ZOLuaTweenOnDone::done: wrong state");
  lua_State* L = zoLuaCallingState();
  zoLuaGetWeakRef(L, node_ref);
  check(lua_touserdata(L, -1) == node, "ZOLuaTweenOnDone::done: node reference lost");
  zoLuaGetRef(L, -1, func_ref);
  check(lua_isfunction(L, -1), "ZOLuaTweenOnDone::done: not a function");
  lua_pushvalue(L, -2);
  lua_call(L, 1, 0);
  lua_pop(L, 1);
  executed = true;
}

// The function reference hangs on the node's userdata, so that is fetched through the weak
// reference before the weak reference itself is dropped.
void ZOLuaTweenOnDone::on_cancel() {
  check(!cancelled, "ZOLuaTweenOnDone::on_cancel: already cancelled");
  lua_State* L = zoLuaCallingState();
  zoLuaGetWeakRef(L, node_ref);
  check(lua_touserdata(L, -1) == node, "ZOLuaTweenOnDone::on_cancel: node reference lost");
  zoLuaDelRef(L, -1, func_ref);
  lua_pop(L, 1);
  zoLuaDelWeakRef(L, node_ref);
  cancelled = true;
}

// --- Tweens -----------------------------------------------------------------------

ZOTweenBase::ZOTweenBase(ZOSceneNode* node, const void* field_key, float start_value, float end_value,
                         float duration, float delay, ZOEaseFunc ease, ZOTweenOnDone* on_done)
    : ZOAction(node),
      start_value(start_value),
      end_value(end_value),
      delta(end_value - start_value),
      duration(duration),
      delay(delay),
      ease(ease),
      on_done(on_done) {
  // add_action compares keys by address, so the getter stands for the field.
  key = field_key;
  unique = true;
}

// on_done is freed here and not on cancellation, because a cancel can arrive while its done() is
// still running.
ZOTweenBase::~ZOTweenBase() { delete on_done; }

void ZOTweenBase::on_cancel() {
  if (on_done) on_done->on_cancel();
}

bool ZOTweenBase::doAction(float dt) {
  // Time left over from the delay is not carried on: a delay of 0.5 with steps of 0.2 takes three
  // calls, and the extra 0.1 is lost.
  if (delay > 0) {
    delay -= dt;
    return false;
  }
  // With a duration of 1 and steps of 0.25, values are set at t = 0.25 and 0.5, and the third
  // step, at 0.75, sets the target. A zero duration makes the step infinite for a positive dt, so
  // the comparison fails and the tween completes at once.
  float step = dt / duration;
  t += step;
  if (t < 1 - step) {
    set_value(start_value + delta * ease(t));
    return false;
  }
  set_end_value();
  if (on_done) on_done->done(this);
  return true;
}

// The start value is read here, before the delay, so changes to the field during the delay do not
// move it. The getter is cast only to serve as the key.
ZOTweenAction::ZOTweenAction(ZOSceneNode* node, float (*getter)(ZOObject*), void (*setter)(ZOObject*, float),
                             float end_value, float duration, float delay, ZOEaseFunc ease, ZOTweenOnDone* on_done)
    : ZOTweenBase(node, reinterpret_cast<const void*>(getter), getter(node), end_value, duration, delay, ease,
                  on_done),
      getter(getter),
      setter(setter) {}

// A setter's refusal is raised on the thread running the actions, as an
// assignment by that script would be.
void ZOTweenAction::set_value(float value) {
  setter(node, value);
  zoLuaRaiseFieldError(zoLuaCallingState());
}
void ZOTweenAction::set_end_value() {
  setter(node, end_value);
  zoLuaRaiseFieldError(zoLuaCallingState());
}

// Float to int without undefined behaviour: out-of-range values saturate,
// NaN gives 0.
static int to_int(float value) {
  // NaN alone differs from itself; both range tests below would let it through to the cast.
  if (!(value == value)) return 0;
  if (value >= 2147483520.0f) return INT_MAX;  // the largest float below 2^31
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(value);
}

// Progress is computed in float, so a start value beyond 16777216 in size may be rounded.
ZOIntTweenAction::ZOIntTweenAction(ZOSceneNode* node, int (*getter)(ZOObject*), void (*setter)(ZOObject*, int),
                                   float end_value, float duration, float delay, ZOEaseFunc ease,
                                   ZOTweenOnDone* on_done)
    : ZOTweenBase(node, reinterpret_cast<const void*>(getter), static_cast<float>(getter(node)), end_value, duration,
                  delay, ease, on_done),
      getter(getter),
      setter(setter) {}

void ZOIntTweenAction::set_value(float value) {
  setter(node, to_int(roundf(value)));
  zoLuaRaiseFieldError(zoLuaCallingState());
}
// With a target of 2.7, a value of 2.6 on the way is set as 3, and this last step then sets 2.
void ZOIntTweenAction::set_end_value() {
  setter(node, to_int(end_value));
  zoLuaRaiseFieldError(zoLuaCallingState());
}

// --- zo.AddTween -------------------------------------------------------------------

// zo.AddTween(node, field, target, time, delay, easing, on_done): tweens the
// field of the first node down node's wrap chain that has it; the tween
// belongs to that node.
int zo_AddTween(lua_State* L) {
  zoLuaCheckNArgs(L, 7);
  const char* field = luaL_checkstring(L, 2);
  zoLuaFindFieldOwner(L, 1, field, &ZOSceneNode_type_def);
  int owner = lua_gettop(L);
  if (lua_isnil(L, owner)) return luaL_error(L, "Field %s does not exist, or object not a scene node", field);

  float (*float_getter)(ZOObject*);
  void (*float_setter)(ZOObject*, float);
  int (*int_getter)(ZOObject*);
  void (*int_setter)(ZOObject*, int);
  zoLuaGetFloatGetterAndSetter(L, owner, field, &float_getter, &float_setter);
  zoLuaGetIntGetterAndSetter(L, owner, field, &int_getter, &int_setter);
  // A float accessor takes precedence over an int one; a getter without a setter marks the field
  // as read-only.
  if (float_getter) {
    if (!float_setter) return luaL_error(L, "Field %s is read-only", field);
  } else if (int_getter) {
    if (!int_setter) return luaL_error(L, "Field %s is read-only", field);
  } else {
    return luaL_error(L, "Field %s is not a number", field);
  }

  float target = zoArgFloat(L, 3);
  float time = zoArgFloat(L, 4);
  float delay = zoArgFloat(L, 5);

  ZOEaseFunc ease = zoFindEaseFunc("linear");
  if (!lua_isnil(L, 6)) {
    // lua_isstring accepts numbers too; they are converted to text and then fail the name lookup.
    if (!lua_isstring(L, 6)) return luaL_error(L, "Ease func argument (6) not nil or a string");
    const char* name = lua_tostring(L, 6);
    ease = zoFindEaseFunc(name);
    if (!ease) return luaL_error(L, "Invalid easing function: %s", name);
  }
  if (!lua_isnil(L, 7) && !lua_isfunction(L, 7)) return luaL_error(L, "Argument 7 not a function or nil");

  // Nothing below raises an error.
  auto* node = static_cast<ZOSceneNode*>(lua_touserdata(L, owner));
  ZOTweenOnDone* on_done = nullptr;
  if (lua_isfunction(L, 7)) {
    // Both references are made on the owner, which may be a node further down the chain than
    // argument 1, because done() checks that the userdata is the tweened node's.
    int func_ref = zoLuaAddRef(L, owner, 7);
    int node_ref = zoLuaMakeWeakRef(L, owner);
    on_done = new ZOLuaTweenOnDone(node, node_ref, func_ref);
  }
  ZOAction* tween;
  if (float_getter)
    tween = new ZOTweenAction(node, float_getter, float_setter, target, time, delay, ease, on_done);
  else
    tween = new ZOIntTweenAction(node, int_getter, int_setter, target, time, delay, ease, on_done);
  // The node owns the tween from here on. An older tween of the field is cancelled without its
  // done() being called; if the node is inactive, the new one waits unscheduled.
  node->add_action(tween);
  return 0;
}

ZO_FUNCTION(AddTween, zo_AddTween);
