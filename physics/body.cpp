#include "physics/body.h"

#include <cmath>

#include "object/binding.h"
#include "physics/fixture.h"
#include "render/gl.h"

ZO_TYPE(ZOBody, "box2d.Body", "zo.Wrap");

void zobody_init() {}

ZOBody::ZOBody() : b2_body(nullptr), world(nullptr), world_ref(LUA_NOREF) {}

ZOBody::~ZOBody() {
  // A live body is held by its world, so it is collected only together with
  // it; whichever goes first leaves the other no pointer to follow.
  if (b2_body) {
    world->body_refs.erase(this);
    detach();
  }
}

void ZOBody::init(lua_State* L) { luaL_error(L, "Don't create a body directly. Use world:Body instead."); }

void ZOBody::detach() {
  if (!b2_body) return;
  for (b2Fixture* f = b2_body->GetFixtureList(); f; f = f->GetNext())
    if (ZOFixture* fixture = zoFixtureOf(f)) fixture->detach();
  b2_body->GetUserData().pointer = 0;
  b2_body = nullptr;
  world = nullptr;
}

int ZOBody::destroy() {
  if (!b2_body) return LUA_NOREF;
  b2Body* b = b2_body;
  ZOWorld* w = world;
  int ref = world_ref;
  detach();
  w->b2_world->DestroyBody(b);
  w->body_refs.erase(this);
  world_ref = LUA_NOREF;
  return ref;
}

void ZOBody::draw() {
  if (!b2_body) return;
  const b2Vec2& p = b2_body->GetPosition();
  const float s = world->scale;
  const float degrees = b2_body->GetAngle() * kZORadToDeg;
  const bool debug = world->debug;
  if (debug) zoPushMatrix();
  if (child) {
    zoTranslate(p.x * s, p.y * s, 0);
    zoRotate(degrees, 0, 0, 1);
    child->draw();
  }
  if (!debug) return;
  zoPopMatrix();
  zoScale(s, s, 0);
  zoTranslate(p.x, p.y, 0);
  zoRotate(degrees, 0, 0, 1);
  for (b2Fixture* f = b2_body->GetFixtureList(); f; f = f->GetNext())
    if (ZOFixture* fixture = zoFixtureOf(f)) fixture->draw();
}

bool ZOBody::inverse_transform(float* x, float* y) {
  if (!b2_body) return false;
  const b2Vec2& p = b2_body->GetPosition();
  const float s = world->scale, a = b2_body->GetAngle();
  const float dx = *x - p.x * s, dy = *y - p.y * s;
  const float c = std::cos(a), sn = std::sin(a);
  *x = dx * c + dy * sn;
  *y = -dx * sn + dy * c;
  return true;
}

// --- Fields ----------------------------------------------------------------------
// A destroyed body reads 0 everywhere and ignores writes. Writes that are not
// finite once converted are ignored too: Box2D would carry the infinities
// into every body they touch.

static ZOBody* self(ZOObject* o) { return static_cast<ZOBody*>(o); }

static float get_x(ZOObject* o) { return self(o)->b2_body ? self(o)->b2_body->GetPosition().x * self(o)->world->scale : 0; }
static float get_y(ZOObject* o) { return self(o)->b2_body ? self(o)->b2_body->GetPosition().y * self(o)->world->scale : 0; }
static float get_angle(ZOObject* o) { return self(o)->b2_body ? self(o)->b2_body->GetAngle() * kZORadToDeg : 0; }

static void move(ZOObject* o, b2Vec2 p, float angle) {
  b2Body* b = self(o)->b2_body;
  if (!p.IsValid() || !std::isfinite(angle)) return;
  b->SetTransform(p, angle);
  b->SetAwake(true);
}
static void set_x(ZOObject* o, float v) {
  if (b2Body* b = self(o)->b2_body) move(o, b2Vec2(v / self(o)->world->scale, b->GetPosition().y), b->GetAngle());
}
static void set_y(ZOObject* o, float v) {
  if (b2Body* b = self(o)->b2_body) move(o, b2Vec2(b->GetPosition().x, v / self(o)->world->scale), b->GetAngle());
}
static void set_angle(ZOObject* o, float v) {
  if (b2Body* b = self(o)->b2_body) move(o, b->GetPosition(), v * kZODegToRad);
}

static float get_vx(ZOObject* o) {
  return self(o)->b2_body ? self(o)->b2_body->GetLinearVelocity().x * self(o)->world->scale : 0;
}
static float get_vy(ZOObject* o) {
  return self(o)->b2_body ? self(o)->b2_body->GetLinearVelocity().y * self(o)->world->scale : 0;
}
static void set_velocity(b2Body* b, b2Vec2 v) {
  if (!v.IsValid()) return;
  b->SetLinearVelocity(v);
  b->SetAwake(true);
}
static void set_vx(ZOObject* o, float v) {
  if (b2Body* b = self(o)->b2_body) set_velocity(b, b2Vec2(v / self(o)->world->scale, b->GetLinearVelocity().y));
}
static void set_vy(ZOObject* o, float v) {
  if (b2Body* b = self(o)->b2_body) set_velocity(b, b2Vec2(b->GetLinearVelocity().x, v / self(o)->world->scale));
}

static float get_angular_velocity(ZOObject* o) {
  return self(o)->b2_body ? self(o)->b2_body->GetAngularVelocity() * kZORadToDeg : 0;
}
static void set_angular_velocity(ZOObject* o, float v) {
  b2Body* b = self(o)->b2_body;
  if (!b || !std::isfinite(v * kZODegToRad)) return;
  b->SetAngularVelocity(v * kZODegToRad);
  b->SetAwake(true);
}

static bool get_destroyed(ZOObject* o) { return !self(o)->b2_body; }
static ZOObject* get_world(ZOObject* o) { return self(o)->world; }

ZO_OBJECT_FIELD(ZOBody, world, ZOWorld, get_world, nullptr);
ZO_ACCESSOR_FIELD(ZOBody, x, float, get_x, set_x);
ZO_ACCESSOR_FIELD(ZOBody, y, float, get_y, set_y);
ZO_ACCESSOR_FIELD(ZOBody, angle, float, get_angle, set_angle);
ZO_ACCESSOR_FIELD(ZOBody, vx, float, get_vx, set_vx);
ZO_ACCESSOR_FIELD(ZOBody, vy, float, get_vy, set_vy);
ZO_ACCESSOR_FIELD(ZOBody, angular_velocity, float, get_angular_velocity, set_angular_velocity);
ZO_ACCESSOR_FIELD(ZOBody, destroyed, bool, get_destroyed, nullptr);

// --- Methods ----------------------------------------------------------------------
// Forces, torques and impulses are unscaled; the point of application is a
// world point in Box2D units, and the body's centre of mass unless both of
// its coordinates are given. They wake the body, and do nothing (reading no
// further arguments) on a destroyed one.

static float number(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

// The live body at 1 after checking `n` arguments, or null when destroyed.
static b2Body* live_body(lua_State* L, int n) {
  zoLuaCheckNArgs(L, n);
  return zo_expect_ZOBody(L, 1)->b2_body;
}

static bool finite(b2Vec2 v) { return v.IsValid(); }

// body:Force(fx, fy, [px, py]) and body:Impulse(ix, iy, [px, py]): `apply`
// at the point, or at the centre of mass; values that are not finite are
// ignored.
static int apply_at_point(lua_State* L, void (b2Body::*apply)(const b2Vec2&, const b2Vec2&, bool)) {
  b2Body* b = live_body(L, 3);
  if (!b) return 0;
  b2Vec2 amount(number(L, 2), number(L, 3));
  bool at_point = lua_gettop(L) >= 5;
  b2Vec2 point = at_point ? b2Vec2(number(L, 4), number(L, 5)) : b->GetWorldCenter();
  if (finite(amount) && finite(point)) (b->*apply)(amount, point, true);
  return 0;
}

// body:Torque(t) and body:AngularImpulse(i).
static int apply_turn(lua_State* L, void (b2Body::*apply)(float, bool)) {
  b2Body* b = live_body(L, 2);
  if (!b) return 0;
  float amount = number(L, 2);
  if (std::isfinite(amount)) (b->*apply)(amount, true);
  return 0;
}

static int zo_Body_Force(lua_State* L) { return apply_at_point(L, &b2Body::ApplyForce); }
static int zo_Body_Impulse(lua_State* L) { return apply_at_point(L, &b2Body::ApplyLinearImpulse); }
static int zo_Body_Torque(lua_State* L) { return apply_turn(L, &b2Body::ApplyTorque); }
static int zo_Body_AngularImpulse(lua_State* L) { return apply_turn(L, &b2Body::ApplyAngularImpulse); }

static int zo_Body_Destroy(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  ZOBody* body = zo_expect_ZOBody(L, 1);
  if (body->b2_body && body->world->b2_world->IsLocked())
    return luaL_error(L, "Cannot destroy a body during a world step");
  int ref = body->destroy();
  if (ref != LUA_NOREF) {
    zoLuaGetNamedRef(L, 1, "world");
    zoLuaDelRef(L, -1, ref);
  }
  return 0;
}

// x, y and angle in one call: cheaper for scripts that read many bodies
// every step than three field reads. A destroyed body gives 0, 0, 0.
static int zo_Body_Position(lua_State* L) {
  const ZOBody* body = zo_expect_ZOBody(L, 1);
  float x, y, angle;
  zoBodyPosition(body, &x, &y, &angle);
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  lua_pushnumber(L, angle);
  return 3;
}

ZO_METHOD(ZOBody, Force, zo_Body_Force);
ZO_METHOD(ZOBody, Torque, zo_Body_Torque);
ZO_METHOD(ZOBody, Impulse, zo_Body_Impulse);
ZO_METHOD(ZOBody, AngularImpulse, zo_Body_AngularImpulse);
ZO_METHOD(ZOBody, Destroy, zo_Body_Destroy);
ZO_METHOD(ZOBody, Position, zo_Body_Position);
