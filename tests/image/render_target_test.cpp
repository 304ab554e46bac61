// Render targets through the real script host, without a GL context: their
// sizes, rectangles, quad and child handling. Pixels are in
// render_target_pixel_test.cpp.
#include <gtest/gtest.h>

#include "image/render_target.h"
#include "render/screen.h"
#include "support/script_host.h"

namespace {

class RenderTargets : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
  }
  ZORenderTarget* target(const char* name) {
    lua_getglobal(L, name);
    auto* t = static_cast<ZORenderTarget*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return t;
  }
};

TEST_F(RenderTargets, SizesAndTheDefaultQuad) {
  ASSERT_EQ(run("node = zo.Wrap()\n"
                "t = zo.RenderTarget(node, 100, 50)\n"
                "m = node:RenderTarget(256, 257)\n"),
            "");
  ZORenderTarget* t = target("t");
  EXPECT_EQ(t->tex_width, 128);
  EXPECT_EQ(t->tex_height, 64);
  EXPECT_EQ(eval("t.tex_left .. ' ' .. t.tex_bottom .. ' ' .. t.tex_right .. ' ' .. t.tex_top"), "0 0 6400 6400");
  EXPECT_EQ(eval("t.vp_x1 .. ' ' .. t.vp_y1 .. ' ' .. t.vp_x2 .. ' ' .. t.vp_y2"), "-1 -1 1 1");
  // One design pixel per image pixel, centred on the origin.
  EXPECT_FLOAT_EQ(t->world_vertices[0], -50 * zoGetPixelWidth());
  EXPECT_FLOAT_EQ(t->world_vertices[2], 50 * zoGetPixelWidth());
  EXPECT_FLOAT_EQ(t->world_vertices[5], 25 * zoGetPixelHeight());
  EXPECT_EQ(eval("t.minfilter .. ' ' .. t.magfilter"), "linear linear");
  EXPECT_EQ(eval("m.child == node"), "true");
  EXPECT_EQ(target("m")->tex_width, 256);
  EXPECT_EQ(target("m")->tex_height, 512);
}

TEST_F(RenderTargets, GivenRectanglesAndLaterChanges) {
  ASSERT_EQ(run("t = zo.RenderTarget(nil, 64, 64, 0, 0, 10, 20, -2, -1, 2, 1, 'nearest', 'nearest')\n"
                "t.pwidth = 32\n"
                "t.wld_x1 = -5\n"),
            "");
  EXPECT_EQ(eval("t.vp_x1 .. ' ' .. t.vp_y1 .. ' ' .. t.vp_x2 .. ' ' .. t.vp_y2"), "0 0 10 20");
  EXPECT_EQ(eval("t.left .. ' ' .. t.bottom .. ' ' .. t.right .. ' ' .. t.top"), "-2 -1 2 1");
  EXPECT_EQ(eval("t.tex_right .. ' ' .. t.tex_top .. ' ' .. t.pwidth"), "4096 8192 32");
  EXPECT_EQ(eval("t.minfilter"), "nearest");
  // Far past the texture, the corner saturates instead of wrapping.
  ASSERT_EQ(run("t.pwidth = 100000000"), "");
  EXPECT_EQ(eval("t.tex_right"), "32767");
}

// The setters of pwidth and pheight move only the texture corners; the quad
// stays where the wld_ fields put it at construction.
TEST_F(RenderTargets, QuadIsFixedAtConstruction) {
  ASSERT_EQ(run("t = zo.RenderTarget(nil, 64, 64, 0, 0, 0, 0, -2, -1, 2, 1)\n"
                "t.wld_x1, t.wld_y1, t.wld_x2, t.wld_y2 = -5, -6, 7, 8\n"
                "t.pwidth = 32\n"
                "t.pheight = 16\n"),
            "");
  EXPECT_EQ(eval("t.left .. ' ' .. t.bottom .. ' ' .. t.right .. ' ' .. t.top"), "-2 -1 2 1");
  EXPECT_EQ(eval("t.tex_right .. ' ' .. t.tex_top"), "4096 2048");
  EXPECT_EQ(eval("t.wld_x1"), "-5") << "the field keeps what was written";
}

TEST_F(RenderTargets, SizesThatCannotBeTexturesAreRefused) {
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"zo.RenderTarget(nil, -5, -5)", "Invalid render target size -5x-5"},
      {"zo.RenderTarget(nil, 16, -1)", "Invalid render target size 16x-1"},
      // Past the int range a size wraps to a negative one.
      {"zo.RenderTarget(nil, 2^31, 16)", "Invalid render target size -2147483648x16"},
      {"zo.Wrap():RenderTarget(2^30 + 1, 16)", "Invalid render target size 1073741825x16"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.code).rfind(c.message, 0), 0u) << c.code << ": " << error(c.code);
  ASSERT_EQ(run("t = zo.RenderTarget(nil, 0, 2^30)"), "") << "the largest side there can be, without a window";
  // A size written later that GL cannot render into is refused.
  EXPECT_EQ(error("t.pwidth = -5"), "Invalid value for field 'pwidth': -5");
  EXPECT_EQ(error("t.pheight = -1"), "Invalid value for field 'pheight': -1");
  EXPECT_EQ(eval("t.pwidth .. ' ' .. t.pheight"), "0 1073741824");
}

TEST_F(RenderTargets, ChildIsEnteredAndExited) {
  ASSERT_EQ(run("a, b = zo.Wrap(), zo.Wrap()\n"
                "t = a:RenderTarget(16, 16)\n"
                "t:Activate()\n"
                "t.child = b\n"),
            "");
  lua_getglobal(L, "a");
  auto* a = static_cast<ZOSceneNode*>(lua_touserdata(L, -1));
  lua_getglobal(L, "b");
  auto* b = static_cast<ZOSceneNode*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  EXPECT_EQ(a->active, 0);
  EXPECT_EQ(b->active, 1);
  ASSERT_NE(target("t")->actions, nullptr);
  EXPECT_TRUE(target("t")->actions->front()->scheduled);
  // Without a GL context the action renders nothing, and fails nothing.
  EXPECT_EQ(run("zo.ExecuteActions(1 / 60)"), "");
  EXPECT_EQ(error("b.child = t"), "A scene node cannot contain itself");
  ASSERT_EQ(run("t:Deactivate()"), "");
  EXPECT_FALSE(target("t")->actions->front()->scheduled);
  EXPECT_EQ(b->active, 0);
}

TEST_F(RenderTargets, DrawSceneNodeArguments) {
  ASSERT_EQ(run("t = zo.RenderTarget(nil, 16, 16)"), "");
  EXPECT_EQ(run("zo.DrawSceneNode(zo.Wrap(), t, 1, 0.5)"), "");
  EXPECT_EQ(error("zo.DrawSceneNode(zo.Wrap(), zo.Wrap())"), "Expecting a value of type zo.RenderTarget at position 2");
  EXPECT_EQ(error("zo.DrawSceneNode(zo.Wrap(), t, 'red')").find("bad argument #3"), 0u);
}

}  // namespace
