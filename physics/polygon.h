// Shapes as scripts give them, built for Box2D without Box2D's own builders:
// b2PolygonShape::Set makes a convex hull (scripts' polygons are kept as
// given) and Box2D stops the process on shapes its builders or mass
// computations refuse, so those are refused here first.
#pragma once

#include <box2d/box2d.h>

#include <vector>

// The polygon's signed area (counter-clockwise positive) exceeds the
// single-precision epsilon. Convexity is not checked.
bool zoCheckB2Poly(const b2Vec2* v, int n);

// Fills `shape` with the n vertices (3..8, Box2D units) as given, or reversed
// when they wind clockwise, with their normals and centroid. False, leaving
// the shape, for a degenerate polygon (in both windings, or one whose mass
// Box2D could not compute).
bool zoMakePolygon(b2Vec2* v, int n, b2PolygonShape* shape);

// Fills `shape` with an open chain through the vertices that collides on both
// of its sides. Vertices closer to the previous one than Box2D allows are
// left out; false when fewer than two remain.
bool zoMakeChain(const std::vector<b2Vec2>& vertices, b2ChainShape* shape);

// The number of segments of a chain made by zoMakeChain.
inline int zoChainSegments(const b2ChainShape* chain) { return (chain->m_count + 1) / 2 - 1; }

// A dynamic body's mass as Box2D's recomputation (b2Body::ResetMassData, run
// after every fixture created or destroyed) would find it, with the same
// single-precision arithmetic in the same order: `added` (may be null), of
// density `added_density`, first in the fixture list as Box2D puts a new
// fixture, and `removed` (may be null) left out. `usable` is false when Box2D
// would stop the process on it (a rotational inertia that rounding leaves
// non-positive) or the result lies outside the limits of physics/limits.h.
// Static and kinematic bodies have no mass and are always usable.
struct ZOBodyMass {
  bool usable;
  b2MassData mass;  // the inertia about the body's origin, as SetMassData takes it
};
ZOBodyMass zoBodyMass(const b2Body* body, const b2Shape* added, float added_density, const b2Fixture* removed);

// The mass of one shape is 0 or within the limits, so that any of a body's
// fixtures on their own keep a mass that Box2D can divide by.
bool zoShapeMassUsable(const b2Shape* shape, float density);

// Destroys the fixture on its body. When Box2D's recomputation would stop the
// process on the fixtures left, the body keeps their mass and centre of mass
// without rotational inertia (it stops turning, as with fixed rotation).
// Not during a step.
void zoDestroyFixture(b2Fixture* fixture);
