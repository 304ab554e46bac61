// The model-view, projection and texture matrix stacks, all kept on the CPU:
// batched quads are transformed by the model-view matrix as they are added,
// and the shaders receive the matrices as uniforms (shader_program.cpp).
#include <cmath>
#include <cstring>

#include "base/angles.h"
#include "render/gl_internal.h"

static const char kGLFile[] = "render/matrix_stack.cpp";

namespace {
constexpr ZOMatrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}  // namespace

ZOMatrices zo_matrices;

ZOMatrix zoMultiplyMatrices(const ZOMatrix& a, const ZOMatrix& b) {
  ZOMatrix r;
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      r.m[col * 4 + row] = a.m[row] * b.m[col * 4] + a.m[4 + row] * b.m[col * 4 + 1] +
                           a.m[8 + row] * b.m[col * 4 + 2] + a.m[12 + row] * b.m[col * 4 + 3];
    }
  }
  return r;
}

void zoResetMatrices() {
  zo_matrices = ZOMatrices();
  for (ZOMatrixStack& s : zo_matrices.stacks) s.serial = zoNextSerial();
}

void zoGetModelViewMatrix(float out[16]) {
  memcpy(out, zo_matrices.stacks[ZO_STACK_MODELVIEW].top().m, sizeof(float) * 16);
}

void zoMatrixMode(GLenum m) {
  switch (m) {
    case GL_MODELVIEW:
      zo_matrices.current = ZO_STACK_MODELVIEW;
      return;
    case GL_PROJECTION:
      zo_matrices.current = ZO_STACK_PROJECTION;
      return;
    case GL_TEXTURE:
      zo_matrices.current = ZO_STACK_TEXTURE;
      return;
    default:
      // GL's message for an invalid token; the mode stays.
      zoGLLogError(kGLFile, __LINE__, "zoMatrixMode");
  }
}

// The current stack, about to change: batched quads are already in eye
// coordinates and do not care about the model-view matrix, but the others
// apply to them, which are drawn first.
static ZOMatrixStack& changing() {
  ZOMatrixStack& s = zo_matrices.stacks[zo_matrices.current];
  if (zo_matrices.current != ZO_STACK_MODELVIEW) FLUSH();
  s.serial = zoNextSerial();
  return s;
}

static void multiply_current(const float b[16]) {
  ZOMatrix& top = changing().top();
  ZOMatrix m;
  memcpy(m.m, b, sizeof m.m);
  top = zoMultiplyMatrices(top, m);
}

void zoPushMatrix() {
  ZOMatrixStack& s = zo_matrices.stacks[zo_matrices.current];
  // GL's limits and messages, for the stacks it no longer holds.
  if (static_cast<int>(s.stack.size()) >= kZOMaxStackDepth) {
    zoGLLogError(kGLFile, __LINE__, "zoPushMatrix");
    return;
  }
  s.stack.push_back(s.top());  // the top stays the same: its serial too
}

void zoPopMatrix() {
  if (zo_matrices.stacks[zo_matrices.current].stack.size() <= 1) {
    zoGLLogError(kGLFile, __LINE__, "zoPopMatrix");
    return;
  }
  changing().stack.pop_back();
}

void zoLoadIdentity() { changing().top() = kIdentity; }

void zoMultMatrix(const float m[16]) { multiply_current(m); }

void zoOrtho(float left, float right, float bottom, float top, float near, float far) {
  const float w = right - left, h = top - bottom, d = far - near;
  const float m[16] = {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -2 / d, 0,
                       -(right + left) / w, -(top + bottom) / h, -(far + near) / d, 1};
  multiply_current(m);
}

void zoFrustum(float left, float right, float bottom, float top, float near, float far) {
  const float w = right - left, h = top - bottom, d = far - near;
  const float m[16] = {2 * near / w, 0, 0, 0, 0, 2 * near / h, 0, 0, (right + left) / w, (top + bottom) / h,
                       -(far + near) / d, -1, 0, 0, -2 * far * near / d, 0};
  multiply_current(m);
}

void zoTranslate(float x, float y, float z) {
  float* m = changing().top().m;
  for (int row = 0; row < 4; ++row) m[12 + row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
}

void zoRotate(float degrees, float x, float y, float z) {
  const float radians = static_cast<float>(zoRadians(static_cast<double>(degrees)));
  const float s = sinf(radians), c = cosf(radians);
  if (x == 0 && y == 0 && z != 0) {
    // About the z axis, the engine's only 2D rotation: two columns change.
    float* m = changing().top().m;
    const float sz = z < 0 ? -s : s;
    for (int row = 0; row < 4; ++row) {
      const float a = m[row], b = m[4 + row];
      m[row] = a * c + b * sz;
      m[4 + row] = b * c - a * sz;
    }
    return;
  }
  const float length = sqrtf(x * x + y * y + z * z);
  if (length == 0) return;  // GL left the matrix as it was
  x /= length, y /= length, z /= length;
  const float t = 1 - c;
  const float r[16] = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,
                       t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,
                       t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,
                       0,                 0,                 0,                 1};
  multiply_current(r);
}

void zoScale(float x, float y, float z) {
  float* m = changing().top().m;
  for (int row = 0; row < 4; ++row) {
    m[row] *= x;
    m[4 + row] *= y;
    m[8 + row] *= z;
  }
}
