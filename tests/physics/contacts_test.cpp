// Contact events through the real script host: scripted scenes of balls and
// boxes falling on the ground, read back from world:Contacts() and the
// world's handler fields.
#include <gtest/gtest.h>

#include "support/script_host.h"

namespace {

class Contacts : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    // The ground's top is y = 0 (scale 32: one metre is 32 units).
    // describe(e) names an event with the names given to its fixtures.
    ASSERT_EQ(error("w = box2d.World{gy = -10, scale = 32}\n"
                    "ground = w:Body{}:Polygon{-320, -32, 320, -32, 320, 0, -320, 0}\n"
                    "names = {[ground] = 'ground'}\n"
                    "function ball(name, x, y, attrs)\n"
                    "  local f = w:Body{type = 'dynamic', x = x, y = y}:Circle(16, 0, 0, attrs)\n"
                    "  names[f] = name\n"
                    "  return f\n"
                    "end\n"
                    "function describe(e)\n"
                    "  return (e.began and 'begin ' or 'end ') .. names[e.a] .. ' ' .. names[e.b]\n"
                    "end\n"
                    // Steps until an event comes; the step count and the events.
                    "function step_until_contact(limit)\n"
                    "  for i = 1, limit or 300 do\n"
                    "    w:Step(1 / 60)\n"
                    "    local c = w:Contacts()\n"
                    "    if #c > 0 then return i, c end\n"
                    "  end\n"
                    "end\n"
                    "function list(c)\n"
                    "  local out = {}\n"
                    "  for i, e in ipairs(c) do out[i] = describe(e) end\n"
                    "  return table.concat(out, ', ')\n"
                    "end"),
              "");
  }
  double number(const std::string& expression) { return std::stod(eval(expression)); }
};

TEST_F(Contacts, ABallLandingBeginsOneContactWithPointNormalAndImpulse) {
  EXPECT_EQ(eval("#w:Contacts()"), "0") << "nothing before the first step";
  ASSERT_EQ(error("b = ball('ball', 10, 100)\n"
                  "steps, c = step_until_contact()\n"
                  "e = c[1]"),
            "");
  EXPECT_EQ(eval("list(c)"), "begin ground ball");
  EXPECT_GT(number("steps"), 10) << "the ball falls for a while first";
  // The point is where the ball meets the ground, in game units.
  EXPECT_NEAR(number("e.x"), 10, 0.5);
  EXPECT_NEAR(number("e.y"), 0, 1);
  EXPECT_EQ(eval("#e.points .. ' ' .. (e.points[1].x == e.x and e.points[1].y == e.y and 'same' or 'other')"),
            "1 same");
  // From a (the ground) to b (the ball): up.
  EXPECT_NEAR(number("e.normal_x"), 0, 1e-6);
  EXPECT_NEAR(number("e.normal_y"), 1, 1e-6);
  // About a kilogram falling 2.6 m and stopped: several newton seconds.
  EXPECT_GT(number("e.impulse"), 1);
  EXPECT_LT(number("e.impulse"), 20);
  EXPECT_EQ(eval("rawequal(e.a, ground) and rawequal(e.b, b)"), "true") << "the game's own objects";
  // The same events until the next step, in a new array each time.
  EXPECT_EQ(eval("w:Contacts() ~= c and rawequal(w:Contacts()[1], e)"), "true");
  // Resting on the ground begins nothing more.
  ASSERT_EQ(error("for i = 1, 30 do w:Step(1 / 60) assert(#w:Contacts() == 0, i) end"), "");
}

TEST_F(Contacts, ABouncingBallEndsItsContact) {
  ASSERT_EQ(error("b = ball('ball', 10, 100, {restitution = 1})\n"
                  "_, first = step_until_contact()\n"
                  "_, second = step_until_contact()"),
            "");
  EXPECT_EQ(eval("list(first) .. '; ' .. list(second)"), "begin ground ball; end ground ball");
  // An end names the fixtures and nothing else.
  EXPECT_EQ(eval("rawequal(second[1].a, ground) and rawequal(second[1].b, b) and "
                 "second[1].x == nil and second[1].points == nil and second[1].impulse == nil"),
            "true");
}

TEST_F(Contacts, ABoxLandingFlatTouchesAtTwoPoints) {
  ASSERT_EQ(error("box = w:Body{type = 'dynamic', x = 40, y = 100}:Polygon{-16, -16, 16, -16, 16, 16, -16, 16}\n"
                  "names[box] = 'box'\n"
                  "_, c = step_until_contact()\n"
                  "e = c[1]"),
            "");
  EXPECT_EQ(eval("list(c)"), "begin ground box");
  EXPECT_EQ(eval("#e.points"), "2");
  // Under the box's two lower corners; x, y is the middle of the two.
  const double x1 = number("math.min(e.points[1].x, e.points[2].x)");
  const double x2 = number("math.max(e.points[1].x, e.points[2].x)");
  EXPECT_NEAR(x1, 24, 1);
  EXPECT_NEAR(x2, 56, 1);
  EXPECT_NEAR(number("e.x"), 40, 0.5);
  EXPECT_NEAR(number("e.y"), 0, 1);
  EXPECT_NEAR(number("e.points[1].y"), 0, 1);
  EXPECT_GT(number("e.impulse"), 0);
}

// Destroying bodies and fixtures while going through the events: the later
// events still name them (as destroyed), and the ends that the destruction
// causes come first with the next step's events.
TEST_F(Contacts, DestroyingWhileGoingThroughTheEventsIsSafe) {
  ASSERT_EQ(error("left = ball('left', -100, 100)\n"
                  "right = ball('right', 100, 100)\n"
                  "_, c = step_until_contact()"),
            "");
  ASSERT_EQ(eval("#c"), "2") << "both land in the same step";
  ASSERT_EQ(error("seen = {}\n"
                  "for i, e in ipairs(c) do\n"
                  "  seen[i] = describe(e) .. ' ' .. tostring(e.b.destroyed)\n"
                  "  if names[e.b] == 'left' then e.b.body:Destroy() else e.b:Destroy() end\n"
                  "  ground.body:Destroy()\n"
                  "  collectgarbage() collectgarbage()\n"
                  "end\n"
                  "left, right = nil, nil\n"
                  "collectgarbage() collectgarbage()\n"
                  "w:Step(1 / 60)\n"
                  "after = w:Contacts()"),
            "");
  std::string seen = eval("table.concat(seen, ', ')");
  EXPECT_TRUE(seen == "begin ground left false, begin ground right false" ||
              seen == "begin ground right false, begin ground left false")
      << seen;
  EXPECT_EQ(eval("list(after)"), seen == "begin ground left false, begin ground right false"
                                     ? "end ground left, end ground right"
                                     : "end ground right, end ground left");
  // Each names destroyed fixtures that still answer for their bodies.
  EXPECT_EQ(eval("after[1].a.destroyed and after[1].b.destroyed and after[2].b.destroyed and "
                 "after[1].a.body.destroyed and after[1].b.body ~= nil"),
            "true");
  // Nothing is left to report, and the world goes with its last reference.
  ASSERT_EQ(error("w:Step(1 / 60) assert(#w:Contacts() == 0)\n"
                  "c, after, e, seen = nil\n"
                  "w, ground, names = nil\n"
                  "collectgarbage() collectgarbage()"),
            "");
}

TEST_F(Contacts, HandlerFieldsAreCalledAfterTheStepInOrder) {
  ASSERT_EQ(error("calls = {}\n"
                  "function w:BeginContact(e)\n"
                  "  calls[#calls + 1] = describe(e) .. (rawequal(self, w) and ' on w' or ' on ?')\n"
                  "  e.b.body:Destroy()     -- allowed: the step is over\n"
                  "end\n"
                  "function w:EndContact(e) calls[#calls + 1] = describe(e) end\n"
                  "b = ball('ball', 10, 100)\n"
                  "step_until_contact()\n"
                  "w:Step(1 / 60)"),
            "");
  EXPECT_EQ(eval("table.concat(calls, ', ')"), "begin ground ball on w, end ground ball");
  // A handler's error leaves Step as the script's own error.
  ASSERT_EQ(error("b = ball('other', 10, 100)\n"
                  "function w:BeginContact(e) error('boom') end"),
            "");
  EXPECT_EQ(error("step_until_contact()"), "boom");
}

TEST_F(Contacts, SensorsBeginWithoutPoints) {
  ASSERT_EQ(error("s = ball('sensor', 10, 100, {sensor = true})\n"
                  "_, c = step_until_contact()\n"
                  "e = c[1]"),
            "");
  EXPECT_EQ(eval("list(c)"), "begin ground sensor");
  EXPECT_EQ(eval("#e.points .. ' ' .. tostring(e.x) .. ' ' .. tostring(e.normal_y) .. ' ' .. e.impulse"),
            "0 nil nil 0");
}

TEST_F(Contacts, ContactsNeedTheWorld) {
  EXPECT_EQ(error("w.Contacts(ground)"), "Expecting a value of type box2d.World at position 1");
  EXPECT_EQ(error("w.Contacts()"), "Expecting at least 1 args, got 0.");
}

}  // namespace
