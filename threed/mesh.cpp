/*
 * Keeps a mesh's vertices and indices in memory, packs them into a GL vertex buffer for drawing,
 * and gives Lua methods to edit them. Edits only mark what they made stale: vb_dirty for the
 * packed buffer, bb_dirty for the bounding box, and a max_index of -1 for the largest index.
 * draw() and the ensure_ methods recompute these when needed. merge() and grid() report problems
 * as a message, which the script methods raise as a Lua error. The mesh owns its arrays and buffer
 * but only borrows the texture node, which a Lua reference keeps alive.
 */
#include "threed/mesh.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/util.h"
#include "image/textured_node.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "render/color_bytes.h"
#include "render/vertex_arrays.h"

ZO_TYPE(ZOMesh, "zo.Mesh", "zo.SceneNode");

float ZOVec3::length() const { return std::sqrt(x * x + y * y + z * z); }

// A zero length, as left by a degenerate triangle, yields the zero vector, where dividing would
// yield NaN.
void ZOVec3::normalise() {
  float len = length();
  if (len == 0) {
    zero();
    return;
  }
  x /= len;
  y /= len;
  z /= len;
}

void ZOVec3::add(const ZOVec3& o) {
  x += o.x;
  y += o.y;
  z += o.z;
}

// Right-handed: the x axis crossed with the y axis gives (0, 0, 1).
ZOVec3 ZOVec3::cross(const ZOVec3& o) const {
  return ZOVec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
}

// Truncation toward zero of a value already clamped to the target's range
// (out-of-range components are clamped rather than wrapped; NaN packs as 0).
static long truncate_clamped(double v, long lo, long hi) {
  // Only NaN differs from itself. It must be caught first: it would pass both range checks, and
  // converting it to an integer is undefined.
  if (!(v == v)) return 0;
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<long>(v);
}

// 1.0 packs as 127, -1.0 as -127, and 0.5 as 63 because 63.5 is truncated.
int8_t zoPackNormal(float n) { return static_cast<int8_t>(truncate_clamped(n * 127.0, -128, 127)); }
// 8192 steps per unit, so 1.0 packs as 8192. The range runs from -4 to just under 4, and
// coordinates beyond it are clamped.
int16_t zoPackTexCoord(float t) { return static_cast<int16_t>(truncate_clamped(8192 * t, -32768, 32767)); }

ZOMesh::ZOMesh()
    : dimensions(2), has_colors(false), has_normals(false), has_texture_coords(false), texture(nullptr),
      texture_ref(-2), draw_mode(ZO_DRAW_TRIANGLES), data(nullptr), size(0), vertbuf(0), vb_dirty(false),
      bb_left(0), bb_right(0), bb_bottom(0), bb_top(0), bb_back(0), bb_front(0), bb_dirty(false),
      indices(nullptr), num_indices(0), max_index(-1) {}

// The default constructor runs first, so reset() finds null pointers to free. The mesh takes over
// data_, which must come from new[].
ZOMesh::ZOMesh(int dimensions_, bool colors, bool normals, bool texture_coords, ZOTexturedNode* texture_,
               ZODrawMode mode, ZOVertData* data_, int size_)
    : ZOMesh() {
  reset(dimensions_, colors, normals, texture_coords, texture_, mode, data_, size_);
}

// Makes an indexed quad from the node's four corners, two floats each. The node stores texture
// coordinates as integers in steps of 1/8192.
ZOMesh::ZOMesh(ZOTexturedNode* node) : ZOMesh() {
  has_texture_coords = true;
  texture = node;
  data = new ZOVertData[4];
  size = 4;
  for (int i = 0; i < 4; ++i) {
    data[i].xyz = ZOVec3(node->world_vertices[2 * i], node->world_vertices[2 * i + 1], 0);
    data[i].uv.u = node->tex_coords[2 * i] / 8192.0f;
    data[i].uv.v = node->tex_coords[2 * i + 1] / 8192.0f;
  }
  // Two triangles that share the edge between corners 0 and 2, which relies on the corners going
  // round the quad in order.
  static const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  indices = new uint16_t[6];
  std::copy(quad, quad + 6, indices);
  num_indices = 6;
  max_index = 3;
  // Entries 0 and 1 are the first corner, 2 is the x of the second and 5 the y of the third.
  // bb_dirty stays false, so this box is used until an edit marks it stale.
  bb_left = node->world_vertices[0];
  bb_bottom = node->world_vertices[1];
  bb_right = node->world_vertices[2];
  bb_top = node->world_vertices[5];
  vb_dirty = true;
}

ZOMesh::~ZOMesh() {
  delete[] data;
  delete[] indices;
  if (vertbuf) zoDeleteVertBuffer(vertbuf);
}

// Takes ownership of data_, which may be the array the mesh already holds; the check keeps that
// one from being freed. Indices are dropped, while the GL buffer is kept and refilled at the next
// draw.
void ZOMesh::reset(int dimensions_, bool colors, bool normals, bool texture_coords, ZOTexturedNode* texture_,
                   ZODrawMode mode, ZOVertData* data_, int size_) {
  if (data != data_) delete[] data;
  delete[] indices;
  dimensions = dimensions_;
  has_colors = colors;
  has_normals = normals;
  has_texture_coords = texture_coords;
  texture = texture_;
  draw_mode = mode;
  data = data_;
  size = size_;
  indices = nullptr;
  num_indices = 0;
  max_index = -1;
  vb_dirty = bb_dirty = true;
}

// Meant for a newly made mesh, since it overwrites the pointers without freeing what they held.
// The texture's Lua reference is not copied; push_clone adds one for the copy.
void ZOMesh::copy_from(const ZOMesh& o) {
  dimensions = o.dimensions;
  has_colors = o.has_colors;
  has_normals = o.has_normals;
  has_texture_coords = o.has_texture_coords;
  texture = o.texture;
  draw_mode = o.draw_mode;
  size = o.size;
  data = nullptr;
  if (o.data) {
    data = new ZOVertData[std::max(o.size, 1)];
    std::copy(o.data, o.data + o.size, data);
  }
  bb_left = o.bb_left;
  bb_right = o.bb_right;
  bb_bottom = o.bb_bottom;
  bb_top = o.bb_top;
  bb_back = o.bb_back;
  bb_front = o.bb_front;
  bb_dirty = o.bb_dirty;
  if (o.indices && o.num_indices > 0) {
    indices = new uint16_t[o.num_indices];
    std::copy(o.indices, o.indices + o.num_indices, indices);
    num_indices = o.num_indices;
  }
  max_index = o.max_index;
  // The copy gets its own buffer when first drawn. With a shared one, the first mesh destroyed
  // would delete the buffer under the other.
  vertbuf = 0;
  vb_dirty = true;
}

// --- Packing and drawing ---------------------------------------------------------

int ZOMesh::compute_stride() const {
  // Each part takes whole units of 4 bytes: one float per dimension, four colour bytes, three
  // normal bytes and one of padding, or two 16-bit texture coordinates. A 2D textured mesh needs 4
  // * (2 + 1) = 12 bytes per vertex, a 3D one with everything 24.
  return 4 * (dimensions + (has_colors ? 1 : 0) + (has_normals ? 1 : 0) + (has_texture_coords ? 1 : 0));
}

// Interleaves the vertices as position, colour, normal, texture coordinate, leaving out what the
// mesh lacks. draw() works out its offsets in the same order, so the two must change together. The
// caller frees the result with delete[].
uint8_t* ZOMesh::generate_vbo_data() const {
  const int stride = compute_stride();
  // The trailing parentheses zero the array, which gives the padding byte after each normal a
  // defined value.
  auto* out = new uint8_t[static_cast<size_t>(stride) * std::max(size, 1)]();
  for (int i = 0; i < size; ++i) {
    const ZOVertData& v = data[i];
    uint8_t* p = out + static_cast<size_t>(i) * stride;
    const float xyz[3] = {v.xyz.x, v.xyz.y, v.xyz.z};
    std::memcpy(p, xyz, 4 * dimensions);
    p += 4 * dimensions;
    if (has_colors) {
      p[0] = zoPackColor(v.color.r);
      p[1] = zoPackColor(v.color.g);
      p[2] = zoPackColor(v.color.b);
      p[3] = zoPackColor(v.color.a);
      p += 4;
    }
    if (has_normals) {
      p[0] = static_cast<uint8_t>(zoPackNormal(v.normal.x));
      p[1] = static_cast<uint8_t>(zoPackNormal(v.normal.y));
      p[2] = static_cast<uint8_t>(zoPackNormal(v.normal.z));
      p += 4;
    }
    if (has_texture_coords) {
      const int16_t uv[2] = {zoPackTexCoord(v.uv.u), zoPackTexCoord(v.uv.v)};
      std::memcpy(p, uv, 4);
    }
  }
  return out;
}

// The buffer is created at the first draw rather than in the constructor, so a mesh can be built
// and edited without touching GL. An unchanged mesh is not uploaded again.
void ZOMesh::ensure_vb_uptodate() {
  if (!vertbuf) vertbuf = zoGenVertBuffer();
  if (!vb_dirty) return;
  zoBindVertBuffer(vertbuf);
  uint8_t* packed = generate_vbo_data();
  zoStaticVertBufferData(static_cast<long>(size) * compute_stride(), packed);
  delete[] packed;
  vb_dirty = false;
}

// A byte offset into the bound vertex buffer, as the pointer wrappers take it.
static const void* offset(int bytes) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(bytes)); }

void ZOMesh::draw() {
  if (!data || size <= 0) return;
  if (num_indices > 0) {
    // The scan for the largest index is repeated only after the indices have changed.
    if (max_index < 0) max_index = *std::max_element(indices, indices + num_indices);
    // Stale indices would make GL read past the buffer.
    if (max_index >= size) return;
  }
  ensure_vb_uptodate();
  ZOVertexArrays a;
  a.buffer = vertbuf;
  a.stride = compute_stride();
  a.dimensions = dimensions;
  a.vertices = offset(0);
  int at = 4 * dimensions;
  if (has_colors) {
    a.colors = true;
    a.color_pointer = offset(at);
    at += 4;
  }
  if (has_normals) {
    a.normals = true;
    a.normal_pointer = offset(at);
    at += 4;
  }
  // Texture coordinates come last in the packed vertex, so leaving them unused when there is no
  // texture moves no other offset.
  if (texture && has_texture_coords) {
    a.textured = true;
    a.texture = texture->texture();
    a.tex_coords = offset(at);
  }
  a.mode = draw_mode;
  if (num_indices > 0) {
    a.count = num_indices;
    a.indices = indices;
  } else {
    a.count = size;
  }
  zoDrawVertexArrays(a);
}

// Starts from the first vertex and widens the box over the rest; an empty mesh gets a box of
// zeros. Without data the flag stays set and the old box remains.
void ZOMesh::ensure_bb_uptodate() {
  if (!data || !bb_dirty) return;
  if (size < 1) {
    bb_left = bb_right = bb_bottom = bb_top = bb_back = bb_front = 0;
  } else {
    bb_left = bb_right = data[0].xyz.x;
    bb_bottom = bb_top = data[0].xyz.y;
    bb_back = bb_front = data[0].xyz.z;
    for (int i = 1; i < size; ++i) {
      const ZOVec3& p = data[i].xyz;
      // The else is enough because right is never less than left, so one value cannot lie beyond
      // both.
      if (p.x > bb_right) bb_right = p.x;
      else if (p.x < bb_left) bb_left = p.x;
      if (p.y > bb_top) bb_top = p.y;
      else if (p.y < bb_bottom) bb_bottom = p.y;
      if (p.z > bb_front) bb_front = p.z;
      else if (p.z < bb_back) bb_back = p.z;
    }
  }
  bb_dirty = false;
}

// --- Editing -------------------------------------------------------------------

void ZOMesh::resize(int new_size) {
  // Returns without setting the dirty flags, so callers that go on to overwrite vertices set them
  // themselves.
  if (new_size == size && data) return;
  auto* grown = new ZOVertData[std::max(new_size, 1)];
  // Shrinking drops the vertices at the end but leaves the indices alone. draw() then refuses to
  // draw if one of them points past the new size.
  if (data) std::copy(data, data + std::min(size, new_size), grown);
  delete[] data;
  data = grown;
  size = new_size;
  vb_dirty = bb_dirty = true;
}

void ZOMesh::resize_indices(int count) {
  // The parentheses zero the new entries, so those not yet filled in refer to vertex 0.
  auto* grown = new uint16_t[std::max(count, 1)]();
  if (indices) std::copy(indices, indices + std::min(num_indices, count), grown);
  delete[] indices;
  indices = grown;
  num_indices = count;
  indices_changed();
}

void ZOMesh::indices_changed() { max_index = -1; }

// Moves the parts on either side of the point (px, py, pz) apart. With px = 5, left = 1 and right
// = 2, a vertex at x = 3 goes to 2 and one at x = 5 goes to 7, since a vertex level with the point
// counts as the upper side.
void ZOMesh::stretch(float px, float py, float pz, float left, float right, float down, float up, float back,
                     float front) {
  for (int i = 0; i < size; ++i) {
    ZOVec3& p = data[i].xyz;
    if (px > p.x) p.x -= left;
    else p.x += right;
    if (py > p.y) p.y -= down;
    else p.y += up;
    if (pz > p.z) p.z -= back;
    else p.z += front;
  }
  vb_dirty = bb_dirty = true;
}

void ZOMesh::shift(float dx, float dy, float dz) {
  for (int i = 0; i < size; ++i) data[i].xyz.add(ZOVec3(dx, dy, dz));
  vb_dirty = bb_dirty = true;
}

// Appends the other mesh's vertices and indices to this one. Every check comes before the first
// change, so a refused merge leaves the mesh as it was.
const char* ZOMesh::merge(const ZOMesh& o) {
  if (dimensions != o.dimensions) return "Mesh merge error: incompatible dimensions";
  if (has_colors != o.has_colors) return "Mesh merge error: one has colors, the other doesn't";
  if (has_normals != o.has_normals) return "Mesh merge error: one has normals, the other doesn't";
  if (has_texture_coords != o.has_texture_coords)
    return "Mesh merge error: one has texture coords, the other doesn't";
  if ((indices != nullptr) != (o.indices != nullptr))
    return "Mesh merge error: either both or none should have indices";
  const long total = static_cast<long>(size) + o.size;
  // Indices of the appended part are raised by this mesh's count: they must
  // still fit in 16 bits, never wrap round onto other vertices.
  if (indices && total > kZOMaxIndexedVertices)
    return "Mesh merge error: more than 65536 vertices in an indexed mesh";
  if (total > kZOMaxVertices) return "Mesh merge error: more than 67108864 vertices in a mesh";
  if (static_cast<long>(num_indices) + o.num_indices > INT_MAX) return "Mesh merge error: too many indices";
  // Copied first because `o` may be this mesh, whose size and num_indices change below.
  const int a = size, other_size = o.size, other_num = o.num_indices;
  if (other_size > 0 && o.data) {
    auto* joined = new ZOVertData[total];
    if (data) std::copy(data, data + a, joined);
    std::copy(o.data, o.data + other_size, joined + a);  // o may be this mesh
    delete[] data;
    data = joined;
    size = static_cast<int>(total);
  }
  if (o.indices && other_num > 0) {
    auto* joined = new uint16_t[num_indices + other_num];
    std::copy(indices, indices + num_indices, joined);
    // With 4 vertices here, index 2 of the other mesh becomes 6. The old array is still in place
    // during the loop, so merging a mesh with itself reads valid indices.
    for (int i = 0; i < other_num; ++i) joined[num_indices + i] = static_cast<uint16_t>(o.indices[i] + a);
    delete[] indices;
    indices = joined;
    num_indices += other_num;
    indices_changed();
  }
  vb_dirty = bb_dirty = true;
  return nullptr;
}

// Replaces the mesh by n rows and m columns of cells over its bounding box, with the node's
// texture spread across them. Neighbouring cells share vertices: 2 rows of 3 cells take 3 * 4 = 12
// vertices and 6 * 2 * 3 = 36 indices.
const char* ZOMesh::grid(int n, int m) {
  if (dimensions != 2) return "Mesh must be 2D";
  if (has_colors) return "Mesh may not have colors";
  if (has_normals) return "Mesh may not have normals";
  if (!has_texture_coords || !texture) return "Mesh must have a texture";
  if (n < 1 || m < 1) return "Grid needs at least one row and one column";
  // Multiplied as long, so large counts are refused here before the int arithmetic below.
  if ((static_cast<long>(n) + 1) * (m + 1) > kZOMaxIndexedVertices)
    return "Grid has more than 65536 vertices";
  if (!data) return nullptr;
  const int count = (n + 1) * (m + 1);
  delete[] indices;
  indices = new uint16_t[6 * n * m];
  num_indices = 0;
  indices_changed();
  draw_mode = ZO_DRAW_TRIANGLES;
  // The box has to be brought up to date while the old vertices still exist; they are freed a few
  // lines on.
  ensure_bb_uptodate();
  const float L = bb_left, R = bb_right, B = bb_bottom, T = bb_top;
  const int16_t* tc = texture->tex_coords;
  const float sL = tc[0] / 8192.0f, sR = tc[2] / 8192.0f, tB = tc[1] / 8192.0f, tT = tc[5] / 8192.0f;
  delete[] data;
  data = new ZOVertData[count];
  size = count;
  const float dx = (R - L) / m, dy = (T - B) / n, ds = (sR - sL) / m, dt = (tT - tB) / n;
  int v = 0;
  float y = B, t = tB;
  for (int r = 0; r <= n; ++r) {
    float x = L, s = sL;
    for (int c = 0; c <= m; ++c, ++v) {
      data[v].xyz = ZOVec3(x, y, 0);
      data[v].uv.u = s;
      data[v].uv.v = t;
      // Vertices in the last row and column start no cell. With m = 3, vertex 0 makes the
      // triangles 0, 4, 1 and 1, 4, 5, where 4 and 5 lie in the next row.
      if (c < m && r < n) {
        const int cell[6] = {v, v + m + 1, v + 1, v + 1, v + m + 1, v + m + 2};
        for (int k : cell) indices[num_indices++] = static_cast<uint16_t>(k);
      }
      // The last column takes the exact right edge, because adding dx repeatedly gathers rounding
      // errors. The last row does the same with the top edge.
      if (c == m - 1) {
        x = R;
        s = sR;
      } else {
        x += dx;
        s += ds;
      }
    }
    if (r == n - 1) {
      y = T;
      t = tT;
    } else {
      y += dy;
      t += dt;
    }
  }
  vb_dirty = bb_dirty = true;
  return nullptr;
}

// Gives each vertex the average direction of the faces that use it. A cross product is as long as
// twice the triangle's area, so adding the raw products lets larger faces count for more. The
// vertices or indices are read as separate triangles whatever draw_mode says, and one or two left
// over are ignored.
void ZOMesh::compute_normals() {
  if (size == 0 || !data) return;
  for (int i = 0; i < size; ++i) data[i].normal.zero();
  auto face = [this](int i0, int i1, int i2) {
    // Skips triangles whose indices are out of date and point past the vertices.
    if (i0 >= size || i1 >= size || i2 >= size) return;
    const ZOVec3 &a = data[i0].xyz, &b = data[i1].xyz, &c = data[i2].xyz;
    const ZOVec3 n = (b - a).cross(c - a);
    data[i0].normal.add(n);
    data[i1].normal.add(n);
    data[i2].normal.add(n);
  };
  if (indices && num_indices > 0) {
    for (int i = 0; i + 2 < num_indices; i += 3) face(indices[i], indices[i + 1], indices[i + 2]);
  } else {
    // An unindexed triangle list: consecutive vertex triples.
    for (int i = 0; i + 2 < size; i += 3) face(i, i + 1, i + 2);
  }
  for (int i = 0; i < size; ++i) data[i].normal.normalise();
  // This can make each packed vertex 4 bytes longer, so the buffer has to be packed again.
  has_normals = true;
  vb_dirty = true;
}

// Indices are shown as stored, counted from 0, while SetIndices takes them counted from 1.
void ZOMesh::print() const {
  std::printf("%s", dimensions == 2 ? "     X     Y" : "     X     Y     Z");
  if (has_colors) std::printf("  R  G  B  A");
  if (has_normals) std::printf("    NX    NY    NZ");
  if (has_texture_coords) std::printf("     U     V");
  std::printf("\n");
  if (!data) {
    std::printf("NO DATA\n");
  } else {
    for (int i = 0; i < size; ++i) {
      const ZOVertData& v = data[i];
      if (dimensions == 2) std::printf(" %5.2f %5.2f", v.xyz.x, v.xyz.y);
      else std::printf(" %5.2f %5.2f %5.2f", v.xyz.x, v.xyz.y, v.xyz.z);
      if (has_colors) std::printf(" %1.2f %1.2f %1.2f %1.2f", v.color.r, v.color.g, v.color.b, v.color.a);
      if (has_normals) std::printf(" %5.2f %5.2f %5.2f", v.normal.x, v.normal.y, v.normal.z);
      if (has_texture_coords) std::printf(" %5.2f %5.2f", v.uv.u, v.uv.v);
      std::printf("\n");
    }
  }
  if (indices) {
    std::printf("indices = [");
    for (int i = 0; i < num_indices; ++i) std::printf("%d, ", indices[i]);
    std::printf("]\n");
  } else {
    std::printf("NO INDICES\n");
  }
  std::fflush(stdout);
}

// --- Script methods --------------------------------------------------------------

// Pushes a new mesh copied from the one at `index`, referring to the same texture node.
static ZOMesh* push_clone(lua_State* L, int index) {
  // `index` must count from the bottom of the stack, since the new mesh is pushed above it and a
  // negative index would then mean another slot.
  ZOMesh* src = zo_expect_ZOMesh(L, index);
  auto* copy = zoLuaNew<ZOMesh>(L, &ZOMesh_type_def);
  copy->copy_from(*src);
  if (src->texture) {
    // zoLuaGetRef puts the texture node above the copy; resetting the top afterwards leaves the
    // copy as the result. With a reference of its own, the copy keeps the node alive even after
    // the original is collected.
    const int at = lua_gettop(L);
    zoLuaGetRef(L, index, src->texture_ref);
    copy->texture_ref = zoLuaAddRef(L, at, -1);
    lua_settop(L, at);
  }
  return copy;
}

static int zo_Mesh_Clone(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  push_clone(L, 1);
  return 1;
}

static int zo_Mesh_Stretch(lua_State* L) {
  zoLuaCheckNArgs(L, 10);
  ZOMesh* mesh = zo_expect_ZOMesh(L, 1);
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = zoArgFloat(L, i + 2);
  mesh->stretch(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  // Leaves only the mesh on the stack and returns it, so that script calls can be chained.
  lua_settop(L, 1);
  return 1;
}

static int zo_Mesh_Shift(lua_State* L) {
  zoLuaCheckNArgs(L, 4);
  ZOMesh* mesh = zo_expect_ZOMesh(L, 1);
  mesh->shift(zoArgFloat(L, 2), zoArgFloat(L, 3), zoArgFloat(L, 4));
  lua_settop(L, 1);
  return 1;
}

static int zo_Mesh_Merge(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOMesh* mesh = zo_expect_ZOMesh(L, 1);
  ZOMesh* other = zo_expect_ZOMesh(L, 2);
  if (const char* error = mesh->merge(*other)) return luaL_error(L, "%s", error);
  lua_settop(L, 1);
  return 1;
}

static int zo_Mesh_Grid(lua_State* L) {
  zoLuaCheckNArgs(L, 3);
  ZOMesh* mesh = zo_expect_ZOMesh(L, 1);
  lua_Integer rows = zoArgInteger(L, 2), columns = zoArgInteger(L, 3);
  // Clamped before narrowing, so that a huge count cannot wrap to a small valid one. Both limits
  // are still refused by grid(): 1 << 20 as too many vertices, -1 as less than one.
  int n = static_cast<int>(std::max<lua_Integer>(std::min<lua_Integer>(rows, 1 << 20), -1));
  int m = static_cast<int>(std::max<lua_Integer>(std::min<lua_Integer>(columns, 1 << 20), -1));
  if (const char* error = mesh->grid(n, m)) return luaL_error(L, "%s", error);
  lua_settop(L, 1);
  return 1;
}

// The length of the array at argument 2.
static int expect_array(lua_State* L) { return zoArgArray(L, 2, "Expecting a table in argument 2"); }

// Element i (one-based) of the array at argument 2.
static double element(lua_State* L, int i) { return zoArgElement(L, 2, i); }

// Sets the vertex count to exactly half the list's length, so a shorter list shrinks the mesh; 6
// numbers give 3 vertices. SetXYZs and SetRGBs only ever grow it.
static int zo_Mesh_SetXYs(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOMesh* mesh = zo_expect_ZOMesh(L, 1);
  int len = expect_array(L);
  if (len % 2 != 0) return luaL_error(L, "table should have even length (in fact %d)", len);
  mesh->resize(len / 2);
  mesh->vb_dirty = mesh->bb_dirty = true;
  for (int i = 0; i < len / 2; ++i) {
    mesh->data[i].xyz.x = static_cast<float>(element(L, 2 * i + 1));
    mesh->data[i].xyz.y = static_cast<float>(element(L, 2 * i + 2));
  }
  return 0;
}

// Grows the mesh to `count` vertices if it has fewer.
static void grow(ZOMesh* mesh, int count) {
  // A mesh without data is resized even when the count is 0, so data is never null afterwards.
  if (count > mesh->size || !mesh->data) mesh->resize(std::max(count, mesh->size));
}

static int zo_Mesh_SetXYZs(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOMesh* mesh = zo_expect_ZOMesh(L, 1);
  int len = expect_array(L);
  if (len % 3 != 0) return luaL_error(L, "table should have length divisible by 3 (in fact %d)", len);
  // Turns a 2D mesh into a 3D one, which changes the packed layout. Vertices beyond the end of the
  // list keep their coordinates.
  mesh->dimensions = 3;
  grow(mesh, len / 3);
  mesh->vb_dirty = mesh->bb_dirty = true;
  for (int i = 0; i < len / 3; ++i) {
    ZOVec3& p = mesh->data[i].xyz;
    p.x = static_cast<float>(element(L, 3 * i + 1));
    p.y = static_cast<float>(element(L, 3 * i + 2));
    p.z = static_cast<float>(element(L, 3 * i + 3));
  }
  return 0;
}

static int zo_Mesh_SetRGBs(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOMesh* mesh = zo_expect_ZOMesh(L, 1);
  int len = expect_array(L);
  if (len % 3 != 0) return luaL_error(L, "table should have length divisible by 3 (in fact %d)", len);
  // Colours are packed from now on for every vertex, including those the list does not reach.
  // Alpha is left as it was.
  mesh->has_colors = true;
  grow(mesh, len / 3);
  mesh->vb_dirty = true;
  for (int i = 0; i < len / 3; ++i) {
    ZOColor& c = mesh->data[i].color;
    c.r = static_cast<float>(element(L, 3 * i + 1));
    c.g = static_cast<float>(element(L, 3 * i + 2));
    c.b = static_cast<float>(element(L, 3 * i + 3));
  }
  return 0;
}

// Entries are one-based vertex numbers, at most 65000 whatever the size.
static constexpr int kMaxIndexEntry = 65000;

static int zo_Mesh_SetIndices(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOMesh* mesh = zo_expect_ZOMesh(L, 1);
  int len = expect_array(L);
  // Every entry is checked before any is stored: a refused list leaves the
  // mesh's triangles as they were.
  for (int i = 0; i < len; ++i) {
    double v = element(L, i + 1);
    // Written as a negated range check so that NaN, which fails every comparison, is refused as
    // well.
    if (!(v >= 1 && v <= mesh->size && v <= kMaxIndexEntry)) {
      int shown = v >= INT_MAX ? INT_MAX : v <= INT_MIN ? INT_MIN : static_cast<int>(v);
      return luaL_error(L, "Invalid index: %d", shown);
    }
  }
  // The array only grows. A shorter list replaces the first entries and leaves the later ones in
  // place.
  if (len > mesh->num_indices) mesh->resize_indices(len);
  // resize_indices() does this too, but it is skipped when the list fits, and a stale maximum
  // would mislead the check in draw().
  mesh->indices_changed();
  for (int i = 0; i < len; ++i) mesh->indices[i] = static_cast<uint16_t>(static_cast<int>(element(L, i + 1)) - 1);
  return 0;
}

static int zo_Mesh_ComputeNormals(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zo_expect_ZOMesh(L, 1)->compute_normals();
  return 0;
}

static int zo_Mesh_Print(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  zo_expect_ZOMesh(L, 1)->print();
  return 0;
}

int zo_TexturedNode_Mesh(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  ZOTexturedNode* node = zo_expect_ZOTexturedNode(L, 1);
  auto* mesh = zoLuaNew<ZOMesh>(L, &ZOMesh_type_def, node);
  // Ties the node at position 1 to the new mesh on top of the stack, so the node is not collected
  // while the mesh still points to it.
  mesh->texture_ref = zoLuaAddRef(L, -1, 1);
  return 1;
}

ZO_METHOD(ZOMesh, Clone, zo_Mesh_Clone);
ZO_METHOD(ZOMesh, Stretch, zo_Mesh_Stretch);
ZO_METHOD(ZOMesh, Shift, zo_Mesh_Shift);
ZO_METHOD(ZOMesh, Merge, zo_Mesh_Merge);
ZO_METHOD(ZOMesh, Grid, zo_Mesh_Grid);
ZO_METHOD(ZOMesh, SetXYs, zo_Mesh_SetXYs);
ZO_METHOD(ZOMesh, SetXYZs, zo_Mesh_SetXYZs);
ZO_METHOD(ZOMesh, SetRGBs, zo_Mesh_SetRGBs);
ZO_METHOD(ZOMesh, SetIndices, zo_Mesh_SetIndices);
ZO_METHOD(ZOMesh, ComputeNormals, zo_Mesh_ComputeNormals);
ZO_METHOD(ZOMesh, Print, zo_Mesh_Print);

// Textured nodes turn into meshes here, where meshes are known.
ZO_METHOD(ZOTexturedNode, Mesh, zo_TexturedNode_Mesh);
