// Meshes: scene nodes that draw a vertex array of their own.
//
//   local quad = image:Mesh()          -- four textured corners, six indices
//   quad:Grid(4, 4)                    -- 25 vertices that can move one by one
//   local m = zo.Mesh()
//   m:SetXYZs({0, 0, 0, 1, 0, 0, 0, 1, 0}); m:SetIndices({1, 2, 3})
//   m:ComputeNormals()
//
// The vertex records stay in memory; they are packed into one interleaved GL
// buffer only when they changed and the mesh is drawn.
#pragma once

#include <cstdint>

#include "render/color.h"
#include "render/gl.h"
#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOMesh);

class ZOTexturedNode;

struct ZOVec3 {
  float x = 0, y = 0, z = 0;
  ZOVec3() = default;
  ZOVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  float length() const;
  // A vector of length 0 becomes (0, 0, 0).
  void normalise();
  void add(const ZOVec3& o);
  ZOVec3 operator-(const ZOVec3& o) const { return ZOVec3(x - o.x, y - o.y, z - o.z); }
  ZOVec3 cross(const ZOVec3& o) const;
  void zero() { x = y = z = 0; }
};

struct ZOTexCoord {
  float u = 0, v = 0;
};

// One vertex; every record carries all four parts, the mesh's flags say
// which of them are drawn.
struct ZOVertData {
  ZOVec3 xyz;
  ZOColor color;
  ZOVec3 normal;
  ZOTexCoord uv;
};

// Indices are 16 bits wide: an indexed mesh addresses at most this many vertices.
constexpr int kZOMaxIndexedVertices = 65536;
// Any mesh holds at most this many vertices: 3 GiB of records and at most
// 1.5 GiB packed, far more than a frame can draw, and small enough that
// every count and byte size derived from it fits its type.
constexpr int kZOMaxVertices = 1 << 26;

class ZOMesh : public ZOSceneNode {
 public:
  // The empty mesh of zo.Mesh().
  ZOMesh();
  // The general form: takes over `data` (new[]'d, `size` records), no indices.
  ZOMesh(int dimensions, bool colors, bool normals, bool texture_coords, ZOTexturedNode* texture,
         ZODrawMode mode, ZOVertData* data, int size);
  // The four corners of a textured node, indexed as two triangles. The
  // caller adds the script reference to the node (texture_ref).
  explicit ZOMesh(ZOTexturedNode* node);
  // Frees the records and indices and deletes the GL buffer; the texture
  // node is only referenced.
  ~ZOMesh() override;
  void draw() override;

  // A deep copy with a buffer of its own (created at its first draw). The
  // caller adds the reference to the texture node.
  void copy_from(const ZOMesh& other);
  // Makes this mesh the general form above, freeing what it held.
  void reset(int dimensions, bool colors, bool normals, bool texture_coords, ZOTexturedNode* texture,
             ZODrawMode mode, ZOVertData* data, int size);

  // Bytes per packed vertex.
  int compute_stride() const;
  // `size` packed vertices, new[]'d; the caller deletes them.
  uint8_t* generate_vbo_data() const;
  void ensure_vb_uptodate();
  void ensure_bb_uptodate();

  // Vertex-count changes keep the common prefix; new records are default.
  void resize(int new_size);
  void resize_indices(int count);
  // Null on success, else the script error text.
  const char* merge(const ZOMesh& other);
  const char* grid(int rows, int columns);
  void stretch(float px, float py, float pz, float left, float right, float down, float up, float back,
               float front);
  void shift(float dx, float dy, float dz);
  // Smooth normals over the triangles (the index list, or consecutive vertex
  // triples when there is none).
  void compute_normals();
  void print() const;
  // Call after any change of the index list.
  void indices_changed();

  int dimensions;
  bool has_colors;
  bool has_normals;
  bool has_texture_coords;
  ZOTexturedNode* texture;  // not owned, may be null
  int texture_ref;          // -2 when there is none
  ZODrawMode draw_mode;
  ZOVertData* data;  // owned, may be null
  int size;
  unsigned vertbuf;
  bool vb_dirty;
  float bb_left, bb_right, bb_bottom, bb_top, bb_back, bb_front;
  bool bb_dirty;
  uint16_t* indices;  // owned, may be null
  int num_indices;
  // The greatest stored index; drawing skips a mesh whose indices reach past
  // its vertices (the vertex list can shrink after the indices were set).
  int max_index;
};

// Packing of single components, as the vertex buffer holds them (colours
// with zoPackColor, render/color_bytes.h).
int8_t zoPackNormal(float n);
int16_t zoPackTexCoord(float t);

// The `Mesh` method of textured nodes.
int zo_TexturedNode_Mesh(lua_State* L);
