#include "threed/wavefront.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/resource.h"
#include "base/trace.h"
#include "base/util.h"
#include "object/binding.h"
#include "threed/mesh.h"

namespace {

// One-based numbers as written; 0 means absent, negatives are kept (and
// refused as missing).
struct Corner {
  int v = 0, t = 0, n = 0;
};

// Reads a model in passes over the text, so that nothing but the text is
// held until the model is known to be good: a first pass counts the
// statements of each kind, `check` then reads every line and keeps only
// flags, counts and the first fault, and `fill` reads the lists and the
// faces again straight into the records it returns. A refused model costs
// no memory beyond its text; an accepted one costs its lists and records.
class Reader {
 public:
  Reader(const char* text, const char* end, const char* name) : text_(text), end_(end), name_(name) {}
  bool check();
  void fill(ZOWavefrontModel* out);
  int warnings = 0;

 private:
  bool at_line_end() const { return p_ >= end_ || *p_ == '\n'; }
  void skip_blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r')) ++p_;
  }
  void skip_line() {
    const void* nl = std::memchr(p_, '\n', end_ - p_);
    p_ = nl ? static_cast<const char*>(nl) + 1 : end_;
  }
  // What the line at p_ states, from its first two characters.
  enum Kind { kIgnored, kPosition, kNormal, kTexCoord, kParameter, kBadVertex, kFace, kUnknown };
  Kind kind() const;
  void count();
  bool read_floats(float* out, int count);
  bool read_face(Corner* first, int* count);
  bool read_int(int* out);
  bool fail(const char* what);
  void check_face(const Corner* c);
  bool check_index(int index, size_t count, const char* kind, int k);

  const char* const text_;
  const char* p_ = nullptr;
  const char* const end_;
  const char* const name_;
  int line_ = 1;
  // Statements of each kind; once every line has been read without error,
  // the lengths of the lists.
  size_t num_positions_ = 0, num_normals_ = 0, num_tex_ = 0;
  size_t num_faces_ = 0;
  bool non_triangle_ = false;
  bool has_normals_ = false, has_tex_ = false;
  // The first refused corner of a triangle, in file order; it is logged
  // only when nothing that the format checks before it refuses the model.
  std::string fault_;
};

Reader::Kind Reader::kind() const {
  const char c = *p_;
  const char c2 = p_ + 1 < end_ ? p_[1] : '\0';
  if (c == '#' || c == 's') return kIgnored;  // comments and smoothing groups
  if (c == 'f') return kFace;
  if (c != 'v') return kUnknown;
  if (c2 == ' ') return kPosition;
  if (c2 == 'n') return kNormal;
  if (c2 == 't') return kTexCoord;
  if (c2 == 'p') return kParameter;
  return kBadVertex;
}

void Reader::count() {
  for (p_ = text_; p_ < end_; skip_line()) {
    switch (kind()) {
      case kPosition: ++num_positions_; break;
      case kNormal: ++num_normals_; break;
      case kTexCoord: ++num_tex_; break;
      default: break;
    }
  }
}

bool Reader::fail(const char* what) {
  zoLog("%s:%d: Error: %s", name_, line_, what);
  return false;
}

// `count` numbers on the current line, each a whole token that strtof reads
// to its end. A line cut short or a malformed number refuses the model.
bool Reader::read_floats(float* out, int count) {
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
    out[i] = std::strtof(token, &stop);
    if (stop != token + len) return fail("malformed number");
  }
  return true;
}

// A decimal integer with an optional sign; values past the int range are
// clamped (they are refused as beyond the lists).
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

// Corners after the "f": position[/[texture][/normal]], separated by
// blanks. Only the first three are kept (a face with more is refused
// anyway); `count` is how many there were.
bool Reader::read_face(Corner* first, int* count) {
  *count = 0;
  for (;;) {
    skip_blanks();
    if (at_line_end()) return true;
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
    if (*count < 3) first[*count] = c;
    if (*count < INT_MAX) ++*count;
  }
}

// A list index (zero-based) that names no entry of a list of `count` is
// refused with the face's line.
bool Reader::check_index(int index, size_t count, const char* kind, int k) {
  if (static_cast<size_t>(index) < count) return true;
  char text[200];
  std::snprintf(text, sizeof text, "%s:%d: Error: face %zu, vertex %d names %s %d, but there are %zu", name_, line_,
                num_faces_ - 1, k, kind, index + 1, count);
  fault_ = text;
  return false;
}

// The corner checks of a triangle, in the order the records are filled;
// the first refusal is kept in fault_ and later faces are not checked.
void Reader::check_face(const Corner* corners) {
  if (num_faces_ == 1) {
    has_normals_ = corners[0].n > 0;
    has_tex_ = corners[0].t > 0;
  }
  const size_t f = num_faces_ - 1;
  char text[200];
  for (int k = 0; k < 3; ++k) {
    const Corner& c = corners[k];
    const int vi = c.v - 1, ni = c.n - 1, ti = c.t - 1;
    if (vi < 0) {
      std::snprintf(text, sizeof text, "%s: Error: missing vertex in face %zu, vertex %d", name_, f, k);
    } else if (!check_index(vi, num_positions_, "position", k)) {
      return;
    } else if (has_normals_ && ni < 0) {
      std::snprintf(text, sizeof text, "%s: Error: missing normal in face %zu, t_vertex %d", name_, f, k);
    } else if (ni >= 0 && !check_index(ni, num_normals_, "normal", k)) {
      return;
    } else if (has_tex_ && ti < 0) {
      std::snprintf(text, sizeof text, "%s: Error: missing texture coords in face %zu, vertex %d", name_, f, k);
    } else if (ti >= 0 && !check_index(ti, num_tex_, "texture coordinate", k)) {
      return;
    } else {
      continue;
    }
    fault_ = text;
    return;
  }
}

bool Reader::check() {
  count();
  float scratch[3];
  Corner corners[3];
  int corner_count;
  for (p_ = text_; p_ < end_; ++line_, skip_line()) {
    switch (kind()) {
      case kIgnored:
        break;
      case kPosition:
      case kNormal:
        p_ += 2;
        if (!read_floats(scratch, 3)) return false;
        break;
      case kTexCoord:
        p_ += 2;
        if (!read_floats(scratch, 2)) return false;
        break;
      case kParameter:
        zoLog("%s:%d: Warning: parameter space vertices not supported", name_, line_);
        ++warnings;
        break;
      case kBadVertex:
        zoLog("%s:%d: Unrecognised definition", name_, line_);
        return false;
      case kFace:
        ++p_;
        if (!read_face(corners, &corner_count)) return false;
        ++num_faces_;
        if (corner_count != 3) non_triangle_ = true;
        // One refused face is enough: later ones cannot change the result.
        else if (!non_triangle_ && fault_.empty()) check_face(corners);
        break;
      case kUnknown:
        zoLog("%s:%d: Warning: unrecognised definition", name_, line_);
        ++warnings;
        break;
    }
  }
  if (num_faces_ == 0) {
    zoLog("%s: Error: no faces", name_);
    return false;
  }
  if (non_triangle_) {
    zoLog("%s: Sorry, only triangle faces are currently supported", name_);
    return false;
  }
  if (num_faces_ > static_cast<size_t>(kZOMaxVertices / 3)) {
    zoLog("%s: Error: more than %d faces", name_, kZOMaxVertices / 3);
    return false;
  }
  if (!fault_.empty()) {
    zoLog("%s", fault_.c_str());
    return false;
  }
  return true;
}

// Reads a text that check() accepted: no line can fail now. The lists are
// read first, since a face may name a statement that comes after it.
void Reader::fill(ZOWavefrontModel* out) {
  std::vector<float> positions(3 * num_positions_), normals(3 * num_normals_), tex_coords(2 * num_tex_);
  float* at[3] = {positions.data(), normals.data(), tex_coords.data()};
  for (p_ = text_; p_ < end_; skip_line()) {
    const Kind k = kind();
    if (k == kPosition || k == kNormal || k == kTexCoord) {
      const int list = k == kPosition ? 0 : k == kNormal ? 1 : 2;
      const int n = list == 2 ? 2 : 3;
      p_ += 2;
      read_floats(at[list], n);
      at[list] += n;
    }
  }
  const int size = static_cast<int>(3 * num_faces_);
  auto* data = new ZOVertData[size];
  ZOVertData* v = data;
  Corner corners[3];
  int corner_count;
  for (p_ = text_; p_ < end_; skip_line()) {
    if (kind() != kFace) continue;
    ++p_;
    read_face(corners, &corner_count);
    for (const Corner& c : corners) {
      const int vi = c.v - 1, ni = c.n - 1, ti = c.t - 1;
      v->xyz = ZOVec3(positions[3 * vi], positions[3 * vi + 1], positions[3 * vi + 2]);
      if (ni >= 0) v->normal = ZOVec3(normals[3 * ni], normals[3 * ni + 1], normals[3 * ni + 2]);
      if (ti >= 0) {
        v->uv.u = tex_coords[2 * ti];
        v->uv.v = tex_coords[2 * ti + 1];
      }
      ++v;
    }
  }
  out->data = data;
  out->size = size;
  out->has_normals = has_normals_;
  out->has_texture_coords = has_tex_;
}

}  // namespace

bool zoParseWavefront(const char* text, size_t size, const char* name, ZOWavefrontModel* out) {
  *out = ZOWavefrontModel();
  const void* zero = std::memchr(text, 0, size);
  const char* end = zero ? static_cast<const char*>(zero) : text + size;
  Reader reader(text, end, name);
  const bool ok = reader.check();
  if (ok) reader.fill(out);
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
  // Freed however the parse ends: it may run out of memory.
  std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  ZOWavefrontModel model;
  const bool ok = zoParseWavefront(text, static_cast<size_t>(size), path, &model);
  owned.reset();
  if (!ok) return false;
  mesh->reset(3, false, model.has_normals, model.has_texture_coords, nullptr, ZO_DRAW_TRIANGLES, model.data,
              model.size);
  return true;
}

int zo_LoadModels(lua_State* L) {
  ZOTraceScope scope("load models");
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

ZO_FUNCTION(LoadModels, zo_LoadModels);
