// The built-in presentation scripts: text layout, sprites, easing, and the
// button and animator entries.
#include <gtest/gtest.h>

#include <cmath>

#include "support/script_host.h"

namespace {

class Presentation : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    // A font of rectangles standing in for glyph images: an em 0.1 x 0.2,
    // narrower letters, and a kerning pair.
    ASSERT_EQ(run("local function glyph(w, h) local g = zo.Rect(0, 0, w, h) g.width, g.height = w, h return g end\n"
                  "font = {m = glyph(0.1, 0.2), a = glyph(0.05, 0.2), b = glyph(0.06, 0.2),\n"
                  "        kern = {ab = 0.5}}\n"),
              "");
  }
};

TEST_F(Presentation, TextBoxes) {
  struct Case {
    const char* code;
    const char* box;  // width height left bottom right top
  };
  const Case cases[] = {
      // One empty line: as tall as the em, centred vertically.
      {"zo.Text('', font)", "0 0.2 0 -0.1 0 0.1"},
      // m (0.1) + hmove (0.005) + a (0.05); the last gap is not counted.
      {"zo.Text('ma', font)", "0.155 0.2 0 -0.1 0.155 0.1"},
      // The kerning pair "ab" replaces hmove after a: 0.05 + 0.05 + 0.06.
      {"zo.Text('ab', font)", "0.16 0.2 0 -0.1 0.16 0.1"},
      // A missing glyph advances by a space (0.3 em): 0.055 + 0.03 + 0.05.
      {"zo.Text('a?a', font)", "0.135 0.2 0 -0.1 0.135 0.1"},
      // Upper case falls back to the lower-case glyph.
      {"zo.Text('A', font)", "0.05 0.2 0 -0.1 0.05 0.1"},
      // Two lines: height is 2 * 0.24 - (0.24 - 0.2); the widest line counts.
      {"zo.Text('m\\nmm', font, 'right', 'top')", "0.205 0.44 -0.205 -0.44 0 0"},
      {"zo.Text('mm', font, 'centre', 'bottom')", "0.205 0.2 -0.1025 0 0.1025 0.2"},
      // The backslash escape: a, then b advancing 1.1 times as far (0.065).
      {"zo.Text('a\\\\+b', font)", "0.1215 0.2 0 -0.1 0.1215 0.1"},
  };
  for (const Case& c : cases) {
    std::string expression = "(function() local t = " + std::string(c.code) +
                             " local function r(v) return math.floor(v * 1e6 + 0.5) / 1e6 end "
                             "return table.concat({r(t.width), r(t.height), r(t.left), r(t.bottom), r(t.right), "
                             "r(t.top)}, ' ') end)()";
    EXPECT_EQ(eval(expression), c.box) << c.code;
  }
  // Default alignment: a translate node by (0, height / 2) around the lines.
  EXPECT_EQ(eval("zo.Text('', font).type .. ' ' .. math.floor(zo.Text('', font).y * 1e6 + 0.5)"),
            "zo.Translate 100000");
  EXPECT_EQ(eval("zo.Text('m', font, 'left', 'top').type .. zo.Text('m', font, 'left', 'top'):Size()"), "zo.Layer1");
  EXPECT_EQ(eval("zo.Text('x', {}).height"), "0.1") << "without an em glyph the em is 0.1 square";
}

TEST_F(Presentation, Sprites) {
  ASSERT_EQ(error("frames = {zo.Wrap(), zo.Wrap(), zo.Wrap(), zo.Wrap()}\n"
                  "set = zo.SpriteSet()\n"
                  "s = zo.Sprite(frames, 10, set)\n"
                  "zo.AdvanceSprites(set, 0.25)"),
            "");
  EXPECT_EQ(eval("s.curr_frame .. ' ' .. math.floor(s.t_accum * 1000 + 0.5) .. ' ' .. tostring(s.child == frames[3])"),
            "3 50 true");
  // Looping back to a given frame, to the start, or stopping at the end.
  ASSERT_EQ(error("s.loop = 2 zo.AdvanceSprites(set, 0.2)"), "");
  EXPECT_EQ(eval("s.curr_frame"), "2");
  ASSERT_EQ(error("s.loop = false zo.AdvanceSprites(set, 1)"), "");
  EXPECT_EQ(eval("s.curr_frame"), "4");
  ASSERT_EQ(error("s.loop = true s:Reset() zo.AdvanceSprites(set, 0.45)"), "");
  EXPECT_EQ(eval("s.curr_frame"), "1");
  ASSERT_EQ(error("s.paused = true zo.AdvanceSprites(set, 0.5)"), "");
  EXPECT_EQ(eval("s.curr_frame"), "1");
  // The global set, with a frame time of its own when none is given.
  ASSERT_EQ(error("g = zo.Sprite(frames, 60) zo.AdvanceGlobalSprites() zo.AdvanceGlobalSprites(nil)"), "");
  EXPECT_EQ(eval("g.curr_frame"), "3");
  ASSERT_EQ(error("zo.ClearGlobalSprites() zo.AdvanceGlobalSprites(1)"), "");
  EXPECT_EQ(eval("g.curr_frame"), "3");
}

TEST_F(Presentation, EasingFunctions) {
  // Expected values worked out by hand from each curve's formula.
  struct Case {
    const char* function;
    double t, value;
  };
  const double s = 1.70158;
  const Case cases[] = {
      {"LinearEase", 0.3, 0.3},
      {"EaseIn", 0.5, 0.125},
      {"EaseOut", 0.5, 0.875},
      {"EaseInOut", 0.25, 0.0625},
      {"EaseInOut", 0.75, 0.9375},
      {"BackInEase", 0.5, 0.25 * ((s + 1) * 0.5 - s)},
      {"BackOutEase", 0.5, 0.25 * ((s + 1) * -0.5 + s) + 1},
      {"ElasticEase", 0, 0},
      {"ElasticEase", 1, 1},
      {"ElasticEase", 0.075, std::pow(2, -0.75) * 0 + 1},  // at t = s the sine is 0
      {"BounceEase", 0.2, 7.5625 * 0.04},
      {"BounceEase", 0.5, 7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75},
      {"BounceEase", 1, 1},
      {"AccelEase", 0.5, 0.25},
      {"DeccelEase", 0.5, 0.75},
      {"ZoomInEase", 1, (1 / 0.05 - 1) * 0.05},
      {"ZoomOutEase", 0, 0.05},
      {"RevolveEase", 0.5, 0.5},
      {"RevolveEase", 1, 1},
  };
  for (const Case& c : cases) {
    std::string v = eval("zo." + std::string(c.function) + "(" + std::to_string(c.t) + ")");
    EXPECT_NEAR(std::stod(v), c.value, 1e-9) << c.function << "(" << c.t << ")";
  }
  EXPECT_EQ(eval("ease_func_table.bounce == zo.BounceEase and ease_func_table['in'] == zo.EaseIn"), "true");
  EXPECT_EQ(eval("ease_func_table.inout"), "nil");
  // The Bezier through (0.25, 0.1) and (0.25, 1): at x = 0.5 the curve is
  // at u = 0.411.. where y = 0.802.. (checked by solving x(u) = 0.5).
  double y = std::stod(eval("zo.CubicBezierEase(0.25, 0.1, 0.25, 1)(0.5)"));
  EXPECT_NEAR(y, 0.8024, 0.003);
  EXPECT_EQ(eval("zo.CubicBezierEase(0, 0, 1, 1)(0.3) - 0.3 < 0.002"), "true");
  EXPECT_EQ(eval("zo.CubicBezierEase(0.42, 0, 0.58, 1)(0)"), "0");
  EXPECT_EQ(eval("math.abs(zo.CubicBezierEase(0.42, 0, 0.58, 1)(1) - 1) < 0.002"), "true");
}

TEST_F(Presentation, TweenSeveralFieldsWithOneAction) {
  ASSERT_EQ(error("done = 0 t = zo.Translate(zo.Wrap(), 0, 0) t:Activate()\n"
                  "assert(t:Tween{x = 1, y = 2, time = 0.5, easing = 'out', action = function() done = done + 1 end} == t)\n"
                  "for i = 1, 40 do zo.ExecuteActions(1 / 60) end"),
            "");
  EXPECT_EQ(eval("t.x .. ' ' .. t.y .. ' ' .. done"), "1 2 1");
  EXPECT_NE(error("t:Tween{nosuch = 1}").find("Field nosuch does not exist"), std::string::npos);
}

TEST_F(Presentation, EntriesThatFailAsDocumented) {
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"zo.CancelTween(zo.Wrap(), 'x')", "NYI"},
      {"zo.RemoveTweens(zo.Wrap())", "NYI"},
      {"zo.Button(zo.Wrap())", "wrong number of argument"},
      {"zo.Button(zo.Wrap(), 1, 2, 3, 4)", "wrong number of argument"},
  };
  for (const Case& c : cases) {
    std::string e = error(c.code);
    EXPECT_EQ(e.substr(e.size() - std::string(c.message).size()), c.message) << c.code << ": " << e;
  }
  EXPECT_NE(error("zo.Button(zo.Rect(0, 0, 1, 1), print)").find("attempt to call method 'DownFilter'"),
            std::string::npos);
  EXPECT_NE(error("zo.HitBarrier(zo.Wrap())").find("attempt to call field 'HitFilter'"), std::string::npos);
  EXPECT_NE(error("zo.Animator(print)").find("attempt to call field 'TweenSet'"), std::string::npos);
  EXPECT_EQ(error("zo.AddTweens(nil, zo.Wrap(), {time = 1})"), "");
  EXPECT_NE(error("zo.AddTweens(nil, zo.Wrap(), {x = 1})").find(": Expecting at least 7 args, got 6."),
            std::string::npos);
  EXPECT_EQ(error("zo.CancelButton(3)"), "");
  EXPECT_EQ(eval("coroutine.resume(coroutine.create(function() zo.Wait(0.5) end))"), "true");
}

}  // namespace
