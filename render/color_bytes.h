// Colour components (0 to 1) as the bytes of a vertex colour array. There
// are two conversions because there are two kinds of colour, and each must
// keep its own:
//
// - Colours a game stores in vertices (a mesh's colours, a particle's) are
//   packed by truncation: component x 255, toward zero, so 0.5 packs to 127.
// - The sprite batch carries the colour in force (zoColor, which draws that
//   are not batched hand to GL as floats, and GL rounds) into each vertex of
//   its quads. It rounds as GL does, so that a sprite drawn in a batch has
//   the pixels it would have drawn alone: 0.5 gives 128.
//
// Both clamp to 0 .. 255 (a component beyond it is not wrapped) and give 0
// for NaN.
#pragma once

#include <cstdint>

inline uint8_t zoPackColor(float c) {
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  // For every float below 1, the single-precision product truncates to what
  // the exact product does.
  return static_cast<uint8_t>(c * 255);
}

inline uint8_t zoRoundColor(float c) {
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  return static_cast<uint8_t>(c * 255 + 0.5f);
}
