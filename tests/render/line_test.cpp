// Line nodes: the triangles of a polyline, and the script's view of them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/line_node.h"
#include "support/script_host.h"

namespace {

// Whether (x, y) lies in one of the triangles.
bool covered(const std::vector<float>& t, float x, float y) {
  for (size_t i = 0; i + 6 <= t.size(); i += 6) {
    auto side = [&](int a, int b) {
      return (t[i + 2 * b] - t[i + 2 * a]) * (y - t[i + 2 * a + 1]) -
             (t[i + 2 * b + 1] - t[i + 2 * a + 1]) * (x - t[i + 2 * a]);
    };
    const float d1 = side(0, 1), d2 = side(1, 2), d3 = side(2, 0);
    const bool has_neg = d1 < 0 || d2 < 0 || d3 < 0, has_pos = d1 > 0 || d2 > 0 || d3 > 0;
    if (!(has_neg && has_pos)) return true;
  }
  return false;
}

TEST(LineTriangles, SegmentsBendsAndWhatMakesNoLine) {
  std::vector<float> t;
  const float one[] = {0, 0, 10, 0};
  zoLineTriangles(one, 2, 2, false, &t);
  EXPECT_EQ(t.size(), 2u * 6);  // one quad
  EXPECT_TRUE(covered(t, 5, 0.9f));
  EXPECT_TRUE(covered(t, 0.1f, -0.9f));
  EXPECT_FALSE(covered(t, 5, 1.1f));
  EXPECT_FALSE(covered(t, 10.1f, 0)) << "no cap past the end";

  // A right-angle bend: two quads and a bevel on each side; the outer
  // corner's notch is filled up to the bevel.
  t.clear();
  const float bend[] = {0, 0, 10, 0, 10, 10};
  zoLineTriangles(bend, 3, 2, false, &t);
  EXPECT_EQ(t.size(), 6u * 6);
  EXPECT_TRUE(covered(t, 10.4f, -0.4f)) << "the outer corner of the bend";
  EXPECT_FALSE(covered(t, 10.9f, -0.9f)) << "a bevel, not a mitre";
  // Closed, the triangle's three corners all bend.
  t.clear();
  zoLineTriangles(bend, 3, 2, true, &t);
  EXPECT_EQ(t.size(), (3u * 2 + 3u * 2) * 6);
  EXPECT_TRUE(covered(t, 5, 5.5f)) << "the closing segment";

  // Repeated points are one point; a line needs two distinct points and a
  // positive width.
  t.clear();
  const float repeats[] = {0, 0, 0, 0, 10, 0, 10, 0};
  zoLineTriangles(repeats, 4, 2, false, &t);
  EXPECT_EQ(t.size(), 2u * 6);
  struct Case {
    std::vector<float> xy;
    float width;
  };
  const Case none[] = {{{}, 1}, {{1, 1}, 1}, {{1, 1, 1, 1}, 1}, {{0, 0, 1, 0}, 0}, {{0, 0, 1, 0}, -1},
                       {{0, 0, 1, 0}, NAN}};
  for (const Case& c : none) {
    t.clear();
    zoLineTriangles(c.xy.data(), static_cast<int>(c.xy.size() / 2), c.width, true, &t);
    EXPECT_TRUE(t.empty()) << c.xy.size() << " " << c.width;
  }
}

class Lines : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
  }
};

TEST_F(Lines, PointsAndFieldsFromScripts) {
  ASSERT_EQ(error("l = zo.Line{0, 0, 1, 0.5, width = 0.1, closed = true}"), "");
  EXPECT_EQ(eval("table.concat(l:Points(), ' ') .. ' ' .. l.width .. ' ' .. tostring(l.closed)"),
            "0 0 1 0.5 0.10000000149012 true");
  EXPECT_EQ(eval("table.concat(l:SetPoints{2, 3, 4, 5, 6, 7}:Points(), ' ')"), "2 3 4 5 6 7");
  EXPECT_EQ(eval("#zo.Line():Points() .. ' ' .. zo.Line().width"), "0 0.0099999997764826");
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"zo.Line{0, 0, 1}", "A line needs its points as x, y pairs: 3 numbers given"},
      {"zo.Line{0, 0, 'x', 1}", "Point coordinate 3 of the line is not a number"},
      {"l:SetPoints{1}", "A line needs its points as x, y pairs: 1 numbers given"},
      {"l:SetPoints(5)", "table expected, got number"},
      {"local t = {} for i = 1, 2 * 65537 do t[i] = i end l:SetPoints(t)",
       "A line takes at most 65536 points: 65537 given"},
  };
  for (const Case& c : cases) EXPECT_NE(error(c.code).find(c.message), std::string::npos) << c.code << ": " << error(c.code);
  // A refused list leaves the points as they were.
  EXPECT_EQ(eval("table.concat(l:Points(), ' ')"), "2 3 4 5 6 7");
}

}  // namespace
