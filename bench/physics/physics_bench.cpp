// physics_bench: steps the physics scene of bench/physics/game (1,000 circles
// falling into a box, the LÖVE peer benchmark's scene) in the engine's real
// script host and prints RESULT lines: milliseconds per step, and
// nanoseconds per body for reading x, y and angle from Lua, once for each
// way of reading (see game/main.lua), each in a fresh script host. Lines
// before and after them time the same scene built directly on Box2D,
// without the engine, for comparison. Needs no display.
// BENCH_N and BENCH_STEPS change the number of bodies and steps.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/resource.h"
#include "host/lua_host.h"

static int env_int(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : fallback;
}

static double cpu_ms() { return clock() * 1000.0 / CLOCKS_PER_SEC; }

static b2PolygonShape box(float x1, float y1, float x2, float y2) {
  const float s = 30;
  b2Vec2 v[4] = {{x1 / s, y1 / s}, {x2 / s, y1 / s}, {x2 / s, y2 / s}, {x1 / s, y2 / s}};
  b2PolygonShape shape;
  shape.Set(v, 4);
  return shape;
}

// The scene of game/main.lua in Box2D units, stepped the same way.
static void box2d_only(int n, int steps) {
  b2World world(b2Vec2(0, -9.81f));
  world.SetAllowSleeping(true);
  b2BodyDef ground_def;
  ground_def.position.Set(480 / 30.0f, 20 / 30.0f);
  b2Body* ground = world.CreateBody(&ground_def);
  for (const b2PolygonShape& shape :
       {box(-240, -20, 240, 20), box(-260, -10, -240, 590), box(240, -10, 260, 590)}) {
    b2FixtureDef def;
    def.shape = &shape;
    def.density = 1;
    ground->CreateFixture(&def);
  }
  double state = 4242;
  for (int i = 0; i < n; ++i) {
    state = std::fmod(state * 16807, 2147483647.0);
    double rnd = state / 2147483647.0;
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(static_cast<float>(270 + (i % 30) * 14 + (rnd * 2 - 1)) / 30, (80 + (i / 30) * 14) / 30.0f);
    b2CircleShape circle;
    circle.m_radius = 6 / 30.0f;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = 1;
    fixture.friction = 0.2f;
    world.CreateBody(&def)->CreateFixture(&fixture);
  }
  std::vector<double> times;
  for (int s = 0; s < steps; ++s) {
    double t0 = cpu_ms();
    world.Step(1 / 60.0f, 8, 3);
    times.push_back(cpu_ms() - t0);
  }
  std::sort(times.begin(), times.end());
  double median = steps % 2 ? times[steps / 2] : (times[steps / 2 - 1] + times[steps / 2]) / 2;
  printf("RESULT box2d_only n=%d steps=%d step_ms_median=%.4g\n", n, steps, median);
}

int main() {
  const int n = env_int("BENCH_N", 1000), steps = env_int("BENCH_STEPS", 600);
  box2d_only(n, steps);
  zoSetResourcePrefix(KELVANE_BENCH_GAME);
  for (const char* read : {"fields", "method", "call"}) {
    setenv("BENCH_READ", read, 1);
    zoLuaSetup();
    lua_State* L = zoLuaState();
    if (luaL_dostring(L, "import('main')")) {
      fprintf(stderr, "%s\n", lua_tostring(L, -1));
      return 1;
    }
    zoLuaTeardown();
  }
  box2d_only(n, steps);
  return 0;
}
