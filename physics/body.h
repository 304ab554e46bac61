// A physics body: one Box2D body of a world, and a wrap node that draws its
// child at the body's position and rotation. Bodies are made only by the
// world's `Body` method.
#pragma once

#include <box2d/box2d.h>

#include "physics/world.h"
#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOBody);

class ZOBody : public ZOWrapNode {
 public:
  ZOBody();
  // Forgets Box2D (the world, or the body's own Destroy, deletes Box2D
  // objects); never changes Box2D's simulation.
  ~ZOBody() override;
  // Bodies come only from world:Body; a script constructing one gets an error.
  void init(lua_State* L) override;
  // The child at the body's place; with the world's debug flag, the fixtures'
  // outlines too. Leaves its transforms on the matrix, like transform nodes.
  void draw() override;
  // Undoes the child's transform; false for a destroyed body.
  bool inverse_transform(float* x, float* y) override;

  // Destroys the Box2D body and its fixtures and detaches every fixture
  // object. Returns the world's reference id on this body, for the binding
  // to drop, or LUA_NOREF when it was destroyed already. Not during a step.
  int destroy();
  // Clears this body's and its fixtures' pointers into Box2D without
  // touching the Box2D objects (their world is going away).
  void detach();

  b2Body* b2_body;  // null once destroyed
  ZOWorld* world;   // null once destroyed
  int world_ref;    // LUA_NOREF once destroyed
};

// The body at stack index 1 of a body method, after checking `n` arguments.
// Methods that only act on a live body do nothing on a destroyed one (its
// `b2_body` is null); the fixture makers, which cannot, pass `adds_fixtures`
// to raise "Cannot add fixtures to destroyed body" instead.
ZOBody* zoBodyArg(lua_State* L, int n, bool adds_fixtures);
