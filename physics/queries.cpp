// The geometric questions scripts ask: ray casts and box queries on a world,
// and which fixtures a fixture overlaps. Box2D's callbacks only collect what
// they report; the result tables are built after Box2D has returned, so no
// script code (and no collector finaliser) runs inside a query.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "object/arguments.h"
#include "object/binding.h"
#include "physics/limits.h"
#include "physics/fixture.h"
#include "physics/polygon.h"

namespace {

// One entry per broad-phase proxy overlapping a box. The second copy of each
// chain segment (see polygon.cpp) is skipped, so a chain is reported once
// per segment of its own.
class BoxQuery {
 public:
  explicit BoxQuery(const b2BroadPhase& broad_phase) : broad_phase_(broad_phase) {}
  bool QueryCallback(int32 proxy_id) {
    auto* proxy = static_cast<b2FixtureProxy*>(broad_phase_.GetUserData(proxy_id));
    ZOFixture* f = zoFixtureOf(proxy->fixture);
    if (f && proxy->childIndex < child_limit(proxy->fixture)) found.push_back(proxy->fixture);
    return true;
  }
  static int child_limit(b2Fixture* f) {
    return f->GetType() == b2Shape::e_chain ? zoChainSegments(static_cast<b2ChainShape*>(f->GetShape()))
                                           : f->GetShape()->GetChildCount();
  }
  std::vector<b2Fixture*> found;

 private:
  const b2BroadPhase& broad_phase_;
};

std::vector<b2Fixture*> query_box(b2World* world, const b2AABB& box) {
  const b2BroadPhase& broad_phase = world->GetContactManager().m_broadPhase;
  BoxQuery query(broad_phase);
  broad_phase.Query(&query, box);
  return query.found;
}

// Ordered by fraction; a later hit at exactly the same fraction replaces an
// earlier one. The ray is never shortened.
class RayHits : public b2RayCastCallback {
 public:
  struct Hit {
    ZOFixture* fixture;
    b2Vec2 point, normal;
  };
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    if (ZOFixture* f = zoFixtureOf(fixture)) hits[fraction] = Hit{f, point, normal};
    return 1;
  }
  std::map<float, Hit> hits;
};

// The world at 1 and the four coordinates after it, divided by its scale;
// each beyond `limit` (or NaN) raises.
ZOWorld* check_query(lua_State* L, double limit, b2Vec2* p1, b2Vec2* p2) {
  zoLuaCheckNArgs(L, 5);
  ZOWorld* world = zo_expect_ZOWorld(L, 1);
  const double to_box2d = 1.0 / world->scale;
  p1->Set(static_cast<float>(zoArgNumberIn(L, 2, limit, to_box2d)),
          static_cast<float>(zoArgNumberIn(L, 3, limit, to_box2d)));
  p2->Set(static_cast<float>(zoArgNumberIn(L, 4, limit, to_box2d)),
          static_cast<float>(zoArgNumberIn(L, 5, limit, to_box2d)));
  return world;
}

void set_number(lua_State* L, const char* key, float value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

}  // namespace

static int zo_World_RayCast(lua_State* L) {
  b2Vec2 p1, p2;
  ZOWorld* world = check_query(L, kZOB2Position, &p1, &p2);
  const float s = world->scale;
  RayHits ray;
  // Box2D stops the process on a ray without length.
  if (world->b2_world && (p2 - p1).LengthSquared() > 0) world->b2_world->RayCast(&ray, p1, p2);
  lua_createtable(L, static_cast<int>(ray.hits.size()), 0);
  int i = 0;
  for (const auto& [fraction, hit] : ray.hits) {
    lua_createtable(L, 0, 6);
    zoPushLiveFixture(L, 1, hit.fixture);
    lua_setfield(L, -2, "fixture");
    set_number(L, "x", hit.point.x * s);
    set_number(L, "y", hit.point.y * s);
    set_number(L, "normal_x", hit.normal.x);
    set_number(L, "normal_y", hit.normal.y);
    set_number(L, "fraction", fraction);
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

static int zo_World_FixturesIn(lua_State* L) {
  // Box2D compares boxes only: any box is safe, even an infinite one.
  b2Vec2 p1, p2;
  ZOWorld* world = check_query(L, HUGE_VAL, &p1, &p2);
  b2AABB box;
  box.lowerBound.Set(std::min(p1.x, p2.x), std::min(p1.y, p2.y));
  box.upperBound.Set(std::max(p1.x, p2.x), std::max(p1.y, p2.y));
  std::vector<b2Fixture*> found;
  if (world->b2_world) found = query_box(world->b2_world, box);
  lua_createtable(L, static_cast<int>(found.size()), 0);
  int i = 0;
  for (b2Fixture* f : found) {
    zoPushLiveFixture(L, 1, zoFixtureOf(f));
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

// Whether two shapes overlap now. Two chains never touch; a chain is tested
// segment by segment against the other shape's first child.
static bool overlap(b2Fixture* a, b2Fixture* b) {
  const bool a_chain = a->GetType() == b2Shape::e_chain, b_chain = b->GetType() == b2Shape::e_chain;
  if (a_chain && b_chain) return false;
  if (b_chain) std::swap(a, b);
  const b2Transform& xa = a->GetBody()->GetTransform();
  const b2Transform& xb = b->GetBody()->GetTransform();
  const int segments = a_chain || b_chain ? zoChainSegments(static_cast<b2ChainShape*>(a->GetShape())) : 1;
  for (int i = 0; i < segments; ++i)
    if (b2TestOverlap(a->GetShape(), i, b->GetShape(), 0, xa, xb)) return true;
  return false;
}

void zoPushTouching(lua_State* L, int index, ZOFixture* f) {
  index = zoAbsIndex(L, index);
  if (!f->b2_fixture) {
    lua_newtable(L);
    return;
  }
  b2Fixture* self = f->b2_fixture;
  b2AABB box;
  self->GetShape()->ComputeAABB(&box, self->GetBody()->GetTransform(), 0);
  std::vector<b2Fixture*> touching;
  for (b2Fixture* other : query_box(f->body->world->b2_world, box))
    if (other != self && overlap(self, other)) touching.push_back(other);
  // The world, for the references that lead to each fixture.
  zoLuaGetNamedRef(L, index, "body");
  zoLuaGetNamedRef(L, -1, "world");
  lua_remove(L, -2);
  const int world = lua_gettop(L);
  lua_createtable(L, static_cast<int>(touching.size()), 0);
  int i = 0;
  for (b2Fixture* other : touching) {
    zoPushLiveFixture(L, world, zoFixtureOf(other));
    lua_rawseti(L, -2, ++i);
  }
  lua_remove(L, world);
}

ZO_METHOD(ZOWorld, RayCast, zo_World_RayCast);
ZO_METHOD(ZOWorld, FixturesIn, zo_World_FixturesIn);
