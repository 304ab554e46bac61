/*
 * Draws a child under a tint, texture mode or blend mode that is pushed just before it and popped
 * just after, so the setting reaches that child and not what is drawn later.
 */
#include "render/style_nodes.h"

#include "object/binding.h"
#include "render/drawing_stacks.h"
#include "render/immediate_draw.h"

ZO_TYPE(ZOTintNode, "zo.Tint", "zo.Wrap");
ZO_TYPE(ZOTextureModeNode, "zo.TextureMode", "zo.Wrap");
ZO_TYPE(ZOBlendModeNode, "zo.BlendMode", "zo.Wrap");
ZO_TYPE(ZORectNode, "zo.Rect", "zo.SceneNode");

// Multiplying by 1 leaves the tint in force unchanged until a field is set.
ZOTintNode::ZOTintNode() : red(1), green(1), blue(1), alpha(1) {}

void ZOTintNode::draw() {
  // Returning before the push keeps pushes and pops paired.
  if (!child) return;
  zoPushTint(red, green, blue, alpha);
  child->draw();
  zoPopTint();
}

// A node whose mode was never set modulates, like the default state.
ZOTextureModeNode::ZOTextureModeNode() : mode(ZO_TEXTURE_MODULATE) {}

void ZOTextureModeNode::draw() {
  if (!child) return;
  zoPushTextureMode(mode);
  child->draw();
  zoPopTextureMode();
}

void ZOBlendModeNode::draw() {
  if (!child) return;
  zoPushBlendMode(mode);
  child->draw();
  zoPopBlendMode();
}

// Pushes nothing itself, so it draws under whatever the wrap nodes above it have pushed.
void ZORectNode::draw() { zoDrawRect(x1, y1, x2, y2); }

ZO_FIELD(ZOTintNode, red);
ZO_FIELD(ZOTintNode, green);
ZO_FIELD(ZOTintNode, blue);
ZO_FIELD(ZOTintNode, alpha);

ZO_ENUM_FIELD(ZOTextureModeNode, mode, TextureMode_enum_vals);

ZO_ENUM_FIELD(ZOBlendModeNode, mode, BlendMode_enum_vals);

ZO_FIELD(ZORectNode, x1);
ZO_FIELD(ZORectNode, y1);
ZO_FIELD(ZORectNode, x2);
ZO_FIELD(ZORectNode, y2);
