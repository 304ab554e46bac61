// The small bitmap font built into the engine, for what the engine itself
// writes over a frame (the frame overlay, the error screen) without any of
// the game's images or fonts: 5 x 7 glyphs for printable ASCII.
//
//   std::vector<float> triangles;
//   zoTinyGlyph('A', x, top, scale, &triangles);  // then zoDrawWindowTriangles
#pragma once

#include <vector>

// Font pixels from one character to the next, and from one line's top to
// the next line's. Below the 7 rows of a capital there are 2 more, which
// descenders (g, j, p, q, y, _) reach into.
constexpr int kZOTinyAdvance = 6;
constexpr int kZOTinyLineHeight = 9;

// Whether `c` has a glyph: every printable ASCII character but the space
// (which draws nothing) has one.
bool zoTinyHasGlyph(char c);
// Adds two triangles (x, y pairs) per lit font pixel of `c` to `triangles`,
// its cell's top-left corner at (left, top), y up, `scale` units to a font
// pixel. A character without a glyph adds nothing.
void zoTinyGlyph(char c, float left, float top, float scale, std::vector<float>* triangles);
// Adds the rectangle (x0, y0)-(x1, y1) as two triangles.
void zoAddRectTriangles(float x0, float y0, float x1, float y1, std::vector<float>* triangles);

// Draws `triangles` (x, y pairs in window pixels, origin bottom-left) in one
// colour over the whole window of `width` x `height` pixels, blended, with
// no texture, depth, fog or lighting. Leaves the matrix stacks as it found
// them, with model-view the matrix mode. Needs the GL layer ready
// (zoGLReady).
void zoDrawWindowTriangles(int width, int height, const std::vector<float>& triangles, float r, float g, float b,
                           float a);
