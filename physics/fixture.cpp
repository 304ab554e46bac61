/*
 * Turns script arguments into Box2D fixtures and gives each one a script object that can draw,
 * measure and destroy it. A maker reads its arguments, builds the shape in a local variable and
 * passes the definition to create_fixture. There the Box2D fixture's user data is pointed at the
 * ZOFixture, which points back at it and at the body, while script references tie body and
 * ZOFixture together. A null b2_fixture marks a destroyed fixture, so drawing and measuring test
 * it before following either pointer. Destruction first cuts the C++ links, then drops the body's
 * reference.
 */
#include "physics/fixture.h"

#include <cmath>
#include <vector>

#include "object/binding.h"
#include "physics/limits.h"
#include "physics/polygon.h"
#include "render/drawing_stacks.h"
#include "render/gl.h"
#include "render/immediate_draw.h"

ZO_TYPE(ZOFixture, "box2d.Fixture", "zo.SceneNode");

ZOFixture::ZOFixture() : b2_fixture(nullptr), body(nullptr), body_ref(LUA_NOREF) {}

// Collected before its body (only when the whole world goes): queries must
// not find it through Box2D any more.
ZOFixture::~ZOFixture() { detach(); }

void ZOFixture::init(lua_State* L) {
  luaL_error(L, "Don't create a fixture directly. Use body:Polygon, body:Circle or body:Chain instead.");
}

// Clearing the user data makes zoFixtureOf return null, so queries and contact records skip this
// fixture from now on. body_ref is left alone because destroy() reads it afterwards. A second call
// does nothing.
void ZOFixture::detach() {
  if (!b2_fixture) return;
  b2_fixture->GetUserData().pointer = 0;
  b2_fixture = nullptr;
  body = nullptr;
}

// The Box2D pointer is copied first because detach() nulls it. A repeated call stops at the first
// test, so the reference id is handed out at most once.
int ZOFixture::destroy() {
  if (!b2_fixture) return LUA_NOREF;
  b2Fixture* f = b2_fixture;
  detach();
  zoDestroyFixture(f);
  int ref = body_ref;
  body_ref = LUA_NOREF;
  return ref;
}

// Counts the points zoMakeChain kept, not those it dropped for lying too close together. Four kept
// points are stored as 7 vertices, which gives (7 + 1) / 2 - 1 = 3 segments.
int ZOFixture::chain_segments() const {
  if (!b2_fixture || b2_fixture->GetType() != b2Shape::e_chain) return 0;
  return zoChainSegments(static_cast<const b2ChainShape*>(b2_fixture->GetShape()));
}

bool ZOFixture::contains_point(float x, float y) const {
  if (!b2_fixture) return false;
  const float s = body->world->scale;
  return b2_fixture->TestPoint(b2Vec2(x / s, y / s));
}

bool ZOFixture::bounding_box(float* x1, float* y1, float* x2, float* y2) const {
  if (!b2_fixture) return false;
  const b2Shape* shape = b2_fixture->GetShape();
  const b2Transform& xf = body->b2_body->GetTransform();
  // A chain's second half retraces the first, so its forward segments already span the whole box:
  // 3 of 6 children for four points. Circles and polygons have one child and skip the loop below.
  int children = shape->GetType() == b2Shape::e_chain ? chain_segments() : shape->GetChildCount();
  b2AABB box;
  shape->ComputeAABB(&box, xf, 0);
  for (int i = 1; i < children; ++i) {
    b2AABB child;
    shape->ComputeAABB(&child, xf, i);
    box.Combine(child);
  }
  const float s = body->world->scale;
  *x1 = box.lowerBound.x * s;
  *y1 = box.lowerBound.y * s;
  *x2 = box.upperBound.x * s;
  *y2 = box.upperBound.y * s;
  return true;
}

void ZOFixture::draw() {
  if (!b2_fixture) return;
  const b2Shape* shape = b2_fixture->GetShape();
  switch (shape->GetType()) {
    case b2Shape::e_circle: {
      const auto* circle = static_cast<const b2CircleShape*>(shape);
      zoPushMatrix();
      zoPushTint(1, 1, 1, 0.5f);
      zoTranslate(circle->m_p.x, circle->m_p.y, 0);
      zoScale(circle->m_radius, circle->m_radius, 1);
      zoDrawUnitCircle();
      zoPopTint();
      zoPopMatrix();
      break;
    }
    case b2Shape::e_polygon: {
      const auto* polygon = static_cast<const b2PolygonShape*>(shape);
      // Reads the vertices as a flat x, y, x, y array, which relies on b2Vec2 being just two
      // consecutive floats.
      const float* xy = &polygon->m_vertices[0].x;
      const int n = polygon->m_count;
      zoPushTint(1, 1, 1, 0.5f);
      zoDrawPoly(xy, n);
      zoPopTint();
      // The outline follows after the half-transparent tint is popped. With n = 4 the loop draws
      // edges 0-1, 1-2 and 2-3, and the closing strip joins vertex 3 (xy[6], xy[7]) to vertex 0.
      for (int i = 0; i + 1 < n; ++i) zoDrawLineStrip(xy + 2 * i, 2);
      const float closing[4] = {xy[2 * n - 2], xy[2 * n - 1], xy[0], xy[1]};
      zoDrawLineStrip(closing, 2);
      break;
    }
    case b2Shape::e_chain: {
      const auto* chain = static_cast<const b2ChainShape*>(shape);
      zoPushTint(1, 1, 1, 1);
      // Segments + 1 is the number of points kept, so the strip stops before the returning copy
      // and draws each line once.
      zoDrawLineStrip(&chain->m_vertices[0].x, zoChainSegments(chain) + 1);
      zoPopTint();
      break;
    }
    default:
      break;
  }
}

// --- Fixture makers ----------------------------------------------------------------
// Every number is checked on the way in (physics/limits.h) and the body's
// mass with the new fixture is checked before Box2D recomputes it: Box2D
// would stop the process where these raise.

// The length of the vertex array at 2.
static int vertex_array_length(lua_State* L) { return zoArgArray(L, 2, "Expecting an array in second argument"); }

// Reads n vertices from the array at 2 (raw), divided by `scale`.
static void read_vertices(lua_State* L, int n, float scale, b2Vec2* out) {
  // Script arrays count from 1: vertex 0 comes from elements 1 and 2, vertex 1 from elements 3 and
  // 4.
  for (int i = 0; i < n; ++i)
    out[i].Set(static_cast<float>(zoArgElementIn(L, 2, 2 * i + 1, kZOB2Local, 1.0 / scale)),
               static_cast<float>(zoArgElementIn(L, 2, 2 * i + 2, kZOB2Local, 1.0 / scale)));
}

// Starts from Box2D's default definition with density 1 and applies the
// optional attribute table at `index`; nil counts as no table.
static b2FixtureDef fixture_def(lua_State* L, int index, const b2Shape* shape) {
  b2FixtureDef def;
  def.shape = shape;
  def.density = 1;
  // The stack top is tested too because lua_isnil is false for an absent argument, which would
  // otherwise reach the table error.
  if (lua_gettop(L) < index || lua_isnil(L, index)) return def;
  if (!lua_istable(L, index)) luaL_error(L, "Expecting a table in position %d", index);
  // Box2D mixes two frictions by their geometric mean: a negative one gives NaN.
  def.friction =
      static_cast<float>(zoArgOptionNumberIn(L, index, "friction", def.friction, kZOB2Restitution, 1, true));
  def.restitution =
      static_cast<float>(zoArgOptionNumberIn(L, index, "restitution", def.restitution, kZOB2Restitution));
  // This limit is wide because the resulting mass is what counts, and create_fixture checks that:
  // density 1e10 passes here, but on an area of 1e6 it gives 1e16, above kZOB2Mass.
  def.density = static_cast<float>(zoArgOptionNumberIn(L, index, "density", def.density, kZOB2Position, 1, true));
  // Collision bits keep their low 16 bits, as Box2D stores them.
  def.filter.categoryBits = static_cast<uint16>(zoArgOptionInteger(L, index, "category", 1));
  def.filter.maskBits = static_cast<uint16>(zoArgOptionInteger(L, index, "mask", 0xFFFF));
  // The cast to 16 bits can flip the sign: 40000 becomes -25536, and in Box2D a shared negative
  // group never collides while a positive one always does.
  def.filter.groupIndex = static_cast<int16>(zoArgOptionInteger(L, index, "group", 0));
  def.isSensor = zoArgOptionBool(L, index, "sensor", def.isSensor);
  return def;
}

// Creates the fixture on the body at 1 and returns it to the script.
static int create_fixture(lua_State* L, ZOBody* body, const b2FixtureDef& def) {
  if (body->world->b2_world->IsLocked()) return luaL_error(L, "Cannot add fixtures during a world step");
  if (!zoShapeMassUsable(def.shape, def.density) ||
      !zoBodyMass(body->b2_body, def.shape, def.density, nullptr).usable)
    return luaL_error(L, "Fixture mass out of range (too small, too large or too far from its body's origin)");
  // Allocated before the Box2D fixture, so that an allocation error leaves no fixture on the body
  // without its script object.
  ZOFixture* fixture = zoLuaNew<ZOFixture>(L, &ZOFixture_type_def);
  // Box2D clones the shape here, so the maker's local shape may go out of scope afterwards.
  fixture->b2_fixture = body->b2_body->CreateFixture(&def);
  fixture->b2_fixture->GetUserData().pointer = reinterpret_cast<uintptr_t>(fixture);
  fixture->body = body;
  // The body's reference keeps the fixture object alive, and its id is kept for Destroy to drop.
  // The named reference leads the other way, from fixture to body.
  fixture->body_ref = zoLuaAddRef(L, 1, -1);
  zoLuaAddNamedRef(L, -1, 1, "body");
  return 1;
}

static int zo_Body_Polygon(lua_State* L) {
  ZOBody* body = zoBodyArg(L, 2, true);
  int length = vertex_array_length(L);
  if (length % 2) return luaL_error(L, "Expecting an even number of elements in vertex array");
  int n = length / 2;
  if (n < 3) return luaL_error(L, "Need at least 3 vertices");
  // Must come before read_vertices, which fills a fixed array of b2_maxPolygonVertices without a
  // bounds check.
  if (n > b2_maxPolygonVertices) return luaL_error(L, "Too many vertices (at most %d allowed)", b2_maxPolygonVertices);
  b2Vec2 vertices[b2_maxPolygonVertices];
  read_vertices(L, n, body->world->scale, vertices);
  b2FixtureDef def = fixture_def(L, 3, nullptr);
  b2PolygonShape shape;
  // A degenerate polygon yields nil, whereas bad arguments raise an error. The vertices may come
  // back reversed, since clockwise input is turned around in place.
  if (!zoMakePolygon(vertices, n, &shape)) {
    lua_pushnil(L);
    return 1;
  }
  def.shape = &shape;
  return create_fixture(L, body, def);
}

static int zo_Body_Circle(lua_State* L) {
  ZOBody* body = zoBodyArg(L, 4, true);
  const double to_box2d = 1.0 / body->world->scale;
  b2CircleShape shape;
  shape.m_radius = static_cast<float>(zoArgNumberIn(L, 2, kZOB2Local, to_box2d));
  // The radius is divided by the scale, which may be negative.
  if (zoArgNumber(L, 2) < 0) zoArgError(L, 2, "number must not be negative");
  // With scale -10, a radius of 5 arrives as -0.5 and becomes 0.5; the sign check above looks at
  // the script's own number instead.
  shape.m_radius = std::fabs(shape.m_radius);
  shape.m_p.Set(static_cast<float>(zoArgNumberIn(L, 3, kZOB2Local, to_box2d)),
                static_cast<float>(zoArgNumberIn(L, 4, kZOB2Local, to_box2d)));
  return create_fixture(L, body, fixture_def(L, 5, &shape));
}

static int zo_Body_Chain(lua_State* L) {
  ZOBody* body = zoBodyArg(L, 2, true);
  int length = vertex_array_length(L);
  if (length < 4) return luaL_error(L, "Chain requires at least 2 vertices");
  if (length % 2) return luaL_error(L, "Vertex list should have even length");
  std::vector<b2Vec2> vertices(length / 2);
  read_vertices(L, length / 2, body->world->scale, vertices.data());
  b2FixtureDef def = fixture_def(L, 3, nullptr);
  b2ChainShape shape;
  // Can fail even after the length check: two equal points leave only one, and the script gets
  // nil.
  if (!zoMakeChain(vertices, &shape)) {
    lua_pushnil(L);
    return 1;
  }
  def.shape = &shape;
  return create_fixture(L, body, def);
}

ZO_METHOD(ZOBody, Polygon, zo_Body_Polygon);
ZO_METHOD(ZOBody, Circle, zo_Body_Circle);
ZO_METHOD(ZOBody, Chain, zo_Body_Chain);

// --- Fixture fields and methods ----------------------------------------------------------

static int zo_Fixture_Destroy(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  ZOFixture* fixture = zo_expect_ZOFixture(L, 1);
  // b2_fixture is tested first because body is null once the fixture is destroyed.
  if (fixture->b2_fixture && fixture->body->world->b2_world->IsLocked())
    return luaL_error(L, "Cannot destroy a fixture during a world step");
  int ref = fixture->destroy();
  if (ref != LUA_NOREF) {
    // destroy() has already nulled the body pointer, so the body is found through the named
    // reference. On a repeated Destroy the id is LUA_NOREF and nothing is dropped.
    zoLuaGetNamedRef(L, 1, "body");
    zoLuaDelRef(L, -1, ref);
  }
  return 0;
}

static int zo_Fixture_Touching(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  // A destroyed fixture gets an empty array, not an error.
  zoPushTouching(L, 1, zo_expect_ZOFixture(L, 1));
  return 1;
}

static ZOObject* get_body(ZOObject* o) { return static_cast<ZOFixture*>(o)->body; }
static bool get_destroyed(ZOObject* o) { return !static_cast<ZOFixture*>(o)->b2_fixture; }

ZO_OBJECT_FIELD(ZOFixture, body, ZOBody, get_body, nullptr);
ZO_ACCESSOR_FIELD(ZOFixture, destroyed, bool, get_destroyed, nullptr);
ZO_METHOD(ZOFixture, Destroy, zo_Fixture_Destroy);
ZO_METHOD(ZOFixture, Touching, zo_Fixture_Touching);
