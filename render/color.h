// A colour as GL takes it: components from 0 to 1, alpha last.
#pragma once

struct ZOColor {
  float r = 1, g = 1, b = 1, a = 1;
  ZOColor() = default;
  ZOColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};
