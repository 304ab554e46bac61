// Render targets: a subtree drawn into a texture of its own, shown as a
// textured quad.
//
//   local pip = scene:RenderTarget(256, 256)   -- scene into a 256 x 256 image
//   zo.root.child = zo.Layer(scene, pip:Scale(0.5))
//
// While the target is active its action renders `child` into the texture at
// every action run (after the frame was drawn, so the next frame shows it);
// zo.DrawSceneNode(node, target [, r, g, b, a]) renders any node into it on
// demand. Drawing the target draws the quad, never the child.
#pragma once

#include <lua.hpp>

#include "action/action.h"
#include "image/textured_node.h"
#include "render/color.h"
#include "render/gl.h"

ZO_DECLARE_TYPE(ZORenderTarget);

class ZORenderTarget : public ZOTexturedNode {
 public:
  ZORenderTarget();
  // Deletes the framebuffer and the texture, which belong to the target.
  ~ZORenderTarget() override;
  // Fills in the default rectangles and makes the texture and framebuffer
  // (or, without a GL context yet, leaves them to the first draw or render).
  // Raises for a negative size and one past the largest texture.
  void init(lua_State* L) override;
  void visit_children(ZOSceneNodeVisitor* v, bool reverse) override;
  void draw() override;

  // Draws `node` into the texture, showing the world rectangle vp_*; clears
  // first to `clear_color` unless it is null. The window's framebuffer,
  // viewport and matrices are in force again afterwards.
  void renderNode(ZOSceneNode* node, const ZOColor* clear_color);
  void set_child(ZOSceneNode* node);
  // Sets the quad's texture corners from pwidth and pheight, keeping its
  // world corners (set from wld_* by init, once). Needs no GL context.
  void update_tex_coords();

  unsigned framebuffer = 0;
  int pwidth = 0, pheight = 0;
  int tex_width = 0, tex_height = 0;  // 0 until init
  float vp_x1 = 0, vp_y1 = 0, vp_x2 = 0, vp_y2 = 0;
  float wld_x1 = 0, wld_y1 = 0, wld_x2 = 0, wld_y2 = 0;
  ZOTextureFilter minfilter = ZO_FILTER_LINEAR, magfilter = ZO_FILTER_LINEAR;
  bool initialized = false;  // the texture and framebuffer were made (or failed to be)
  bool failed = false;       // the GL refused the framebuffer: nothing is drawn or rendered
  ZOSceneNode* child = nullptr;  // may be null; held by the binding

 private:
  // Makes the texture, the framebuffer and the quad once a GL context exists.
  bool create();
};

// Re-renders its target's child at every run; never finishes.
class ZORenderTargetAction : public ZOAction {
 public:
  explicit ZORenderTargetAction(ZORenderTarget* target) : ZOAction(target), target(target) {}
  bool doAction(float dt) override;

  ZORenderTarget* target;
};

// zo.DrawSceneNode(node [, target [, r, g, b, a]]): draws the node now, or
// renders it into the target, cleared first when colour numbers follow.
int zo_DrawSceneNode(lua_State* L);
