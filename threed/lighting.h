// Fixed-function lighting for a subtree: a lighting switch, lights and
// surface materials. Each undoes its change after drawing its child (a
// material by sending the enclosing material again), so they nest.
//
//   local lit = zo.Lighting(zo.Light(zo.Material(model, 0.2, 0.2, 0.2, 0.8, 0.3, 0.3)))
#pragma once

#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOLightingNode);
ZO_DECLARE_TYPE(ZOLight);
ZO_DECLARE_TYPE(ZOMaterial);

class ZOLightingNode : public ZOWrapNode {
 public:
  void draw() override;
  bool enabled = true;
};

// Uses the GL light numbered by how many light nodes are being drawn around
// it: nested lights take 0, 1, 2 ..., siblings share one.
class ZOLight : public ZOWrapNode {
 public:
  void draw() override;
  float ambient_red = 0, ambient_green = 0, ambient_blue = 0;
  float diffuse_red = 1, diffuse_green = 1, diffuse_blue = 1;
  float specular_red = 1, specular_green = 1, specular_blue = 1;
  // A position, or the direction the light shines from when `fixed`; in the
  // coordinates the node is drawn in.
  float x = 0, y = 0, z = 1;
  float c = 1, l = 0, q = 0;  // constant, linear and quadratic attenuation
  bool fixed = false;
};

// Applies to front and back faces. Its values stay in force after the
// outermost material node is drawn.
class ZOMaterial : public ZOWrapNode {
 public:
  void draw() override;
  void setup() const;
  float ambient_red = 0.2f, ambient_green = 0.2f, ambient_blue = 0.2f;
  float diffuse_red = 0.8f, diffuse_green = 0.8f, diffuse_blue = 0.8f, diffuse_alpha = 1;
  float specular_red = 0, specular_green = 0, specular_blue = 0;
  float emission_red = 0, emission_green = 0, emission_blue = 0;
  float shininess = 0;
};
