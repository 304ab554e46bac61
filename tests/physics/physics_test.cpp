// Physics worlds and bodies through the real script host: units and
// conversions, body settings, forces, destruction and the lifetimes of
// worlds, bodies and fixtures.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/body.h"
#include "physics/fixture.h"
#include "support/script_host.h"

namespace {

// Runs Lua snippets in the script host and checks both sides of the binding: what a script reads
// back through eval(), and the Box2D state behind the engine object that object() fetches from a
// Lua global. error() gives the text of a failure, or an empty string when the snippet ran, so
// setup steps assert on "". Objects that a later snippet or C++ check needs are therefore kept in
// globals, not locals. The teardown test further down has no Lua state and builds and deletes the
// engine objects by hand.
class Physics : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
  }
  // The cast is unchecked: T must be the type the global really holds, and a global that is not
  // userdata gives null. The returned pointer owns nothing. After the pop, only the script's own
  // references keep the object alive.
  template <class T>
  T* object(const char* global) {
    lua_getglobal(L, global);
    T* o = static_cast<T*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return o;
  }
  // std::stod throws when the text does not start with a number, so an expression giving nil fails
  // the test instead of comparing as 0.
  double number(const std::string& expression) { return std::stod(eval(expression)); }
};

TEST_F(Physics, ScaleDividesPositionsOnTheWayIn) {
  ASSERT_EQ(error("w = box2d.World{scale = 32}\n"
                  "b = w:Body{type = 'dynamic', x = 64, y = -16, vx = 32, vy = 64}\n"),
            "");
  b2Body* b = object<ZOBody>("b")->b2_body;
  // Positions and velocities are both divided by the scale: 64 / 32 = 2, -16 / 32 = -0.5, and for
  // the velocity 32 / 32 = 1 and 64 / 32 = 2.
  EXPECT_FLOAT_EQ(b->GetPosition().x, 2);
  EXPECT_FLOAT_EQ(b->GetPosition().y, -0.5f);
  EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, 1);
  EXPECT_FLOAT_EQ(b->GetLinearVelocity().y, 2);
  EXPECT_EQ(eval("b.x .. ' ' .. b.y .. ' ' .. b.vx .. ' ' .. b.vy"), "64 -16 32 64");
  // The scale applies at every read: the same body reads half as far.
  ASSERT_EQ(error("w.scale = 16"), "");
  // The Box2D position is still (2, -0.5); only the factor changed, so it reads as 2 * 16 = 32 and
  // -0.5 * 16 = -8.
  EXPECT_EQ(eval("b.x .. ' ' .. b.y"), "32 -8");
  ASSERT_EQ(error("b.x = 48 b.vy = 8"), "");
  // Writes use the new scale too: 48 / 16 = 3, and the vy of 8 becomes 0.5.
  EXPECT_FLOAT_EQ(b->GetPosition().x, 3);
  EXPECT_FLOAT_EQ(b->GetPosition().y, -0.5f) << "writing x keeps y";
  EXPECT_FLOAT_EQ(b->GetLinearVelocity().x, 1) << "writing vy keeps vx";
  EXPECT_FLOAT_EQ(b->GetLinearVelocity().y, 0.5f);
  // A scale of 0 would divide every position by 0: it is not taken.
  ASSERT_EQ(error("w.scale = 0"), "");
  // The write of 0 raises no error; the last good value simply stays.
  EXPECT_EQ(eval("w.scale"), "16");
}

TEST_F(Physics, AnglesAreDegreesOutsideAndRadiansInside) {
  ASSERT_EQ(error("w = box2d.World()\n"
                  "b = w:Body{type = 'dynamic', angle = 90, angular_damping = 180, angular_velocity = 45}"),
            "");
  b2Body* b = object<ZOBody>("b")->b2_body;
  EXPECT_NEAR(b->GetAngle(), M_PI / 2, 1e-6);
  EXPECT_NEAR(b->GetAngularDamping(), M_PI, 1e-6) << "damping converts like a velocity";
  EXPECT_NEAR(b->GetAngularVelocity(), M_PI / 4, 1e-6);
  EXPECT_NEAR(number("b.angle"), 90, 1e-4);
  ASSERT_EQ(error("b.angular_velocity = 180"), "");
  EXPECT_NEAR(b->GetAngularVelocity(), M_PI, 1e-6);
  EXPECT_NEAR(number("b.angular_velocity"), 180, 1e-4);
  for (double degrees : {-720.0, -30.0, 0.5, 45.0, 359.0, 1000.0}) {
    ASSERT_EQ(error("b.angle = " + std::to_string(degrees)), "");
    // Angles are not wrapped to one turn: 1000 must read back as 1000, not 280. Box2D keeps the
    // angle as a float in radians, so the allowed error grows with its size: 0.001 up to 100
    // degrees, 0.01 at 1000.
    EXPECT_NEAR(number("b.angle"), degrees, 1e-3 * std::max(1.0, std::fabs(degrees) / 100));
  }
}

TEST_F(Physics, BodySettingsAndDefaults) {
  ASSERT_EQ(error("w = box2d.World(1, -10, false, 2, true)\n"
                  "plain = w:Body{}\n"
                  "b = w:Body{type = 'kinematic', damping = 0.5, can_sleep = false, awake = false,\n"
                  "           fixed_rotation = true, bullet = true, active = false, x = nil}"),
            "");
  // The world's positional arguments come back in the order they were given: gx, gy,
  // auto_clear_forces, scale, debug.
  EXPECT_EQ(eval("w.gx .. ' ' .. w.gy .. ' ' .. tostring(w.auto_clear_forces) .. ' ' .. w.scale .. ' ' .. "
                 "tostring(w.debug)"),
            "1 -10 false 2 true");
  ASSERT_EQ(error("w.gx = 3"), "");
  EXPECT_EQ(eval("w.gx .. ' ' .. w.gy"), "3 -10") << "writing gx keeps gy";
  b2Body* plain = object<ZOBody>("plain")->b2_body;
  // An empty table is enough to make a body: static, at the origin, enabled, allowed to sleep and
  // with full gravity.
  EXPECT_EQ(plain->GetType(), b2_staticBody);
  EXPECT_EQ(plain->GetPosition(), b2Vec2(0, 0));
  EXPECT_TRUE(plain->IsSleepingAllowed());
  EXPECT_TRUE(plain->IsEnabled());
  EXPECT_EQ(plain->GetGravityScale(), 1);
  // In a Lua table constructor x = nil stores nothing, so this body also covers a field that is
  // named but absent.
  b2Body* b = object<ZOBody>("b")->b2_body;
  EXPECT_EQ(b->GetType(), b2_kinematicBody);
  EXPECT_EQ(b->GetLinearDamping(), 0.5f);
  EXPECT_FALSE(b->IsSleepingAllowed());
  EXPECT_FALSE(b->IsAwake());
  EXPECT_TRUE(b->IsFixedRotation());
  EXPECT_TRUE(b->IsBullet());
  EXPECT_FALSE(b->IsEnabled());
  EXPECT_EQ(eval("b.world == w and plain.world == w"), "true");
  EXPECT_EQ(eval("b.type .. ' ' .. tostring(b.is['zo.Wrap']) .. ' ' .. w.type"), "box2d.Body true box2d.World");
}

TEST_F(Physics, Errors) {
  ASSERT_EQ(error("w = box2d.World() b = w:Body{}"), "");
  struct Case {
    const char* code;
    const char* message;
  };
  // The counts and positions follow different rules. "Expecting at least" counts the object
  // itself, so w:Body() has got 1. "bad argument" leaves it out for a method call, so 'soon' in
  // w:Step('soon') is #1. An assignment such as b.x = 'far' reports #3, because the setter
  // receives object, key and value.
  const Case cases[] = {
      {"w:Body{type = 'sensor'}", "Unknown body type: sensor"},
      {"w:Body{type = 7}", "Unknown body type: 7"},
      {"w:Body()", "Expecting at least 2 args, got 1."},
      {"w.Body(b, {})", "Expecting a value of type box2d.World at position 1"},
      {"w:Step()", "Expecting at least 2 args, got 1."},
      {"w:Step('soon')", "bad argument #1 to 'Step' (number expected, got string)"},
      {"w:Body{x = 'left'}", "bad argument #1 to 'Body' (field 'x': number expected, got string)"},
      {"w:Body{damping = -1}", "bad argument #1 to 'Body' (field 'damping': number must not be negative)"},
      {"w:Body{angle = 1/0}", "bad argument #1 to 'Body' (field 'angle': number out of range)"},
      {"b:Force(1)", "Expecting at least 3 args, got 2."},
      {"b.Torque(w, 1)", "Expecting a value of type box2d.Body at position 1"},
      {"b:Impulse(1, 'x')", "bad argument #2 to 'Impulse' (number expected, got string)"},
      {"b.x = 'far'", "bad argument #3 to 'x' (number expected, got string)"},
      {"b.destroyed = true", "Attempt to set readonly field 'destroyed'"},
      {"b.world = w", "Attempt to set readonly field 'world'"},
      {"box2d.Body()", "Don't create a body directly. Use world:Body instead."},
      {"box2d.Fixture()",
       "Don't create a fixture directly. Use body:Polygon, body:Circle or body:Chain instead."},
      {"w:RayCast(0, 0, 1)", "Expecting at least 5 args, got 4."},
      {"w:FixturesIn(0, 0, 1, 'x')", "bad argument #4 to 'FixturesIn' (number expected, got string)"},
  };
  // All cases share one w and b, so a refused call must leave both usable for the next. Messages
  // are compared whole, which also pins that they carry no script name or line in front.
  for (const Case& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  // A body table that is not a table fails at the first look-up, in Lua.
  EXPECT_NE(error("w:Body(5)").find("attempt to index"), std::string::npos);
  // A body made directly is unusable but harmless.
  EXPECT_EQ(error("pcall(box2d.Body, zo.Wrap()) collectgarbage()"), "");
}

// Force and Impulse push at the centre unless both point coordinates are
// given; the point is in Box2D units whatever the scale.
TEST_F(Physics, ForcesApplyAtTheCentreOrAtAFullPoint) {
  struct Case {
    const char* call;
    bool turns;
  };
  // The body stands at y = 32 / 32 = 1 in Box2D units, so a push along x at the point (5, 0)
  // passes below its centre and turns it. With only the 5 given, the push goes to the centre and
  // nothing turns.
  const Case cases[] = {
      {"b:Force(10, 0)", false},          {"b:Force(10, 0, 5)", false},    {"b:Force(10, 0, 5, 0)", true},
      {"b:Impulse(10, 0)", false},        {"b:Impulse(10, 0, 5)", false},  {"b:Impulse(10, 0, 5, 0)", true},
      {"b:Torque(3)", true},              {"b:AngularImpulse(3)", true},
  };
  for (const Case& c : cases) {
    // Each case gets a new world and body, so no velocity from the case before can pass for an
    // effect of this one.
    ASSERT_EQ(error("w = box2d.World{scale = 32}\n"
                    "b = w:Body{type = 'dynamic', y = 32}\n"
                    "b:Circle(16, 0, 0)\n" +
                    std::string(c.call) + "\nw:Step(1 / 60)"),
              "")
        << c.call;
    b2Body* b = object<ZOBody>("b")->b2_body;
    EXPECT_EQ(b->GetAngularVelocity() != 0, c.turns) << c.call;
    // Torque and AngularImpulse must spin the body without moving it. Only x is looked at below,
    // as the pushes are along x.
    const bool pushes = std::string(c.call).find("Torque") == std::string::npos &&
                        std::string(c.call).find("Angular") == std::string::npos;
    EXPECT_EQ(b->GetLinearVelocity().x > 0, pushes) << c.call;
  }
  // A force at (5, 0) on a body centred at (0, 1): torque 5 * 0 - (-1) * 10 = 10.
  ASSERT_EQ(error("w = box2d.World{scale = 32}\n"
                  "b = w:Body{type = 'dynamic', y = 32}\n"
                  "b:Circle(16, 0, 0)\n"
                  "b:Force(10, 0, 5, 0) w:Step(1 / 60)"),
            "");
  b2Body* b = object<ZOBody>("b")->b2_body;
  // Starting from rest, one step adds torque * time / inertia, here 10 * (1 / 60) / I. The inertia
  // is read from the body, so the check does not depend on the density.
  EXPECT_NEAR(b->GetAngularVelocity(), 10.0f / 60 / b->GetInertia(), 1e-4);
}

TEST_F(Physics, StepAdvancesOnlyWhenAsked) {
  ASSERT_EQ(error("w = box2d.World{gy = -10}\n"
                  "b = w:Body{type = 'dynamic', y = 5}\n"
                  "b:Circle(1, 0, 0)"),
            "");
  EXPECT_EQ(eval("b.y"), "5");
  ASSERT_EQ(error("for i = 1, 10 do w:Step(0.1, 8, 3) end"), "");
  // Ten steps of 0.1 make one second. Box2D updates the velocity before the position, so at scale
  // 1 the body falls 0.1 * (1 + 2 + ... + 10) = 5.5 and ends near -0.5, where the exact formula
  // would give 5 - 5 = 0.
  EXPECT_LT(number("b.y"), 0);
  EXPECT_LT(number("b.vy"), -9);
  // Non-finite steps are refused and not taken.
  ASSERT_EQ(error("y = b.y"), "");
  // In Lua 1/0 is infinity and 0/0 is NaN; both would spread into every moving body's position, so
  // they are stopped at the argument check.
  EXPECT_EQ(error("w:Step(1/0)"), "bad argument #1 to 'Step' (number out of range)");
  EXPECT_EQ(error("w:Step(0/0)"), "bad argument #1 to 'Step' (number out of range)");
  // Compared inside Lua against the value saved before, so that rounding to text cannot hide a
  // small move.
  EXPECT_EQ(eval("b.y == y"), "true");
}

// A body destroyed under a script that still holds it and its fixtures
// answers as destroyed from then on, through every field and method.
TEST_F(Physics, DestroyedBodyStaysSafe) {
  // The second Destroy shows that repeating it is no error. The globals b, f and g keep the engine
  // objects alive after their Box2D parts have gone.
  ASSERT_EQ(error("w = box2d.World{scale = 32, gy = -10}\n"
                  "b = w:Body{type = 'dynamic', x = 64, angle = 30}\n"
                  "f = b:Circle(16, 0, 0)\n"
                  "g = b:Polygon{0, 0, 10, 0, 0, 10}\n"
                  "b.child = zo.Rect(0, 0, 1, 1)\n"
                  "b:Destroy()\n"
                  "b:Destroy()\n"
                  "collectgarbage()"),
            "");
  auto* body = object<ZOBody>("b");
  // Both directions have to be cut: the body lets go of its Box2D body and its world, and the
  // world drops its entry in body_refs, so neither can follow a stale pointer.
  EXPECT_EQ(body->b2_body, nullptr);
  EXPECT_EQ(body->world, nullptr);
  EXPECT_EQ(body->world_ref, LUA_NOREF);
  EXPECT_EQ(object<ZOWorld>("w")->body_refs.size(), 0u);
  EXPECT_EQ(object<ZOWorld>("w")->b2_world->GetBodyCount(), 0);
  EXPECT_EQ(eval("b.destroyed"), "true");
  // Six fields joined without separators, each reading 0.
  EXPECT_EQ(eval("b.x .. b.y .. b.angle .. b.vx .. b.vy .. b.angular_velocity"), "000000");
  // Force('not', 'read') passes here although a live body rejects text: on a destroyed body the
  // call ends before its arguments are checked.
  EXPECT_EQ(error("b.x = 5 b.angle = 3 b.vx = 1 b.angular_velocity = 1\n"
                  "b:Force(1, 2) b:Force('not', 'read') b:Torque(1) b:Impulse(1, 1, 1, 1) b:AngularImpulse(1)\n"
                  "w:Step(1 / 60)"),
            "");
  EXPECT_EQ(eval("b.x"), "0");
  // The script can still walk from body to world and from fixture to body, even though the C++
  // world pointer is null and world_ref has been given up.
  EXPECT_EQ(eval("b.world == w and f.body == b and g.body == b"), "true");
  EXPECT_EQ(eval("select('#', b:Position()) .. ' ' .. table.concat({b:Position()}, ' ')"), "3 0 0 0");
  // Destroying the body destroys its fixtures as well, so f must have lost its pointer without
  // f:Destroy having been called.
  EXPECT_EQ(object<ZOFixture>("f")->b2_fixture, nullptr);
  EXPECT_EQ(eval("#f:Touching() .. #w:FixturesIn(-1000, -1000, 1000, 1000) .. #w:RayCast(-100, 0, 100, 0)"),
            "000");
  EXPECT_EQ(error("f:Destroy() g:Destroy()"), "");
  for (const char* maker : {"b:Polygon{0, 0, 1, 0, 0, 1}", "b:Circle(1, 0, 0)", "b:Chain{0, 0, 1, 0}"})
    EXPECT_EQ(error(maker), "Cannot add fixtures to destroyed body") << maker;
  float x = 10, y = 20;
  // The C++ entry points report failure by returning false, so callers have to check the result
  // before using the coordinates.
  EXPECT_FALSE(body->inverse_transform(&x, &y));
  float box[4];
  EXPECT_FALSE(object<ZOFixture>("f")->bounding_box(&box[0], &box[1], &box[2], &box[3]));
  // (64, 0) was the centre of the circle, a point that would be a hit if the fixture were still
  // there.
  EXPECT_FALSE(object<ZOFixture>("f")->contains_point(64, 0));
  // Dropped by the world, the destroyed body goes on its own; the world lives on.
  ASSERT_EQ(error("b, f, g = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(error("w:Step(1 / 60) w:Body{}"), "");
}

// World, bodies and fixtures keep each other alive: any one of them held
// keeps the rest usable, and together they are collected (TearDown checks
// that no object outlives the state).
TEST_F(Physics, ReferencesKeepTheWorldTogether) {
  // The second body and its circle are never put in a variable. The script has no hold on them, so
  // they last only as long as the world keeps them.
  ASSERT_EQ(error("local w = box2d.World{gy = -10}\n"
                  "local b = w:Body{type = 'dynamic'}\n"
                  "f = b:Circle(1, 0, 0)\n"
                  "w:Body{}:Circle(1, 5, 5)\n"
                  "collectgarbage() collectgarbage()"),
            "");
  EXPECT_EQ(error("f.body.world:Step(1) f.body.world:Step(1)"), "");
  // The bound is loose because Box2D limits how far a body may move in one step, which cuts two
  // steps of a whole second short.
  EXPECT_LT(number("f.body.y"), -1);
  // Finds the circle at (5, 5) that no script variable ever held.
  EXPECT_EQ(eval("#f.body.world:FixturesIn(4, 4, 6, 6)"), "1");
  // Other engine objects may be alive in the same state, so the test compares the count before and
  // after instead of expecting an exact total.
  const int live = zoNumLiveObjects();
  ASSERT_EQ(error("f = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(zoNumLiveObjects(), live - 5) << "the world, two bodies and two fixtures go together";
}

// A weak-keyed table can hand a script objects whose finalisers have run:
// they are no longer engine objects, and nothing they pointed at is reached.
TEST_F(Physics, FinalisedObjectsInWeakTablesAreSafe) {
  ASSERT_EQ(error("weak = setmetatable({}, {__mode = 'k'})\n"
                  "do\n"
                  "  local w = box2d.World{gy = -10}\n"
                  "  local b = w:Body{type = 'dynamic'}\n"
                  "  weak[w], weak[b], weak[b:Circle(1, 0, 0)], weak[w:Body{}:Chain{0, 0, 1, 0}] = 1, 2, 3, 4\n"
                  "end\n"
                  "collectgarbage()"),
            "");
  // The four keys are the world, the first body, the circle and the chain. The body made for the
  // chain is not in the table.
  EXPECT_EQ(eval("(function() local n = 0 for _ in pairs(weak) do n = n + 1 end return n end)()"), "4")
      << "finalised and still listed until the next collection";
  // Finalising takes the metatable away, so o.x fails as on any plain userdata. The methods are
  // then fetched from zo_metatables and called directly, to show that their own type check also
  // turns the object down.
  EXPECT_EQ(error("for o, kind in pairs(weak) do\n"
                  "  assert(getmetatable(o) == nil)\n"
                  "  assert(not pcall(function() return o.x end))\n"
                  "  assert(not pcall(zo_metatables['box2d.World'].Step, o, 1))\n"
                  "  assert(not pcall(zo_metatables['box2d.Body'].Destroy, o))\n"
                  "  assert(not pcall(zo_metatables['box2d.Fixture'].Touching, o))\n"
                  "end\n"
                  "weak = nil collectgarbage()"),
            "");
}

// The same objects one by one: whichever of them is finalised first, the
// others stay safe to use (the world's Box2D world may already be gone).
TEST(PhysicsTeardown, FinaliserOrderDoesNotMatter) {
  for (int order = 0; order < 3; ++order) {
    ZOWorld* world = new ZOWorld();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    auto* body = new ZOBody();
    body->b2_body = world->create_body(def);
    // Links run both ways: the engine object points at the Box2D one, and Box2D's user data points
    // back. Whichever side goes first must clear the other's pointer, or a later delete would
    // follow it into freed memory.
    body->b2_body->GetUserData().pointer = reinterpret_cast<uintptr_t>(body);
    body->world = world;
    world->body_refs[body] = 1;
    auto* fixture = new ZOFixture();
    b2CircleShape circle;
    circle.m_radius = 1;
    fixture->b2_fixture = body->b2_body->CreateFixture(&circle, 1);
    fixture->b2_fixture->GetUserData().pointer = reinterpret_cast<uintptr_t>(fixture);
    fixture->body = body;
    if (order == 0) {
      // Deleting a b2World frees its bodies and fixtures with it, so both wrappers must already
      // read null when their own destructors run.
      delete world;
      EXPECT_EQ(body->b2_body, nullptr);
      EXPECT_EQ(fixture->b2_fixture, nullptr);
      delete fixture;
      delete body;
    } else if (order == 1) {
      // The body takes its fixture's Box2D part along and leaves body_refs, so the world does not
      // meet a deleted body when it goes.
      delete body;
      EXPECT_EQ(fixture->b2_fixture, nullptr);
      EXPECT_TRUE(world->body_refs.empty());
      delete world;
      delete fixture;
    } else {
      delete fixture;
      // Deleting the wrapper does not remove the fixture from Box2D: it is still on the body's
      // list, and only its way back to the wrapper is cleared.
      EXPECT_EQ(body->b2_body->GetFixtureList()->GetUserData().pointer, 0u);
      delete body;
      delete world;
    }
  }
}

TEST_F(Physics, InverseTransformUndoesTheBodyPlacement) {
  ASSERT_EQ(error("w = box2d.World{scale = 2}\n"
                  "b = w:Body{x = 4, y = 2, angle = 90}"),
            "");
  auto* body = object<ZOBody>("b");
  // The child's (1, 0) is drawn at (4, 2) + rotate90(1, 0) = (4, 3).
  float x = 4, y = 3;
  // The scale places the body but does not stretch its child. The offset (4, 3) - (4, 2) = (0, 1),
  // turned back by 90 degrees, is (1, 0), not (0.5, 0).
  EXPECT_TRUE(body->inverse_transform(&x, &y));
  EXPECT_NEAR(x, 1, 1e-5);
  EXPECT_NEAR(y, 0, 1e-5);
}

// A circle dropped onto a ground box comes to rest exactly where Box2D
// itself puts it with the same definitions.
TEST_F(Physics, DropComesToRestWhereBox2DSays) {
  ASSERT_EQ(error("w = box2d.World{gy = -10, scale = 32}\n"
                  "ground = w:Body{y = -32}\n"
                  "ground:Polygon{-320, -16, 320, -16, 320, 16, -320, 16}\n"
                  "ball = w:Body{type = 'dynamic', x = 8, y = 160}\n"
                  "ball:Circle(16, 0, 0, {restitution = 0.25})\n"
                  "for i = 1, 300 do w:Step(1 / 60) end"),
            "");
  // The same scene in Box2D units, every length divided by 32: ground at -1 with half sizes 10 and
  // 0.5, ball at (0.25, 5) with radius 0.5. Gravity is -10 on both sides, as the scale does not
  // apply to it.
  b2World reference(b2Vec2(0, -10));
  b2BodyDef ground_def;
  ground_def.position.Set(0, -1);
  b2PolygonShape box;
  box.SetAsBox(10, 0.5f);
  b2FixtureDef box_fixture;
  box_fixture.shape = &box;
  // The script gives no density. The reference has to state 1, because b2FixtureDef's own default
  // is 0.
  box_fixture.density = 1;
  reference.CreateBody(&ground_def)->CreateFixture(&box_fixture);
  b2BodyDef ball_def;
  ball_def.type = b2_dynamicBody;
  ball_def.position.Set(0.25f, 5);
  b2Body* ball = reference.CreateBody(&ball_def);
  b2CircleShape circle;
  circle.m_radius = 0.5f;
  b2FixtureDef circle_fixture;
  circle_fixture.shape = &circle;
  circle_fixture.density = 1;
  circle_fixture.restitution = 0.25f;
  ball->CreateFixture(&circle_fixture);
  // The script calls w:Step with the time alone, so the 8 and 3 here must equal the iteration
  // counts the binding fills in.
  for (int i = 0; i < 300; ++i) reference.Step(1.0f / 60, 8, 3);

  b2Body* ours = object<ZOBody>("ball")->b2_body;
  // Exact equality is intended: the same shapes, settings and creation order give the same floats,
  // so a changed default or conversion shows up here.
  EXPECT_EQ(ours->GetPosition().x, ball->GetPosition().x);
  EXPECT_EQ(ours->GetPosition().y, ball->GetPosition().y);
  EXPECT_FALSE(ours->IsAwake()) << "at rest";
  // On the ground's top at y = -0.5, within Box2D's slop.
  EXPECT_NEAR(ours->GetPosition().y, 0, 2 * b2_linearSlop);
  // The ground's top at -0.5 plus the radius of 0.5 puts the centre at 0. In script units the
  // tolerance is multiplied by the scale as well.
  EXPECT_NEAR(number("ball.y"), 0, 32 * 2 * b2_linearSlop);
}

}  // namespace
