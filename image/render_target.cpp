#include "image/render_target.h"

#include <algorithm>

#include "base/util.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "render/frame_setup.h"
#include "render/gl.h"
#include "render/screen.h"

ZO_TYPE(ZORenderTarget, "zo.RenderTarget", "zo.TexturedNode");

// Textures never grow past this side, whatever the GL allows: doubling
// further would overflow.
static const int kLargestSide = 1 << 30;

ZORenderTarget::ZORenderTarget() { add_action(new ZORenderTargetAction(this)); }

ZORenderTarget::~ZORenderTarget() {
  if (framebuffer) zoDeleteFramebuffer(framebuffer);
  if (texture_id) zoDeleteTexture(texture_id);
}

// The smallest power of two, at least 64, not below `pixels`.
static int texture_side(int pixels) {
  int side = 64;
  while (side < pixels && side < kLargestSide) side *= 2;
  return side;
}

// Texture coordinates are 16-bit: a size grown far past the texture's
// after creation saturates instead of wrapping.
static int tex_coord(int tex_side, int pixels) {
  long long c = static_cast<long long>(8192 / tex_side) * pixels;
  return static_cast<int>(c < -32768 ? -32768 : c > 32767 ? 32767 : c);
}

void ZORenderTarget::init(lua_State* L) {
  // A negative size (also what a size past the int range wraps to) would be
  // a GL error at every render; a texture larger than the GL makes is known
  // only once the window exists (before it, create() logs it instead).
  const int largest = zoGLReady() ? std::min(zoMaxTextureSize(), kLargestSide) : kLargestSide;
  auto fits = [largest](int pixels) { return pixels >= 0 && pixels <= largest && texture_side(pixels) <= largest; };
  if (!fits(pwidth) || !fits(pheight))
    luaL_error(L, "Invalid render target size %dx%d (the largest texture is %dx%d)", pwidth, pheight, largest,
               largest);
  if (vp_x1 == 0 && vp_x2 == 0) vp_x1 = -1, vp_x2 = 1;
  if (vp_y1 == 0 && vp_y2 == 0) vp_y1 = -1, vp_y2 = 1;
  if (wld_x1 == 0 && wld_x2 == 0) {
    float w = pwidth * zoGetPixelWidth();
    wld_x1 = -w / 2, wld_x2 = w / 2;
  }
  if (wld_y1 == 0 && wld_y2 == 0) {
    float h = pheight * zoGetPixelHeight();
    wld_y1 = -h / 2, wld_y2 = h / 2;
  }
  tex_width = texture_side(pwidth);
  tex_height = texture_side(pheight);
  // The quad's world corners are fixed here, once: later changes of the
  // wld_ fields do not move it.
  set_corners(wld_x1, wld_y1, wld_x2, wld_y2, 0, 0, tex_coord(tex_width, pwidth), tex_coord(tex_height, pheight));
  // Scripts may make targets before the window exists (in config.lua); the
  // GL objects then wait for the first draw or render.
  if (zoGLReady()) create();
}

bool ZORenderTarget::create() {
  if (initialized) return !failed;
  initialized = true;
  texture_id = zoGenTexture();
  zoTextureMinFilter(minfilter);
  zoTextureMagFilter(magfilter);
  bool fits = tex_width <= zoMaxTextureSize() && tex_height <= zoMaxTextureSize();
  if (fits) zoTexImage(tex_width, tex_height, nullptr);
  framebuffer = zoGenFramebuffer();
  zoBindFramebuffer(framebuffer);
  if (fits) zoFramebufferTexture(texture_id);
  if (!fits || !zoFramebufferComplete()) {
    // The target stays, empty: it draws and renders nothing.
    zoLog("Unable to create frame buffer of size %dx%d", tex_width, tex_height);
    zoDeleteFramebuffer(framebuffer);
    zoDeleteTexture(texture_id);
    framebuffer = texture_id = 0;
    failed = true;
    return false;
  }
  return true;
}

void ZORenderTarget::update_tex_coords() {
  const int s = tex_coord(tex_width, pwidth), t = tex_coord(tex_height, pheight);
  const float* quad = world_vertices;  // left, bottom; right, bottom; right, top; left, top
  set_corners(quad[0], quad[1], quad[2], quad[5], 0, 0, s, t);
}

void ZORenderTarget::visit_children(ZOSceneNodeVisitor* v, bool) {
  if (child) v->visit(child);
}

void ZORenderTarget::draw() {
  if (create()) ZOTexturedNode::draw();
}

void ZORenderTarget::set_child(ZOSceneNode* node) {
  if (child) child->exit(this);
  child = node;
  if (child) child->enter(this);
}

void ZORenderTarget::renderNode(ZOSceneNode* node, const ZOColor* clear_color) {
  if (!zoGLReady() || !create()) return;
  // What the drawing in progress (the window's, or another target's) had in
  // force, so that it goes on where it was.
  const unsigned outer_framebuffer = zoBoundFramebuffer();
  int outer_viewport[4];
  zoGetViewport(outer_viewport);
  zoMatrixMode(ZO_PROJECTION);
  zoPushMatrix();
  zoMatrixMode(ZO_MODELVIEW);
  zoPushMatrix();

  zoBindFramebuffer(framebuffer);
  zoPrepareForRendering(0, 0, pwidth, pheight, vp_x1, vp_y1, vp_x2, vp_y2, clear_color, false);
  node->draw();
  zoFinishRendering();

  zoBindFramebuffer(outer_framebuffer);
  zoViewport(outer_viewport[0], outer_viewport[1], outer_viewport[2], outer_viewport[3]);
  zoMatrixMode(ZO_PROJECTION);
  zoPopMatrix();
  zoMatrixMode(ZO_MODELVIEW);
  zoPopMatrix();
}

bool ZORenderTargetAction::doAction(float) {
  static const ZOColor transparent(0, 0, 0, 0);
  if (target->child) target->renderNode(target->child, &transparent);
  return false;
}

int zo_DrawSceneNode(lua_State* L) {
  const int n = zoLuaCheckNArgs(L, 1);
  ZOSceneNode* node = zo_expect_ZOSceneNode(L, 1);
  if (n < 2) {
    if (!zoGLReady()) return 0;
    node->draw();
    zoFlushBatch();  // the scene is on its way to GL when the call returns
    return 0;
  }
  ZORenderTarget* target = zo_expect_ZORenderTarget(L, 2);
  float c[4] = {0, 0, 0, 0};
  for (int i = 3; i <= n && i <= 6; ++i) c[i - 3] = zoArgFloat(L, i);
  const ZOColor clear(c[0], c[1], c[2], c[3]);
  target->renderNode(node, n >= 3 ? &clear : nullptr);
  return 0;
}

static ZOObject* get_child(ZOObject* o) { return static_cast<ZORenderTarget*>(o)->child; }
static void set_child(ZOObject* o, ZOObject* child) {
  static_cast<ZORenderTarget*>(o)->set_child(static_cast<ZOSceneNode*>(child));
}
static int get_pwidth(ZOObject* o) { return static_cast<ZORenderTarget*>(o)->pwidth; }
static int get_pheight(ZOObject* o) { return static_cast<ZORenderTarget*>(o)->pheight; }
// Sizes given to the constructor are checked by init; a negative size
// written later is refused: it would be a GL error at every render.
static void set_pwidth(ZOObject* o, int v) {
  auto* t = static_cast<ZORenderTarget*>(o);
  if (t->tex_width && v < 0) return zoFieldError("Invalid value for field 'pwidth': %d", v);
  t->pwidth = v;
  if (t->tex_width) t->update_tex_coords();
}
static void set_pheight(ZOObject* o, int v) {
  auto* t = static_cast<ZORenderTarget*>(o);
  if (t->tex_height && v < 0) return zoFieldError("Invalid value for field 'pheight': %d", v);
  t->pheight = v;
  if (t->tex_height) t->update_tex_coords();
}

// In the order of the constructor's positional arguments.
ZO_OBJECT_FIELD(ZORenderTarget, child, ZOSceneNode, get_child, set_child);
ZO_ACCESSOR_FIELD(ZORenderTarget, pwidth, int, get_pwidth, set_pwidth);
ZO_ACCESSOR_FIELD(ZORenderTarget, pheight, int, get_pheight, set_pheight);
ZO_FIELD(ZORenderTarget, vp_x1);
ZO_FIELD(ZORenderTarget, vp_y1);
ZO_FIELD(ZORenderTarget, vp_x2);
ZO_FIELD(ZORenderTarget, vp_y2);
ZO_FIELD(ZORenderTarget, wld_x1);
ZO_FIELD(ZORenderTarget, wld_y1);
ZO_FIELD(ZORenderTarget, wld_x2);
ZO_FIELD(ZORenderTarget, wld_y2);
ZO_ENUM_FIELD(ZORenderTarget, minfilter, TextureFilter_enum_vals);
ZO_ENUM_FIELD(ZORenderTarget, magfilter, TextureFilter_enum_vals);

ZO_FUNCTION(DrawSceneNode, zo_DrawSceneNode);
