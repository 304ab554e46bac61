// Two-dimensional physics. What a game writes:
//
//   local world = box2d.World{gy = -9.8, scale = 32}
//   local ball = world:Body{type = "dynamic", x = 64, y = 200}
//   ball:Circle(16, 0, 0, {restitution = 0.5})
//   ball.child = zo.LoadImages("ball").ball     -- drawn where the body is
//   node:Action(function(dt) world:Step(dt) end) -- scripts step their worlds
//   for _, hit in ipairs(world:RayCast(x1, y1, x2, y2)) do ... hit.fixture ... end
//   for _, c in ipairs(world:Contacts()) do ... c.began, c.a, c.b, c.impulse ... end
//
// Positions and lengths that scripts see are in script units, Box2D's times
// the world's `scale`; angles are degrees. A world, its bodies and their
// fixtures keep each other alive through their userdata's environment
// tables and are collected together. Box2D objects are destroyed only by
// `Destroy` (bodies, fixtures) and by the world's destructor; every engine
// object that pointed at one is told first, so a destroyed body or fixture
// that a script still holds reads as destroyed and never reaches freed
// Box2D memory.
#pragma once

#include <box2d/box2d.h>

#include <map>
#include <memory>

#include "base/angles.h"
#include "object/object.h"

ZO_DECLARE_TYPE(ZOWorld);

class ZOBody;
class ZOContactListener;

class ZOWorld : public ZOObject {
 public:
  ZOWorld();
  // Detaches every live body (and its fixtures) from Box2D, then deletes the
  // Box2D world.
  ~ZOWorld() override;

  // Creates a Box2D body; `def` is in Box2D units. Null once the Box2D world
  // is gone (only a finalised world that a weak table handed back).
  b2Body* create_body(const b2BodyDef& def);

  b2World* b2_world;  // owned; null only after the destructor ran
  float scale;        // script units per Box2D unit; never 0
  bool debug;         // bodies also draw their fixtures' outlines
  std::map<ZOBody*, int> body_refs;  // live bodies and the world's reference id on each
  // Box2D's contact listener: collects the begins and ends that Step hands
  // to scripts (physics/contacts.h). Never null.
  std::unique_ptr<ZOContactListener> contacts;
};

// Pushes the fixture `f` (live) through the references: the world at stack
// index `world`, its reference on f's body, that body's reference on f.
class ZOFixture;
void zoPushLiveFixture(lua_State* L, int world, ZOFixture* f);
