// Meshes edited through the real binding: counts after Merge, Clone, Grid
// and the Set... methods, the error texts, packing and normals.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include <string>
#include <vector>

#include "image/textured_node.h"
#include "render/color_bytes.h"
#include "object/binding.h"
#include "support/script_host.h"
#include "support/test_support.h"
#include "threed/mesh.h"

namespace {

// Gives each test a running host with the Lua globals `node` and `quad`. Scripts passed to run()
// leave their meshes in globals, and mesh() fetches the C++ object behind one so that its fields
// can be checked directly; a mesh held in a Lua local cannot be reached that way.
class Meshes : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    setup();
    // `quad`: the mesh of a textured node whose world corners are
    // -1, -0.5 .. 1, 0.5 and whose texture corners are 0, 0 .. 4096, 2048.
    lua_getglobal(L, "zo");
    lua_getfield(L, -1, "TexturedNode");
    // Takes the `zo` table out from under the constructor, so that the call leaves only the new
    // node on the stack.
    lua_remove(L, -2);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    zo_expect_ZOTexturedNode(L, -1)->set_corners(-1, -0.5f, 1, 0.5f, 0, 0, 4096, 2048);
    // Pops the node as well, so the stack is level again; the global keeps the node reachable for
    // the tests.
    lua_setglobal(L, "node");
    ASSERT_EQ(run("quad = node:Mesh()"), "");
  }

  // After the pop only the Lua global keeps the object alive, so the pointer must not be used once
  // a script has cleared or replaced that global and the collector has run.
  ZOMesh* mesh(const char* global) {
    lua_getglobal(L, global);
    ZOMesh* m = zo_expect_ZOMesh(L, -1);
    lua_pop(L, 1);
    return m;
  }
};

TEST_F(Meshes, ATexturedNodeGivesFourCornersAndTwoTriangles) {
  ZOMesh* m = mesh("quad");
  ASSERT_EQ(m->size, 4);
  ASSERT_EQ(m->num_indices, 6);
  // Indices are zero-based in the C++ arrays, while the lists that scripts pass to SetIndices
  // start at 1.
  const uint16_t want[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m->indices[i], want[i]);
  EXPECT_EQ(m->data[2].xyz.x, 1);
  EXPECT_EQ(m->data[2].xyz.y, 0.5f);
  // Texture corners are divided by 8192 here: 4096 gives 0.5 and 2048 gives 0.25.
  EXPECT_EQ(m->data[2].uv.u, 0.5f);
  EXPECT_EQ(m->data[2].uv.v, 0.25f);
  EXPECT_TRUE(m->has_texture_coords);
  EXPECT_FALSE(m->bb_dirty);
  EXPECT_EQ(m->bb_left, -1);
  EXPECT_EQ(m->bb_top, 0.5f);
}

TEST_F(Meshes, MergeAppendsVerticesAndRaisesTheOtherIndices) {
  ASSERT_EQ(run("other = quad:Clone():Shift(3, 0, 0)\n"
                "merged = quad:Clone()\n"
                "assert(merged:Merge(other) == merged)"),
            "");
  ZOMesh* m = mesh("merged");
  ASSERT_EQ(m->size, 8);
  ASSERT_EQ(m->num_indices, 12);
  // The second half is the first raised by 4, the vertex count before the merge: 0, 1, 2 becomes
  // 4, 5, 6.
  const uint16_t want[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m->indices[i], want[i]) << i;
  // Vertex 5 is vertex 1 of `other`, whose x of 1 was shifted by 3.
  EXPECT_EQ(m->data[5].xyz.x, 4);
  EXPECT_TRUE(m->vb_dirty && m->bb_dirty);
  // The source of the merge is unchanged, and a mesh merges with itself.
  EXPECT_EQ(mesh("other")->size, 4);
  // Source and target are the same arrays here, so the merge must work from the counts it had at
  // the start: 4 becomes 8, and the last index 3 becomes 3 + 4 = 7.
  ASSERT_EQ(run("quad:Merge(quad)"), "");
  EXPECT_EQ(mesh("quad")->size, 8);
  EXPECT_EQ(mesh("quad")->indices[11], 7);
}

TEST_F(Meshes, CloneIsDeepAndKeepsTheTextureNodeAlive) {
  // With `node` and `quad` cleared and garbage collected, the clone's own reference is what has to
  // keep the texture node alive. The shift before that would show up in the clone if the two
  // shared vertex records.
  ASSERT_EQ(run("copy = quad:Clone()\nquad:Shift(1, 2, 3)\nnode = nil quad = nil\ncollectgarbage()"), "");
  ZOMesh* copy = mesh("copy");
  EXPECT_EQ(copy->size, 4);
  EXPECT_EQ(copy->num_indices, 6);
  EXPECT_EQ(copy->data[0].xyz.x, -1) << "the clone has records of its own";
  ASSERT_NE(copy->texture, nullptr);
  EXPECT_EQ(copy->texture->tex_coords[2], 4096) << "the texture node outlives the original mesh";
  // The clone takes over no vertbuf from the original and is marked dirty, so its own data is
  // still to be uploaded.
  EXPECT_EQ(copy->vertbuf, 0u);
  EXPECT_TRUE(copy->vb_dirty);
  // An empty mesh clones to an empty mesh without indices.
  ASSERT_EQ(run("empty = zo.Mesh():Clone()"), "");
  EXPECT_EQ(mesh("empty")->data, nullptr);
  EXPECT_EQ(mesh("empty")->indices, nullptr);
}

TEST_F(Meshes, ErrorTexts) {
  struct Case {
    const char* code;
    const char* want;
  };
  // The cases share `quad`, so each script either fails before changing it or works on a clone.
  // Argument counts and positions include the mesh itself: quad:Shift(1, 2) passes 3. A grid has
  // one more line of vertices than cells each way, so Grid(256, 256) would need 257 * 257 = 66049.
  const Case cases[] = {
      {"local m = zo.Mesh() m:SetXYs({0, 0}) m:SetIndices({1}) m:Merge(zo.Mesh())",
       "Mesh merge error: either both or none should have indices"},
      {"local m = zo.Mesh() m:SetXYZs({0, 0, 0}) m:Merge(zo.Mesh())", "Mesh merge error: incompatible dimensions"},
      {"local m = zo.Mesh() m:SetRGBs({1, 1, 1}) m:Merge(zo.Mesh())",
       "Mesh merge error: one has colors, the other doesn't"},
      {"local m = zo.Mesh() m:SetXYs({0, 0}) m:ComputeNormals() m:Merge(zo.Mesh())",
       "Mesh merge error: one has normals, the other doesn't"},
      {"local m = zo.Mesh() m:SetXYs({0, 0, 1, 1, 1, 0}) m:Merge(quad)",
       "Mesh merge error: one has texture coords, the other doesn't"},
      {"quad:Merge(node)", "Expecting a value of type zo.Mesh at position 2"},
      {"quad.Clone(node)", "Expecting a value of type zo.Mesh at position 1"},
      {"quad:Shift(1, 2)", "Expecting at least 4 args, got 3."},
      {"quad:SetXYs(3)", "Expecting a table in argument 2"},
      {"quad:SetXYs({1, 2, 3})", "table should have even length (in fact 3)"},
      {"quad:SetXYZs({1, 2})", "table should have length divisible by 3 (in fact 2)"},
      {"quad:SetRGBs({1})", "table should have length divisible by 3 (in fact 1)"},
      {"quad:SetIndices({1, 0})", "Invalid index: 0"},
      {"quad:SetIndices({5})", "Invalid index: 5"},
      {"local m = zo.Mesh() m:SetXYZs({0, 0, 0}) m:Grid(1, 1)", "Mesh must be 2D"},
      {"local m = quad:Clone() m:SetRGBs({1, 1, 1}) m:Grid(1, 1)", "Mesh may not have colors"},
      {"local m = quad:Clone() m:ComputeNormals() m:Grid(1, 1)", "Mesh may not have normals"},
      {"zo.Mesh():Grid(1, 1)", "Mesh must have a texture"},
      {"quad:Grid(0, 2)", "Grid needs at least one row and one column"},
      {"quad:Grid(256, 256)", "Grid has more than 65536 vertices"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.code), c.want) << c.code;
}

TEST_F(Meshes, IndexListsReplaceTheirStartAndARefusedOneChangesNothing) {
  ASSERT_EQ(run("m = zo.Mesh() m:SetXYs({0, 0, 1, 0, 1, 1, 0, 1}) m:SetIndices({1, 2, 3, 1, 3, 4})"), "");
  const std::vector<int> both = {0, 1, 2, 0, 2, 3};
  // Fetches the array afresh on each call, because SetIndices may replace it when the list grows.
  auto indices = [&] { return std::vector<int>(mesh("m")->indices, mesh("m")->indices + mesh("m")->num_indices); };
  // The bad entry is the fifth, so the four good ones before it must not have been written either.
  EXPECT_EQ(error("m:SetIndices({4, 3, 2, 1, 9, 1})"), "Invalid index: 9");
  EXPECT_EQ(indices(), both);
  // Nine entries would enlarge the list of six; the refusal has to leave the count alone too.
  EXPECT_EQ(error("m:SetIndices({4, 3, 2, 1, 2, 3, 4, 0, 1})"), "Invalid index: 0");
  EXPECT_EQ(indices(), both) << "nor grown";
  // A shorter list keeps the old tail.
  ASSERT_EQ(run("m:SetIndices({4, 3, 2})"), "");
  // 4, 3, 2 become 3, 2, 1 in the first three places, and the old 0, 2, 3 stays behind them.
  EXPECT_EQ(indices(), (std::vector<int>{3, 2, 1, 0, 2, 3}));
}

TEST_F(Meshes, AnIndexedMergePastSixteenBitsIsRefused) {
  // 32768 + 32768 vertices still fit; one more would wrap an index.
  ASSERT_EQ(run("local xy = {}\n"
                "for i = 1, 2 * 32768 do xy[i] = i end\n"
                "a = zo.Mesh() a:SetXYs(xy) a:SetIndices({1, 2, 3})\n"
                "b = zo.Mesh() b:SetXYs(xy) b:SetIndices({32768, 1, 2})\n"
                "a:Merge(b)"),
            "");
  EXPECT_EQ(mesh("a")->size, 65536);
  // The first index of `b` is 32768, or 32767 from zero; raised by the 32768 vertices of `a` it
  // becomes 65535, the largest value 16 bits hold.
  EXPECT_EQ(mesh("a")->indices[3], 65535);
  EXPECT_EQ(error("a:Merge(b)"),
            "Mesh merge error: more than 65536 vertices in an indexed mesh");
  EXPECT_EQ(mesh("a")->size, 65536) << "a refused merge changes nothing";
  EXPECT_EQ(mesh("a")->num_indices, 6);
  // Without indices the limit is that of every mesh.
  ASSERT_EQ(run("c = zo.Mesh() c:SetXYs({0, 0}) for i = 1, 17 do c:Merge(c) end"), "");
  // One vertex doubled 17 times: 2 to the power 17 is 131072.
  EXPECT_EQ(mesh("c")->size, 131072);
}

TEST_F(Meshes, AMergePastTheVertexLimitIsRefusedBeforeAllocating) {
  ASSERT_EQ(kZOMaxVertices, 67108864) << "the message names the limit";
  ASSERT_EQ(run("big = zo.Mesh() big:SetXYs({0, 0}) small = zo.Mesh() small:SetXYs({0, 0, 1, 1})"), "");
  // `big` claims the limit less one vertex; a merge that got past the check
  // would read its single record as millions.
  ZOMesh* big = mesh("big");
  // Adding the two vertices of `small` to this gives the limit plus one, the smallest excess;
  // merging `big` with itself nearly doubles it.
  big->size = kZOMaxVertices - 1;
  const std::string refused = error("big:Merge(small)");
  const std::string self = error("big:Merge(big)");
  // The real size is put back before any expectation runs, so nothing later walks records that do
  // not exist.
  big->size = 1;
  EXPECT_EQ(refused, "Mesh merge error: more than 67108864 vertices in a mesh");
  EXPECT_EQ(self, "Mesh merge error: more than 67108864 vertices in a mesh");
  EXPECT_EQ(mesh("small")->size, 2);
}

// Failed allocations in engine calls reach scripts as the error "not enough
// memory", like Lua's own: through pcall and xpcall (whose handler runs),
// out of a coroutine, and out of a library function.
TEST_F(Meshes, RunningOutOfMemoryRaisesAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the process instead of failing an allocation";
#else
  // Two million face lines of 8 bytes make about 16 MB of text. The file is written before the
  // fork, so that building it does not count against the memory limit set in the child.
  game_.write("huge.obj", [] {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 2000000; ++i) text += "f 1 2 3\n";
    return text;
  }());
  // A process without privileges cannot raise a hard limit again, so the limit is set in a child
  // and the tests after this one keep their memory.
  const std::string answer = in_child([&] {
    // Room for some 200 MB more than the process has now.
    long pages = 0;
    // The first number in statm is the total virtual size in pages, the same quantity that
    // RLIMIT_AS bounds.
    FILE* statm = fopen("/proc/self/statm", "r");
    if (!statm || fscanf(statm, "%ld", &pages) != 1) return std::string("(no statm)");
    fclose(statm);
    const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (200L << 20);
    rlimit r{limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0) return std::string("(no limit)");
    // grow doubles the mesh until an allocation fails. The mesh is dropped before LoadModels runs,
    // so that the loader meets the limit by its own needs. The results leave the child as an error
    // message, because run() returns that text, and level 0 keeps a position from being put in
    // front of it.
    return run("m = zo.Mesh() m:SetXYs({0, 0})\n"
               "local function grow() while true do m:Merge(m) end end\n"
               "local ok, err = pcall(grow)\n"
               "local _, handled = xpcall(grow, function(e) return 'handled: ' .. tostring(e) end)\n"
               "local _, resumed = coroutine.resume(coroutine.create(grow))\n"
               "m = nil collectgarbage()\n"
               "local _, loaded = pcall(zo.LoadModels, {'huge'})\n"
               "error(table.concat({type(err), tostring(err), handled, tostring(resumed), tostring(loaded)}, '|'), 0)");
  });
  // Raised like any error of an engine call: at the script line that made it.
  EXPECT_EQ(answer,
            "string|test:2: not enough memory|handled: test:2: not enough memory|test:2: not enough memory|"
            "not enough memory");
#endif
}

TEST_F(Meshes, SetMethodsResizeAsDocumented) {
  ASSERT_EQ(run("a = quad:Clone() a:SetXYs({1, 2, 3, 4, 5, 6})\n"
                "b = quad:Clone() b:SetXYZs({1, 2, 3, 4, 5, 6})\n"
                "c = quad:Clone() c:SetIndices({3, 2, 1})\n"
                "d = zo.Mesh() d:SetRGBs({0.5, 0.25, 1})"),
            "");
  // Six numbers are three pairs, so SetXYs shrinks the mesh from 4 vertices to 3; SetXYZs with two
  // triples leaves `b` at 4.
  EXPECT_EQ(mesh("a")->size, 3);
  EXPECT_EQ(mesh("a")->data[2].xyz.y, 6);
  EXPECT_EQ(mesh("a")->dimensions, 2);
  ZOMesh* b = mesh("b");
  EXPECT_EQ(b->size, 4);
  EXPECT_EQ(b->dimensions, 3);
  EXPECT_EQ(b->data[1].xyz.z, 6);
  EXPECT_EQ(b->data[2].xyz.x, 1) << "vertices past the array keep their positions";
  ZOMesh* c = mesh("c");
  // Three indices were given, but as the list never shrinks all six remain, with only the first
  // three replaced.
  EXPECT_EQ(c->num_indices, 6);
  const uint16_t want[6] = {2, 1, 0, 0, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c->indices[i], want[i]);
  ZOMesh* d = mesh("d");
  EXPECT_EQ(d->size, 1);
  EXPECT_TRUE(d->has_colors);
  // SetRGBs takes three components for each vertex, so alpha has to be filled in as 1.
  EXPECT_EQ(d->data[0].color.a, 1);
  // Entries before a bad one stay; the bad one and those after it do not.
  EXPECT_EQ(error("e = quad:Clone() e:SetXYs({9, 9, 8, 8, 'x', 7})"),
            "bad argument #1 to 'SetXYs' (element 5: number expected, got string)");
  // The size follows the length of the table, 6 / 2 = 3, although reading stopped at element 5;
  // the second pair, 8, 8, was already stored.
  EXPECT_EQ(mesh("e")->size, 3);
  EXPECT_EQ(mesh("e")->data[1].xyz.x, 8);
  // An entry above 65000 is refused even when the mesh is larger.
  EXPECT_EQ(error("local xy = {} for i = 1, 2 * 65010 do xy[i] = 0 end\n"
                  "local m = zo.Mesh() m:SetXYs(xy) m:SetIndices({65001})"),
            "Invalid index: 65001");
}

TEST_F(Meshes, GridKeepsTheQuadAndEndsExactlyOnItsEdges) {
  ASSERT_EQ(run("g1 = quad:Clone():Grid(1, 1)\ng23 = quad:Clone():Grid(2, 3)"), "");
  ZOMesh* g1 = mesh("g1");
  EXPECT_EQ(g1->size, 4);
  EXPECT_EQ(g1->num_indices, 6);
  ZOMesh* g = mesh("g23");
  // Two rows and three columns of cells need 3 * 4 = 12 vertices, and 6 cells of two triangles
  // each need 36 indices.
  ASSERT_EQ(g->size, 12);
  ASSERT_EQ(g->num_indices, 36);
  // Row by row from the bottom-left, four vertices a row.
  EXPECT_EQ(g->data[3].xyz.x, 1);
  EXPECT_EQ(g->data[3].uv.u, 0.5f);
  // Vertex 11 is the top-right corner. The comparison is exact on purpose: stepping by 2 / 3 from
  // -1 may end slightly off 1, which would leave a seam beside a neighbouring mesh.
  EXPECT_EQ(g->data[11].xyz.x, 1);
  EXPECT_EQ(g->data[11].xyz.y, 0.5f);
  EXPECT_EQ(g->data[11].uv.v, 0.25f);
  // Vertex 4 begins the second row, halfway between -0.5 and 0.5.
  EXPECT_EQ(g->data[4].xyz.y, 0);
  // The cell has 0 and 1 on the bottom row and 4 and 5 above them, split along the diagonal from 1
  // to 4.
  const uint16_t first_cell[6] = {0, 4, 1, 1, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g->indices[i], first_cell[i]);
  EXPECT_EQ(g->indices[35], 11);
}

TEST_F(Meshes, ShiftAndStretchMovePositions) {
  ASSERT_EQ(run("s = quad:Clone():Shift(1, 2, 3)\n"
                "t = quad:Clone():Stretch(0, 0, 0, 1, 2, 0, 0, 0, 0)"),
            "");
  ZOMesh* s = mesh("s");
  EXPECT_EQ(s->data[0].xyz.x, 0);
  EXPECT_EQ(s->data[0].xyz.y, 1.5f);
  EXPECT_EQ(s->data[0].xyz.z, 3);
  ZOMesh* t = mesh("t");
  // The centre is 0 and the stretch along x is 1 to the left and 2 to the right, so -1 moves to -2
  // and 1 moves to 3.
  EXPECT_EQ(t->data[0].xyz.x, -2);
  EXPECT_EQ(t->data[1].xyz.x, 3);
  // Changing positions leaves the box stale until it is asked for, so the bb fields are read only
  // after this call.
  t->ensure_bb_uptodate();
  EXPECT_EQ(t->bb_left, -2);
  EXPECT_EQ(t->bb_right, 3);
}

TEST_F(Meshes, NormalsOfATriangleAndOfAnUnindexedList) {
  // The order of the corners decides the side: `n` runs counter-clockwise and faces +z, while `u`
  // has the last two swapped and faces -z. Without indices each three vertices in a row form a
  // triangle. The empty mesh at the end only has to pass without an error.
  ASSERT_EQ(run("n = zo.Mesh() n:SetXYZs({0, 0, 0, 1, 0, 0, 0, 1, 0}) n:SetIndices({1, 2, 3}) n:ComputeNormals()\n"
                "u = zo.Mesh() u:SetXYZs({0, 0, 0, 0, 1, 0, 1, 0, 0}) u:ComputeNormals()\n"
                "zo.Mesh():ComputeNormals()"),
            "");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(mesh("n")->data[i].normal.z, 1) << i;
    EXPECT_EQ(mesh("u")->data[i].normal.z, -1) << i;
  }
  EXPECT_TRUE(mesh("n")->has_normals);
}

// Vertex colours truncate; the sprite batch rounds as GL rounds the colour
// of a draw that is not batched.
TEST(ColorBytes, VertexColoursTruncateAndTheBatchRounds) {
  // 0.5 * 255 is 127.5, cut to 127 but rounded to 128; 0.999 * 255 is about 254.7, giving 254 and
  // 255. Values outside 0..1 are clamped and NAN becomes 0.
  const struct {
    float c;
    int packed, rounded;
  } cases[] = {
      {0, 0, 0},           {1, 255, 255},        {0.5f, 127, 128},      {0.2f, 51, 51},
      {0.999f, 254, 255},  {2, 255, 255},        {-0.5f, 0, 0},         {NAN, 0, 0},
      {100 / 255.0f, 100, 100},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(zoPackColor(t.c), t.packed) << t.c;
    EXPECT_EQ(zoRoundColor(t.c), t.rounded) << t.c;
  }
}

TEST(MeshPacking, ComponentsPackAsTheBufferHoldsThem) {
  EXPECT_EQ(zoPackColor(1), 255);
  EXPECT_EQ(zoPackColor(0.5f), 127);
  EXPECT_EQ(zoPackColor(2), 255) << "clamped, not wrapped";
  // Normals scale by 127, so -1 and 1 are equally far from 0 and -128 is not used.
  EXPECT_EQ(zoPackNormal(-1), -127);
  // Texture coordinates scale by 8192: 0.5 gives 4096 and -0.25 gives -2048.
  EXPECT_EQ(zoPackTexCoord(0.5f), 4096);
  EXPECT_EQ(zoPackTexCoord(-0.25f), -2048);
  // 2D position, colour, normal and texture coordinate: 2 + 1 + 1 + 1 words.
  auto* data = new ZOVertData[1];
  // The z of 7 must not reach the buffer of a 2D mesh; if it did, the colour would no longer begin
  // at byte 8.
  data[0].xyz = ZOVec3(1.5f, -2, 7);
  data[0].color = ZOColor(1, 0.5f, 0, 1);
  data[0].normal = ZOVec3(0, -1, 1);
  data[0].uv.u = 1;
  ZOMesh m(2, true, true, true, nullptr, ZO_DRAW_TRIANGLES, data, 1);
  // Two floats take 8 bytes, and colour, normal and texture coordinate take 4 each: 8 + 4 + 4 + 4
  // = 20.
  ASSERT_EQ(m.compute_stride(), 20);
  uint8_t* packed = m.generate_vbo_data();
  float xy[2];
  memcpy(xy, packed, 8);
  EXPECT_EQ(xy[0], 1.5f);
  EXPECT_EQ(xy[1], -2);
  EXPECT_EQ(packed[8], 255);
  EXPECT_EQ(packed[9], 127);
  // The normal begins at byte 12, so byte 13 is its y. The buffer is unsigned, and the cast brings
  // back the sign.
  EXPECT_EQ(static_cast<int8_t>(packed[13]), -127);
  EXPECT_EQ(packed[14], 127);
  int16_t uv[2];
  memcpy(uv, packed + 16, 4);
  EXPECT_EQ(uv[0], 8192);
  // The caller owns the array that generate_vbo_data returns.
  delete[] packed;
}

TEST_F(Meshes, PrintWritesARowPerVertexAndTheIndices) {
  // Both meshes print into one capture. The columns follow what a mesh has, so the empty one shows
  // no U and V, and indices are printed from zero.
  testing::internal::CaptureStdout();
  ASSERT_EQ(run("quad:Print() zo.Mesh():Print()"), "");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "     X     Y     U     V\n"
            " -1.00 -0.50  0.00  0.00\n"
            "  1.00 -0.50  0.50  0.00\n"
            "  1.00  0.50  0.50  0.25\n"
            " -1.00  0.50  0.00  0.25\n"
            "indices = [0, 1, 2, 0, 2, 3, ]\n"
            "     X     Y\n"
            "NO DATA\n"
            "NO INDICES\n");
}

TEST_F(Meshes, HandlersOnAMeshHitItsBoundingBox) {
  // `m` adds 1 and `w` adds 100, so the total tells which handler ran. After the shift the box of
  // `m` spans x 0 to 2 and y -0.5 to 0.5; with its margin of 0.5 the box of `w` spans -0.5 to 0.6
  // both ways.
  ASSERT_EQ(run("hits = 0\n"
                "local m = quad:Clone():Shift(1, 0, 0)\n"
                "zo.root.child = m\n"
                "m:PointerDown(function() hits = hits + 1 end)\n"
                "local w = zo.Mesh() w:SetXYs({0, 0, 0.1, 0.1})\n"
                "zo.root.child = zo.Layer(m, w)\n"
                "w:PointerDown(function() hits = hits + 100 end, 0.5)\n"
                "function click(x, y)\n"
                "  zo.PropagateEvent(zo.root, zo.Event{x = x, y = y, button = 1, event = 'mouse_down'})\n"
                "end"),
            "");
  // Only `m` reaches x = 1.9, as the widened box of `w` ends at 0.6.
  ASSERT_EQ(run("click(1.9, 0.4)"), "");
  EXPECT_EQ(eval("hits"), "1");
  ASSERT_EQ(run("click(-0.7, 0)"), "");
  EXPECT_EQ(eval("hits"), "1") << "left of both boxes";
  // y = 0.55 is above `m`, whose top is 0.5, but inside the margin of `w`, so only 100 is added.
  ASSERT_EQ(run("click(0.55, 0.55)"), "");
  EXPECT_EQ(eval("hits"), "101") << "the margin grows the box on every side";
}

}  // namespace

namespace {

TEST_F(Meshes, PerspectiveAndPitchNodesStopPointerEvents) {
  // Three separate targets add to one counter, under a perspective, a pitch and a fog node, so a
  // pointer event that passed through all of them would count 3.
  ASSERT_EQ(run("hits = 0\n"
                "local function target() local w = zo.Wrap() w:PointerDown(function() hits = hits + 1 return false end) return w end\n"
                "zo.root.child = zo.Layer(zo.Perspective(target()), zo.Pitch(target(), 90), zo.Fog(target()))\n"
                "zo.PropagateEvent(zo.root, zo.Event{x = 0, y = 0, button = 1, event = 'mouse_down'})"),
            "");
  EXPECT_EQ(eval("hits"), "1") << "only the handler under the fog node";
}

}  // namespace
