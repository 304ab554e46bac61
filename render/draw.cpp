// Vertex attributes and draws. The pointer wrappers only record where each
// array is; a draw then points GL's generic attributes at it. Arrays in
// client memory are copied into a stream buffer first (WebGL reads none
// from client memory, and desktop drivers copy them just the same), and so
// are indices in client memory, into an element stream buffer.
#include <algorithm>
#include <cstring>

#include "render/gl_internal.h"

static const char kGLFile[] = "render/draw.cpp";

namespace {

ZOAttribArray arrays[kZONumAttribs];  // as the wrappers described them
// As GL was last pointed, to skip repeated set-ups of a mesh's buffer.
ZOAttribArray applied[kZONumAttribs];
bool applied_valid[kZONumAttribs];

// A buffer written front to back, draw after draw, that gets a new store
// only when full: GL need not wait for draws still reading the old one, and
// a draw costs a copy, not an allocation (as drivers stream client arrays).
struct Ring {
  GLenum target;
  GLuint buffer = 0;
  long size = 0, used = 0;
};
Ring vertex_ring{GL_ARRAY_BUFFER}, index_ring{GL_ELEMENT_ARRAY_BUFFER};
constexpr long kRingBytes = 4L << 20;

void make(Ring* r) {
  if (!r->buffer) GL(glGenBuffers(1, &r->buffer));
  if (r->target == GL_ARRAY_BUFFER)
    zoGLBindArrayBuffer(r->buffer);
  else
    zoGLBindElementBuffer(r->buffer);
}

// Room for `bytes` in the ring, which is bound; returns their offset.
long reserve(Ring* r, long bytes) {
  make(r);
  bytes = (bytes + 3) & ~3L;  // every block 4-byte aligned
  if (r->used + bytes > r->size) {
    r->size = std::max(r->size, std::max(bytes, kRingBytes));
    GL(glBufferData(r->target, r->size, nullptr, GL_STREAM_DRAW));
    r->used = 0;
  }
  const long at = r->used;
  r->used += bytes;
  return at;
}

unsigned applied_colour = 0;  // the colour serial GL's constant colour attribute holds; 0: unknown
bool normal_constant_set = false;

int type_size(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
      return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
      return 2;
    default:
      return 4;
  }
}

bool enabled(int a) {
  switch (a) {
    case ZO_ATTRIB_POSITION:
      return zo_gl_cache.vertex_arrays;
    case ZO_ATTRIB_COLOR:
      return zo_gl_cache.color_arrays;
    case ZO_ATTRIB_NORMAL:
      return zo_gl_cache.normal_arrays;
    default:
      return zo_gl_cache.texture_coord_arrays;
  }
}

// Whether the program in use reads attribute `a`: lighting replaces the
// colour, and only lighting reads normals, only texturing coordinates.
bool used(int a) {
  switch (a) {
    case ZO_ATTRIB_COLOR:
      return !zo_gl_cache.lighting;
    case ZO_ATTRIB_NORMAL:
      return zo_gl_cache.lighting;
    case ZO_ATTRIB_TEXCOORD:
      return zo_gl_cache.texturing;
    default:
      return true;
  }
}

void point(int a, const ZOAttribArray& array, unsigned buffer, const void* offset, int stride) {
  ZOAttribArray want = array;
  want.buffer = buffer, want.pointer = offset, want.stride = stride;
  const ZOAttribArray& had = applied[a];
  if (applied_valid[a] && had.size == want.size && had.type == want.type && had.normalized == want.normalized &&
      had.stride == want.stride && had.pointer == want.pointer && had.buffer == want.buffer)
    return;
  zoGLBindArrayBuffer(buffer);
  GL(glVertexAttribPointer(a, want.size, want.type, want.normalized ? GL_TRUE : GL_FALSE, stride, offset));
  applied[a] = want;
  applied_valid[a] = true;
}

// A byte range of client memory that some attributes read.
struct Span {
  const char* begin;
  const char* end;
};

int max_index(const ZODraw& d);

// Copies what the enabled client-memory arrays hold of the vertices `d`
// draws into the stream buffer and points the attributes there. Arrays that
// interleave in one block of memory are copied as that one block.
void stream(const ZODraw& d) {
  int vertices = -1;  // found at the first array in client memory
  Span spans[kZONumAttribs];
  int client[kZONumAttribs], n = 0;
  for (int a = 0; a < kZONumAttribs; ++a) {
    if (!enabled(a) || arrays[a].buffer) continue;
    const ZOAttribArray& array = arrays[a];
    if (!used(a)) {
      // Not read, and its pointer may be left over from another draw: not
      // copied. WebGL still wants an enabled array to have a buffer.
      make(&vertex_ring);
      point(a, array, vertex_ring.buffer, nullptr, 0);
      continue;
    }
    if (vertices < 0) {
      vertices = d.vertices;
      if (!vertices) vertices = d.index_type && !d.index_buffer ? max_index(d) + 1 : d.first + d.count;
    }
    const int element = array.size * type_size(array.type);
    const int stride = array.stride ? array.stride : element;
    const char* begin = static_cast<const char*>(array.pointer);
    // From a multiple of 4 bytes, as every block lands in the ring, so that
    // each attribute keeps its alignment there.
    const char* from = begin - (reinterpret_cast<uintptr_t>(begin) & 3);
    spans[n] = Span{from, begin + static_cast<long>(vertices - 1) * stride + element};
    client[n++] = a;
  }
  if (!n) return;
  // Merge the spans that overlap into blocks, each copied once.
  Span blocks[kZONumAttribs];
  int order[kZONumAttribs], blocks_n = 0;
  for (int i = 0; i < n; ++i) order[i] = i;
  std::sort(order, order + n, [&](int x, int y) { return spans[x].begin < spans[y].begin; });
  int block_of[kZONumAttribs];
  for (int k = 0; k < n; ++k) {
    const Span& s = spans[order[k]];
    if (blocks_n && s.begin <= blocks[blocks_n - 1].end) {
      blocks[blocks_n - 1].end = std::max(blocks[blocks_n - 1].end, s.end);
    } else {
      blocks[blocks_n++] = s;
    }
    block_of[order[k]] = blocks_n - 1;
  }
  long at[kZONumAttribs];
  for (int b = 0; b < blocks_n; ++b) {
    const long bytes = blocks[b].end - blocks[b].begin;
    at[b] = reserve(&vertex_ring, bytes);
    GL(glBufferSubData(GL_ARRAY_BUFFER, at[b], bytes, blocks[b].begin));
  }
  for (int i = 0; i < n; ++i) {
    const int a = client[i];
    const ZOAttribArray& array = arrays[a];
    const long offset = at[block_of[i]] + (static_cast<const char*>(array.pointer) - blocks[block_of[i]].begin);
    const int stride = array.stride ? array.stride : array.size * type_size(array.type);
    // The same offsets every draw, but the data is new: point again.
    applied_valid[a] = false;
    point(a, array, vertex_ring.buffer, reinterpret_cast<const void*>(offset), stride);
  }
}

int max_index(const ZODraw& d) {
  if (d.index_type == GL_UNSIGNED_INT) {
    const unsigned* i = static_cast<const unsigned*>(d.indices);
    return static_cast<int>(*std::max_element(i, i + d.count));
  }
  const unsigned short* i = static_cast<const unsigned short*>(d.indices);
  return *std::max_element(i, i + d.count);
}

}  // namespace

void zoGLBindArrayBuffer(unsigned buffer) {
  if (zo_gl_cache.gl_array_buffer == buffer) return;
  GL(glBindBuffer(GL_ARRAY_BUFFER, buffer));
  zo_gl_cache.gl_array_buffer = buffer;
}

void zoGLBindElementBuffer(unsigned buffer) {
  if (zo_gl_cache.gl_element_buffer == buffer) return;
  GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer));
  zo_gl_cache.gl_element_buffer = buffer;
}

void zoSetAttribArray(ZOAttrib a, int size, GLenum type, bool normalized, int stride, const void* p) {
  arrays[a] = ZOAttribArray{size, type, normalized, stride, p, zo_gl_cache.bound_vertbuffer};
}

void zoVertexPointer(int size, GLenum type, int stride, const void* p) {
  FLUSH();
  zoSetAttribArray(ZO_ATTRIB_POSITION, size, type, false, stride, p);
}

void zoColorPointer(int size, GLenum type, int stride, const void* p) {
  FLUSH();
  // Integer colours are fractions of their range, as GL's colour arrays took them.
  zoSetAttribArray(ZO_ATTRIB_COLOR, size, type, type != GL_FLOAT, stride, p);
}

void zoNormalPointer(GLenum type, int stride, const void* p) {
  FLUSH();
  zoSetAttribArray(ZO_ATTRIB_NORMAL, 3, type, type != GL_FLOAT, stride, p);
}

void zoTexCoordPointer(int size, GLenum type, int stride, const void* p) {
  FLUSH();
  zoSetAttribArray(ZO_ATTRIB_TEXCOORD, size, type, false, stride, p);
}

void zoForgetVertBuffer(unsigned buffer) {
  if (zo_gl_cache.gl_array_buffer == buffer) zo_gl_cache.gl_array_buffer = 0;
  for (int a = 0; a < kZONumAttribs; ++a)
    if (applied[a].buffer == buffer) applied_valid[a] = false;
}

void zoResetDraw() {
  // Buffers of the same context are deleted; those of a context gone mean
  // nothing in this one.
  for (Ring* r : {&vertex_ring, &index_ring}) {
    if (r->buffer && glIsBuffer(r->buffer)) glDeleteBuffers(1, &r->buffer);
    *r = Ring{r->target};
  }
  for (int a = 0; a < kZONumAttribs; ++a) {
    arrays[a] = ZOAttribArray();
    applied_valid[a] = false;
  }
  applied_colour = 0;
  normal_constant_set = false;
}

void zoDraw(const ZODraw& d) {
  if (d.count <= 0) return;
  zoUseProgram(d.identity_modelview);
  // The attributes without arrays take constant values: the colour in
  // force, and the normal GL's fixed pipeline assumed (0, 0, 1).
  if (!zo_gl_cache.color_arrays && applied_colour != zo_shading.colour_serial) {
    GL(glVertexAttrib4fv(ZO_ATTRIB_COLOR, zo_shading.colour));
    applied_colour = zo_shading.colour_serial;
  }
  if (!zo_gl_cache.normal_arrays && !normal_constant_set && zo_gl_cache.lighting) {
    GL(glVertexAttrib4f(ZO_ATTRIB_NORMAL, 0, 0, 1, 1));
    normal_constant_set = true;
  }
  stream(d);
  for (int a = 0; a < kZONumAttribs; ++a) {
    if (!enabled(a) || !arrays[a].buffer) continue;
    const ZOAttribArray& array = arrays[a];
    point(a, array, array.buffer, array.pointer, array.stride);
  }
  ++zo_draw_calls;
  if (!d.index_type) {
    GL(glDrawArrays(d.mode, d.first, d.count));
  } else {
    const void* offset = d.indices;
    if (d.index_buffer) {
      zoGLBindElementBuffer(d.index_buffer);
    } else {
      const long size = static_cast<long>(d.count) * (d.index_type == GL_UNSIGNED_INT ? 4 : 2);
      const long at = reserve(&index_ring, size);
      GL(glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, at, size, d.indices));
      offset = reinterpret_cast<const void*>(at);
    }
    GL(glDrawElements(d.mode, d.count, d.index_type, offset));
  }
  // An array leaves its attribute's constant value undefined after a draw.
  if (zo_gl_cache.color_arrays) applied_colour = 0;
  if (zo_gl_cache.normal_arrays) normal_constant_set = false;
}

void zoDrawArrays(GLenum mode, int first, int count) {
  FLUSH();
  ZODraw d;
  d.mode = mode;
  d.first = first, d.count = count;
  zoDraw(d);
  POLL("zoDrawArrays");
}

void zoDrawElements(GLenum mode, int count, const unsigned short* indices) {
  FLUSH();
  ZODraw d;
  d.mode = mode, d.count = count, d.index_type = GL_UNSIGNED_SHORT, d.indices = indices;
  zoDraw(d);
  POLL("zoDrawElements");
}

void zoDrawElements32(GLenum mode, int count, const unsigned* indices) {
  FLUSH();
  ZODraw d;
  d.mode = mode, d.count = count, d.index_type = GL_UNSIGNED_INT, d.indices = indices;
  zoDraw(d);
  POLL("zoDrawElements32");
}
