#include "physics/world.h"

#include <cmath>
#include <cstring>

#include "base/trace.h"
#include "base/util.h"
#include "object/binding.h"
#include "physics/limits.h"
#include "physics/body.h"
#include "physics/contacts.h"
#include "physics/fixture.h"

ZO_TYPE(ZOWorld, "box2d.World", "zo.Object");

ZOWorld::ZOWorld()
    : b2_world(new b2World(b2Vec2(0, 0))), scale(1), debug(false), contacts(new ZOContactListener) {
  b2_world->SetAllowSleeping(true);
  b2_world->SetContactListener(contacts.get());
}

ZOWorld::~ZOWorld() {
  // The bodies are collected with the world, in any order, and a weak table
  // may still hand one to a script for a moment: none may keep a pointer
  // into the Box2D world deleted here.
  for (auto& [body, ref] : body_refs) body->detach();
  body_refs.clear();
  delete b2_world;
  b2_world = nullptr;
}

b2Body* ZOWorld::create_body(const b2BodyDef& def) { return b2_world ? b2_world->CreateBody(&def) : nullptr; }

void zoPushLiveFixture(lua_State* L, int world, ZOFixture* f) {
  zoLuaGetRef(L, world, f->body->world_ref);
  zoLuaGetRef(L, -1, f->body_ref);
  lua_remove(L, -2);
  if (lua_touserdata(L, -1) != f) {
    zoAbort("zophysics", "a live fixture is missing from its body's references");
  }
}

// --- Fields ----------------------------------------------------------------------

static ZOWorld* self(ZOObject* o) { return static_cast<ZOWorld*>(o); }

static float get_gx(ZOObject* o) { return self(o)->b2_world ? self(o)->b2_world->GetGravity().x : 0; }
static float get_gy(ZOObject* o) { return self(o)->b2_world ? self(o)->b2_world->GetGravity().y : 0; }
// Gravity beyond the limits of physics/limits.h (or not finite) is refused.
static void set_gravity(ZOObject* o, float x, float y, const char* field, float v) {
  if (!zoInRange(v, kZOB2Local)) return zoFieldError("Invalid value for field '%s': %g", field, v);
  if (self(o)->b2_world) self(o)->b2_world->SetGravity(b2Vec2(x, y));
}
static void set_gx(ZOObject* o, float v) { set_gravity(o, v, get_gy(o), "gx", v); }
static void set_gy(ZOObject* o, float v) { set_gravity(o, get_gx(o), v, "gy", v); }

static bool get_auto_clear_forces(ZOObject* o) {
  return self(o)->b2_world && self(o)->b2_world->GetAutoClearForces();
}
static void set_auto_clear_forces(ZOObject* o, bool v) {
  if (self(o)->b2_world) self(o)->b2_world->SetAutoClearForces(v);
}

static float get_scale(ZOObject* o) { return self(o)->scale; }
// Every position crossing into Box2D is divided by the scale: 0 (or a value
// that is not finite) would put infinities into the simulation, so it is
// not taken.
static void set_scale(ZOObject* o, float v) {
  if (v != 0 && std::isfinite(v)) self(o)->scale = v;
}

ZO_ACCESSOR_FIELD(ZOWorld, gx, float, get_gx, set_gx);
ZO_ACCESSOR_FIELD(ZOWorld, gy, float, get_gy, set_gy);
ZO_ACCESSOR_FIELD(ZOWorld, auto_clear_forces, bool, get_auto_clear_forces, set_auto_clear_forces);
ZO_ACCESSOR_FIELD(ZOWorld, scale, float, get_scale, set_scale);
ZO_FIELD(ZOWorld, debug);

// --- Step and Body ---------------------------------------------------------------------

static int zo_World_Step(lua_State* L) {
  int n = zoLuaCheckNArgs(L, 2);
  ZOWorld* world = zo_expect_ZOWorld(L, 1);
  // Box2D does nothing for a dt of 0 or below.
  const double dt = zoArgNumber(L, 2);
  if (!(dt <= 0 || (dt >= kZOB2ShortestStep && dt <= kZOB2LongestStep))) zoArgError(L, 2, "number out of range");
  int velocity_iterations = n >= 3 ? static_cast<int>(zoArgInteger(L, 3)) : 8;
  int position_iterations = n >= 4 ? static_cast<int>(zoArgInteger(L, 4)) : 3;
  if (!world->b2_world) return 0;
  {
    ZOTraceScope scope("physics step");
    world->b2_world->Step(static_cast<float>(dt), velocity_iterations, position_iterations);
  }
  // Box2D has returned: the contacts it reported may now reach scripts.
  zoReportContacts(L, 1, world);
  return 0;
}

static const ZOEnumVal body_types[] = {
    {"static", b2_staticBody}, {"kinematic", b2_kinematicBody}, {"dynamic", b2_dynamicBody}, {nullptr, 0}};

// The number under `key`, divided by the world's scale, or 0.
static float scaled_setting(lua_State* L, const char* key, float scale, double limit) {
  return static_cast<float>(zoArgOptionNumberIn(L, 2, key, 0, limit, 1.0 / scale));
}

static bool bool_setting(lua_State* L, const char* key, bool fallback) { return zoArgOptionBool(L, 2, key, fallback); }

static b2BodyType body_type(lua_State* L) {
  if (!zoArgPushOption(L, 2, "type")) return b2_staticBody;
  const char* name = lua_tostring(L, -1);
  for (const ZOEnumVal* t = body_types; name && t->name; ++t)
    if (strcmp(t->name, name) == 0) {
      lua_pop(L, 1);
      return static_cast<b2BodyType>(t->value);
    }
  luaL_error(L, "Unknown body type: %s", name ? name : luaL_typename(L, -1));
  return b2_staticBody;
}

static int zo_World_Body(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOWorld* world = zo_expect_ZOWorld(L, 1);
  lua_settop(L, 2);
  const float s = world->scale;
  b2BodyDef def;
  def.type = body_type(L);
  def.position.x = scaled_setting(L, "x", s, kZOB2Position);
  def.position.y = scaled_setting(L, "y", s, kZOB2Position);
  def.angle = static_cast<float>(zoArgOptionNumberIn(L, 2, "angle", 0, kZOB2Position, kZODegToRad));
  def.linearVelocity.x = scaled_setting(L, "vx", s, kZOB2Local);
  def.linearVelocity.y = scaled_setting(L, "vy", s, kZOB2Local);
  def.angularVelocity =
      static_cast<float>(zoArgOptionNumberIn(L, 2, "angular_velocity", 0, kZOB2Local, kZODegToRad));
  def.linearDamping = static_cast<float>(zoArgOptionNumberIn(L, 2, "damping", 0, kZOB2Position, 1, true));
  def.angularDamping =
      static_cast<float>(zoArgOptionNumberIn(L, 2, "angular_damping", 0, kZOB2Position, kZODegToRad, true));
  def.allowSleep = bool_setting(L, "can_sleep", true);
  def.awake = bool_setting(L, "awake", true);
  def.fixedRotation = bool_setting(L, "fixed_rotation", false);
  def.bullet = bool_setting(L, "bullet", false);
  def.enabled = bool_setting(L, "active", true);
  if (!world->b2_world) return luaL_error(L, "Cannot add bodies to a destroyed world");
  if (world->b2_world->IsLocked()) return luaL_error(L, "Cannot add bodies during a world step");

  ZOBody* body = zoLuaNew<ZOBody>(L, &ZOBody_type_def);
  body->b2_body = world->create_body(def);
  body->b2_body->GetUserData().pointer = reinterpret_cast<uintptr_t>(body);
  body->world = world;
  // Listed before anything can fail, so that the world always finds it.
  world->body_refs[body] = LUA_NOREF;
  body->world_ref = zoLuaAddRef(L, 1, -1);
  world->body_refs[body] = body->world_ref;
  zoLuaAddNamedRef(L, -1, 1, "world");
  return 1;
}

ZO_METHOD(ZOWorld, Step, zo_World_Step);
ZO_METHOD(ZOWorld, Body, zo_World_Body);
