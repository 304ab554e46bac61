#include "physics/body.h"

#include <cmath>

#include "object/binding.h"
#include "physics/limits.h"
#include "physics/fixture.h"
#include "render/gl.h"

ZO_TYPE(ZOBody, "box2d.Body", "zo.Wrap");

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
  const float degrees = zoDegrees(b2_body->GetAngle());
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
// A destroyed body reads 0 everywhere and ignores writes. Writes beyond the
// limits of physics/limits.h once converted (and those that are not
// finite) are refused: Box2D would carry the infinities into every body they
// touch, and stop the process on them.

static ZOBody* self(ZOObject* o) { return static_cast<ZOBody*>(o); }

static float get_x(ZOObject* o) { return self(o)->b2_body ? self(o)->b2_body->GetPosition().x * self(o)->world->scale : 0; }
static float get_y(ZOObject* o) { return self(o)->b2_body ? self(o)->b2_body->GetPosition().y * self(o)->world->scale : 0; }
static float get_angle(ZOObject* o) { return self(o)->b2_body ? zoDegrees(self(o)->b2_body->GetAngle()) : 0; }

static bool in_range(b2Vec2 v, double limit) { return zoInRange(v.x, limit) && zoInRange(v.y, limit); }

// Reports the value written to `field` as out of range.
static void refuse(const char* field, float v) { zoFieldError("Invalid value for field '%s': %g", field, v); }

static void move(ZOObject* o, b2Vec2 p, float angle, const char* field, float v) {
  b2Body* b = self(o)->b2_body;
  if (!in_range(p, kZOB2Position) || !zoInRange(angle, kZOB2Position)) return refuse(field, v);
  b->SetTransform(p, angle);
  b->SetAwake(true);
}
static void set_x(ZOObject* o, float v) {
  if (b2Body* b = self(o)->b2_body)
    move(o, b2Vec2(v / self(o)->world->scale, b->GetPosition().y), b->GetAngle(), "x", v);
}
static void set_y(ZOObject* o, float v) {
  if (b2Body* b = self(o)->b2_body)
    move(o, b2Vec2(b->GetPosition().x, v / self(o)->world->scale), b->GetAngle(), "y", v);
}
static void set_angle(ZOObject* o, float v) {
  if (b2Body* b = self(o)->b2_body) move(o, b->GetPosition(), zoRadians(v), "angle", v);
}

static float get_vx(ZOObject* o) {
  return self(o)->b2_body ? self(o)->b2_body->GetLinearVelocity().x * self(o)->world->scale : 0;
}
static float get_vy(ZOObject* o) {
  return self(o)->b2_body ? self(o)->b2_body->GetLinearVelocity().y * self(o)->world->scale : 0;
}
static void set_velocity(b2Body* b, b2Vec2 velocity, const char* field, float v) {
  if (!in_range(velocity, kZOB2Local)) return refuse(field, v);
  b->SetLinearVelocity(velocity);
  b->SetAwake(true);
}
static void set_vx(ZOObject* o, float v) {
  if (b2Body* b = self(o)->b2_body)
    set_velocity(b, b2Vec2(v / self(o)->world->scale, b->GetLinearVelocity().y), "vx", v);
}
static void set_vy(ZOObject* o, float v) {
  if (b2Body* b = self(o)->b2_body)
    set_velocity(b, b2Vec2(b->GetLinearVelocity().x, v / self(o)->world->scale), "vy", v);
}

static float get_angular_velocity(ZOObject* o) {
  return self(o)->b2_body ? zoDegrees(self(o)->b2_body->GetAngularVelocity()) : 0;
}
static void set_angular_velocity(ZOObject* o, float v) {
  b2Body* b = self(o)->b2_body;
  if (!b) return;
  if (!zoInRange(zoRadians(v), kZOB2Local)) return refuse("angular_velocity", v);
  b->SetAngularVelocity(zoRadians(v));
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
//
// Box2D only adds them up until the step, so each is limited by what it does
// to the body now: a force or torque may accelerate it, and an impulse leave
// it, no faster than the limits of physics/limits.h allow. The amounts
// themselves are bounded too, for bodies without mass, which Box2D
// multiplies by an inverse mass of 0.
static const double kLargestForce = kZOB2Mass * kZOB2Local;
static const double kLargestTorque = kLargestForce * kZOB2Position;
static const char kTooStrong[] = "Too strong for the body (it would move faster than the simulation allows)";

ZOBody* zoBodyArg(lua_State* L, int n, bool adds_fixtures) {
  zoLuaCheckNArgs(L, n);
  ZOBody* body = zo_expect_ZOBody(L, 1);
  if (adds_fixtures && !body->b2_body) luaL_error(L, "Cannot add fixtures to destroyed body");
  return body;
}

// 1 / mass and 1 / rotational inertia about the centre of mass, 0 where Box2D
// has none.
static void inverse_mass(const b2Body* b, double* linear, double* angular) {
  const double mass = b->GetMass();
  const b2Vec2 c = b->GetLocalCenter();
  const double inertia = b->GetInertia() - mass * (static_cast<double>(c.x) * c.x + static_cast<double>(c.y) * c.y);
  *linear = mass > 0 ? 1 / mass : 0;
  *angular = inertia > 0 && !b->IsFixedRotation() ? 1 / inertia : 0;
}

static double cross(b2Vec2 a, b2Vec2 b) { return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x; }

// body:Force(fx, fy, [px, py]) and body:Impulse(ix, iy, [px, py]): `apply`
// at the point, or at the centre of mass.
static int apply_at_point(lua_State* L, void (b2Body::*apply)(const b2Vec2&, const b2Vec2&, bool), bool impulse) {
  b2Body* b = zoBodyArg(L, 3, false)->b2_body;
  if (!b) return 0;
  b2Vec2 amount(static_cast<float>(zoArgNumberIn(L, 2, kLargestForce)),
                static_cast<float>(zoArgNumberIn(L, 3, kLargestForce)));
  bool at_point = lua_gettop(L) >= 5;
  b2Vec2 point = at_point ? b2Vec2(static_cast<float>(zoArgNumberIn(L, 4, kZOB2Position)),
                                   static_cast<float>(zoArgNumberIn(L, 5, kZOB2Position)))
                          : b->GetWorldCenter();
  double linear, angular;
  inverse_mass(b, &linear, &angular);
  const double turn = cross(point - b->GetWorldCenter(), amount);
  if (std::fabs(turn) > kLargestTorque) return luaL_error(L, "%s", kTooStrong);
  const b2Vec2 v = b->GetLinearVelocity();
  const double w = b->GetAngularVelocity();
  // What a force adds in one second, or what an impulse leaves.
  const double base = impulse ? 1 : 0;
  if (!zoInRange(base * v.x + linear * amount.x, kZOB2Local) ||
      !zoInRange(base * v.y + linear * amount.y, kZOB2Local) || !zoInRange(base * w + angular * turn, kZOB2Local))
    return luaL_error(L, "%s", kTooStrong);
  (b->*apply)(amount, point, true);
  return 0;
}

// body:Torque(t) and body:AngularImpulse(i).
static int apply_turn(lua_State* L, void (b2Body::*apply)(float, bool), bool impulse) {
  b2Body* b = zoBodyArg(L, 2, false)->b2_body;
  if (!b) return 0;
  float amount = static_cast<float>(zoArgNumberIn(L, 2, kLargestTorque));
  double linear, angular;
  inverse_mass(b, &linear, &angular);
  if (!zoInRange((impulse ? b->GetAngularVelocity() : 0) + angular * amount, kZOB2Local))
    return luaL_error(L, "%s", kTooStrong);
  (b->*apply)(amount, true);
  return 0;
}

static int zo_Body_Force(lua_State* L) { return apply_at_point(L, &b2Body::ApplyForce, false); }
static int zo_Body_Impulse(lua_State* L) { return apply_at_point(L, &b2Body::ApplyLinearImpulse, true); }
static int zo_Body_Torque(lua_State* L) { return apply_turn(L, &b2Body::ApplyTorque, false); }
static int zo_Body_AngularImpulse(lua_State* L) { return apply_turn(L, &b2Body::ApplyAngularImpulse, true); }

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
  float x = 0, y = 0, angle = 0;
  if (body->b2_body) {
    const b2Transform& xf = body->b2_body->GetTransform();
    const float s = body->world->scale;
    x = xf.p.x * s;
    y = xf.p.y * s;
    angle = zoDegrees(body->b2_body->GetAngle());
  }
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
