// The process's shared random stream: POSIX random(), the stream Lua's
// math.random uses, so seeding either seeds both. Particle emission and
// vector columns draw from it; a zo.Random object has a stream of its own.
#pragma once

// random() / 2^30 - 1, in single precision: -1 .. 1.
float zoRandMinus1_1();
// a + (b - a) * random() / 2^31, in single precision: a .. b.
float zoRandBetween(float a, float b);
