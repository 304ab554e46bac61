// Fixtures: the shapes attached to physics bodies (polygons, circles, open
// chains), made by the body's Polygon, Circle and Chain methods. A fixture
// is also a scene node whose drawing is its debug outline, in its body's
// frame in Box2D units.
#pragma once

#include <box2d/box2d.h>

#include "physics/body.h"
#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOFixture);

class ZOFixture : public ZOSceneNode {
 public:
  ZOFixture();
  // Unhooks the Box2D fixture's user data; never changes the simulation.
  ~ZOFixture() override;
  // Fixtures come only from the body's makers; constructing one is an error.
  void init(lua_State* L) override;
  void draw() override;

  // Destroys the Box2D fixture. Returns the body's reference id on this
  // fixture, for the binding to drop, or LUA_NOREF when already destroyed.
  int destroy();
  // Clears the pointers into Box2D without touching Box2D.
  void detach();

  // For engine code (particle emitters and the like); positions in script
  // units in world coordinates. False for a destroyed fixture, and for
  // chains, which enclose nothing.
  bool contains_point(float x, float y) const;
  // The exact bounding box of the shape at its body's current place (every
  // segment of a chain); false for a destroyed fixture.
  bool bounding_box(float* x1, float* y1, float* x2, float* y2) const;

  // Segments of a chain as the script gave them (Box2D holds each one twice,
  // once in each direction; see fixture.cpp); 0 for other shapes.
  int chain_segments() const;

  b2Fixture* b2_fixture;  // null once the fixture or its body is destroyed
  ZOBody* body;           // null once destroyed
  int body_ref;           // LUA_NOREF after Destroy
};

// The fixture behind a Box2D fixture, or null when none (any more).
inline ZOFixture* zoFixtureOf(b2Fixture* f) {
  return reinterpret_cast<ZOFixture*>(f->GetUserData().pointer);
}
inline ZOBody* zoBodyOf(b2Body* b) { return reinterpret_cast<ZOBody*>(b->GetUserData().pointer); }

// Pushes a new array of the live fixtures whose shapes overlap `f`'s now.
// The fixture is at stack index `index`.
void zoPushTouching(lua_State* L, int index, ZOFixture* f);
