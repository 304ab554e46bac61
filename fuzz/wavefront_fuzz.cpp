// Wavefront model text: any bytes either give a model of whole triangles,
// every record of which can be read, or are refused with an empty result.
// Parsing is also the same twice, and stops at a zero byte.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "threed/mesh.h"
#include "threed/wavefront.h"

namespace {

// Owns the records of a model.
struct Model {
  ZOWavefrontModel m;
  ~Model() { delete[] m.data; }
};

bool parse(const char* text, size_t size, Model* out) {
  const bool ok = zoParseWavefront(text, size, "fuzz.obj", &out->m);
  if (!ok && (out->m.data || out->m.size != 0)) abort();  // a refusal leaves nothing
  if (ok && (!out->m.data || out->m.size <= 0 || out->m.size % 3 != 0)) abort();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  Model first, again;
  const bool ok = parse(text, size, &first);
  // The text up to a zero byte reads the same as the whole input.
  const void* zero = memchr(text, 0, size);
  const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : size;
  // A copy with no bytes after it, so that a read past the end shows.
  std::unique_ptr<char[]> copy(new char[length > 0 ? length : 1]);
  memcpy(copy.get(), text, length);
  if (parse(copy.get(), length, &again) != ok) abort();
  if (!ok) return 0;
  if (again.m.size != first.m.size || again.m.has_normals != first.m.has_normals ||
      again.m.has_texture_coords != first.m.has_texture_coords) {
    abort();
  }
  // Records compared as bytes: every one is read, and NaN compares equal.
  if (memcmp(first.m.data, again.m.data, sizeof(ZOVertData) * first.m.size) != 0) abort();
  return 0;
}
