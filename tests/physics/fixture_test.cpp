// Fixtures, ray casts and box queries through the real script host.
#include <gtest/gtest.h>

#include <vector>

#include "physics/fixture.h"
#include "physics/polygon.h"
#include "support/script_host.h"

namespace {

// Every test starts with the script globals w, a world of scale 32, and b, a body made without
// settings. Scripts leave what they make in globals; the helpers below fetch those objects by name
// so that C++ can look at the Box2D state behind them. Lengths written in scripts are 32 times the
// Box2D ones.
class Fixtures : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    // error() runs the code and returns its error message, so comparing with an empty string
    // checks that the script ran through.
    ASSERT_EQ(error("w = box2d.World{scale = 32}\n"
                    "b = w:Body{}"),
              "");
  }
  // Returns the object behind a script global. The pointer outlives the pop only because the
  // global still refers to the userdata. Neither Lua nor the cast checks the type: the global must
  // hold a fixture, and one that is nil gives a null pointer.
  ZOFixture* fixture(const char* global) {
    lua_getglobal(L, global);
    auto* f = static_cast<ZOFixture*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return f;
  }
  // The polygon's vertices in Box2D units, "x,y x,y ...".
  std::string vertices(const char* global) {
    // Only for live polygon fixtures: the cast assumes the shape's type, and b2_fixture is null
    // once the fixture is destroyed.
    auto* shape = static_cast<b2PolygonShape*>(fixture(global)->b2_fixture->GetShape());
    std::string out;
    for (int i = 0; i < shape->m_count; ++i) {
      char buf[64];
      // %g drops trailing zeros, and the tests use coordinates that divide exactly by 32 (16
      // becomes 0.5), so the strings can be compared as they are.
      snprintf(buf, sizeof buf, "%s%g,%g", i ? " " : "", shape->m_vertices[i].x, shape->m_vertices[i].y);
      out += buf;
    }
    return out;
  }
};

// Box2D wants counterclockwise vertices. Clockwise input is turned round whole, so cw starts with
// its last vertex, (32, 0), which is 1,0 in Box2D units. Counterclockwise input keeps its first
// vertex and its order, even when concave: the dart's signed area is +1.5, so it stays as given.
TEST_F(Fixtures, PolygonsAreKeptAsGivenOrReversed) {
  ASSERT_EQ(error("ccw = b:Polygon{0, 0, 32, 0, 32, 32, 0, 32}\n"
                  "cw = b:Polygon{0, 0, 0, 32, 32, 32, 32, 0}\n"
                  // Concave and not reordered into a hull.
                  "dart = b:Polygon{0, 0, 64, 32, 0, 64, 16, 32}\n"
                  "rotated = b:Polygon{32, 0, 32, 32, 0, 32, 0, 0}"),
            "");
  EXPECT_EQ(vertices("ccw"), "0,0 1,0 1,1 0,1");
  EXPECT_EQ(vertices("cw"), "1,0 1,1 0,1 0,0");
  EXPECT_EQ(vertices("dart"), "0,0 2,1 0,2 0.5,1");
  EXPECT_EQ(vertices("rotated"), "1,0 1,1 0,1 0,0");
  auto* shape = static_cast<b2PolygonShape*>(fixture("ccw")->b2_fixture->GetShape());
  // Normal i belongs to the edge from vertex i to vertex i + 1 and points outward: the bottom edge
  // runs along +x, so its normal is (0, -1).
  EXPECT_EQ(shape->m_normals[0], b2Vec2(0, -1));
  EXPECT_EQ(shape->m_normals[1], b2Vec2(1, 0));
  EXPECT_FLOAT_EQ(shape->m_centroid.x, 0.5f);
  EXPECT_FLOAT_EQ(shape->m_centroid.y, 0.5f);
  EXPECT_EQ(shape->m_radius, b2_polygonRadius);
  // Degenerate in both windings: nil, no error, nothing made.
  EXPECT_EQ(eval("b:Polygon{0, 0, 32, 32, 64, 64}"), "nil");
  EXPECT_EQ(eval("b:Polygon{0, 0, 0, 0, 0, 0, 0, 0}"), "nil");
  EXPECT_EQ(error("b:Polygon{0, 0, 1/0, 0, 0, 1}"), "bad argument #1 to 'Polygon' (element 3: number out of range)");
  // The list holds exactly the four polygons made above, so the fourth GetNext() after the head is
  // null. A fixture left behind by one of the three refused calls would make it non-null.
  EXPECT_EQ(fixture("ccw")->body->b2_body->GetFixtureList()->GetNext()->GetNext()->GetNext()->GetNext(), nullptr);
}

TEST(PolygonCheck, SignedAreaAboveEpsilon) {
  const b2Vec2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const b2Vec2 reversed[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  const b2Vec2 line[] = {{0, 0}, {1, 1}, {2, 2}};
  const b2Vec2 sliver[] = {{0, 0}, {1e-4f, 0}, {0, 1e-4f}};
  EXPECT_TRUE(zoCheckB2Poly(square, 4));
  EXPECT_FALSE(zoCheckB2Poly(reversed, 4));
  EXPECT_FALSE(zoCheckB2Poly(line, 3));
  EXPECT_FALSE(zoCheckB2Poly(sliver, 3)) << "area 5e-9 is below epsilon";
}

// The two kinds of message count differently. Those with "Expecting" count the body before the
// colon, so the attributes of b:Circle(1, 0, 0, 'dense') are at position 5 and b:Circle(1, 0) has
// 3 args. Those with "bad argument" leave the body out, so the same attributes are argument #4.
TEST_F(Fixtures, MakerMessages) {
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"b:Polygon(5)", "Expecting an array in second argument"},
      {"b:Polygon{0, 0, 1, 0, 0}", "Expecting an even number of elements in vertex array"},
      {"b:Polygon{0, 0, 1, 0}", "Need at least 3 vertices"},
      {"b:Polygon{0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}", "Too many vertices (at most 8 allowed)"},
      {"b:Polygon()", "Expecting at least 2 args, got 1."},
      {"b.Polygon(w, {})", "Expecting a value of type box2d.Body at position 1"},
      {"b:Polygon({0, 0, 1, 0, 0, 1}, 5)", "Expecting a table in position 3"},
      {"b:Circle(1, 0)", "Expecting at least 4 args, got 3."},
      {"b:Circle(1, 0, 0, 'dense')", "Expecting a table in position 5"},
      {"b:Chain{0, 0, 1}", "Chain requires at least 2 vertices"},
      {"b:Chain{0, 0, 1, 1, 2}", "Vertex list should have even length"},
      {"b:Chain('0, 0, 1, 1')", "Expecting an array in second argument"},
      {"b:Chain({0, 0, 1, 1}, true)", "Expecting a table in position 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  // Bad numbers are named as the caller wrote them.
  EXPECT_EQ(error("b:Polygon{0, 0, 1, 'a', 0, 1}"),
            "bad argument #1 to 'Polygon' (element 4: number expected, got string)");
  EXPECT_EQ(error("b:Chain({0, 0, 1, 1}, {friction = 'high'})"),
            "bad argument #2 to 'Chain' (field 'friction': number expected, got string)");
  EXPECT_EQ(error("b:Circle(1, 0, 0, {mask = 'x'})"), "bad argument #4 to 'Circle' (field 'mask': number expected, got string)");
  EXPECT_EQ(error("b:Circle('big', 0, 0)"), "bad argument #1 to 'Circle' (number expected, got string)");
  EXPECT_EQ(error("f = b:Circle(1, 0, 0, nil) f:Destroy()"), "") << "nil is no attribute table";
}

// The fixture plain gets no attribute table and so shows the defaults; set gives every attribute a
// value that differs from its default; big goes past the 16 bits of the filter fields.
TEST_F(Fixtures, Attributes) {
  ASSERT_EQ(error("plain = b:Circle(16, 0, 0)\n"
                  "set = b:Polygon({0, 0, 32, 0, 0, 32}, {friction = 0.5, restitution = 0.75, density = 3,\n"
                  "                 category = 4, mask = 0, group = -2, sensor = 1})\n"
                  "big = b:Chain({0, 0, 32, 0}, {category = 65537, mask = 65535 + 2})"),
            "");
  b2Fixture* plain = fixture("plain")->b2_fixture;
  EXPECT_EQ(plain->GetDensity(), 1);
  EXPECT_FLOAT_EQ(plain->GetFriction(), 0.2f);
  EXPECT_EQ(plain->GetRestitution(), 0);
  EXPECT_EQ(plain->GetFilterData().categoryBits, 1);
  EXPECT_EQ(plain->GetFilterData().maskBits, 0xFFFF);
  EXPECT_EQ(plain->GetFilterData().groupIndex, 0);
  EXPECT_FALSE(plain->IsSensor());
  b2Fixture* set = fixture("set")->b2_fixture;
  EXPECT_EQ(set->GetDensity(), 3);
  // 0.5 and 0.75 are exact in binary, so plain equality holds here, while the default 0.2 above
  // needs a float comparison.
  EXPECT_EQ(set->GetFriction(), 0.5f);
  EXPECT_EQ(set->GetRestitution(), 0.75f);
  EXPECT_EQ(set->GetFilterData().categoryBits, 4);
  // A mask of 0 is a real value, not a missing one, which would have given 0xFFFF.
  EXPECT_EQ(set->GetFilterData().maskBits, 0);
  EXPECT_EQ(set->GetFilterData().groupIndex, -2);
  EXPECT_TRUE(set->IsSensor());
  b2Fixture* big = fixture("big")->b2_fixture;
  // 65537 is 0x10001, and 65535 + 2 is the same number; the low 16 bits leave 1 in both fields.
  EXPECT_EQ(big->GetFilterData().categoryBits, 1) << "16 bits kept";
  EXPECT_EQ(big->GetFilterData().maskBits, 1);
  EXPECT_EQ(eval("set.body == b and set.type"), "box2d.Fixture");
}

TEST_F(Fixtures, DensityGivesDynamicBodiesTheirMass) {
  ASSERT_EQ(error("d = w:Body{type = 'dynamic'}\n"
                  "d:Polygon({-32, -32, 32, -32, 32, 32, -32, 32}, {density = 2})"),
            "");
  lua_getglobal(L, "d");
  // A body, not a fixture, so the fixture() helper with its cast to ZOFixture does not fit.
  b2Body* d = static_cast<ZOBody*>(lua_touserdata(L, -1))->b2_body;
  lua_pop(L, 1);
  // The square is 64 units wide, 2 in Box2D units: area 4 times density 2 is 8. Without the
  // scaling the mass would be 1024 times as large.
  EXPECT_FLOAT_EQ(d->GetMass(), 8);
}

// With scale 32 a circle of radius 32 on a body at x = 64 is hit by a ray
// from (0, 0) to (200, 0) at x = 32, normal (-1, 0), fraction 0.16.
TEST_F(Fixtures, RayCastHitsInScriptUnitsSortedByFraction) {
  ASSERT_EQ(error("c = w:Body{x = 64}:Circle(32, 0, 0)\n"
                  "hits = w:RayCast(0, 0, 200, 0)"),
            "");
  EXPECT_EQ(eval("#hits"), "1");
  EXPECT_EQ(eval("hits[1].fixture == c"), "true");
  EXPECT_EQ(eval("hits[1].x .. ' ' .. hits[1].y .. ' ' .. hits[1].normal_x .. ' ' .. hits[1].normal_y"),
            "32 0 -1 0");
  EXPECT_NEAR(std::stod(eval("hits[1].fraction")), 0.16, 1e-6);
  // A second fixture nearer the start comes first; one behind the end is missed.
  ASSERT_EQ(error("near = b:Polygon{8, -8, 16, -8, 16, 8, 8, 8}\n"
                  "far = w:Body{x = 400}:Circle(8, 0, 0)\n"
                  "hits = w:RayCast(0, 0, 200, 0)"),
            "");
  // The ray meets near at x = 8 (fraction 0.04) before c at x = 32, although near was made later.
  // The circle far starts at x = 392, past the ray's end at 200.
  EXPECT_EQ(eval("#hits .. tostring(hits[1].fixture == near) .. tostring(hits[2].fixture == c)"), "2truetrue");
  EXPECT_NEAR(std::stod(eval("hits[1].x")), 8, 1e-4);
  EXPECT_LT(std::stod(eval("hits[1].fraction")), std::stod(eval("hits[2].fraction")));
  // The other way round the order turns too; a ray of no length hits nothing.
  EXPECT_EQ(eval("w:RayCast(200, 0, 0, 0)[1].fixture == c"), "true");
  // The point (12, 0) lies inside near, so this shows that even a start within a shape gives no
  // hit.
  EXPECT_EQ(eval("#w:RayCast(12, 0, 12, 0)"), "0");
  EXPECT_EQ(eval("#w:RayCast(0, 100, 200, 100)"), "0");
}

// Chains collide from either side: a ray from above and one from below hit
// the same segment once, each with the normal facing the ray's start.
TEST_F(Fixtures, ChainsAnswerFromBothSides) {
  ASSERT_EQ(error("chain = b:Chain{-64, 0, 0, 0, 64, 32}"), "");
  // At x = -32 the ray crosses only the flat first segment; the second one slopes up from (0, 0)
  // to (64, 32).
  EXPECT_EQ(eval("#w:RayCast(-32, 50, -32, -50)"), "1");
  EXPECT_EQ(eval("w:RayCast(-32, 50, -32, -50)[1].normal_y"), "1");
  EXPECT_EQ(eval("w:RayCast(-32, -50, -32, 50)[1].normal_y"), "-1");
  EXPECT_EQ(eval("w:RayCast(-32, -50, -32, 50)[1].fixture == chain"), "true");
  // Once per segment of its own in box queries.
  EXPECT_EQ(eval("#w:FixturesIn(-100, -100, 100, 100)"), "2");
  // This box reaches only the first segment, so the chain is listed once.
  EXPECT_EQ(eval("#w:FixturesIn(-60, -1, -50, 1)"), "1");
  EXPECT_EQ(fixture("chain")->chain_segments(), 2);
  // Points too close together are left out; a chain of one point is nil.
  EXPECT_EQ(error("short = b:Chain{0, 0, 0.01, 0, 32, 0}"), "");
  // 0.01 units are about 0.0003 in Box2D units, so the second point is dropped and the three
  // points leave one segment.
  EXPECT_EQ(fixture("short")->chain_segments(), 1);
  EXPECT_EQ(eval("b:Chain{5, 5, 5, 5}"), "nil");
}

// The second chain runs the other way and has a joint at x = 0, right under the ball. The tilted
// box has to settle flat, so both centres end 16 units up: the ball's radius and half the box's
// side. Falling 80 units (2.5 m) takes about 0.7 s of the 4 s stepped.
TEST_F(Fixtures, DroppedBallsRestOnAChainEitherWayRound) {
  for (const char* chain : {"-320, 0, 320, 0", "320, 0, 0, 0, -320, 0"}) {
    // Replaces the global w for each chain; the b from SetUp stays with the earlier world and is
    // not used here.
    ASSERT_EQ(error(std::string("w = box2d.World{scale = 32, gy = -10}\n"
                                "w:Body{}:Chain{") +
                    chain +
                    "}\n"
                    "ball = w:Body{type = 'dynamic', y = 96}\n"
                    "ball:Circle(16, 0, 0)\n"
                    "box = w:Body{type = 'dynamic', x = 100, y = 96, angle = 10}\n"
                    "box:Polygon{-16, -16, 16, -16, 16, 16, -16, 16}\n"
                    "for i = 1, 240 do w:Step(1 / 60) end"),
              "")
        << chain;
    EXPECT_NEAR(std::stod(eval("ball.y")), 16, 1) << chain;
    EXPECT_NEAR(std::stod(eval("box.y")), 16, 1) << chain;
  }
}

// No step is run, and a and c share a body, so Touching() cannot be reading the world's contacts:
// it has to compare the shapes. The centres of a and c are 40 apart with radii adding up to 64,
// and a and s are 40 apart with 48, so both pairs overlap; c and s are 80 apart and do not.
// names() sorts its output because the order of the results is not under test.
TEST_F(Fixtures, TouchingAndQueriesForgetDestroyedFixtures) {
  ASSERT_EQ(error("a = b:Circle(32, 0, 0)\n"
                  "c = b:Circle(32, 40, 0)\n"
                  "s = w:Body{x = -40}:Circle(16, 0, 0, {sensor = true})\n"
                  "lone = w:Body{x = 500}:Polygon{0, 0, 32, 0, 0, 32}\n"
                  "chain = w:Body{}:Chain{-200, 0, 200, 0}\n"
                  "function names(list)\n"
                  "  local out = {}\n"
                  "  for i, f in ipairs(list) do\n"
                  "    for _, n in ipairs{'a', 'c', 's', 'lone', 'chain'} do if f == _G[n] then out[i] = n end end\n"
                  "  end\n"
                  "  table.sort(out) return table.concat(out, ' ')\n"
                  "end\n"
                  "function hit(x1, y1, x2, y2)\n"
                  "  local list = {}\n"
                  "  for i, h in ipairs(w:RayCast(x1, y1, x2, y2)) do list[i] = h.fixture end\n"
                  "  return list\n"
                  "end"),
            "");
  EXPECT_EQ(eval("names(a:Touching())"), "c chain s");
  EXPECT_EQ(eval("names(c:Touching())"), "a chain");
  EXPECT_EQ(eval("names(lone:Touching())"), "");
  EXPECT_EQ(eval("names(chain:Touching())"), "a c s");
  EXPECT_EQ(eval("names(w:FixturesIn(-10, -10, 10, 10))"), "a c chain");
  // The corners may be given in either order.
  EXPECT_EQ(eval("names(w:FixturesIn(10, 10, -10, -10))"), "a c chain");
  // The ray runs at y = 1, parallel to the chain at y = 0, and so misses it; the sensor is hit
  // like the others.
  EXPECT_EQ(eval("names(hit(-100, 1, 100, 1))"), "a c s");

  // The second Destroy() must do nothing. The script object outlives its Box2D fixture: the
  // pointer becomes null and the body reference is released, yet c.body still answers and
  // Touching() gives an empty list.
  ASSERT_EQ(error("c:Destroy() c:Destroy()"), "");
  EXPECT_EQ(fixture("c")->b2_fixture, nullptr);
  EXPECT_EQ(fixture("c")->body_ref, LUA_NOREF);
  EXPECT_EQ(eval("c.body == b"), "true");
  EXPECT_EQ(eval("#c:Touching()"), "0");
  EXPECT_EQ(eval("names(a:Touching())"), "chain s");
  EXPECT_EQ(eval("names(chain:Touching())"), "a s");
  EXPECT_EQ(eval("names(w:FixturesIn(-10, -10, 10, 10))"), "a chain");
  EXPECT_EQ(eval("names(hit(-100, 1, 100, 1))"), "a s");
  ASSERT_EQ(error("a:Destroy() s:Destroy()"), "");
  EXPECT_EQ(eval("names(chain:Touching())"), "");
  EXPECT_EQ(eval("names(hit(-100, 1, 100, 1))"), "");
  // The body no longer holds the destroyed fixtures; they go when dropped.
  const int live = zoNumLiveObjects();
  // The fixture s is destroyed too, but its global still holds it, so the count drops by two and
  // not three.
  ASSERT_EQ(error("a, c = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(zoNumLiveObjects(), live - 2);
}

TEST_F(Fixtures, PointAndBoxForEngineCode) {
  ASSERT_EQ(error("d = w:Body{x = 64, y = 32, angle = 90}\n"
                  "circle = d:Circle(16, 32, 0)\n"
                  "square = d:Polygon{-16, -16, 16, -16, 16, 16, -16, 16}\n"
                  "chain = d:Chain{0, 0, 32, 0, 32, 32}"),
            "");
  ZOFixture* circle = fixture("circle");
  // Rotated by 90 degrees, the circle's centre (32, 0) is at (64, 64).
  EXPECT_TRUE(circle->contains_point(64, 64));
  EXPECT_TRUE(circle->contains_point(70, 70));
  // (96, 32) is where the centre would be if the body's angle were ignored.
  EXPECT_FALSE(circle->contains_point(96, 32));
  float x1, y1, x2, y2;
  ASSERT_TRUE(circle->bounding_box(&x1, &y1, &x2, &y2));
  EXPECT_NEAR(x1, 48, 1e-3);
  EXPECT_NEAR(y1, 48, 1e-3);
  EXPECT_NEAR(x2, 80, 1e-3);
  EXPECT_NEAR(y2, 80, 1e-3);
  EXPECT_TRUE(fixture("square")->contains_point(70, 40));
  EXPECT_FALSE(fixture("square")->contains_point(90, 32));
  ZOFixture* chain = fixture("chain");
  // A chain has no inside: even its own first vertex, which lies at (64, 32), is not contained.
  EXPECT_FALSE(chain->contains_point(64, 32));
  ASSERT_TRUE(chain->bounding_box(&x1, &y1, &x2, &y2));
  // (0, 0), (32, 0), (32, 32) rotated by 90 degrees about the body at (64, 32).
  const float r = b2_polygonRadius * 32;
  // The vertices land on (64, 32), (64, 64) and (32, 64). The first segment alone spans no width
  // and the second no height, so the box has to join both. Box2D widens each segment's box by its
  // polygon radius, here turned into script units by the scale.
  EXPECT_NEAR(x1, 32 - r, 1e-3);
  EXPECT_NEAR(y1, 32 - r, 1e-3);
  EXPECT_NEAR(x2, 64 + r, 1e-3);
  EXPECT_NEAR(y2, 64 + r, 1e-3);
}

}  // namespace
