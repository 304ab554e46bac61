// Angles: scripts give and read degrees, the maths libraries and Box2D take
// radians. The conversion keeps the precision of its argument: single
// precision where the engine keeps its numbers (bodies, particles), double
// where a transform is built from an angle.
#pragma once

#include <cmath>

// Single-precision constants: a body's angle set in whole degrees reads back
// as the same number through them.
constexpr float kZODegToRad = 0.017453292f;
constexpr float kZORadToDeg = 57.2957763671875f;

inline float zoRadians(float degrees) { return degrees * kZODegToRad; }
inline double zoRadians(double degrees) { return degrees * (M_PI / 180); }
inline float zoDegrees(float radians) { return radians * kZORadToDeg; }
