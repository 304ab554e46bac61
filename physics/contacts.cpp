#include "physics/contacts.h"

#include <algorithm>

#include "object/arguments.h"
#include "object/binding.h"
#include "physics/fixture.h"

// --- Recording, inside Box2D's step ----------------------------------------------

void ZOContactListener::BeginContact(b2Contact* contact) {
  ZOContactRecord r{};
  r.contact = contact;
  r.began = true;
  r.a = zoFixtureOf(contact->GetFixtureA());
  r.b = zoFixtureOf(contact->GetFixtureB());
  // Sensors touch without a manifold: no points, no normal.
  r.point_count = contact->GetManifold()->pointCount;
  if (r.point_count > 0) {
    b2WorldManifold m;
    contact->GetWorldManifold(&m);
    r.normal = m.normal;
    for (int i = 0; i < r.point_count; ++i) r.points[i] = m.points[i];
  }
  begun_[contact] = records_.size();
  records_.push_back(r);
}

void ZOContactListener::EndContact(b2Contact* contact) {
  // From here on the address may be reused by a new contact.
  begun_.erase(contact);
  ZOContactRecord r{};
  r.contact = contact;
  records_.push_back(r);
}

void ZOContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) {
  if (begun_.empty()) return;  // the usual case: called for every touching contact
  auto it = begun_.find(contact);
  if (it == begun_.end()) return;
  float& largest = records_[it->second].impulse;
  for (int i = 0; i < impulse->count; ++i) largest = std::max(largest, impulse->normalImpulses[i]);
}

std::vector<ZOContactRecord> ZOContactListener::take() {
  begun_.clear();
  std::vector<ZOContactRecord> out;
  out.swap(records_);
  return out;
}

// --- Reporting, after the step ------------------------------------------------------
// The world's environment table holds, under keys no script field can
// collide with, the events of the last step and, for every contact that is
// touching, its begin event (whose `a` and `b` the end event repeats). The
// begin event keeps both fixtures alive, so an end reported after a fixture
// was destroyed and dropped by its body still names it.

static char events_key, touching_key;

// Pushes env[key] of the world at `world`, made an empty table first if needed.
static void push_env_table(lua_State* L, int world, char* key) {
  lua_getfenv(L, world);
  lua_pushlightuserdata(L, key);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_remove(L, -2);
}

static void set_number(lua_State* L, const char* key, float value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

// Pushes the table of a begin record; positions times the world's scale.
static void push_begin(lua_State* L, int world, const ZOContactRecord& r, float s) {
  lua_createtable(L, 0, 9);
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "began");
  zoPushLiveFixture(L, world, r.a);
  lua_setfield(L, -2, "a");
  zoPushLiveFixture(L, world, r.b);
  lua_setfield(L, -2, "b");
  lua_createtable(L, r.point_count, 0);
  for (int i = 0; i < r.point_count; ++i) {
    lua_createtable(L, 0, 2);
    set_number(L, "x", r.points[i].x * s);
    set_number(L, "y", r.points[i].y * s);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "points");
  if (r.point_count > 0) {
    // One point, or the middle of two (a box resting flat: the middle of its side).
    b2Vec2 p = r.point_count == 1 ? r.points[0] : 0.5f * (r.points[0] + r.points[1]);
    set_number(L, "x", p.x * s);
    set_number(L, "y", p.y * s);
    set_number(L, "normal_x", r.normal.x);
    set_number(L, "normal_y", r.normal.y);
  }
  set_number(L, "impulse", r.impulse);
}

// Pushes the end event of the begin event at `begin`.
static void push_end(lua_State* L, int begin) {
  lua_createtable(L, 0, 3);
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "began");
  lua_getfield(L, begin, "a");
  lua_setfield(L, -2, "a");
  lua_getfield(L, begin, "b");
  lua_setfield(L, -2, "b");
}

// Calls world:<name>(event) when the world has that field.
static void call_handler(lua_State* L, int world, const char* name, int event) {
  lua_getfield(L, world, name);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushvalue(L, world);
  lua_pushvalue(L, event);
  lua_call(L, 2, 0);
}

// Pushes the array of events made from the listener's records.
static void push_events(lua_State* L, int world, ZOWorld* w) {
  const std::vector<ZOContactRecord> records = w->contacts->take();
  const float s = w->scale;
  push_env_table(L, world, &touching_key);
  const int touching = lua_gettop(L);
  lua_createtable(L, static_cast<int>(records.size()), 0);
  const int events = touching + 1;
  int n = 0;
  for (const ZOContactRecord& r : records) {
    lua_pushlightuserdata(L, r.contact);
    if (r.began) {
      // Fixtures without a script object are not reported, nor is their end.
      if (!r.a || !r.b) {
        lua_pop(L, 1);
        continue;
      }
      push_begin(L, world, r, s);
      lua_pushvalue(L, -1);
      lua_rawseti(L, events, ++n);
      lua_rawset(L, touching);
    } else {
      lua_pushvalue(L, -1);
      lua_rawget(L, touching);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        continue;
      }
      push_end(L, lua_gettop(L));
      lua_rawseti(L, events, ++n);
      lua_pop(L, 1);
      lua_pushnil(L);
      lua_rawset(L, touching);
    }
  }
  lua_remove(L, touching);
}

void zoReportContacts(lua_State* L, int world, ZOWorld* w) {
  if (!w->contacts->has_records() && w->contacts->reported_none) return;
  world = zoAbsIndex(L, world);
  push_events(L, world, w);
  const int events = lua_gettop(L);
  const int n = static_cast<int>(lua_objlen(L, events));
  w->contacts->reported_none = n == 0;
  lua_getfenv(L, world);
  lua_pushlightuserdata(L, &events_key);
  lua_pushvalue(L, events);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  // The list is complete before any handler runs; a handler may destroy
  // fixtures, and the later events still name them.
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, events, i);
    lua_getfield(L, -1, "began");
    const bool began = lua_toboolean(L, -1);
    lua_pop(L, 1);
    call_handler(L, world, began ? "BeginContact" : "EndContact", lua_gettop(L));
    lua_pop(L, 1);
  }
  lua_settop(L, events - 1);
}

// world:Contacts(): a new array of the last step's events (the tables
// themselves are shared between calls).
static int zo_World_Contacts(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zo_expect_ZOWorld(L, 1);
  lua_settop(L, 1);
  push_env_table(L, 1, &events_key);
  const int n = static_cast<int>(lua_objlen(L, 2));
  lua_createtable(L, n, 0);
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, 2, i);
    lua_rawseti(L, 3, i);
  }
  return 1;
}

ZO_METHOD(ZOWorld, Contacts, zo_World_Contacts);
