// Physics bodies drawn and hit by the real engine: children placed and
// turned by their bodies, debug outlines, and pointer events mapped through
// a body into its child. The default window shows the world -1.5..1.5 by
// -1..1 at 320 pixels per unit, world (0, 0) at window pixel (480, 320).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/game.h"

namespace {

int px(double x) { return static_cast<int>(std::lround((x + 1.5) * 320)); }
int py(double y) { return static_cast<int>(std::lround((1 - y) * 320)); }

TEST(PhysicsPixels, BodiesPlaceTheirChildrenAndDrawDebugOutlines) {
  Image image = render(
      // A bar along the child's x axis, turned upwards by its body.
      "local w = box2d.World{scale = 0.5}\n"
      "local turned = w:Body{x = -0.75, y = 0.25, angle = 90}\n"
      "turned.child = zo.Rect(0, -0.05, 0.4, 0.05):Tint(1, 0, 0)\n"
      // Made at x = 0.5 with scale 1, then drawn at 1.0 with scale 2.
      "local w2 = box2d.World{scale = 1}\n"
      "local moved = w2:Body{x = 0.5, y = 0.5}\n"
      "moved.child = zo.Rect(-0.05, -0.05, 0.05, 0.05):Tint(0, 1, 0)\n"
      "w2.scale = 2\n"
      // A debug world draws fixtures of bodies without children; another
      // world's fixtures are not drawn; a destroyed body draws nothing.
      "local d = box2d.World{scale = 0.5, debug = true}\n"
      "local outlined = d:Body{x = 0.75, y = -0.5}\n"
      "outlined:Circle(0.2, 0, 0)\n"
      "outlined:Polygon{-0.6, -0.1, -0.4, -0.1, -0.4, 0.1, -0.6, 0.1}\n"
      "local quiet = w:Body{x = -0.75, y = -0.5}\n"
      "quiet:Circle(0.2, 0, 0)\n"
      "local gone = w:Body{x = 0, y = -0.5}\n"
      "gone.child = zo.Rect(-0.1, -0.1, 0.1, 0.1)\n"
      "gone:Destroy()\n"
      "zo.root.child = zo.Layer(turned, moved, outlined, quiet, gone)\n");
  ASSERT_EQ(image.width, 960);
  EXPECT_TRUE(near(image, px(-0.75), py(0.25 + 0.3), red));
  EXPECT_TRUE(near(image, px(-0.75 + 0.3), py(0.25), black)) << "the bar is turned by 90 degrees";
  EXPECT_TRUE(near(image, px(1.0), py(1.0) + 5, green)) << "drawn where the new scale puts it";
  EXPECT_TRUE(near(image, px(0.5), py(0.5), black));
  // Half-transparent white over black: the circle's fill and the square's.
  EXPECT_TRUE(near(image, px(0.75), py(-0.5), {128, 128, 128}, 4));
  EXPECT_TRUE(near(image, px(0.75 - 0.5), py(-0.5), {128, 128, 128}, 4));
  EXPECT_TRUE(near(image, px(0.75 + 0.3), py(-0.5), black));
  EXPECT_TRUE(near(image, px(-0.75), py(-0.5), black)) << "no outlines without debug";
  EXPECT_TRUE(near(image, px(0), py(-0.5), black)) << "a destroyed body draws nothing";
}

TEST(PhysicsPixels, PointerEventsReachAChildThroughItsBody) {
  Game game(
      "local w = box2d.World{scale = 0.25}\n"
      "local body = w:Body{x = 0.5, y = 0.25, angle = 90}\n"
      "local bar = zo.Rect(0, -0.05, 0.4, 0.05)\n"
      "bar:MouseDown(function(e) log(string.format('down %.2f %s', e.x, math.abs(e.y) < 1e-4 and 'on the axis' or e.y)) end, 0, -0.05, 0.4, 0.05)\n"
      "body.child = bar\n"
      "zo.root.child = body\n");
  // World (0.5, 0.45) is 0.2 up the turned bar; (0.7, 0.25) is beside it.
  game.write("input.txt", "2 mouse_down 1 " + std::to_string(px(0.5)) + " " + std::to_string(py(0.45)) + "\n" +
                              "3 mouse_down 1 " + std::to_string(px(0.7)) + " " + std::to_string(py(0.25)) + "\n");
  RunResult r = game.run_headless({"--input", game.file("input.txt"), "--frames", "4"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "main.lua:4: down 0.20 on the axis\n");
}

}  // namespace
