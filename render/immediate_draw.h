// Immediate drawing with the current tint, blend mode and matrix, from
// vertices in client memory; no texture.
#pragma once

void zoDrawUnitSquare();
void zoDrawUnitCircle();
void zoDrawRect(float x1, float y1, float x2, float y2);
void zoDrawEllipse(float x, float y, float rx, float ry);
void zoDrawPoly(const float* xy, int n);
void zoDrawLineStrip(const float* xy, int n);
