// The limits of the script numbers on their way into Box2D. They are read
// with the argument toolkit (object/arguments.h), which refuses a number
// beyond its limit.
//
// Box2D computes in single precision and stops the process (a failed
// assertion) on values it cannot use: a body definition that is not finite,
// a body whose rotational inertia comes out non-positive, and, inside a step,
// any velocity that has overflowed to infinity, which turns positions into
// NaN before its continuous collision asserts on them. So every number a
// script hands to a world, body or fixture is checked on the way in against
// the limits below: wide enough for any game, narrow enough that no product
// Box2D forms from them in a step overflows. The tightest such product is a
// contact's impulse times its lever arm: mass x restitution x (speed + angular
// speed x lever arm) x lever arm stays below 1e37 with these limits.
//
// All limits are in Box2D units (after the world's scale) and radians.
#pragma once

#include "object/arguments.h"

// Shapes' own coordinates (vertices, circle centres and radii: the lever arms
// of every contact), linear and angular speeds, gravity and accelerations.
constexpr double kZOB2Local = 1e6;
// Positions in the world (bodies, ray ends, force points), angles and damping,
// which Box2D only ever adds to, compares or takes sines of.
constexpr double kZOB2Position = 1e12;
// Restitution (1 keeps all speed) and friction.
constexpr double kZOB2Restitution = 1e4;
// A dynamic body's mass, when not 0, lies between the inverse of this and this.
constexpr double kZOB2Mass = 1e14;
// The smallest rotational inertia about the centre of mass, when not 0.
constexpr double kZOB2Inertia = 1e-24;
// A step's dt, when positive, lies between these (seconds): shorter steps let
// Box2D's speed limit (one step moves a body at most 2 units) grow past the
// speeds above, longer ones add more than they allow in one step.
constexpr double kZOB2ShortestStep = 1e-6;
constexpr double kZOB2LongestStep = 10;
