// Vertex vectors and draw-vector nodes through the real script host: the
// constructors, the column fillers and every error they raise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "image/vector.h"
#include "support/script_host.h"

namespace {

// Builds vertex vectors and draw-vector nodes from Lua snippets, then checks the C++ objects
// behind them. A test runs a script that stores its results in globals, and the fixture fetches
// these by name, either as a raw object or as a flat copy of a vector's floats. Node fields are
// read back through Lua instead, so the script-side names are covered as well. Failure cases sit
// in tables that pair a snippet with its exact error message. The globals have to be set before a
// helper reads them, since the helpers check neither for null nor for the type.
class Vectors : public ScriptTest {
 protected:
  void SetUp() override {
    // gtest calls just this override, so the base fixture has to be set up explicitly, and before
    // setup().
    ScriptTest::SetUp();
    setup();
  }
  // The userdata in the global `name`.
  template <class T>
  T* global(const char* name) {
    lua_getglobal(L, name);
    T* object = static_cast<T*>(lua_touserdata(L, -1));
    // The pointer stays valid after the pop because the global still refers to the userdata, which
    // keeps it from being collected.
    lua_pop(L, 1);
    return object;
  }
  // Copies size * stride floats row by row, so column c (from zero) of row r is at r * stride + c.
  // A later change to the vector does not show in the copy.
  std::vector<float> rows(const char* name) {
    ZOVector* v = global<ZOVector>(name);
    return std::vector<float>(v->data, v->data + v->size * v->stride);
  }
};

TEST_F(Vectors, FromRowsAndFromASize) {
  // The first row sets the stride, here 2, so the 5 in the second row is dropped. A later row that
  // is shorter is an error instead.
  ASSERT_EQ(run("a = zo.Vector({{1, 2}, {3, 4, 5}})\n"
                "b = zo.Vector(4, 3)\n"
                "e = zo.Vector({})\n"),
            "");
  ZOVector* a = global<ZOVector>("a");
  EXPECT_EQ(a->size, 2);
  EXPECT_EQ(a->stride, 2);
  EXPECT_EQ(rows("a"), (std::vector<float>{1, 2, 3, 4}));
  ZOVector* b = global<ZOVector>("b");
  EXPECT_EQ(b->size, 4);
  EXPECT_EQ(b->stride, 3);
  EXPECT_EQ(rows("b"), std::vector<float>(12, 0));
  EXPECT_EQ(global<ZOVector>("e")->size, 0);
  EXPECT_EQ(global<ZOVector>("e")->stride, 0);
}

TEST_F(Vectors, GenerateColumn) {
  // A fixed seed makes whatever draws from random() repeat from run to run.
  srandom(3);
  // Equal bounds pin column 2 to exactly 5, while column 1 is filled through the free function
  // instead of the method.
  ASSERT_EQ(run("v = zo.Vector(50, 2)\n"
                "v:GenerateColumn(2, 5, 5)\n"
                "zo.GenerateVectorColumn(v, 1, -1, 1)\n"),
            "");
  std::vector<float> r = rows("v");
  bool varied = false;
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(r[2 * i + 1], 5);
    EXPECT_TRUE(r[2 * i] >= -1 && r[2 * i] <= 1);
    // The range check alone would also pass for a constant column, so at least one row has to
    // differ from the first.
    varied |= r[2 * i] != r[0];
  }
  EXPECT_TRUE(varied);
  ASSERT_EQ(run("v:GenerateColumn(1, 7)"), "");
  // With a single bound the column takes that value; index 98 is row 50, column 1 (49 * 2 + 0).
  EXPECT_EQ(rows("v")[98], 7);
}

TEST_F(Vectors, FillWithImageQuadsMakesTriangleStrips) {
  ASSERT_EQ(run("node = zo.TexturedNode()\n"
                "target = zo.Vector(8, 5)\n"
                "offsets = zo.Vector({{0, 0}, {100, 0}})\n"),
            "");
  // The first four numbers are the quad's corners, the last four its texture corners.
  global<ZOTexturedNode>("node")->set_corners(-10, -5, 10, 5, 0, 0, 4096, 2048);
  ASSERT_EQ(run("target:FillWithImage(2, node, offsets, 1)"), "");
  // Each offset gives four rows in strip order: bottom left, bottom right, top left, top right.
  // Filling starts at column 2, so column 1 keeps its 0. The second offset moves x by 100: -10
  // becomes 90 and 10 becomes 110.
  const std::vector<float> want = {
      0, -10, -5, 0, 0,    0, 10, -5, 4096, 0,    0, -10, 5, 0, 2048,    0, 10, 5, 4096, 2048,
      0, 90, -5, 0, 0,     0, 110, -5, 4096, 0,   0, 90, 5, 0, 2048,     0, 110, 5, 4096, 2048,
  };
  EXPECT_EQ(rows("target"), want);
}

TEST_F(Vectors, DrawVectorConvertsOffsets) {
  ASSERT_EQ(run("img = zo.TexturedNode()\n"
                "v = zo.Vector(3, 8)\n"
                "d = zo.DrawVector(v, 'triangle_fan', 3, 3, 7, img)\n"
                "plain = zo.DrawVector{vector = v}\n"),
            "");
  // Columns 3 and 7 are stored as offsets 2 and 6; an absent one is stored as -1.
  EXPECT_EQ(eval("d.color_offset .. ' ' .. d.texture_offset .. ' ' .. d.mode .. ' ' .. d.dimensions"),
            "2 6 triangle_fan 3");
  EXPECT_EQ(eval("plain.color_offset .. ' ' .. plain.texture_offset .. ' ' .. plain.mode"), "-1 -1 triangles");
}

// Column arguments are one-based and 0 means none, whatever the width of the
// rows; a column that is negative or leaves too few columns is refused with
// the zero-based offset.
TEST_F(Vectors, DrawVectorOffsetCases) {
  ASSERT_EQ(run("img = zo.TexturedNode()\n"
                "v0 = zo.Vector({})\n"
                "v1 = zo.Vector(3, 1)\n"
                "v2 = zo.Vector(3, 2)\n"
                "v4 = zo.Vector(3, 4)\n"
                "v6 = zo.Vector(3, 6)\n"
                "v8 = zo.Vector(3, 8)\n"),
            "");
  // A colour needs four columns from its offset and a texture position two. With six columns,
  // colour column 3 fits (2 + 4 = 6) but column 4 does not (3 + 4 = 7). The lowest int is reported
  // unchanged, as one less would not fit an int.
  struct {
    const char* code;
    const char* result;  // "color_offset texture_offset", or the error
  } cases[] = {
      {"zo.DrawVector(v2, 'triangles', 2, 0)", "-1 -1"},
      {"zo.DrawVector(v2, 'triangles', 2, 0, 0)", "-1 -1"},
      {"zo.DrawVector{vector = v0}", "-1 -1"},
      {"zo.DrawVector{vector = v1}", "-1 -1"},
      {"zo.DrawVector(v2, 'points', 2, 0, 1, img)", "-1 0"},
      {"zo.DrawVector(v4, 'points', 2, 1)", "0 -1"},
      {"zo.DrawVector(v6, 'points', 2, 3, 1, img)", "2 0"},
      {"zo.DrawVector(v8, 'points', 2, 5, 7, img)", "4 6"},
      {"zo.DrawVector(v2, 'triangles', 2, 1)", "Invalid color offset (0)"},
      {"zo.DrawVector(v4, 'triangles', 2, 2)", "Invalid color offset (1)"},
      {"zo.DrawVector(v6, 'triangles', 2, 4)", "Invalid color offset (3)"},
      {"zo.DrawVector(v8, 'triangles', 2, -1)", "Invalid color offset (-2)"},
      {"zo.DrawVector(v8, 'triangles', 2, -2147483648)", "Invalid color offset (-2147483648)"},
      {"zo.DrawVector(v0, 'triangles', 2, 1)", "Invalid color offset (0)"},
      {"zo.DrawVector(v2, 'triangles', 2, 0, 2, img)", "Invalid texture offset (1)"},
      {"zo.DrawVector(v1, 'triangles', 2, 0, 1, img)", "Invalid texture offset (0)"},
      {"zo.DrawVector(v8, 'triangles', 2, 0, -3, img)", "Invalid texture offset (-4)"},
  };
  for (const auto& c : cases) {
    const std::string made = error(std::string("d = ") + c.code);
    // An empty string means the script succeeded; only then does d hold this case's node, not an
    // earlier one.
    if (made.empty())
      EXPECT_EQ(eval("d.color_offset .. ' ' .. d.texture_offset"), c.result) << c.code;
    else
      EXPECT_EQ(made, c.result) << c.code;
  }
}

TEST_F(Vectors, Errors) {
  // v8 and o2 match, at four target rows per offset; v6, v3 and o3 each break one of the size
  // rules.
  ASSERT_EQ(run("img = zo.TexturedNode()\n"
                "v8 = zo.Vector(8, 4)\n"
                "v6 = zo.Vector(6, 4)\n"
                "v3 = zo.Vector(3, 4)\n"
                "o2 = zo.Vector(2, 2)\n"
                "o3 = zo.Vector(3, 2)\n"),
            "");
  struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"zo.Vector({{1, 2, 3}, {4, 5}})", "Expecting a number in row 2, column 3"},
      {"zo.Vector({{1, 'x'}})", "Expecting a number in row 1, column 2"},
      {"zo.Vector({{1}, 2})", "Expecting an array of arrays"},
      {"zo.Vector({1, 2})", "Expecting an array of arrays"},
      {"zo.Vector()", "Expecting at least 1 args, got 0."},
      {"zo.Vector(1, 2, 3)", "Invalid arguments"},
      {"zo.Vector('x')", "Invalid arguments"},
      {"zo.Vector(-1, 2)", "Invalid arguments"},
      {"zo.Vector(100000, 100000)", "Vector too large"},
      {"zo.VectorImpl()", "Don't create a vector directly. Use zo.Vector instead."},
      {"v8:GenerateColumn(0, 1)", "Invalid column: 0"},
      {"v8:GenerateColumn(5, 1)", "Invalid column: 5"},
      {"v3:FillWithImage(1, img, o2, 1)", "Vector size must be at least 4"},
      {"v6:FillWithImage(1, img, o2, 1)", "Vector size must be divisible by 4"},
      {"v8:FillWithImage(1, img, o3, 1)", "Offsets vector must be a quarter of the size of the target vector"},
      {"v8:FillWithImage(2, img, o2, 1)", "Vector stride to small (must be at least 4)"},
      {"v8:FillWithImage(0, img, o2, 1)", "Invalid column: 0"},
      {"v8:FillWithImage(1, img, o2, 2)", "Not enough columns in offsets vector (must be at least 2)"},
      {"v8:FillWithImage(1, img, o2, -3)", "Invalid column: -3"},
      {"v8:FillWithImage(1, img, o2)", "Expecting at least 5 args, got 4."},
      {"zo.DrawVector()", "A vector must be specified"},
      {"zo.DrawVector(v8, 'triangles', 4)", "Dimensions must be 2 or 3 (4)"},
      {"zo.DrawVector(v8, 'triangles', 2, 2)", "Invalid color offset (1)"},
      {"zo.DrawVector(v8, 'triangles', 2, 0, 4, img)", "Invalid texture offset (3)"},
      {"zo.DrawVector(v8, 'triangles', 2, 0, 3)", "An image must be provided if a texture offset is given."},
      {"zo.DrawVector(v8, 'quads')", "Invalid value for field 'mode': 'quads'"},
  };
  // The whole message is compared, so a snippet that stops failing is caught too, as its error is
  // then empty.
  for (const auto& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
}

}  // namespace
