/*
 * Each draw sets its GL state and then draws the child; without a child it touches nothing.
 * Culling, depth test and depth writes are mirrored in file statics, so a nested node learns the
 * outer setting without asking GL. The old value waits in a local of draw.
 */
#include "threed/state_nodes.h"

#include "object/binding.h"
#include "render/frame_setup.h"

ZO_TYPE(ZOPerspective, "zo.Perspective", "zo.Wrap");
ZO_TYPE(ZOCullFace, "zo.CullFace", "zo.Wrap");
ZO_TYPE(ZODepthTest, "zo.DepthTest", "zo.Wrap");
ZO_TYPE(ZODepthMask, "zo.DepthMask", "zo.Wrap");
ZO_TYPE(ZOPitch, "zo.Pitch", "zo.Wrap");
ZO_TYPE(ZOFog, "zo.Fog", "zo.Wrap");

// The settings in force, changed only inside draw; they start as every frame
// leaves the GL state.
static ZOCullMode cull_mode = ZO_CULL_OFF;
static bool depth_test_on = false;
static bool depth_mask_on = true;

void ZOPerspective::draw() {
  if (!child) return;
  zoPushPerspective(near, origin, far, vanish_x, vanish_y);
  child->draw();
  zoPopPerspective();
}

void ZOCullFace::draw() {
  if (!child) return;
  // With ZO_CULL_BACK outside and ZO_CULL_OFF inside, the inner node saves ZO_CULL_BACK here, so
  // what the outer one draws next is culled again.
  const ZOCullMode was = cull_mode;
  cull_mode = mode;
  zoCullFace(mode);
  child->draw();
  zoCullFace(was);
  cull_mode = was;
}

// Keeps GL and the flag in step; switching GL alone would make nested nodes save a stale value.
static void set_depth_test(bool on) {
  if (on) zoEnableDepthTest();
  else zoDisableDepthTest();
  depth_test_on = on;
}

void ZODepthTest::draw() {
  if (!child) return;
  const bool was = depth_test_on;
  set_depth_test(on);
  child->draw();
  // Nested nodes have undone their changes, so on inside on skips the second switch.
  if (depth_test_on != was) set_depth_test(was);
}

static void set_depth_mask(bool on) {
  if (on) zoEnableDepthMask();
  else zoDisableDepthMask();
  depth_mask_on = on;
}

void ZODepthMask::draw() {
  if (!child) return;
  const bool was = depth_mask_on;
  set_depth_mask(on);
  child->draw();
  if (depth_mask_on != was) set_depth_mask(was);
}

void ZOPitch::draw() {
  if (!child) return;
  zoRotate(pitch, 1, 0, 0);
  child->draw();
}

void ZOFog::draw() {
  if (!child) return;
  zoEnableFog();
  // Sent at every draw, so changed fields show at the next one.
  zoFogColor(red, green, blue);
  zoFogStart(fstart);
  zoFogEnd(fend);
  child->draw();
  zoDisableFog();
}

ZO_FIELD(ZOPerspective, near);
ZO_FIELD(ZOPerspective, origin);
ZO_FIELD(ZOPerspective, far);
ZO_FIELD(ZOPerspective, vanish_x);
ZO_FIELD(ZOPerspective, vanish_y);

ZO_ENUM_FIELD(ZOCullFace, mode, CullMode_enum_vals);

ZO_FIELD(ZODepthTest, on);

ZO_FIELD(ZODepthMask, on);

ZO_FIELD(ZOPitch, pitch);

ZO_FIELD(ZOFog, fstart);
ZO_FIELD(ZOFog, fend);
ZO_FIELD(ZOFog, red);
ZO_FIELD(ZOFog, green);
ZO_FIELD(ZOFog, blue);
