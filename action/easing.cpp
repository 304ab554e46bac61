/*
 * Supplies the curves that tweens ease with: stateless functions of one float, paired with their
 * names in a table. The lookup walks that table and returns a plain function pointer, which the
 * tween keeps and calls with its progress. Several curves leave the 0 to 1 range, so an eased
 * field can pass its start or target.
 */
#include "action/easing.h"

#include <cmath>
#include <cstring>

namespace {

const float kPi = 3.1415927f;

float linear(float t) { return t; }
float ease_in(float t) { return t * t * t; }
float ease_out(float t) {
  float u = t - 1;
  return u * u * u + 1;
}
float inout(float t) {
  float u = 2 * t;
  if (u < 1) return 0.5f * u * u * u;
  u -= 2;
  return 0.5f * u * u * u + 1;
}
float accel(float t) { return t * t; }
float decel(float t) { return 1 - (1 - t) * (1 - t); }
// Slightly below 0 at the start, towards 0.95 near the end; the tween's
// last step sets the target itself.
float zoomin(float t) { return (1 / (1.05f - t) - 1) * 0.05f; }
float zoomout(float t) { return 1.05f - 0.05f / (0.05f + t); }
// Four parabolic arcs of 1/2.75, 2/2.75, 2.5/2.75 and the rest.
float bounce(float t) {
  // k is 2.75 squared, so the first arc reaches 1 at t = 1/2.75; t = 0.5 falls in the second arc
  // and gives 0.765625.
  const float k = 7.5625f;
  if (t < 0.36363637f) return k * t * t;
  if (t < 0.72727275f) {
    t -= 0.54545456f;
    return k * t * t + 0.75f;
  }
  if (t < 0.90909094f) {
    t -= 0.8181818f;
    return k * t * t + 0.9375f;
  }
  t -= 0.95454544f;
  return k * t * t + 0.984375f;
}
float revolve(float t) { return (sinf((t - 0.5f) * kPi) + 1) * 0.5f; }
// Negative until t is about 0.63, so the field first moves away from the target.
float backin(float t) { return t * t * (2.70158f * t - 1.70158f); }
float backout(float t) {
  float u = t - 1;
  return u * u * (2.70158f * u + 1.70158f) + 1;
}
float elastic(float t) {
  // At t = 1 the formula alone would give about 1.0005.
  if (t == 0 || t == 1) return t;
  return powf(2.0f, -10 * t) * sinf((t - 0.075f) * (2 * kPi) / 0.3f) + 1;
}

const struct {
  const char* name;
  ZOEaseFunc func;
} ease_funcs[] = {
    {"linear", linear},   {"in", ease_in},       {"out", ease_out},   {"inout", inout},
    {"accel", accel},     {"decel", decel},      {"zoomin", zoomin},  {"zoomout", zoomout},
    {"bounce", bounce},   {"revolve", revolve},  {"backin", backin},  {"backout", backout},
    {"elastic", elastic},
};

}  // namespace

ZOEaseFunc zoFindEaseFunc(const char* name) {
  for (const auto& e : ease_funcs)
    if (strcmp(e.name, name) == 0) return e.func;
  return nullptr;
}
