/*
 * Scales random() to float ranges; rounding can reach the upper bound.
 */
#include "base/random.h"

#include <cstdlib>

float zoRandMinus1_1() { return static_cast<float>(random()) / 1073741824.0f - 1.0f; }

float zoRandBetween(float a, float b) {
  return a + (b - a) * (static_cast<float>(random()) / 2147483648.0f);
}
