/*
 * Applies a translation, rotation, scale, shear or full matrix ahead of a child's drawing, and
 * undoes the same change for a point given in the outer coordinates. A draw without a child leaves
 * the matrix alone. Each inverse either overwrites the point with child coordinates and returns
 * true, or returns false with the point untouched. Shears and full matrices share one plane
 * inverse, which takes rows, while the drawing call gets columns.
 */
#include "render/transform_nodes.h"

#include <cmath>

#include "object/binding.h"
#include "render/gl.h"

ZO_TYPE(ZOTranslateNode, "zo.Translate", "zo.Wrap");
ZO_TYPE(ZORotateNode, "zo.Rotate", "zo.Wrap");
ZO_TYPE(ZOScaleNode, "zo.Scale", "zo.Wrap");
ZO_TYPE(ZOShearNode, "zo.Shear", "zo.Wrap");
ZO_TYPE(ZOTransformNode, "zo.Transform", "zo.Wrap");

void ZOTranslateNode::draw() {
  if (!child) return;
  zoTranslate(x, y, z);
  child->draw();
}

bool ZOTranslateNode::inverse_transform(float* px, float* py) {
  *px -= x;
  *py -= y;
  return true;
}

void ZORotateNode::draw() {
  if (!child) return;
  // Most nodes turn about the origin, which needs no move there and back.
  const bool pivot = cx != 0 || cy != 0;
  // The last call acts on the child's points first, so they move to the origin, turn and come
  // back. With pivot (1, 0) and 90 degrees, (2, 0) becomes (1, 0), then (0, 1), then (1, 1).
  if (pivot) zoTranslate(cx, cy, 0);
  zoRotate(angle, 0, 0, 1);
  if (pivot) zoTranslate(-cx, -cy, 0);
  child->draw();
}

bool ZORotateNode::inverse_transform(float* x, float* y) {
  float a = -angle * 0.017453292f;
  float dx = *x - cx, dy = *y - cy;
  float c = std::cos(a), s = std::sin(a);
  *x = cx + dx * c - dy * s;
  *y = cy + dy * c + dx * s;
  return true;
}

ZOScaleNode::ZOScaleNode() : scale_x(1), scale_y(1), scale_z(1), scale(1) {}

void ZOScaleNode::init(lua_State* L) {
  int n = lua_gettop(L) - 1;
  // The factor is already in scale_x here. Moving it, not copying it, keeps x from being scaled
  // twice: 3 becomes scale 3 and scale_x 1, so draw passes 3, 3, 3.
  if (n == 2 && lua_type(L, 2) == LUA_TNUMBER) {
    scale = scale_x;
    scale_x = 1;
  }
}

void ZOScaleNode::draw() {
  if (!child) return;
  zoScale(scale * scale_x, scale * scale_y, scale * scale_z);
  child->draw();
}

// scale_z alone is compared with 1, so a uniform scale of 2 still maps points.
bool ZOScaleNode::inverse_transform(float* x, float* y) {
  // A flattened or depth-scaled child cannot be hit.
  if (scale_x == 0 || scale_y == 0 || scale == 0 || scale_z != 1) return false;
  *x /= scale * scale_x;
  *y /= scale * scale_y;
  return true;
}

bool zoInvertPlanePoint(const float m[16], float* x, float* y) {
  // x' = m1 x + m2 y + m4, y' = m5 x + m6 y + m8 (row order, zero-based here).
  float a = m[0], b = m[1], tx = m[3], c = m[4], d = m[5], ty = m[7];
  float det = a * d - b * c;
  // The limit is absolute: a uniform scale of 1e-7 has determinant 1e-14 and counts as singular.
  if (std::fabs(det) < 1e-12f) return false;
  float px = *x - tx, py = *y - ty;
  *x = (d * px - b * py) / det;
  *y = (a * py - c * px) / det;
  return true;
}

void ZOShearNode::draw() {
  if (!child) return;
  // Listed by columns: with xy = 0.5 and the rest 0, (2, 0) draws at (2, 1). inverse_transform
  // lists the same numbers by rows and gets (2, 0) back.
  const float m[16] = {1, xy, xz, 0, yx, 1, yz, 0, zx, zy, 1, 0, 0, 0, 0, 1};
  zoMultMatrix(m);
  child->draw();
}

bool ZOShearNode::inverse_transform(float* x, float* y) {
  const float rows[16] = {1, yx, zx, 0, xy, 1, zy, 0, xz, yz, 1, 0, 0, 0, 0, 1};
  return zoInvertPlanePoint(rows, x, y);
}

ZOTransformNode::ZOTransformNode() : m1(1), m6(1), m11(1), m16(1) {}

void ZOTransformNode::draw() {
  if (!child) return;
  const float m[16] = {m1, m5, m9, m13, m2, m6, m10, m14, m3, m7, m11, m15, m4, m8, m12, m16};
  zoMultMatrix(m);
  child->draw();
}

bool ZOTransformNode::inverse_transform(float* x, float* y) {
  const float rows[16] = {m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16};
  return zoInvertPlanePoint(rows, x, y);
}

ZO_FIELD(ZOTranslateNode, x);
ZO_FIELD(ZOTranslateNode, y);
ZO_FIELD(ZOTranslateNode, z);

ZO_FIELD(ZORotateNode, angle);
ZO_FIELD(ZORotateNode, cx);
ZO_FIELD(ZORotateNode, cy);

ZO_FIELD(ZOScaleNode, scale_x);
ZO_FIELD(ZOScaleNode, scale_y);
ZO_FIELD(ZOScaleNode, scale_z);
ZO_FIELD(ZOScaleNode, scale);

ZO_FIELD(ZOShearNode, xy);
ZO_FIELD(ZOShearNode, xz);
ZO_FIELD(ZOShearNode, yx);
ZO_FIELD(ZOShearNode, yz);
ZO_FIELD(ZOShearNode, zx);
ZO_FIELD(ZOShearNode, zy);

ZO_FIELD(ZOTransformNode, m1);
ZO_FIELD(ZOTransformNode, m2);
ZO_FIELD(ZOTransformNode, m3);
ZO_FIELD(ZOTransformNode, m4);
ZO_FIELD(ZOTransformNode, m5);
ZO_FIELD(ZOTransformNode, m6);
ZO_FIELD(ZOTransformNode, m7);
ZO_FIELD(ZOTransformNode, m8);
ZO_FIELD(ZOTransformNode, m9);
ZO_FIELD(ZOTransformNode, m10);
ZO_FIELD(ZOTransformNode, m11);
ZO_FIELD(ZOTransformNode, m12);
ZO_FIELD(ZOTransformNode, m13);
ZO_FIELD(ZOTransformNode, m14);
ZO_FIELD(ZOTransformNode, m15);
ZO_FIELD(ZOTransformNode, m16);
