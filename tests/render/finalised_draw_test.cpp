// Drawing scenes whose nodes the collector finalised while something could
// still draw them: another object's finaliser, run in the same collection,
// draws or attaches a parent whose children are already gone. The engine
// skips them silently and goes on drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game.h"
#include "support/png_file.h"

namespace {

TEST(FinalisedNodes, AreSkippedWhereTheEngineWalksTheScene) {
  // orphan(parent, children, gc): a proxy made after `parent` and before its
  // children; once all are dropped, one collection finalises the children
  // (the newest) first, then the proxy, whose finaliser calls gc(parent),
  // then the parent.
  Game game(
      "local function orphan(parent, children, gc)\n"
      "  local p = newproxy(true)\n"
      "  getmetatable(p).__gc = function() gc(parent) end\n"
      "  children(parent)\n"
      "end\n"
      "local images = zo.LoadImages({'dot'}, 'nearest', 'nearest')\n"
      "local function draw(node) zo.DrawSceneNode(node) end\n"
      "orphan(zo.Wrap(), function(w) w.child = zo.Rect(-1, -1, 1, 1):Tint(1, 0, 0) end, draw)\n"
      "orphan(zo.Layer(), function(l) l:Insert(zo.Rect():Tint(0, 0, 1)) l:Insert(zo.Wrap()) end, draw)\n"
      "local ps = zo.ParticleSystem{img = images.dot, max_particles = 10, emission_rate = 1000, life = 10}\n"
      "ps:Advance(0.01)\n"
      "orphan(ps, function(ps) ps.img = zo.LoadImages({'dot'}).dot end, draw)\n"
      "orphan(zo.Layer(), function(l) l:Insert(zo.Rect():Scale(2)) end, function(l) zo.root.child = l end)\n"
      "collectgarbage() collectgarbage()\n"
      "local frames, render = 0, zo.Render\n"
      "function zo.Render()\n"
      "  render()\n"
      "  frames = frames + 1\n"
      "  if frames == 2 then\n"
      "    zo.root.child = zo.Rect(-0.5, -0.5, 0.5, 0.5):Tint(0, 1, 0)\n"
      "    log('drawn')\n"
      "  end\n"
      "end\n");
  ASSERT_TRUE(write_png(game.file("game/dot.png"), 8, 8, std::vector<uint32_t>(64, 0xffffffff)));
  RunResult r = game.run_headless({"--frames", "4", "--capture", "3:" + game.file("f.png")});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("drawn"), std::string::npos) << r.output;
  Image image = read_png(game.file("f.png"));
  ASSERT_EQ(image.width, 960);
  EXPECT_TRUE(near(image, 480, 320, green));
  EXPECT_TRUE(near(image, 100, 100, black));
}

}  // namespace
