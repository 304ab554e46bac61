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
