// Lines and polylines of a width, drawn as triangles: a quad for each
// segment and a bevel at each bend, so they look the same whatever the GL
// offers for line widths (WebGL offers none).
//
//   zo.Line{x1, y1, x2, y2, ..., width = 0.02, closed = false}
//   line:SetPoints{x1, y1, x2, y2, ...}
#pragma once

#include <lua.hpp>

#include <vector>

#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOLineNode);

// The most points one line takes.
constexpr int kMaxLinePoints = 1 << 16;

class ZOLineNode : public ZOSceneNode {
 public:
  void init(lua_State* L) override;
  void draw() override;

  float width = 0.01f;  // across the line, in the node's coordinates
  bool closed = false;  // joins the last point back to the first
  std::vector<float> points;  // x, y pairs

 private:
  // The triangles for the points, width and closing in force, made again
  // when any of them changed since they were made.
  void build();
  std::vector<float> triangles_;
  float built_width_ = -1;
  bool built_closed_ = false;
  bool points_changed_ = true;
  friend int zo_Line_SetPoints(lua_State* L);
};

// The triangles (x, y per corner, three corners each) of a polyline through
// `n` points of `xy`, `width` wide; closed joins the last point to the
// first. Segments of no length are skipped. Appends to *out.
void zoLineTriangles(const float* xy, int n, float width, bool closed, std::vector<float>* out);
