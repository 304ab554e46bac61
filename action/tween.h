// Tweens: actions that move one numeric field of a node from its value at
// creation to a target over a time, along an easing curve, optionally after
// a delay, optionally calling a script function when done.
#pragma once

#include <lua.hpp>

#include "action/action.h"
#include "action/easing.h"

class ZOObject;

// What a tween does when it completes.
class ZOTweenOnDone {
 public:
  virtual ~ZOTweenOnDone() = default;
  // Called once, on the step that sets the target value.
  virtual void done(ZOAction* action) = 0;
  // Called when the tween is cancelled: after completion or on replacement.
  virtual void on_cancel() {}
};

// Calls a script function as function(node) on completion.
class ZOLuaTweenOnDone : public ZOTweenOnDone {
 public:
  // Takes over a weak reference to the node's userdata and a reference from
  // it to the function; both are dropped on cancellation.
  ZOLuaTweenOnDone(ZOSceneNode* node, int node_ref, int func_ref);
  void done(ZOAction* action) override;
  void on_cancel() override;

  ZOSceneNode* node;  // the node whose field is tweened
  int node_ref;
  int func_ref;
  bool executed = false;
  bool cancelled = false;
};

// The progress shared by float and int tweens. Times are seconds of the
// node's scaled time. Unique per field: a new tween of the same field of the
// same node cancels the running one.
class ZOTweenBase : public ZOAction {
 public:
  // Owns `on_done` (may be null).
  ZOTweenBase(ZOSceneNode* node, const void* field_key, float start_value, float end_value, float duration,
              float delay, ZOEaseFunc ease, ZOTweenOnDone* on_done);
  ~ZOTweenBase() override;
  void on_cancel() override;
  // Counts the delay down first (the step that uses it up does not advance);
  // then advances, and completes with the exact target on the step after
  // which less than one more step would remain.
  bool doAction(float dt) override;

  float t = 0;
  float start_value;
  float end_value;
  float delta;
  float duration;
  float delay;
  ZOEaseFunc ease;
  ZOTweenOnDone* on_done;

 protected:
  // Sets the field to a value on the way, or to the target.
  virtual void set_value(float value) = 0;
  virtual void set_end_value() = 0;
};

class ZOTweenAction : public ZOTweenBase {
 public:
  ZOTweenAction(ZOSceneNode* node, float (*getter)(ZOObject*), void (*setter)(ZOObject*, float), float end_value,
                float duration, float delay, ZOEaseFunc ease, ZOTweenOnDone* on_done);

  float (*getter)(ZOObject*);
  void (*setter)(ZOObject*, float);

 protected:
  void set_value(float value) override;
  void set_end_value() override;
};

// Values on the way are rounded to the nearest integer (halves away from
// zero); the target is truncated toward zero.
class ZOIntTweenAction : public ZOTweenBase {
 public:
  ZOIntTweenAction(ZOSceneNode* node, int (*getter)(ZOObject*), void (*setter)(ZOObject*, int), float end_value,
                   float duration, float delay, ZOEaseFunc ease, ZOTweenOnDone* on_done);

  int (*getter)(ZOObject*);
  void (*setter)(ZOObject*, int);

 protected:
  void set_value(float value) override;
  void set_end_value() override;
};

int zo_AddTween(lua_State* L);
