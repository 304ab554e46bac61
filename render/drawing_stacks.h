// The drawing stacks: the tint, blend mode and texture mode in force. Tints
// multiply with the one in force; blend and texture modes replace it. Pops
// on an empty stack do nothing. zoPrepareForRendering empties them at the
// start of every frame, so a push without its pop never outlives the frame.
#pragma once

#include "render/color.h"
#include "render/gl.h"

void zoPushTint(float r, float g, float b, float a);
void zoPopTint();
void zoPeekTint(ZOColor* out);
// Sets the GL colour to the tint in force again (after per-vertex colours).
void zoRestoreTint();
void zoPushBlendMode(ZOBlendMode mode);
void zoPopBlendMode();
void zoPushTextureMode(ZOTextureMode mode);
void zoPopTextureMode();
// Empties the three stacks; sets no GL state (the caller sets the defaults).
void zoClearDrawingStacks();
