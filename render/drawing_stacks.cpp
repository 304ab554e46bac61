// The drawing stacks: the tint, blend mode and texture mode in force, each
// pushed and popped around what it applies to.
#include "render/drawing_stacks.h"

#include <vector>

// The drawing stacks; emptied at the start of every frame, so a push without
// its pop never outlives the frame.
static std::vector<ZOColor> tint_stack;
namespace {
// A stack of modes whose top is in force, or `fallback` when it is empty;
// `apply` hands the mode in force to GL.
template <class Mode, void (*apply)(Mode), Mode fallback>
struct ModeStack {
  std::vector<Mode> modes;
  void push(Mode mode) {
    modes.push_back(mode);
    apply(mode);
  }
  void pop() {
    if (modes.empty()) return;
    modes.pop_back();
    apply(modes.empty() ? fallback : modes.back());
  }
  void clear() { modes.clear(); }
};
}  // namespace

static ModeStack<ZOBlendMode, zoBlendMode, ZO_BLEND_NORMAL> blend_mode_stack;
static ModeStack<ZOTextureMode, zoTextureMode, ZO_TEXTURE_MODULATE> texture_mode_stack;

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

void zoPushBlendMode(ZOBlendMode mode) { blend_mode_stack.push(mode); }
void zoPopBlendMode() { blend_mode_stack.pop(); }
void zoPushTextureMode(ZOTextureMode mode) { texture_mode_stack.push(mode); }
void zoPopTextureMode() { texture_mode_stack.pop(); }
