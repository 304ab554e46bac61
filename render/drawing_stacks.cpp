// The drawing stacks: the tint, blend mode and texture mode in force, each
// pushed and popped around what it applies to.
#include "render/drawing_stacks.h"

#include <vector>

// The drawing stacks; emptied at the start of every frame, so a push without
// its pop never outlives the frame.
static std::vector<ZOColor> tint_stack;
static std::vector<ZOBlendMode> blend_mode_stack;
static std::vector<ZOTextureMode> texture_mode_stack;

void zoClearDrawingStacks() {
  tint_stack.clear();
  blend_mode_stack.clear();
  texture_mode_stack.clear();
}

void zoPushTint(float r, float g, float b, float a) {
  ZOColor c(r, g, b, a);
  if (!tint_stack.empty()) {
    const ZOColor& top = tint_stack.back();
    c = ZOColor(r * top.r, g * top.g, b * top.b, a * top.a);
  }
  tint_stack.push_back(c);
  zoColor(c.r, c.g, c.b, c.a);
}

void zoPopTint() {
  if (tint_stack.empty()) return;
  tint_stack.pop_back();
  zoRestoreTint();
}

void zoPeekTint(ZOColor* out) { *out = tint_stack.empty() ? ZOColor() : tint_stack.back(); }

void zoRestoreTint() {
  ZOColor c;
  zoPeekTint(&c);
  zoColor(c.r, c.g, c.b, c.a);
}

void zoPushBlendMode(ZOBlendMode mode) {
  blend_mode_stack.push_back(mode);
  zoBlendMode(mode);
}

void zoPopBlendMode() {
  if (blend_mode_stack.empty()) return;
  blend_mode_stack.pop_back();
  zoBlendMode(blend_mode_stack.empty() ? ZO_BLEND_NORMAL : blend_mode_stack.back());
}

void zoPushTextureMode(ZOTextureMode mode) {
  texture_mode_stack.push_back(mode);
  zoTextureMode(mode);
}

void zoPopTextureMode() {
  if (texture_mode_stack.empty()) return;
  texture_mode_stack.pop_back();
  zoTextureMode(texture_mode_stack.empty() ? ZO_TEXTURE_MODULATE : texture_mode_stack.back());
}
