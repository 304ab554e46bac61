// Meshes, lighting, depth, culling, fog and perspective drawn by
// kelvane-headless. The default window is 960 x 640 showing the world
// -1.5..1.5 by -1..1: one world unit is 320 pixels and world (0, 0) is
// window pixel (480, 320).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/game.h"
#include "support/png_file.h"

namespace {

int px(double x) { return static_cast<int>(std::lround((x + 1.5) * 320)); }
int py(double y) { return static_cast<int>(std::lround((1 - y) * 320)); }

// A cube of side 1 about the origin with a normal per face, its triangles
// counter-clockwise seen from outside.
const char kCube[] =
    "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
    "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
    "vn 0 0 1\nvn 0 0 -1\nvn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\n"
    "f 5//1 6//1 7//1\nf 5//1 7//1 8//1\n"
    "f 2//2 1//2 4//2\nf 2//2 4//2 3//2\n"
    "f 6//3 2//3 3//3\nf 6//3 3//3 7//3\n"
    "f 1//4 5//4 8//4\nf 1//4 8//4 4//4\n"
    "f 8//5 7//5 3//5\nf 8//5 3//5 4//5\n"
    "f 1//6 2//6 6//6\nf 1//6 6//6 5//6\n";

Image run_game(const Game& game) {
  RunResult r = game.run_headless({"--frames", "2", "--capture", "1:" + game.file("frame.png")});
  EXPECT_EQ(r.status, 0) << r.output;
  return read_png(game.file("frame.png"));
}

TEST(ThreeDPixels, ALitCubeIsShadedByTheLightsDirection) {
  // The cube turned 45 degrees about y shows two faces, one facing right
  // and forward, one left and forward. A directional light from the right
  // and front lights the right face fully (0.04 ambient + 0.8 diffuse) and
  // the left one not at all (ambient only); a light from straight ahead
  // lights both alike. A mesh drawn after the lighting node is unlit again.
  struct Case {
    const char* direction;
    Rgb left, right;
  };
  const Case cases[] = {
      {"1, 0, 1", {10, 10, 10}, {212, 212, 212}},
      {"-1, 0, 1", {212, 212, 212}, {10, 10, 10}},
      {"0, 0, 1", {154, 154, 154}, {154, 154, 154}},
  };
  for (const Case& c : cases) {
    Game game(std::string("local cube = zo.LoadModels({'cube'}).cube\n"
                          "local turned = zo.Pitch(zo.Rotate(zo.Pitch(cube, -90), 45), 90)\n"
                          "local light = zo.Light{child = zo.DepthTest(zo.CullFace(turned)), fixed = true}\n"
                          "light.x, light.y, light.z = ") +
              c.direction +
              "\n"
              "local flat = cube:Clone():Translate(1.2, 0.6)\n"
              "zo.root.child = zo.Layer(flat, zo.Lighting(light))\n");
    game.write("game/cube.obj", kCube);
    Image image = run_game(game);
    EXPECT_TRUE(near(image, px(-0.35), py(0), c.left, 6)) << c.direction;
    EXPECT_TRUE(near(image, px(0.35), py(0), c.right, 6)) << c.direction;
    EXPECT_TRUE(near(image, px(1.2), py(0.6), white)) << "lighting is off after the lighting node";
  }
}

TEST(ThreeDPixels, DepthTestHidesWhatIsBehind) {
  // One mesh of two overlapping squares: red at z = 0.5 (nearer the eye),
  // then blue at z = -0.5, drawn after it.
  const std::string squares =
      "local function square(m, x, z, r, g, b)\n"
      "  local s = zo.Mesh()\n"
      "  s:SetXYZs({x, -0.5, z, x + 1, -0.5, z, x + 1, 0.5, z, x, 0.5, z})\n"
      "  s:SetRGBs({r, g, b, r, g, b, r, g, b, r, g, b})\n"
      "  s:SetIndices({1, 2, 3, 1, 3, 4})\n"
      "  if m then m:Merge(s) return m end\n"
      "  return s\n"
      "end\n"
      "local m = square(square(nil, -0.5, 0.5, 1, 0, 0), -0.5, -0.5, 0, 0, 1)\n"
      "local right = square(square(nil, 0.6, 0.5, 1, 0, 0), 0.6, -0.5, 0, 0, 1)\n";
  Image image = render(squares +
                       "local after = zo.Translate(right:Clone(), 0, 0)\n"
                       "zo.root.child = zo.Layer(after, zo.DepthTest(m))\n");
  EXPECT_TRUE(near(image, px(0), py(0), red)) << "the nearer square stays";
  EXPECT_TRUE(near(image, px(1.1), py(0), blue)) << "no depth test after the node";
  Image off = render(squares + "zo.root.child = zo.DepthTest(zo.DepthTest(m), false)\n");
  EXPECT_TRUE(near(off, px(0), py(0), red)) << "the inner node switches the test on";
  Image none = render(squares + "zo.root.child = zo.DepthTest(m, false)\n");
  EXPECT_TRUE(near(none, px(0), py(0), blue));
}

TEST(ThreeDPixels, CullingRemovesClockwiseFaces) {
  // Left triangle counter-clockwise, right one clockwise; a clockwise one
  // drawn after the cull node is not culled.
  Image image = render(
      "local m = zo.Mesh()\n"
      "m:SetXYs({-1, -0.5, -0.2, -0.5, -0.6, 0.5,   0.2, -0.5, 0.6, 0.5, 1, -0.5})\n"
      "local after = zo.Mesh() after:SetXYs({1.1, -0.9, 1.3, -0.5, 1.4, -0.9})\n"
      "zo.root.child = zo.Layer(after, zo.CullFace(m))\n");
  EXPECT_TRUE(near(image, px(-0.6), py(-0.2), white));
  EXPECT_TRUE(near(image, px(0.6), py(-0.2), black));
  EXPECT_TRUE(near(image, px(1.27), py(-0.8), white));
  Image front = render(
      "local m = zo.Mesh()\n"
      "m:SetXYs({-1, -0.5, -0.2, -0.5, -0.6, 0.5,   0.2, -0.5, 0.6, 0.5, 1, -0.5})\n"
      "zo.root.child = zo.CullFace(m, 'front')\n");
  EXPECT_TRUE(near(front, px(-0.6), py(-0.2), black));
  EXPECT_TRUE(near(front, px(0.6), py(-0.2), white));
}

TEST(ThreeDPixels, FogFadesFarQuadsToItsColour) {
  // In perspective the eye is 2 from the plane z = 0. Linear fog from 1 to
  // 6 keeps 0.8 of a white quad at z = 0 and 0.2 of one at z = -3, the rest
  // is the fog's red. Without fog the far quad is white.
  const std::string quads =
      "local near = zo.Mesh() near:SetXYZs({-1, -0.5, 0, -0.5, -0.5, 0, -0.5, 0.5, 0, -1, 0.5, 0})\n"
      "near:SetIndices({1, 2, 3, 1, 3, 4})\n"
      "local far = near:Clone():Shift(3, 0, -3):Stretch(2.5, 0, 0, 0, 1, 0.5, 0.5, 0, 0)\n"
      "local scene = zo.Layer(near, far)\n";
  Image image = render(quads + "zo.root.child = zo.Perspective(zo.Fog(scene, 1, 6, 1, 0, 0))\n");
  EXPECT_TRUE(near(image, px(-0.75), py(0), {255, 204, 204}, 6));
  EXPECT_TRUE(near(image, px(1.1), py(0), {255, 51, 51}, 6));
  Image clear = render(quads + "zo.root.child = zo.Perspective(scene)\n");
  EXPECT_TRUE(near(clear, px(1.1), py(0), white));
  // Its corners at y = -1 and 1 are drawn at 0.4 of that, 5 from the eye
  // instead of 2.
  EXPECT_TRUE(near(clear, px(1.1), py(0.38), white));
  EXPECT_TRUE(near(clear, px(1.1), py(0.42), black)) << "the far quad looks smaller";
}

TEST(ThreeDPixels, AnImageMeshShowsTheImagesPixels) {
  // A 20 x 20 image, red above green, drawn as itself on the left and as
  // its mesh (and that mesh cut into a grid) on the right.
  Game game(
      "local img = zo.LoadImages({'rg'}, 'nearest', 'nearest').rg\n"
      "local mesh = img:Mesh()\n"
      "local grid = mesh:Clone() grid:Grid(3, 2)\n"
      "zo.root.child = zo.Layer(img:Translate(-0.5, 0), mesh:Translate(0.5, 0), grid:Translate(1, 0))\n");
  std::vector<uint32_t> pixels(20 * 20);
  for (int i = 0; i < 400; ++i) pixels[i] = i < 200 ? 0xffff0000 : 0xff00ff00;
  ASSERT_TRUE(write_png(game.path() + "/rg.png", 20, 20, pixels));
  Image image = run_game(game);
  // One design pixel is one window pixel: the image is 20 pixels square.
  for (double x : {-0.5, 0.5, 1.0}) {
    EXPECT_TRUE(near(image, px(x), py(0) - 5, red)) << x;
    EXPECT_TRUE(near(image, px(x), py(0) + 5, green)) << x;
    EXPECT_TRUE(near(image, px(x) + 12, py(0), black)) << x;
  }
}

TEST(ThreeDPixels, LightsNestAttenuateAndMaterialsRestore) {
  // Squares facing the eye, each 0.2 wide, under a material of diffuse 0.4
  // (ambient 0.04 from the scene's ambient light). One light straight
  // ahead adds 0.4, two nested lights 0.8, a positional light with constant
  // attenuation 2 half of 0.4. An inner material of diffuse 0.8 holds for
  // its child only.
  Image image = render(
      "local function square(x)\n"
      "  local m = zo.Mesh()\n"
      "  m:SetXYZs({x - 0.1, -0.1, 0, x + 0.1, -0.1, 0, x + 0.1, 0.1, 0, x - 0.1, 0.1, 0})\n"
      "  m:SetIndices({1, 2, 3, 1, 3, 4}) m:ComputeNormals()\n"
      "  return m\n"
      "end\n"
      "local function light(child) return zo.Light{child = child, fixed = true} end\n"
      "local one = light(square(-1.2))\n"
      "local two = light(light(square(-0.8)))\n"
      "local weak = zo.Light{child = square(-0.4), x = -0.4, y = 0, z = 1, c = 2}\n"
      "local inner = light(zo.Material{child = square(0.4), diffuse_red = 0.8, diffuse_green = 0.8,\n"
      "                                diffuse_blue = 0.8})\n"
      "local outer_rest = light(square(0.8))\n"
      "local scene = zo.Layer(outer_rest, inner, weak, two, one)\n"
      "zo.root.child = zo.Lighting(zo.Material{child = scene, diffuse_red = 0.4, diffuse_green = 0.4,\n"
      "                                        diffuse_blue = 0.4})\n");
  const Rgb one = {112, 112, 112}, two = {214, 214, 214}, half = {61, 61, 61};
  EXPECT_TRUE(near(image, px(-1.2), py(0), one, 6));
  EXPECT_TRUE(near(image, px(-0.8), py(0), two, 6));
  EXPECT_TRUE(near(image, px(-0.4), py(0), half, 6));
  EXPECT_TRUE(near(image, px(0.4), py(0), two, 6));
  EXPECT_TRUE(near(image, px(0.8), py(0), one, 6)) << "the outer material is back after the inner one";
}

TEST(ThreeDPixels, PerspectiveKeepsThePlaneAndEnlargesWhatIsNearer) {
  // The eye is 2 from the plane z = 0: a square on the plane keeps its
  // size, one moved to z = 0.5 is drawn 4/3 as large, one at z = -2 half as
  // large. Moving the vanishing point leaves the plane in place and draws
  // what lies behind it nearer the new vanishing point.
  const std::string squares =
      "local function square(x) return zo.Rect(x - 0.1, -0.1, x + 0.1, 0.1) end\n"
      "local scene = zo.Layer(square(-1.1), zo.Translate(square(0), 0, 0, 0.5),\n"
      "                       zo.Translate(square(1), 0, 0, -2))\n";
  Image image = render(squares + "zo.root.child = zo.Perspective(scene)\n");
  EXPECT_TRUE(near(image, px(-1.02), py(0), white));
  EXPECT_TRUE(near(image, px(-0.98), py(0), black));
  EXPECT_TRUE(near(image, px(0.12), py(0.12), white));
  EXPECT_TRUE(near(image, px(0.15), py(0), black));
  // z = -2 is 4 from the eye: half size, centred at 0.5.
  EXPECT_TRUE(near(image, px(0.54), py(0), white));
  EXPECT_TRUE(near(image, px(0.56), py(0), black));
  Image shifted = render(squares + "zo.root.child = zo.Perspective{child = scene, vanish_x = 1}\n");
  EXPECT_TRUE(near(shifted, px(-1.02), py(0), white));
  EXPECT_TRUE(near(shifted, px(-0.98), py(0), black));
  // Halfway between its place on the plane (1) and the vanishing point (1):
  // the far square's centre moves from 0.5 to 1, still half size.
  EXPECT_TRUE(near(shifted, px(1.04), py(0), white));
  EXPECT_TRUE(near(shifted, px(0.94), py(0), black));
}

TEST(ThreeDPixels, StaleIndicesAreNotDrawn) {
  // Shrinking the vertices below what the indices name leaves the mesh
  // undrawn, never read past its buffer; the rest of the scene is drawn.
  Image image = render(
      "local m = zo.Mesh() m:SetXYs({-1, -1, 1, -1, 1, 1, -1, 1}) m:SetIndices({1, 2, 3, 1, 3, 4})\n"
      "m:SetXYs({-1, -1, 1, -1})\n"
      "zo.root.child = zo.Layer(zo.Rect(1.2, 0.5, 1.4, 0.9), m)\n");
  EXPECT_TRUE(near(image, px(0), py(0), black));
  EXPECT_TRUE(near(image, px(1.3), py(0.7), white));
}

}  // namespace
