// The model-view matrix stack, kept on the CPU so that batched quads can be
// transformed as they are added; the other matrix modes stay in GL.
#include <cmath>
#include <cstring>

#include "base/angles.h"
#include "render/gl_internal.h"

static const char kGLFile[] = "render/matrix_stack.cpp";

namespace {
constexpr ZOMatrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// a = a * b
void multiply(ZOMatrix* a, const float b[16]) {
  ZOMatrix r;
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      r.m[col * 4 + row] = a->m[row] * b[col * 4] + a->m[4 + row] * b[col * 4 + 1] +
                           a->m[8 + row] * b[col * 4 + 2] + a->m[12 + row] * b[col * 4 + 3];
    }
  }
  *a = r;
}
}  // namespace

ZOModelView zo_modelview;

void zoResetModelView(int max_depth) {
  zo_modelview = ZOModelView();
  if (max_depth > 0) zo_modelview.max_depth = max_depth;
  zo_modelview.gl_synced = zo_modelview.gl_identity = true;
}

// Loads the top of the CPU stack into GL's model-view matrix, for a draw
// that GL transforms itself.
void zoSyncModelView() {
  if (zo_modelview.gl_synced) return;
  if (zo_modelview.mode != GL_MODELVIEW) GL(glMatrixMode(GL_MODELVIEW));
  GL(glLoadMatrixf(zo_modelview.top().m));
  if (zo_modelview.mode != GL_MODELVIEW) GL(glMatrixMode(zo_modelview.mode));
  zo_modelview.gl_synced = true;
  zo_modelview.gl_identity = false;
}

void zoGetModelViewMatrix(float out[16]) { memcpy(out, zo_modelview.top().m, sizeof(float) * 16); }

void zoMatrixMode(GLenum m) {
  GL(glMatrixMode(m));
  POLL("zoMatrixMode");
  // GL keeps its mode on an invalid token, and so does the layer.
  if (m == GL_MODELVIEW || m == GL_PROJECTION || m == GL_TEXTURE) zo_modelview.mode = m;
}

static bool on_cpu() { return zo_modelview.mode == GL_MODELVIEW; }

// The CPU stack changed: GL's copy is out of date.
static void changed() { zo_modelview.gl_synced = false; }

// Multiplies the current matrix by `b`: the model-view matrix on the CPU,
// the others in GL (after drawing what was batched under them).
static void multiply_current(const float b[16]) {
  multiply(&zo_modelview.top(), b);
  changed();
}

void zoPushMatrix() {
  if (on_cpu()) {
    // GL's limits and messages, for the stack it no longer holds.
    if (static_cast<int>(zo_modelview.stack.size()) >= zo_modelview.max_depth) {
      zoGLLogError(kGLFile, __LINE__, "zoPushMatrix");
      return;
    }
    zo_modelview.stack.push_back(zo_modelview.top());
    return;
  }
  FLUSH();
  GL(glPushMatrix());
  POLL("zoPushMatrix");
}

void zoPopMatrix() {
  if (on_cpu()) {
    if (zo_modelview.stack.size() <= 1) {
      zoGLLogError(kGLFile, __LINE__, "zoPopMatrix");
      return;
    }
    zo_modelview.stack.pop_back();
    changed();
    return;
  }
  FLUSH();
  GL(glPopMatrix());
  POLL("zoPopMatrix");
}

void zoLoadIdentity() {
  if (on_cpu()) {
    zo_modelview.top() = kIdentity;
    changed();
    return;
  }
  FLUSH();
  GL(glLoadIdentity());
  POLL("zoLoadIdentity");
}

void zoMultMatrix(const float m[16]) {
  if (on_cpu()) return multiply_current(m);
  FLUSH();
  GL(glMultMatrixf(m));
  POLL("zoMultMatrix");
}

void zoOrtho(float left, float right, float bottom, float top, float near, float far) {
  if (on_cpu()) {
    const float w = right - left, h = top - bottom, d = far - near;
    const float m[16] = {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -2 / d, 0,
                         -(right + left) / w, -(top + bottom) / h, -(far + near) / d, 1};
    return multiply_current(m);
  }
  FLUSH();
  GL(glOrtho(left, right, bottom, top, near, far));
  POLL("zoOrtho");
}

void zoFrustum(float left, float right, float bottom, float top, float near, float far) {
  if (on_cpu()) {
    const float w = right - left, h = top - bottom, d = far - near;
    const float m[16] = {2 * near / w, 0, 0, 0, 0, 2 * near / h, 0, 0, (right + left) / w, (top + bottom) / h,
                         -(far + near) / d, -1, 0, 0, -2 * far * near / d, 0};
    return multiply_current(m);
  }
  FLUSH();
  GL(glFrustum(left, right, bottom, top, near, far));
  POLL("zoFrustum");
}

void zoTranslate(float x, float y, float z) {
  if (on_cpu()) {
    float* m = zo_modelview.top().m;
    for (int row = 0; row < 4; ++row) m[12 + row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    changed();
    return;
  }
  FLUSH();
  GL(glTranslatef(x, y, z));
  POLL("zoTranslate");
}

void zoRotate(float degrees, float x, float y, float z) {
  if (on_cpu()) {
    const float radians = static_cast<float>(zoRadians(static_cast<double>(degrees)));
    const float s = sinf(radians), c = cosf(radians);
    if (x == 0 && y == 0 && z != 0) {
      // About the z axis, the engine's only 2D rotation: two columns change.
      float* m = zo_modelview.top().m;
      const float sz = z < 0 ? -s : s;
      for (int row = 0; row < 4; ++row) {
        const float a = m[row], b = m[4 + row];
        m[row] = a * c + b * sz;
        m[4 + row] = b * c - a * sz;
      }
      changed();
      return;
    }
    const float length = sqrtf(x * x + y * y + z * z);
    if (length == 0) return;  // GL leaves the matrix as it is
    x /= length, y /= length, z /= length;
    const float t = 1 - c;
    const float r[16] = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,
                         t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,
                         t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,
                         0,                 0,                 0,                 1};
    return multiply_current(r);
  }
  FLUSH();
  GL(glRotatef(degrees, x, y, z));
  POLL("zoRotate");
}

void zoScale(float x, float y, float z) {
  if (on_cpu()) {
    float* m = zo_modelview.top().m;
    for (int row = 0; row < 4; ++row) {
      m[row] *= x;
      m[4 + row] *= y;
      m[8 + row] *= z;
    }
    changed();
    return;
  }
  FLUSH();
  GL(glScalef(x, y, z));
  POLL("zoScale");
}
