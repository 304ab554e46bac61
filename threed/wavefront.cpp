#include "threed/wavefront.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/resource.h"
#include "host/util.h"
#include "object/binding.h"
#include "threed/mesh.h"

void zowavefront_init() {}

namespace {

// One-based numbers as written; 0 means absent, negatives are kept (and
// refused when the mesh is built).
struct Corner {
  int v = 0, t = 0, n = 0;
};

// Only the first three corners are kept: a face with more is refused anyway,
// and keeping them all would let one long line cost memory for nothing.
struct Face {
  Corner corners[3];
  int count = 0;
  int line = 0;
};

class Reader {
 public:
  Reader(const char* text, const char* end, const char* name) : p_(text), end_(end), name_(name) {}
  bool read();
  bool build(ZOWavefrontModel* out);
  int warnings = 0;

 private:
  bool at_line_end() const { return p_ >= end_ || *p_ == '\n'; }
  void skip_blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r')) ++p_;
  }
  void skip_line() {
    while (p_ < end_ && *p_ != '\n') ++p_;
    if (p_ < end_) ++p_;
  }
  void reserve();
  bool read_floats(std::vector<float>* list, int count);
  bool read_face();
  bool read_int(int* out);
  bool fail(const char* what);
  bool check_index(int index, size_t count, const char* kind, int f, int k, int line);

  const char* p_;
  const char* end_;
  const char* name_;
  int line_ = 1;
  std::vector<float> positions_, normals_, tex_coords_;
  std::vector<Face> faces_;
};

bool Reader::fail(const char* what) {
  zoLog("%s:%d: Error: %s", name_, line_, what);
  return false;
}

// `count` numbers on the current line, each a whole token that strtof reads
// to its end. A line cut short or a malformed number refuses the model.
bool Reader::read_floats(std::vector<float>* list, int count) {
  for (int i = 0; i < count; ++i) {
    skip_blanks();
    if (at_line_end()) return fail("line ends before its numbers");
    char token[80];
    size_t len = 0;
    while (p_ < end_ && *p_ != ' ' && *p_ != '\t' && *p_ != '\r' && *p_ != '\n') {
      if (len + 1 >= sizeof token) return fail("malformed number");
      token[len++] = *p_++;
    }
    token[len] = 0;
    char* stop;
    float v = std::strtof(token, &stop);
    if (stop != token + len) return fail("malformed number");
    list->push_back(v);
  }
  return true;
}

// A decimal integer with an optional sign; values past the int range are
// clamped (they are refused later as beyond the lists).
bool Reader::read_int(int* out) {
  bool negative = false;
  if (p_ < end_ && (*p_ == '-' || *p_ == '+')) negative = *p_++ == '-';
  if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
  long long v = 0;
  while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
    if (v < INT_MAX) v = v * 10 + (*p_ - '0');
    ++p_;
  }
  if (v > INT_MAX) v = INT_MAX;
  *out = negative ? -static_cast<int>(v) : static_cast<int>(v);
  return true;
}

// Corners: position[/[texture][/normal]], separated by blanks.
bool Reader::read_face() {
  Face face;
  face.line = line_;
  for (;;) {
    skip_blanks();
    if (at_line_end()) break;
    Corner c;
    bool ok = read_int(&c.v);
    if (ok && p_ < end_ && *p_ == '/') {
      ++p_;
      if (p_ < end_ && *p_ != '/') ok = read_int(&c.t);
      if (ok && p_ < end_ && *p_ == '/') {
        ++p_;
        ok = read_int(&c.n);
      }
    }
    if (!ok || !(at_line_end() || *p_ == ' ' || *p_ == '\t' || *p_ == '\r')) return fail("malformed face corner");
    if (face.count < 3) face.corners[face.count] = c;
    if (face.count < INT_MAX) ++face.count;
  }
  faces_.push_back(face);
  return true;
}

// Counts the statements of each kind first, so that every list is allocated
// once at its final size (a size the text itself bounds).
void Reader::reserve() {
  size_t v = 0, vn = 0, vt = 0, f = 0;
  for (const char* p = p_; p < end_;) {
    const char c2 = p + 1 < end_ ? p[1] : '\0';
    if (*p == 'f') ++f;
    else if (*p == 'v' && c2 == ' ') ++v;
    else if (*p == 'v' && c2 == 'n') ++vn;
    else if (*p == 'v' && c2 == 't') ++vt;
    const void* nl = std::memchr(p, '\n', end_ - p);
    p = nl ? static_cast<const char*>(nl) + 1 : end_;
  }
  positions_.reserve(3 * v);
  normals_.reserve(3 * vn);
  tex_coords_.reserve(2 * vt);
  faces_.reserve(f);
}

bool Reader::read() {
  reserve();
  for (; p_ < end_; ++line_) {
    const char c = *p_;
    const char c2 = p_ + 1 < end_ ? p_[1] : '\0';
    if (c == '#' || c == 's') {
      // comments and smoothing groups
    } else if (c == 'v' && c2 == ' ') {
      p_ += 2;
      if (!read_floats(&positions_, 3)) return false;
    } else if (c == 'v' && c2 == 'n') {
      p_ += 2;
      if (!read_floats(&normals_, 3)) return false;
    } else if (c == 'v' && c2 == 't') {
      p_ += 2;
      if (!read_floats(&tex_coords_, 2)) return false;
    } else if (c == 'v' && c2 == 'p') {
      zoLog("%s:%d: Warning: parameter space vertices not supported", name_, line_);
      ++warnings;
    } else if (c == 'v') {
      zoLog("%s:%d: Unrecognised definition", name_, line_);
      return false;
    } else if (c == 'f') {
      ++p_;
      if (!read_face()) return false;
    } else {
      zoLog("%s:%d: Warning: unrecognised definition", name_, line_);
      ++warnings;
    }
    skip_line();
  }
  return true;
}

// A list index (zero-based) that names no entry of a list of `count` is
// refused with the face's line.
bool Reader::check_index(int index, size_t count, const char* kind, int f, int k, int line) {
  if (static_cast<size_t>(index) < count) return true;
  zoLog("%s:%d: Error: face %d, vertex %d names %s %d, but there are %zu", name_, line, f, k, kind, index + 1,
        count);
  return false;
}

bool Reader::build(ZOWavefrontModel* out) {
  if (faces_.empty()) {
    zoLog("%s: Error: no faces", name_);
    return false;
  }
  for (const Face& face : faces_) {
    if (face.count != 3) {
      zoLog("%s: Sorry, only triangle faces are currently supported", name_);
      return false;
    }
  }
  if (faces_.size() > static_cast<size_t>(INT_MAX / 3)) {
    zoLog("%s: Error: too many faces", name_);
    return false;
  }
  const Corner& first = faces_[0].corners[0];
  const bool has_normals = first.n > 0, has_tex = first.t > 0;
  const size_t num_positions = positions_.size() / 3, num_normals = normals_.size() / 3;
  const size_t num_tex = tex_coords_.size() / 2;
  const int size = static_cast<int>(faces_.size() * 3);
  auto* data = new ZOVertData[size];
  for (size_t f = 0; f < faces_.size(); ++f) {
    const Face& face = faces_[f];
    for (int k = 0; k < 3; ++k) {
      const Corner& c = face.corners[k];
      const int fi = static_cast<int>(f);
      ZOVertData& v = data[3 * f + k];
      const int vi = c.v - 1, ni = c.n - 1, ti = c.t - 1;
      bool ok = true;
      if (vi < 0) {
        zoLog("%s: Error: missing vertex in face %d, vertex %d", name_, fi, k);
        ok = false;
      } else if (!check_index(vi, num_positions, "position", fi, k, face.line)) {
        ok = false;
      } else if (has_normals && ni < 0) {
        zoLog("%s: Error: missing normal in face %d, t_vertex %d", name_, fi, k);
        ok = false;
      } else if (ni >= 0 && !check_index(ni, num_normals, "normal", fi, k, face.line)) {
        ok = false;
      } else if (has_tex && ti < 0) {
        zoLog("%s: Error: missing texture coords in face %d, vertex %d", name_, fi, k);
        ok = false;
      } else if (ti >= 0 && !check_index(ti, num_tex, "texture coordinate", fi, k, face.line)) {
        ok = false;
      }
      if (!ok) {
        delete[] data;
        return false;
      }
      v.xyz = ZOVec3(positions_[3 * vi], positions_[3 * vi + 1], positions_[3 * vi + 2]);
      if (ni >= 0) v.normal = ZOVec3(normals_[3 * ni], normals_[3 * ni + 1], normals_[3 * ni + 2]);
      if (ti >= 0) {
        v.uv.u = tex_coords_[2 * ti];
        v.uv.v = tex_coords_[2 * ti + 1];
      }
    }
  }
  out->data = data;
  out->size = size;
  out->has_normals = has_normals;
  out->has_texture_coords = has_tex;
  return true;
}

}  // namespace

bool zoParseWavefront(const char* text, size_t size, const char* name, ZOWavefrontModel* out) {
  *out = ZOWavefrontModel();
  const void* zero = std::memchr(text, 0, size);
  const char* end = zero ? static_cast<const char*>(zero) : text + size;
  Reader reader(text, end, name);
  bool ok = reader.read() && reader.build(out);
  out->warnings = reader.warnings;
  return ok;
}

bool zoReadWavefrontMesh(const char* path, ZOMesh* mesh) {
  mesh->reset(3, false, false, false, nullptr, ZO_DRAW_TRIANGLES, nullptr, 0);
  int size = 0;
  char* text = zoReadTextResource(path, &size);
  if (!text) {
    zoLog("%s: Error: unable to read the file", path);
    return false;
  }
  ZOWavefrontModel model;
  bool ok = zoParseWavefront(text, static_cast<size_t>(size), path, &model);
  std::free(text);
  if (!ok) return false;
  mesh->reset(3, false, model.has_normals, model.has_texture_coords, nullptr, ZO_DRAW_TRIANGLES, model.data,
              model.size);
  return true;
}

int zo_LoadModels(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  if (!lua_istable(L, 1)) return luaL_error(L, "Expecting an array of strings.");
  lua_settop(L, 1);
  lua_newtable(L);
  for (int i = 1;; ++i) {
    lua_rawgeti(L, 1, i);
    if (lua_isnil(L, -1)) break;
    if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER)
      return luaL_error(L, "Expecting an array of strings.");
    const std::string name = lua_tostring(L, -1);
    lua_pop(L, 1);
    const std::string path = zoResourcePath(name.c_str(), ".obj");
    auto* mesh = zoLuaNew<ZOMesh>(L, &ZOMesh_type_def);
    if (!zoReadWavefrontMesh(path.c_str(), mesh)) return luaL_error(L, "Unable to read model at path %s", path.c_str());
    lua_setfield(L, 2, name.c_str());
  }
  lua_settop(L, 2);
  return 1;
}
