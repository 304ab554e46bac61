/*
 * Gives scripts blocks of float rows and a scene node that draws them as vertices. A vector is
 * built from a table or from a row and column count, then filled column by column or with image
 * quads. The draw node keeps a pointer to the vector and offsets into its rows; init turns the
 * script's column numbers into offsets, and draw checks them again before it points the vertex
 * arrays at the vector's own memory. Later changes to the rows therefore show without rebuilding
 * the node.
 */
#include "image/vector.h"

#include <climits>
#include <new>

#include "base/random.h"
#include "object/arguments.h"
#include "object/binding.h"
#include "render/vertex_arrays.h"

ZO_TYPE(ZOVector, "zo.VectorImpl", "zo.Object");
ZO_TYPE(ZODrawVector, "zo.DrawVector", "zo.SceneNode");

unsigned zoNodeTexture(ZOTexturedNode* node) {
  if (zoIsDestroyed(node)) return 0;  // finalised in the same collection as its user
  // An image draws from its atlas, so its own texture_id is not consulted, and an image without an
  // atlas gives 0.
  if (auto* image = dynamic_cast<ZOImage*>(node)) return image->atlas ? image->atlas->texture() : 0;
  return node->texture_id;
}

ZOVector::~ZOVector() { delete[] data; }

void ZOVector::init(lua_State* L) { luaL_error(L, "Don't create a vector directly. Use zo.Vector instead."); }

// A zero-filled vector in a new userdata on the stack; a Lua error when it
// cannot be had.
static ZOVector* new_vector(lua_State* L, lua_Integer rows, lua_Integer columns) {
  if (rows < 0 || columns < 0) luaL_error(L, "Invalid arguments");
  // Dividing avoids overflowing the product: with 3 columns, up to 715827882 rows pass. The test
  // for columns above 0 also keeps the division from dividing by zero.
  if (columns > 0 && rows > INT_MAX / columns) luaL_error(L, "Vector too large");
  float* data = nullptr;
  // A vector with no rows or no columns keeps a null data pointer, which delete[] accepts.
  if (rows * columns > 0) {
    data = new (std::nothrow) float[rows * columns]();
    if (!data) luaL_error(L, "Vector too large");
  }
  // From here the userdata owns the rows, even if a later error leaves it to
  // the collector.
  ZOVector* v = zoLuaNew<ZOVector>(L, &ZOVector_type_def);
  v->data = data;
  v->size = static_cast<int>(rows);
  v->stride = static_cast<int>(columns);
  return v;
}

// The first row sets the column count for the whole vector. A shorter later row fails, since its
// missing entry is nil: {{1, 2}, {3}} stops at row 2, column 2. Extra entries in a longer row are
// ignored.
static int vector_from_table(lua_State* L) {
  const int rows = static_cast<int>(lua_objlen(L, 1));
  int columns = 0;
  if (rows > 0) {
    lua_rawgeti(L, 1, 1);
    if (!lua_istable(L, -1)) return luaL_error(L, "Expecting an array of arrays");
    columns = static_cast<int>(lua_objlen(L, -1));
    lua_pop(L, 1);
  }
  ZOVector* v = new_vector(L, rows, columns);
  for (int i = 0; i < rows; ++i) {
    lua_rawgeti(L, 1, i + 1);
    if (!lua_istable(L, -1)) return luaL_error(L, "Expecting an array of arrays");
    float* row = v->row(i);
    for (int j = 0; j < columns; ++j) {
      lua_rawgeti(L, -1, j + 1);
      // The type is compared directly because lua_isnumber would also accept a string such as
      // "12".
      if (lua_type(L, -1) != LUA_TNUMBER)
        return luaL_error(L, "Expecting a number in row %d, column %d", i + 1, j + 1);
      row[j] = static_cast<float>(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  // Each row and number has been popped again, so the new vector is on top of the stack as the
  // result.
  return 1;
}

int zo_Vector(lua_State* L) {
  int n = zoLuaCheckNArgs(L, 1);
  if (n == 1 && lua_istable(L, 1)) return vector_from_table(L);
  if (n == 2 && lua_type(L, 1) == LUA_TNUMBER && lua_type(L, 2) == LUA_TNUMBER) {
    new_vector(L, lua_tointeger(L, 1), lua_tointeger(L, 2));
    return 1;
  }
  return luaL_error(L, "Invalid arguments");
}

// A one-based column number of `v` at `index`, returned zero-based.
static int expect_column(lua_State* L, int index, const ZOVector* v) {
  lua_Integer column = zoArgInteger(L, index);
  // The range is tested on the lua_Integer itself, before it is narrowed to int.
  if (column < 1 || column > v->stride) luaL_error(L, "Invalid column: %d", static_cast<int>(column));
  return static_cast<int>(column - 1);
}

int zo_GenerateVectorColumn(lua_State* L) {
  int n = zoLuaCheckNArgs(L, 3);
  ZOVector* v = zo_expect_ZOVector(L, 1);
  int column = expect_column(L, 2, v);
  float value = zoArgFloat(L, 3);
  float max = n >= 4 && !lua_isnil(L, 4) ? zoArgFloat(L, 4) : value;
  // Without a maximum, or with nil for it, max equals value and the column is filled with that
  // constant; otherwise each row gets its own random number.
  for (int i = 0; i < v->size; ++i) v->row(i)[column] = max == value ? value : zoRandBetween(value, max);
  return 0;
}

// Writes one quad per offset row, as four target rows holding x, y, s, t from the given column on.
// With 8 target rows the offsets vector must have exactly 2 rows. All sizes and columns are
// checked before the first write, so a rejected call leaves the target unchanged.
int zo_FillVectorColumnsWithImageQuads(lua_State* L) {
  zoLuaCheckNArgs(L, 5);
  ZOVector* target = zo_expect_ZOVector(L, 1);
  lua_Integer column = zoArgInteger(L, 2);
  ZOTexturedNode* node = zo_expect_ZOTexturedNode(L, 3);
  ZOVector* offsets = zo_expect_ZOVector(L, 4);
  lua_Integer offsets_column = zoArgInteger(L, 5);
  if (target->size <= 3) return luaL_error(L, "Vector size must be at least 4");
  if (target->size % 4 != 0) return luaL_error(L, "Vector size must be divisible by 4");
  if (offsets->size != target->size / 4)
    return luaL_error(L, "Offsets vector must be a quarter of the size of the target vector");
  if (column < 1) return luaL_error(L, "Invalid column: %d", static_cast<int>(column));
  // In rows of 6 floats, column 3 is the last that leaves room for four. The test for column < 1
  // has to come first, because a negative column would make the remaining width look larger.
  if (target->stride - (column - 1) < 4) return luaL_error(L, "Vector stride to small (must be at least 4)");
  if (offsets_column < 1) return luaL_error(L, "Invalid column: %d", static_cast<int>(offsets_column));
  if (offsets->stride - (offsets_column - 1) < 2)
    return luaL_error(L, "Not enough columns in offsets vector (must be at least 2)");
  // Corners 0, 1, 3, 2: a triangle strip.
  static const int corners[4] = {0, 1, 3, 2};
  for (int i = 0; i < offsets->size; ++i) {
    const float* offset = offsets->row(i) + (offsets_column - 1);
    for (int k = 0; k < 4; ++k) {
      float* out = target->row(4 * i + k) + (column - 1);
      // The node stores its corners going round the quad, but a strip needs them in zigzag order:
      // triangles 0, 1, 3 and 1, 3, 2 cover the quad.
      int c = corners[k];
      out[0] = node->world_vertices[2 * c] + offset[0];
      out[1] = node->world_vertices[2 * c + 1] + offset[1];
      // Texture coordinates stay in the node's 1/8192 units, now as floats, and the offset moves
      // only the position.
      out[2] = node->tex_coords[2 * c];
      out[3] = node->tex_coords[2 * c + 1];
    }
  }
  return 0;
}

// --- Draw-vector nodes -------------------------------------------------------------

ZODrawVector::ZODrawVector() = default;

// Whether `width` floats from `offset` lie inside a row of `stride` floats.
static bool fits(int offset, int width, int stride) { return offset >= 0 && offset <= stride - width; }

// A one-based column from the script, 0 for none, as the zero-based offset
// the node keeps (-1 for none).
static int zero_based(int column) { return column == INT_MIN ? INT_MIN : column - 1; }

void ZODrawVector::init(lua_State* L) {
  // Column 3 becomes offset 2, and an unset 0 becomes -1. INT_MIN is left alone, since subtracting
  // from it would overflow; it then fails the range check as a negative offset.
  color_offset = zero_based(color_offset);
  texture_offset = zero_based(texture_offset);
  // This comes before the column checks, which read the vector's stride.
  if (!vector) luaL_error(L, "A vector must be specified");
  if (dimensions != 2 && dimensions != 3) luaL_error(L, "Dimensions must be 2 or 3 (%d)", dimensions);
  // No colour or no texture needs no column, however narrow the rows.
  if (color_offset != -1 && !fits(color_offset, 4, vector->stride))
    luaL_error(L, "Invalid color offset (%d)", color_offset);
  if (texture_offset != -1 && !fits(texture_offset, 2, vector->stride))
    luaL_error(L, "Invalid texture offset (%d)", texture_offset);
  if (texture_offset >= 0 && !image) luaL_error(L, "An image must be provided if a texture offset is given.");
}

void ZODrawVector::draw() {
  if (!vector || vector->size == 0) return;
  const int stride = vector->stride;
  // Fields changed after construction may no longer fit the rows: then
  // nothing is drawn rather than memory outside the vector read.
  if (dimensions < 2 || dimensions > 3 || dimensions > stride) return;
  if (color_offset != -1 && !fits(color_offset, 4, stride)) return;
  if (texture_offset != -1 && !fits(texture_offset, 2, stride)) return;
  ZOVertexArrays a;
  // The stride is in bytes, at 4 per float: rows of 6 floats give 24.
  a.stride = 4 * stride;
  a.dimensions = dimensions;
  a.vertices = vector->data;
  // A texture of 0 does not stop the draw; the vertices go out without texture coordinates.
  const unsigned texture = texture_offset >= 0 && image ? zoNodeTexture(image) : 0;
  if (texture) {
    a.textured = true;
    a.texture = texture;
    a.tex_type = GL_FLOAT;
    a.tex_coords = vector->data + texture_offset;
  }
  if (color_offset >= 0) {
    a.colors = true;
    a.color_type = GL_FLOAT;
    // Positions, texture coordinates and colours all point into the same rows and share one
    // stride, so nothing is copied here.
    a.color_pointer = vector->data + color_offset;
  }
  a.mode = mode;
  a.count = vector->size;
  zoDrawVertexArrays(a);
}

static ZOObject* get_vector(ZOObject* o) { return static_cast<ZODrawVector*>(o)->vector; }
// The casts in these setters do no check of their own and rely on the object having the type named
// in the field's registration below.
static void set_vector(ZOObject* o, ZOObject* v) { static_cast<ZODrawVector*>(o)->vector = static_cast<ZOVector*>(v); }
static ZOObject* get_image(ZOObject* o) { return static_cast<ZODrawVector*>(o)->image; }
static void set_image(ZOObject* o, ZOObject* v) { static_cast<ZODrawVector*>(o)->image = static_cast<ZOTexturedNode*>(v); }

ZO_OBJECT_FIELD(ZODrawVector, vector, ZOVector, get_vector, set_vector);
ZO_ENUM_FIELD(ZODrawVector, mode, DrawMode_enum_vals);
ZO_FIELD(ZODrawVector, dimensions);
ZO_FIELD(ZODrawVector, color_offset);
ZO_FIELD(ZODrawVector, texture_offset);
ZO_OBJECT_FIELD(ZODrawVector, image, ZOTexturedNode, get_image, set_image);

// Both functions expect the vector as their first argument, which is where a Lua call such as
// v:GenerateColumn(1, 0) puts it.
ZO_FUNCTION_METHOD(ZOVector, GenerateColumn, GenerateVectorColumn);
ZO_FUNCTION_METHOD(ZOVector, FillWithImage, FillVectorColumnsWithImageQuads);

ZO_FUNCTION(Vector, zo_Vector);
ZO_FUNCTION(GenerateVectorColumn, zo_GenerateVectorColumn);
ZO_FUNCTION(FillVectorColumnsWithImageQuads, zo_FillVectorColumnsWithImageQuads);
