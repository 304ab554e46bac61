// Particle systems: emission, the motion and interpolation formulas, deaths,
// the quads handed to GL, and the script-facing errors. Systems are built in
// C++ around a hand-made textured node whose corners are (-10, -5) to (10, 5).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "particles/particle_system.h"
#include "support/script_host.h"

namespace {

// Systems built by make() are owned by `systems` and point at the fixture's `img`, so the image
// must outlive them.
class Particles : public testing::Test {
 protected:
  void SetUp() override {
    // Reseeding before each test keeps values drawn from random() independent of which tests ran
    // earlier.
    srandom(7);
    // The corners are left, bottom, right, top, followed by the texture coordinates in the same
    // order: (100, 200) belongs to bottom-left and (300, 400) to top-right.
    img.set_corners(-10, -5, 10, 5, 100, 200, 300, 400);
  }
  // A system of `capacity` with the defaults, and the fields set by `configure`.
  template <class F>
  ZOParticleSystem* make(int capacity, F configure) {
    auto* s = new ZOParticleSystem();
    s->img = &img;
    s->max_particles = capacity;
    // The fields must be final before init(), which derives others from them, such as an emission
    // rate that was left unset.
    configure(*s);
    s->init(nullptr);
    systems.push_back(s);
    return s;
  }
  // TearDown runs before the fixture's members are destroyed, so `img` still exists while the
  // systems are deleted.
  void TearDown() override {
    for (ZOParticleSystem* s : systems) delete s;
  }
  ZOTexturedNode img;
  std::vector<ZOParticleSystem*> systems;
};

// The caller passes its own __LINE__, since a failure in here would otherwise report only this
// helper's line.
void expect_vertex(const ZOParticleVertex& v, float x, float y, int line) {
  EXPECT_NEAR(v.x, x, 1e-3) << "line " << line;
  EXPECT_NEAR(v.y, y, 1e-3) << "line " << line;
}

TEST_F(Particles, OneParticleFollowsTheFormulas) {
  ZOParticleSystem* s = make(4, [](ZOParticleSystem& s) {
    s.emission_rate = 0;  // particles only from add_particle
    s.life = 2;
    // The source is 5 units from the origin, which gives the unit direction (0.6, 0.8) used below.
    // Radial and tangential acceleration are measured from the system's origin, not from the
    // source, where a newborn particle would have no direction.
    s.source_position_x = 3, s.source_position_y = 4;
    s.angle = 90, s.speed = 2;
    s.radial_accel = 5, s.tangential_accel = 1;
    s.gravity_y = -1;
    s.damping = 0.1f;
    s.start_size = 1, s.end_size = 3;
    s.start_color_red = 1, s.start_color_green = 0.5f, s.start_color_blue = 0, s.start_color_alpha = 1;
    s.end_color_red = 0, s.end_color_green = 0.5f, s.end_color_blue = 1, s.end_color_alpha = 0;
    s.start_spin = 0, s.end_spin = 90;
  });
  s->add_particle();
  ASSERT_EQ(s->particle_count, 1);
  const ZOParticle& p = s->particles[0];
  EXPECT_FLOAT_EQ(p.ttl, 2);
  EXPECT_NEAR(p.vx, 0, 1e-6);
  EXPECT_FLOAT_EQ(p.vy, 2);
  // Rates of change are (end - start) / ttl: size (3 - 1) / 2 = 1, rotation 90 / 2 = 45, red (0 -
  // 1) / 2 = -0.5.
  EXPECT_FLOAT_EQ(p.dsize, 1);
  EXPECT_FLOAT_EQ(p.drotation, 45);
  EXPECT_FLOAT_EQ(p.dr, -0.5f);

  // Worked by hand for dt = 0.5: n = (0.6, 0.8); acceleration = radial
  // (3, 4) + tangential (-0.8, 0.6) + gravity (0, -1) = (2.2, 3.6);
  // v = ((0, 2) + 0.5 a) * (1 - 0.1 * 0.5) = (1.045, 3.61); x += 0.5 v.
  s->advance(0.5f);
  // The position moves by the velocity already updated in this step: 3 + 0.5 * 1.045 = 3.5225.
  // With the old velocity x would have stayed at 3.
  EXPECT_NEAR(p.x, 3.5225, 1e-5);
  EXPECT_NEAR(p.y, 5.805, 1e-5);
  EXPECT_FLOAT_EQ(p.ttl, 1.5f);
  EXPECT_FLOAT_EQ(p.size, 1.5f);
  EXPECT_FLOAT_EQ(p.rotation, 22.5f);
  EXPECT_FLOAT_EQ(p.r, 0.75f);
  EXPECT_FLOAT_EQ(p.g, 0.5f);
  EXPECT_FLOAT_EQ(p.b, 0.25f);
  EXPECT_FLOAT_EQ(p.a, 0.75f);
  // Each channel is read from a different vertex, because all four corners must carry the
  // particle's colour.
  const ZOParticleVertex* v = s->quads[0].v;
  EXPECT_EQ(v[0].r, 191);  // 0.75 * 255 truncated
  EXPECT_EQ(v[3].g, 127);
  EXPECT_EQ(v[2].b, 63);
  EXPECT_EQ(v[1].a, 191);
  // Bottom-left corner (-15, -7.5) turned by -22.5 degrees about the particle.
  expect_vertex(v[0], -13.20582f, 4.61615f, __LINE__);

  s->advance(0.5f);
  EXPECT_NEAR(p.x, 4.431868, 1e-4);
  EXPECT_NEAR(p.y, 8.420670, 1e-4);
  EXPECT_NEAR(p.vx, 1.818736, 1e-4);
  EXPECT_NEAR(p.vy, 5.231339, 1e-4);
  EXPECT_FLOAT_EQ(p.size, 2);
  EXPECT_FLOAT_EQ(p.rotation, 45);
  EXPECT_FLOAT_EQ(p.b, 0.5f);
  // Size 2 makes the corner (-20, -10); turning it by -45 degrees gives (-21.2132, 7.0711), and
  // adding the position gives the expected vertex. A positive rotation is thus clockwise.
  expect_vertex(s->quads[0].v[0], -16.78134f, 15.49174f, __LINE__);

  s->advance(0.5f);
  EXPECT_NEAR(p.x, 5.638667, 1e-4);
  EXPECT_NEAR(p.y, 11.829513, 1e-4);
  expect_vertex(s->quads[0].v[0], -15.47691f, 30.14296f, __LINE__);

  // Four steps of 0.5 bring ttl from 2 to exactly 0, which already counts as dead. An empty system
  // is not finished while it is still active.
  s->advance(0.5f);  // the whole life has passed
  EXPECT_EQ(s->particle_count, 0);
  EXPECT_FALSE(s->finished()) << "still active";
}

TEST_F(Particles, UnrotatedQuadsAndTheirTextureCorners) {
  ZOParticleSystem* s = make(2, [](ZOParticleSystem& s) {
    s.emission_rate = 0;
    s.source_position_x = 1, s.source_position_y = 2;
    s.speed = 0;
    // Equal start and end sizes hold the size at 2 whatever the step, so bottom-left is (1 - 2 *
    // 10, 2 - 2 * 5) = (-19, -8).
    s.start_size = s.end_size = 2;
  });
  s->add_particle();
  s->advance(0.25f);
  const ZOParticleVertex* v = s->quads[0].v;
  // Bottom-left, bottom-right, top-left, top-right, scaled by the size.
  expect_vertex(v[0], -19, -8, __LINE__);
  expect_vertex(v[1], 21, -8, __LINE__);
  expect_vertex(v[2], -19, 12, __LINE__);
  expect_vertex(v[3], 21, 12, __LINE__);
  EXPECT_EQ(v[0].s, 100);
  EXPECT_EQ(v[0].t, 200);
  EXPECT_EQ(v[1].s, 300);
  EXPECT_EQ(v[2].t, 400);
  EXPECT_EQ(v[3].s, 300);
  EXPECT_EQ(v[3].t, 400);
  EXPECT_EQ(v[0].a, 255);
  // Two triangles per quad, 0 1 2 and 3 2 1, share the diagonal and run in the same
  // counter-clockwise direction. The second quad repeats them with 4 added.
  const uint16_t want[12] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s->indices16[i], want[i]) << i;
}

TEST_F(Particles, RotationOfNinetyTurnsBottomLeftToBottomMinusLeft) {
  ZOParticleSystem* s = make(1, [](ZOParticleSystem& s) {
    s.emission_rate = 0;
    s.speed = 0;
    s.start_spin = s.end_spin = 90;
    // A source away from the origin shows that the quad turns about the particle and not about the
    // origin.
    s.source_position_x = 100;
  });
  s->add_particle();
  s->advance(0.01f);
  // Corner (left, bottom) = (-10, -5) becomes (bottom, -left) = (-5, 10).
  expect_vertex(s->quads[0].v[0], 100 - 5, 10, __LINE__);
}

// Rates whose periods are exact in binary, so that "more than one period
// owed" is decided exactly.
TEST_F(Particles, EmissionOwesTimeStrictly) {
  ZOParticleSystem* s = make(8, [](ZOParticleSystem& s) { s.life = 2; });
  EXPECT_EQ(s->emission_rate, 4) << "max_particles / life";
  // The period is 1 / 4 = 0.25, and a particle is born only while more than that is owed: 1, 0.75
  // and 0.5 each give one, and the remaining 0.25 does not.
  s->advance(1);
  EXPECT_EQ(s->particle_count, 3) << "the fourth period is owed exactly, not more";
  EXPECT_EQ(s->emit_counter, 0.25f);
  s->advance(0.01f);
  EXPECT_EQ(s->particle_count, 4);
}

TEST_F(Particles, OwedTimeWaitsForRoom) {
  ZOParticleSystem* s = make(3, [](ZOParticleSystem& s) {
    s.life = 1;
    s.emission_rate = 8;
  });
  s->advance(0.875f);  // 7 periods owed, room for 3
  EXPECT_EQ(s->particle_count, 3);
  EXPECT_TRUE(s->is_full());
  // Particles age in the same call that creates them, so 0.125 of their life is left and this step
  // uses it up. Emission precedes the deaths, so the freed slots stay empty until the next call.
  s->advance(0.25f);  // full while emitting; then all three die
  EXPECT_EQ(s->particle_count, 0);
  // This step is only half a period of 0.125, so three births are possible only if the unspent
  // time was kept while the system was full.
  s->advance(0.0625f);  // the time owed refills the system at once
  EXPECT_EQ(s->particle_count, 3);
}

TEST_F(Particles, DurationStopsEmissionThenFinishes) {
  ZOParticleSystem* s = make(100, [](ZOParticleSystem& s) {
    s.duration = 1;
    s.life = 0.6f;
    s.emission_rate = 8;
  });
  // Four steps of 0.25 add up to exactly 1. Emission ends only when elapsed exceeds the duration,
  // which takes the fifth step.
  for (int i = 0; i < 4; ++i) s->advance(0.25f);
  EXPECT_TRUE(s->active) << "elapsed is 1, not above it";
  s->advance(0.25f);
  EXPECT_FALSE(s->active);
  EXPECT_EQ(s->emit_counter, 0);
  EXPECT_EQ(s->elapsed, 1) << "set to the duration";
  EXPECT_GT(s->particle_count, 0);
  EXPECT_FALSE(s->finished());
  int before = s->particle_count;
  // A life of 0.6 lasts two steps of 0.25 and ends in the third, so three steps after emission
  // stops the system is empty. Only then, inactive and without particles, is it finished.
  s->advance(0.25f);
  EXPECT_LT(s->particle_count, before) << "no new particles";
  s->advance(0.25f);
  s->advance(0.25f);
  EXPECT_EQ(s->particle_count, 0);
  EXPECT_TRUE(s->finished());
}

TEST_F(Particles, VariancesStayInBounds) {
  ZOParticleSystem* s = make(500, [](ZOParticleSystem& s) {
    s.emission_rate = 0;
    // The variance alone would allow lives down to -1.5. The floor of 0.001 checked below also
    // matters because the rates of change are divided by the life.
    s.life = 0.5f, s.life_variance = 2;
    // Start colours outside 0..1 are clamped at birth, so red 2 becomes 1 and green -1 becomes 0.
    s.start_color_red = 2, s.start_color_green = -1;
    s.start_color_variance_blue = 3;
    s.start_size = 0.1f, s.start_size_variance = 1;
    s.source_position_variance_x = 4, s.source_position_variance_y = 1;
  });
  for (int i = 0; i < 500; ++i) s->add_particle();
  ASSERT_EQ(s->particle_count, 500);
  // Adding to a full system is ignored and must not write past the last slot.
  s->add_particle();
  EXPECT_EQ(s->particle_count, 500) << "full";
  for (int i = 0; i < 500; ++i) {
    const ZOParticle& p = s->particles[i];
    ASSERT_GE(p.ttl, 0.001f);
    ASSERT_EQ(p.r, 1);
    ASSERT_EQ(p.g, 0);
    ASSERT_TRUE(p.b >= 0 && p.b <= 1);
    ASSERT_GE(p.size, 0);
    ASSERT_TRUE(std::fabs(p.x) <= 4 && std::fabs(p.y) <= 1);
  }
}

TEST_F(Particles, NoRadialOrTangentialPullAtTheOrigin) {
  ZOParticleSystem* s = make(1, [](ZOParticleSystem& s) {
    s.emission_rate = 0;
    s.speed = 0;
    s.radial_accel = 50, s.tangential_accel = 50;
  });
  s->add_particle();
  s->advance(0.5f);
  // At the origin the direction has zero length, and normalising it would give NaN. NaN equals
  // nothing, so these exact comparisons would catch it.
  EXPECT_EQ(s->particles[0].x, 0);
  EXPECT_EQ(s->particles[0].y, 0);
}

TEST_F(Particles, TheLastParticleTakesADeadOnesSlot) {
  ZOParticleSystem* s = make(3, [](ZOParticleSystem& s) {
    s.emission_rate = 0;
    s.speed = 0;
  });
  for (int i = 0; i < 3; ++i) {
    // The x position serves as a label that tells which particle ends up in which slot.
    s->source_position_x = static_cast<float>(i);
    s->add_particle();
  }
  s->particles[0].ttl = 0.05f;
  s->particles[2].ttl = 5;
  // Slot 0 dies because 0.05 is less than the step, and the last particle is moved there. The slot
  // must then be processed again in the same pass: otherwise ttl would still be 5 rather than 4.9,
  // and quad 0 would be stale.
  s->advance(0.1f);
  ASSERT_EQ(s->particle_count, 2);
  EXPECT_EQ(s->particles[0].x, 2) << "moved from the last slot";
  EXPECT_FLOAT_EQ(s->particles[0].ttl, 4.9f) << "and updated in its new slot";
  expect_vertex(s->quads[0].v[0], 2 - 10, -5, __LINE__);
}

TEST_F(Particles, ReplacedImageGivesNewCorners) {
  ZOParticleSystem* s = make(2, [](ZOParticleSystem& s) {
    s.emission_rate = 0;
    s.speed = 0;
  });
  ZOTexturedNode other;
  other.set_corners(-1, -2, 3, 4, 10, 20, 30, 40);
  s->img = &other;
  // Assigning img alone is not enough here; setup_img() takes over the new node's corners and
  // texture coordinates.
  s->setup_img();
  s->add_particle();
  s->advance(0.1f);
  expect_vertex(s->quads[0].v[3], 3, 4, __LINE__);
  // Quad 1 has no live particle, yet its texture corners are already the new ones: they are set
  // for the whole capacity.
  EXPECT_EQ(s->quads[1].v[3].s, 30);
  EXPECT_EQ(s->quads[1].v[3].t, 40);
  // The local `other` is destroyed when the test body ends, before TearDown deletes the system,
  // which must not be left pointing at it.
  s->img = &img;  // `other` goes first
}

TEST_F(Particles, LargeSystemsUse32BitIndices) {
  ZOParticleSystem* s = make(20000, [](ZOParticleSystem&) {});
  EXPECT_EQ(s->indices16, nullptr);
  ASSERT_NE(s->indices32, nullptr);
  // Index 6n + 3 starts the second triangle of quad n and names its highest vertex, 4n + 3. For n
  // = 19999 that is 79999, too large for 16 bits.
  EXPECT_EQ(s->indices32[6 * 19999 + 3], 4u * 19999 + 3);
  ZOParticleSystem* small = make(ZOParticleSystem::kMax16BitParticles, [](ZOParticleSystem&) {});
  ASSERT_NE(small->indices16, nullptr);
  // 4 * 16383 + 3 = 65535 is the largest 16-bit value, so slot 16383 is the last that such indices
  // can address.
  EXPECT_EQ(small->indices16[6 * 16383 + 3], 65535);
}

class ParticleScripts : public ScriptTest {};

TEST_F(ParticleScripts, ConstructionAdvanceAndErrors) {
  setup();
  ASSERT_EQ(run("img = zo.TexturedNode()\n"
                "ps = zo.ParticleSystem(img, 10, -1, 2)\n"
                "ps:Advance(1)\n"
                "named = zo.ParticleSystem{img = img, max_particles = 3, duration = 0.1, emission_rate = 100}\n"
                "named:Advance(0.2)\n"),
            "");
  // The last positional argument is the life, so the rate left unset becomes 10 / 2 = 5.
  EXPECT_EQ(eval("ps.emission_rate"), "5");
  EXPECT_EQ(eval("ps.finished"), "false");
  // Its duration of 0.1 has passed, but the particles born before the stop are still alive.
  EXPECT_EQ(eval("named.finished"), "false");
  ASSERT_EQ(run("named:Advance(1.5)"), "");
  EXPECT_EQ(eval("named.finished"), "true");
  struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"zo.ParticleSystem{}", "max_particles must be set to a positive value"},
      {"zo.ParticleSystem{max_particles = -1}", "max_particles must be set to a positive value"},
      {"zo.ParticleSystem{max_particles = 10}", "img must be specified"},
      {"zo.ParticleSystem{img = img, max_particles = 1000001}", "max_particles must be at most 1000000"},
      {"ps:Advance()", "Expecting at least 2 args, got 1."},
      {"ps.img = nil", "img cannot be set to nil"},
      {"ps.finished = true", "Attempt to set readonly field 'finished'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  // The refused assignment of nil must leave the previous image in place.
  EXPECT_EQ(eval("ps.img == img"), "true");
}

}  // namespace

namespace {

class FixtureEmission : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    srandom(11);
    ASSERT_EQ(run("w = box2d.World{scale = 32}\n"
                  "b = w:Body{x = 100, y = 50}\n"
                  "img = zo.TexturedNode()\n"),
              "");
  }
  // The pointer remains usable after the pop only because the Lua global still refers to the
  // object. A name that holds no userdata gives null.
  ZOParticleSystem* system(const char* name) {
    lua_getglobal(L, name);
    auto* s = static_cast<ZOParticleSystem*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return s;
  }
};

TEST_F(FixtureEmission, ParticlesAreBornInsideTheShape) {
  // The rate owes far more than 300 births in one step, so the system fills at once. The source
  // position at x = 1000 lies well outside the triangle, so the bounds below also prove that the
  // fixture takes its place.
  ASSERT_EQ(run("triangle = b:Polygon{0, 0, 64, 0, 0, 64}\n"
                "ps = zo.ParticleSystem{img = img, max_particles = 300, emission_rate = 1e6, speed = 0,\n"
                "    source_position_x = 1000, fixture = triangle}\n"
                "ps:Advance(0.01)\n"),
            "");
  ZOParticleSystem* s = system("ps");
  ASSERT_EQ(s->particle_count, 300);
  float min_x = 1e9, max_x = -1e9;
  for (int i = 0; i < s->particle_count; ++i) {
    const ZOParticle& p = s->particles[i];
    // Box2D's polygon skin adds a hair around the corners.
    ASSERT_GE(p.x, 99.9f);
    ASSERT_GE(p.y, 49.9f);
    // Relative to the body at (100, 50), the slanted side is the line x + y = 64.
    ASSERT_LE(p.x - 100 + p.y - 50, 64.1f) << p.x << ", " << p.y;
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
  }
  // Being inside is not enough: the births must also spread across the shape instead of gathering
  // at one point.
  EXPECT_LT(min_x, 105);
  EXPECT_GT(max_x, 150);
}

TEST_F(FixtureEmission, AChainEnclosesNothingSoTheLastPointIsTaken) {
  // Box2D's point test is always false for a chain, so waiting for a point inside would never end.
  // What can be checked is the chain's bounding box, 100..164 by 50..82 with the body's position
  // added.
  ASSERT_EQ(run("chain = b:Chain{0, 0, 64, 0, 64, 32}\n"
                "ps = zo.ParticleSystem{img = img, max_particles = 50, emission_rate = 1e6, speed = 0,\n"
                "    fixture = chain}\n"
                "ps:Advance(0.01)\n"),
            "");
  ZOParticleSystem* s = system("ps");
  ASSERT_EQ(s->particle_count, 50);
  for (int i = 0; i < s->particle_count; ++i) {
    ASSERT_TRUE(s->particles[i].x >= 99.9f && s->particles[i].x <= 164.1f);
    ASSERT_TRUE(s->particles[i].y >= 49.9f && s->particles[i].y <= 82.1f);
  }
}

TEST_F(FixtureEmission, ADestroyedFixtureOrBodyStopsEmission) {
  // The period is 0.01, so 0.105 yields ten births, with half a period of slack against rounding.
  // After the next 0.1 they are still within their life of 0.5, and the later step of 0.5 ends
  // them.
  ASSERT_EQ(run("square = b:Polygon{0, 0, 32, 0, 32, 32, 0, 32}\n"
                "ps = zo.ParticleSystem{img = img, max_particles = 100, emission_rate = 100, life = 0.5,\n"
                "    speed = 0, fixture = square}\n"
                "ps:Advance(0.105)\n"
                "square:Destroy()\n"
                "ps:Advance(0.1)\n"),
            "");
  ZOParticleSystem* s = system("ps");
  EXPECT_FALSE(s->active);
  EXPECT_EQ(s->particle_count, 10) << "the ones born before";
  EXPECT_EQ(eval("ps.finished"), "false");
  ASSERT_EQ(run("ps:Advance(0.5)"), "");
  EXPECT_EQ(eval("ps.finished"), "true");

  // Destroying a body destroys its fixtures too, although the script still holds `circle`. It
  // happens before the first Advance, so no particle may appear.
  ASSERT_EQ(run("b2 = w:Body{}\n"
                "circle = b2:Circle(16, 0, 0)\n"
                "ps2 = zo.ParticleSystem{img = img, max_particles = 10, fixture = circle}\n"
                "b2:Destroy()\n"
                "ps2:Advance(1)\n"),
            "");
  EXPECT_EQ(system("ps2")->particle_count, 0);
  EXPECT_FALSE(system("ps2")->active);
}

}  // namespace
