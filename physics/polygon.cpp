#include "physics/polygon.h"

#include <cmath>

#include "physics/limits.h"

bool zoCheckB2Poly(const b2Vec2* v, int n) {
  float area = 0;
  for (int i = 0; i < n; ++i) area += 0.5f * b2Cross(v[i], v[(i + 1) % n]);
  return area > b2_epsilon;
}

// The area as Box2D's mass computation sums it (a fan from the first
// vertex), which it requires to exceed epsilon.
static float fan_area(const b2Vec2* v, int n) {
  float area = 0;
  for (int i = 0; i < n; ++i) {
    b2Vec2 e1 = v[i] - v[0];
    b2Vec2 e2 = i + 1 < n ? v[i + 1] - v[0] : v[0] - v[0];
    area += 0.5f * b2Cross(e1, e2);
  }
  return area;
}

static bool usable(const b2Vec2* v, int n) { return zoCheckB2Poly(v, n) && fan_area(v, n) > b2_epsilon; }

static b2Vec2 centroid(const b2Vec2* v, int n) {
  b2Vec2 c(0, 0);
  float area = 0;
  const b2Vec2 s = v[0];
  for (int i = 0; i < n; ++i) {
    b2Vec2 p2 = v[i] - s;
    b2Vec2 p3 = (i + 1 < n ? v[i + 1] : v[0]) - s;
    float triangle = 0.5f * b2Cross(p2, p3);
    area += triangle;
    c += (triangle / 3.0f) * (p2 + p3);
  }
  return (1.0f / area) * c + s;
}

bool zoMakePolygon(b2Vec2* v, int n, b2PolygonShape* shape) {
  for (int i = 0; i < n; ++i)
    if (!v[i].IsValid()) return false;
  if (!usable(v, n)) {
    for (int j = 0; j < n / 2; ++j) std::swap(v[j], v[n - 1 - j]);
    if (!usable(v, n)) return false;
  }
  b2PolygonShape made;
  made.m_count = n;
  for (int i = 0; i < n; ++i) {
    made.m_vertices[i] = v[i];
    b2Vec2 normal = b2Cross(v[(i + 1) % n] - v[i], 1.0f);
    normal.Normalize();
    made.m_normals[i] = normal;
  }
  made.m_centroid = centroid(v, n);
  // Box2D stops the process when a dynamic body's rotational inertia about
  // its centre of mass comes out non-positive: a polygon that crosses
  // itself, or one so small and far from the body's origin that rounding
  // eats its inertia.
  b2MassData mass;
  made.ComputeMass(&mass, 1);
  float own_inertia = mass.I - mass.mass * b2Dot(mass.center, mass.center);
  if (!(own_inertia > mass.I * 1e-6f)) return false;
  *shape = made;
  return true;
}

bool zoMakeChain(const std::vector<b2Vec2>& vertices, b2ChainShape* shape) {
  std::vector<b2Vec2> kept;
  for (const b2Vec2& v : vertices) {
    if (!v.IsValid()) continue;
    if (kept.empty() || b2DistanceSquared(kept.back(), v) > b2_linearSlop * b2_linearSlop) kept.push_back(v);
  }
  const int n = static_cast<int>(kept.size());
  if (n < 2) return false;
  // Box2D's chain segments collide on their right side only. Each segment is
  // given twice, there and back, as a loop v0 .. vn-1 .. v1 v0 with the
  // neighbours as ghost vertices, so that bodies meet the chain from either
  // side, as open chains always did here. The first n vertices are the
  // chain as given; segment i < n - 1 is the forward copy.
  const int count = 2 * n - 1;
  shape->Clear();
  shape->m_vertices = static_cast<b2Vec2*>(b2Alloc(count * sizeof(b2Vec2)));
  shape->m_count = count;
  for (int i = 0; i < n; ++i) shape->m_vertices[i] = kept[i];
  for (int j = 1; j < n - 1; ++j) shape->m_vertices[n - 1 + j] = kept[n - 1 - j];
  shape->m_vertices[count - 1] = kept[0];
  shape->m_prevVertex = shape->m_vertices[count - 2];
  shape->m_nextVertex = shape->m_vertices[1];
  return true;
}

bool zoShapeMassUsable(const b2Shape* shape, float density) {
  if (density == 0) return true;
  b2MassData mass;
  shape->ComputeMass(&mass, density);
  if (mass.mass == 0) return true;
  return mass.mass >= 1 / kZOB2Mass && mass.mass <= kZOB2Mass && std::isfinite(mass.I) && mass.center.IsValid();
}

ZOBodyMass zoBodyMass(const b2Body* body, const b2Shape* added, float added_density, const b2Fixture* removed) {
  ZOBodyMass out{true, {0, b2Vec2(0, 0), 0}};
  if (body->GetType() != b2_dynamicBody) return out;
  float mass = 0, inertia = 0;
  b2Vec2 center(0, 0);
  auto add = [&](const b2Shape* shape, float density) {
    if (density == 0) return;
    b2MassData m;
    shape->ComputeMass(&m, density);
    mass += m.mass;
    center += m.mass * m.center;
    inertia += m.I;
  };
  if (added) add(added, added_density);
  for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
    if (f != removed) add(f->GetShape(), f->GetDensity());
  bool usable = std::isfinite(mass) && center.IsValid() && std::isfinite(inertia);
  if (usable && mass > 0) {
    const float inverse = 1.0f / mass;
    center *= inverse;
    usable = mass >= 1 / kZOB2Mass && mass <= kZOB2Mass && center.IsValid();
  }
  if (usable && inertia > 0 && !body->IsFixedRotation()) {
    // Box2D asserts that this is positive; rounding must not be what makes it so.
    const float own = inertia - mass * b2Dot(center, center);
    usable = own > inertia * 1e-6f && own >= kZOB2Inertia;
  }
  out.usable = usable;
  out.mass = {mass, center, inertia};
  return out;
}

void zoDestroyFixture(b2Fixture* fixture) {
  b2Body* body = fixture->GetBody();
  const ZOBodyMass rest = zoBodyMass(body, nullptr, 0, fixture);
  if (rest.usable) {
    body->DestroyFixture(fixture);
    return;
  }
  // Box2D recomputes the mass in DestroyFixture: with every density 0 for the
  // moment, it finds none and has nothing to assert on.
  std::vector<std::pair<b2Fixture*, float>> densities;
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
    if (f != fixture) {
      densities.emplace_back(f, f->GetDensity());
      f->SetDensity(0);
    }
  body->DestroyFixture(fixture);
  for (auto& [f, density] : densities) f->SetDensity(density);
  if (rest.mass.mass > 0 && std::isfinite(rest.mass.mass) && rest.mass.center.IsValid()) {
    b2MassData without_turning = rest.mass;
    without_turning.I = 0;
    body->SetMassData(&without_turning);
  }
}
