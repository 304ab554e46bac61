// Wrap nodes that change the modelview matrix before drawing their child and
// map pointer positions back through the change. They do not restore the
// matrix: the layer that holds them does.
#pragma once

#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOTranslateNode);
ZO_DECLARE_TYPE(ZORotateNode);
ZO_DECLARE_TYPE(ZOScaleNode);
ZO_DECLARE_TYPE(ZOShearNode);
ZO_DECLARE_TYPE(ZOTransformNode);

class ZOTranslateNode : public ZOWrapNode {
 public:
  void draw() override;
  bool inverse_transform(float* x, float* y) override;
  float x, y, z;
};

// Rotates by `angle` degrees counter-clockwise about (cx, cy).
class ZORotateNode : public ZOWrapNode {
 public:
  void draw() override;
  bool inverse_transform(float* x, float* y) override;
  float angle, cx, cy;
};

// Scales by scale * (scale_x, scale_y, scale_z).
class ZOScaleNode : public ZOWrapNode {
 public:
  ZOScaleNode();
  // zo.Scale(node, s) makes a uniform scale: s goes to `scale`.
  void init(lua_State* L) override;
  void draw() override;
  bool inverse_transform(float* x, float* y) override;
  float scale_x, scale_y, scale_z, scale;
};

// The field named ab is the amount of coordinate a added to coordinate b.
class ZOShearNode : public ZOWrapNode {
 public:
  void draw() override;
  bool inverse_transform(float* x, float* y) override;
  float xy, xz, yx, yz, zx, zy;
};

// A 4 x 4 matrix in row order: m1-m4 is the first row; m4, m8, m12 the
// translation.
class ZOTransformNode : public ZOWrapNode {
 public:
  ZOTransformNode();
  void draw() override;
  bool inverse_transform(float* x, float* y) override;
  float m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16;
};

// Maps (x, y) in place through the inverse of the plane part of a row-order
// 4 x 4 matrix (z taken as 0); false, leaving the point, when it is singular.
bool zoInvertPlanePoint(const float row_major[16], float* x, float* y);
