// Wrap nodes that push a drawing-stack entry around their child, and the
// rectangle leaf.
#pragma once

#include "render/gl.h"
#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOTintNode);
ZO_DECLARE_TYPE(ZOTextureModeNode);
ZO_DECLARE_TYPE(ZOBlendModeNode);
ZO_DECLARE_TYPE(ZORectNode);

// Multiplies its colour into the tint in force.
class ZOTintNode : public ZOWrapNode {
 public:
  ZOTintNode();
  void draw() override;
  float red, green, blue, alpha;
};

class ZOTextureModeNode : public ZOWrapNode {
 public:
  ZOTextureModeNode();
  void draw() override;
  ZOTextureMode mode;
};

// Replaces the blend mode in force.
class ZOBlendModeNode : public ZOWrapNode {
 public:
  void draw() override;
  ZOBlendMode mode;  // zeroed: "normal"
};

// A filled rectangle between two opposite corners.
class ZORectNode : public ZOSceneNode {
 public:
  void draw() override;
  float x1, y1, x2, y2;
};
