// The Wavefront reader: models made by other tools, small texts for each
// rule, damaged texts that must be refused without reading out of bounds,
// and zo.LoadModels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "object/binding.h"
#include "support/script_host.h"
#include "support/test_support.h"
#include "threed/mesh.h"
#include "threed/wavefront.h"

namespace {

const std::string kObjDir = KELVANE_OBJ_DIR;

struct Parsed {
  bool ok = false;
  ZOWavefrontModel model;
  std::string log;
  ~Parsed() { delete[] model.data; }
};

// Parses exactly the bytes of `text`, from a buffer of their size (no
// terminator), so that a read past the end shows under the sanitizer.
void parse(const std::string& text, Parsed* out, const char* name = "m.obj") {
  std::vector<char> bytes(text.begin(), text.end());
  testing::internal::CaptureStderr();
  out->ok = zoParseWavefront(bytes.data(), bytes.size(), name, &out->model);
  out->log = testing::internal::GetCapturedStderr();
}

TEST(Wavefront, ModelsFromOtherToolsLoadOrAreRefused) {
  struct Case {
    const char* file;
    int size;  // -1: refused
    bool normals, tex;
    int warnings;     // blank and unknown lines, one log line each
    const char* log;  // what a refusal logs
  };
  const Case cases[] = {
      {"tinyobjloader/cube.obj", -1, false, false, 0, "Sorry, only triangle faces are currently supported"},
      {"tinyobjloader/cornell_box.obj", -1, false, false, 0, "Sorry, only triangle faces are currently supported"},
      {"tinyobjloader/issue-330.obj", -1, false, false, 0, "Sorry, only triangle faces are currently supported"},
      {"tinyobjloader/map-bump.obj", 1200, true, true, 4, ""},
      {"tinyobjloader/issue-138.obj", 36, true, true, 13, ""},
      {"tinyobjloader/issue-161-inconsistent-f.obj", -1, false, false, 0,
       "Error: missing texture coords in face 11, vertex 0"},
      {"tinyobjloader/issue-140-zero-face-idx.obj", -1, false, false, 0, "Error: missing vertex in face 0, vertex 0"},
      {"tinyobjloader/invalid-relative-vertex-index.obj", -1, false, false, 0,
       "Error: missing vertex in face 0, vertex 0"},
      {"tinyobjloader/invalid-relative-texture-index.obj", -1, false, false, 0,
       ":2: Error: face 0, vertex 0 names position 1, but there are 0"},
      {"tinyobjloader/leading-decimal-dot-issue-201.obj", 3, false, false, 3, ""},
      {"tinyobjloader/leading-zero-in-exponent-notation-issue-210.obj", 3, false, false, 3, ""},
      {"tinyobjloader/numeric-edge-cases.obj", 6, true, false, 19, ""},
      {"tinyobjloader/texcoord-w.obj", 6, false, true, 2, ""},
      {"odedstein-meshes/spot_control_mesh.obj", -1, false, false, 0,
       "Sorry, only triangle faces are currently supported"},
      {"odedstein-meshes/spot_low_resolution.obj", 4962, true, false, 0, ""},
      {"odedstein-meshes/cube.obj", 144, true, true, 0, ""},
      {"odedstein-meshes/torus.obj", 13824, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    const std::string path = kObjDir + "/" + c.file;
    const std::string text = read_file(path);
    ASSERT_FALSE(text.empty()) << path;
    Parsed p;
    parse(text, &p, path.c_str());
    if (c.size < 0) {
      EXPECT_FALSE(p.ok) << c.file;
      EXPECT_NE(p.log.find(path + ":"), std::string::npos) << p.log;
      EXPECT_NE(p.log.find(c.log), std::string::npos) << c.file << ": " << p.log;
      EXPECT_EQ(p.model.data, nullptr);
      continue;
    }
    EXPECT_TRUE(p.ok) << c.file << ": " << p.log;
    EXPECT_EQ(p.model.size, c.size) << c.file;
    EXPECT_EQ(p.model.has_normals, c.normals) << c.file;
    EXPECT_EQ(p.model.has_texture_coords, c.tex) << c.file;
    EXPECT_EQ(p.model.warnings, c.warnings) << c.file;
    EXPECT_EQ(count_of(p.log, "\n"), c.warnings) << c.file << ": " << p.log;
  }
}

TEST(Wavefront, NumbersAreReadAsFloats) {
  Parsed p;
  parse(read_file(kObjDir + "/tinyobjloader/numeric-edge-cases.obj"), &p);
  ASSERT_TRUE(p.ok);
  // v2 is the third vertex of the first face: .5 -.75 .001
  EXPECT_EQ(p.model.data[2].xyz.x, 0.5f);
  EXPECT_EQ(p.model.data[2].xyz.y, -0.75f);
  EXPECT_EQ(p.model.data[1].normal.y, 1.0f);
  EXPECT_EQ(p.model.data[3].normal.x, -0.707107f);
}

TEST(Wavefront, SmallTexts) {
  const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  struct Case {
    std::string text;
    int size;  // -1: refused
    bool normals, tex;
    const char* log;  // a line the read logs
  };
  const Case cases[] = {
      {square + "f 1 2 3\nf 1 3 4\n", 6, false, false, ""},
      {square + "f 1 2 3", 3, false, false, ""},  // no final line feed
      {"v 0 0 0\nvt 0.5 0.25\nvn 0 0 1\nf 1/1/1 1/1/1 1/1/1\n", 3, true, true, ""},
      {"v 0 0 0\nvt 0.5 0.25\nvn 0 0 1\nf 1//1 1//1 1//1\n", 3, true, false, ""},
      {"v 0 0 0\nvt 0.5 0.25\nvn 0 0 1\nf 1/1 1/1 1/1\n", 3, false, true, ""},
      {square + "\no thing\ng group\nusemtl red\nmtllib x.mtl\nf 1 2 3\n", 3, false, false,
       "m.obj:9: Warning: unrecognised definition\n"},
      {square + "vp 0.5\nf 1 2 3\n", 3, false, false, "m.obj:5: Warning: parameter space vertices not supported"},
      {square + " f 1 2 3\nf 1 2 3\n", 3, false, false, "m.obj:5: Warning: unrecognised definition"},
      {"v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1\t2 \t3\r\n", 3, false, false, ""},
      {square + "f 1 2 3\n" + std::string(1, '\0') + "f 7 8 9\n", 3, false, false, ""},
      {square + "vx 1 2 3\nf 1 2 3\n", -1, false, false, "m.obj:5: Unrecognised definition"},
      {square + "f 1 2 3\nf 1 2 3 4\n", -1, false, false, "m.obj: Sorry, only triangle faces are currently supported"},
      {square + "vn 0 0 1\nf 1//1 2//1 3//1\nf 1 2 3\n", -1, false, false,
       "m.obj: Error: missing normal in face 1, t_vertex 0"},
      {square, -1, false, false, "m.obj: Error: no faces"},
      {square + "f -1 -2 -3\n", -1, false, false, "m.obj: Error: missing vertex in face 0, vertex 0"},
      // Numbers that name nothing in the file's lists.
      {square + "f 1 5 2\n", -1, false, false, "m.obj:5: Error: face 0, vertex 1 names position 5, but there are 4"},
      {square + "vn 0 0 1\nf 1//1 2//1 3//2\n", -1, false, false,
       "m.obj:6: Error: face 0, vertex 2 names normal 2, but there are 1"},
      {square + "f 1/1 2/1 3/1\n", -1, false, false,
       "m.obj:5: Error: face 0, vertex 0 names texture coordinate 1, but there are 0"},
      {square + "f 1 99999999999999999999 2\n", -1, false, false, "names position 2147483647"},
      // A face may name a statement that comes after it.
      {"v 0 0 0\nf 1 2 3\nv 1 0 0\nv 0 1 0\n", 3, false, false, ""},
      // With several faults, the one the format checks first is logged: a
      // line that cannot be read, then a face that is not a triangle, then
      // the first refused corner in file order.
      {square + "f 0 1 2\nf 1 2 3 4\nvx\n", -1, false, false, "m.obj:7: Unrecognised definition"},
      {square + "f 0 1 2\nf 1 2 3 4\n", -1, false, false, "m.obj: Sorry, only triangle faces are currently supported"},
      {square + "f 1 2 9\nf 0 1 2\n", -1, false, false, "m.obj:5: Error: face 0, vertex 2 names position 9"},
      {square + "f 1 2 3\nf 1 2 0\nf 0 1 2\n", -1, false, false, "m.obj: Error: missing vertex in face 1, vertex 2"},
      // Malformed numbers and lines cut short.
      {"v 0 x 0\nf 1 1 1\n", -1, false, false, "m.obj:1: Error: malformed number"},
      {"v 0 1e\nf 1 1 1\n", -1, false, false, "m.obj:1: Error: malformed number"},
      {"v 0 0\nf 1 1 1\n", -1, false, false, "m.obj:1: Error: line ends before its numbers"},
      {"v 0 0 0\nvt 0.5\nf 1 1 1\n", -1, false, false, "m.obj:2: Error: line ends before its numbers"},
      {"v 0 0 0\nf 1 1a 1\n", -1, false, false, "m.obj:2: Error: malformed face corner"},
      {"v 0 0 0\nf 1/1/1/1 1 1\n", -1, false, false, "m.obj:2: Error: malformed face corner"},
      {"v 0 0 0\nv " + std::string(200, '1') + " 0 0\nf 1 1 1\n", -1, false, false,
       "m.obj:2: Error: malformed number"},
  };
  for (const Case& c : cases) {
    Parsed p;
    parse(c.text, &p);
    EXPECT_NE(p.log.find(c.log), std::string::npos) << c.text << "\nlogged: " << p.log;
    if (c.size < 0) {
      EXPECT_FALSE(p.ok) << c.text;
      EXPECT_EQ(count_of(p.log, "\n"), count_of(p.log, "Warning") + 1) << "one line says why: " << p.log;
      continue;
    }
    EXPECT_TRUE(p.ok) << c.text << "\nlogged: " << p.log;
    EXPECT_EQ(p.model.size, c.size) << c.text;
    EXPECT_EQ(p.model.has_normals, c.normals) << c.text;
    EXPECT_EQ(p.model.has_texture_coords, c.tex) << c.text;
  }
}

TEST(Wavefront, CornersFillTheirRecordsInFileOrder) {
  Parsed p;
  parse("v 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0.25 0.75\nvn 0 1 0\nvn 0 0 2\nf 3/1/2 1/1/1 2//2\n", &p);
  // The first corner has all three numbers; the third lacks a texture
  // coordinate, which the first corner made required.
  EXPECT_FALSE(p.ok);
  EXPECT_NE(p.log.find("missing texture coords in face 0, vertex 2"), std::string::npos) << p.log;
  Parsed q;
  parse("v 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0.25 0.75\nvn 0 1 0\nvn 0 0 2\nf 3/1/2 1/1/1 2/1/2\n", &q);
  ASSERT_TRUE(q.ok) << q.log;
  EXPECT_EQ(q.model.data[0].xyz.x, 7);
  EXPECT_EQ(q.model.data[0].normal.z, 2) << "normals are taken as they are";
  EXPECT_EQ(q.model.data[1].uv.v, 0.75f) << "texture coordinates are not flipped";
  EXPECT_EQ(q.model.data[2].xyz.z, 6);
  EXPECT_EQ(q.model.data[2].color.a, 1);
}

// Every prefix and many one-byte changes of real models: each is read or
// refused, never read out of bounds (the sanitizer build checks that).
TEST(Wavefront, DamagedModelsNeverReadOutOfBounds) {
  const std::string text = read_file(kObjDir + "/odedstein-meshes/cube.obj");
  ASSERT_FALSE(text.empty());
  int loaded = 0, refused = 0;
  auto attempt = [&](const std::string& t) {
    Parsed p;
    parse(t, &p);
    (p.ok ? loaded : refused) += 1;
    if (p.ok) {
      ASSERT_EQ(p.model.size % 3, 0);
      ASSERT_NE(p.model.data, nullptr);
    }
  };
  for (size_t n = 0; n <= text.size(); n += 7) attempt(text.substr(0, n));
  const char replacements[] = {'/', '-', '9', ' ', '\n', '\0', 'e', '#'};
  for (size_t i = 0; i < text.size(); i += 3) {
    for (char r : replacements) {
      std::string t = text;
      t[i] = r;
      attempt(t);
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

// A refused model costs no memory beyond its text, however many lines it
// has; an accepted one costs its records and little more.
TEST(Wavefront, MemoryFollowsTheModelNotItsLines) {
  TempDir dir;
  // 60 MB of empty faces: each is refused as it is read, and nothing of it
  // is kept. (The read once stored a record per line first: 1.5 GB.)
  const std::string path = dir.write("empty.obj", [] {
    std::string text;
    for (int i = 0; i < 30000000; ++i) text += "f\n";
    return text;
  }());
  const long file_kb = 60000000 / 1024;
  long growth = peak_growth_kb([&] {
    ZOMesh mesh;
    testing::internal::CaptureStderr();
    const bool ok = zoReadWavefrontMesh(path.c_str(), &mesh);
    const std::string log = testing::internal::GetCapturedStderr();
    if (ok || log.find("Sorry, only triangle faces are currently supported") == std::string::npos) _exit(3);
  });
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps each buffer the file is read through in quarantine,
  // and shadows what is allocated.
  const long text_kb = 3 * file_kb;
  const int shadow_share = 4;
#else
  const long text_kb = file_kb;
  const int shadow_share = 8;
#endif
  ASSERT_GE(growth, 0);
  EXPECT_LT(growth, text_kb + 16 * 1024) << "kB, for a file of " << file_kb << " kB";

  // Two million triangles of three positions: 288 MB of records, from a
  // text already in memory.
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  for (int i = 0; i < 2000000; ++i) text += "f 1 2 3\n";
  const long records_kb = static_cast<long>(sizeof(ZOVertData)) * 6000000 / 1024;
  growth = peak_growth_kb([&] {
    ZOWavefrontModel model;
    if (!zoParseWavefront(text.data(), text.size(), "m.obj", &model) || model.size != 6000000) _exit(3);
    delete[] model.data;
  });
  ASSERT_GE(growth, 0);
  EXPECT_LT(growth, records_kb + records_kb / shadow_share + 16 * 1024) << "kB, for records of " << records_kb << " kB";
}

class LoadModels : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    game_.write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    game_.write("7.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 3 2 1\n");
    game_.write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    setup();
  }
};

TEST_F(LoadModels, ReturnsMeshesByName) {
  ASSERT_EQ(run("models = zo.LoadModels({'tri', 7})"), "");
  lua_getglobal(L, "models");
  lua_getfield(L, -1, "tri");
  ZOMesh* tri = zo_expect_ZOMesh(L, -1);
  EXPECT_EQ(tri->size, 3);
  EXPECT_EQ(tri->dimensions, 3);
  EXPECT_TRUE(tri->has_normals);
  EXPECT_EQ(tri->indices, nullptr);
  EXPECT_EQ(tri->texture, nullptr);
  lua_getfield(L, -2, "7");
  EXPECT_EQ(zo_expect_ZOMesh(L, -1)->size, 6);
  lua_pop(L, 3);
  // Model meshes merge when their flags agree.
  ASSERT_EQ(run("models['7']:Merge(models['7']:Clone())"), "");
}

TEST_F(LoadModels, Errors) {
  const std::string prefix = game_.path();
  testing::internal::CaptureStderr();
  EXPECT_EQ(error("zo.LoadModels({'tri', 'quad'})"), "Unable to read model at path " + prefix + "/quad.obj");
  EXPECT_EQ(error("zo.LoadModels({'absent'})"), "Unable to read model at path " + prefix + "/absent.obj");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(prefix + "/quad.obj: Sorry, only triangle faces are currently supported"), std::string::npos)
      << log;
  EXPECT_EQ(error("zo.LoadModels({'tri', {}})"), "Expecting an array of strings.");
  EXPECT_EQ(error("zo.LoadModels()"), "Expecting at least 1 args, got 0.");
}

}  // namespace
