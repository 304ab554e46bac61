// Setting GL up to draw a frame into the window or into a render target,
// and the perspective that 3D nodes push around what they hold.
#pragma once

#include "render/color.h"

// Binds the window's framebuffer, clears it and sets the projection for the
// shown world rectangle. Needs a current GL context.
void zoInitGraphics();
// Sets up drawing into the window rectangle (vx, vy, vw, vh) showing the
// world rectangle given; clears the colour buffer when `clear_color` is not
// null and the depth buffer when `clear_depth`. Empties the drawing stacks.
void zoPrepareForRendering(int vx, int vy, int vw, int vh, float left, float bottom, float right, float top,
                           const ZOColor* clear_color, bool clear_depth);
// Restores the shown world rectangle saved by zoPrepareForRendering.
void zoFinishRendering();
void zoPushPerspective(float near, float origin, float far, float vanish_x, float vanish_y);
void zoPopPerspective();
