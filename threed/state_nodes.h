// Wrap nodes that draw part of a scene in three dimensions: a perspective
// projection, a tilt about the x axis, and the face-culling, depth-test,
// depth-write and fog switches. Each switch is restored after the child
// (fog is switched off, not restored); the pitch node is a transform and,
// like the others of its kind, leaves the matrix to the containing layer.
//
//   zo.Perspective(zo.DepthTest(zo.CullFace(model:Rotate(30))))
#pragma once

#include "render/gl.h"
#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOPerspective);
ZO_DECLARE_TYPE(ZOCullFace);
ZO_DECLARE_TYPE(ZODepthTest);
ZO_DECLARE_TYPE(ZODepthMask);
ZO_DECLARE_TYPE(ZOPitch);
ZO_DECLARE_TYPE(ZOFog);

// The plane z = 0 at distance `origin` from the eye shows exactly the world
// rectangle. Pointer events do not pass through.
class ZOPerspective : public ZOWrapNode {
 public:
  void draw() override;
  bool inverse_transform(float* x, float* y) override { return false; }
  float near = 1, origin = 2, far = 10, vanish_x = 0, vanish_y = 0;
};

class ZOCullFace : public ZOWrapNode {
 public:
  void draw() override;
  ZOCullMode mode = ZO_CULL_BACK;
};

class ZODepthTest : public ZOWrapNode {
 public:
  void draw() override;
  bool on = true;
};

class ZODepthMask : public ZOWrapNode {
 public:
  void draw() override;
  bool on = true;
};

// Pointer events do not pass through.
class ZOPitch : public ZOWrapNode {
 public:
  void draw() override;
  bool inverse_transform(float* x, float* y) override { return false; }
  float pitch = 0;  // degrees about the x axis
};

// Linear fog between the eye distances `fstart` and `fend`.
class ZOFog : public ZOWrapNode {
 public:
  void draw() override;
  float fstart = 0, fend = 0, red = 0, green = 0, blue = 0;
};
