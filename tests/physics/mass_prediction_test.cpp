// The engine refuses shapes that would trip Box2D's mass assertions by
// predicting Box2D's own mass arithmetic (physics/polygon.*). This pins the
// prediction to the Box2D that is linked: a Box2D whose arithmetic changed
// fails here instead of in a player's game.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/polygon.h"

namespace {

struct Shape {
  const char* name;
  std::vector<b2Vec2> polygon;  // empty: a circle
  b2Vec2 centre;
  float radius;
  float density;
};

// Circles and polygons, near and far from the body's origin, of several
// densities, added to one body in turn.
const Shape kShapes[] = {
    {"unit circle", {}, {0, 0}, 1, 1},
    {"box", {{-1, -0.5f}, {1, -0.5f}, {1, 0.5f}, {-1, 0.5f}}, {}, 0, 2.5f},
    {"far circle", {}, {30, -12}, 0.25f, 0.3f},
    {"triangle", {{2, 2}, {5, 2.5f}, {3, 6}}, {}, 0, 7},
    {"weightless box", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {}, 0, 0},
    {"octagon", {{1, 0}, {0.7f, 0.7f}, {0, 1}, {-0.7f, 0.7f}, {-1, 0}, {-0.7f, -0.7f}, {0, -1}, {0.7f, -0.7f}}, {}, 0, 0.05f},
    {"thin far sliver", {{10, 10}, {10.5f, 10}, {10.5f, 10.1f}}, {}, 0, 4},
};

void expect_as_box2d(const b2Body* body, const ZOBodyMass& predicted, const char* step) {
  ASSERT_TRUE(predicted.usable) << step;
  // The same single-precision sums in the same order: equal but for the last
  // few bits of the inertia, which Box2D takes apart and puts back together.
  EXPECT_EQ(body->GetMass(), predicted.mass.mass) << step;
  EXPECT_FLOAT_EQ(body->GetLocalCenter().x, predicted.mass.center.x) << step;
  EXPECT_FLOAT_EQ(body->GetLocalCenter().y, predicted.mass.center.y) << step;
  EXPECT_NEAR(body->GetInertia(), predicted.mass.I, 1e-5f * predicted.mass.I) << step;
}

TEST(MassPrediction, AgreesWithBox2DAsFixturesComeAndGo) {
  b2World world(b2Vec2(0, -10));
  b2BodyDef def;
  def.type = b2_dynamicBody;
  b2Body* body = world.CreateBody(&def);
  std::vector<b2Fixture*> fixtures;
  for (const Shape& s : kShapes) {
    b2CircleShape circle;
    b2PolygonShape polygon;
    const b2Shape* shape = &circle;
    if (s.polygon.empty()) {
      circle.m_p = s.centre;
      circle.m_radius = s.radius;
    } else {
      std::vector<b2Vec2> v = s.polygon;
      ASSERT_TRUE(zoMakePolygon(v.data(), static_cast<int>(v.size()), &polygon)) << s.name;
      shape = &polygon;
    }
    const ZOBodyMass predicted = zoBodyMass(body, shape, s.density, nullptr);
    fixtures.push_back(body->CreateFixture(shape, s.density));
    expect_as_box2d(body, predicted, s.name);
  }
  // Taken away again, from the middle of the list outwards.
  for (size_t i : {3u, 0u, 5u, 1u}) {
    const ZOBodyMass predicted = zoBodyMass(body, nullptr, 0, fixtures[i]);
    zoDestroyFixture(fixtures[i]);
    expect_as_box2d(body, predicted, kShapes[i].name);
  }
}

TEST(MassPrediction, PolygonsBox2DWouldStopOnAreRefused) {
  struct Case {
    const char* name;
    std::vector<b2Vec2> v;
    bool made;
  } cases[] = {
      {"clockwise square (reversed)", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
      {"collinear", {{0, 0}, {1, 1}, {2, 2}}, false},
      {"below epsilon", {{0, 0}, {1e-4f, 0}, {0, 1e-4f}}, false},
      {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
      {"tiny and far", {{5000, 5000}, {5000.01f, 5000}, {5000, 5000.01f}}, false},
  };
  for (const Case& c : cases) {
    std::vector<b2Vec2> v = c.v;
    b2PolygonShape shape;
    const bool made = zoMakePolygon(v.data(), static_cast<int>(v.size()), &shape);
    EXPECT_EQ(made, c.made) << c.name;
    if (!made) continue;
    b2MassData mass;
    shape.ComputeMass(&mass, 1);
    EXPECT_GT(mass.I - mass.mass * b2Dot(mass.center, mass.center), 0) << c.name;
  }
}

}  // namespace
