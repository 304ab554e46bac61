// The GL layer against a real context (a hidden window; needs an X display).
#include "render/drawing_stacks.h"
#include "render/frame_setup.h"
#include "render/gl.h"
#include "render/immediate_draw.h"
#include "render/shader_program.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

class GLLayer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(glfwInit());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window_ = glfwCreateWindow(64, 64, "gl test", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    glfwMakeContextCurrent(window_);
    ASSERT_EQ(glewInit(), GLEW_OK);
  }
  static void TearDownTestSuite() { glfwTerminate(); }
  void SetUp() override { zoInitGLState(); }
  // GL calls made by `f` through the layer.
  template <class F>
  long calls(F f) {
    long before = zoGLCallCount();
    f();
    return zoGLCallCount() - before;
  }
  static GLFWwindow* window_;
};

GLFWwindow* GLLayer::window_ = nullptr;

using Rgb = std::vector<int>;

Rgb pixel(int x, int y) {
  unsigned char rgba[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return {rgba[0], rgba[1], rgba[2]};
}

// The middle of the 64 x 64 window after a black clear and a rectangle over
// all of it, drawn with the state in force (in a frame of -1..1 both ways).
Rgb drawn_rect() {
  zoClearColor(0, 0, 0, 0);
  zoClear(true, false);
  zoDrawRect(-1, -1, 1, 1);
  return pixel(32, 32);
}

// Within `tolerance` per channel.
testing::AssertionResult near(const Rgb& got, const Rgb& want, int tolerance = 2) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > tolerance)
      return testing::AssertionFailure() << "got " << got[0] << ", " << got[1] << ", " << got[2];
  return testing::AssertionSuccess();
}

TEST_F(GLLayer, CachedSwitchesSkipRedundantCalls) {
  EXPECT_EQ(calls(zoEnableTextureCoordArrays), 1);
  EXPECT_EQ(calls(zoEnableTextureCoordArrays), 0);
  EXPECT_EQ(calls(zoDisableTextures), 1);
  EXPECT_EQ(calls(zoEnableVertexArrays), 1);
  EXPECT_EQ(calls(zoEnableVertexArrays), 0);
  GLint on = 0;
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
  EXPECT_TRUE(on);
  EXPECT_EQ(calls(zoEnableDepthMask), 0) << "depth writes start on";
  // What the shaders read makes no GL call until a draw.
  EXPECT_EQ(calls(zoEnableTexturing), 0);
  EXPECT_EQ(calls([] { zoTextureMode(ZO_TEXTURE_ADD); }), 0);
  EXPECT_EQ(calls([] { zoBindVertBuffer(0); }), 0);
  EXPECT_EQ(calls([] { zoBindFramebuffer(0); }), 0);
}

TEST_F(GLLayer, BlendModes) {
  EXPECT_EQ(calls([] { zoBlendMode(ZO_BLEND_NORMAL); }), 3);  // enable, equation, factors
  EXPECT_EQ(calls([] { zoBlendMode(ZO_BLEND_NORMAL); }), 0);
  EXPECT_EQ(calls([] { zoBlendMode(ZO_BLEND_OFF); }), 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(calls([] { zoBlendMode(ZO_BLEND_SUBTRACT); }), 3);
  GLint equation, source, destination;
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  glGetIntegerv(GL_BLEND_DST_RGB, &destination);
  EXPECT_EQ(equation, GL_FUNC_REVERSE_SUBTRACT);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE);
}

TEST_F(GLLayer, DeletingTheBoundTextureUnbindsIt) {
  unsigned tex = zoGenTexture();
  zoBindTexture(tex);
  zoDeleteTexture(tex);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  // A recycled name really gets bound.
  unsigned again = zoGenTexture();
  zoBindTexture(again);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<unsigned>(bound), again);
  zoDeleteTexture(again);
}

TEST_F(GLLayer, LightsCullingAndClear) {
  const int max = 8;  // a fixed number, the shaders' arrays
  testing::internal::CaptureStderr();
  EXPECT_EQ(calls([&] { zoEnableLight(max); }), 0);
  EXPECT_EQ(calls([&] { zoLightAmbient(max, 1, 1, 1); }), 0);
  EXPECT_EQ(calls([&] { zoEnableLight(-1); }), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: too many lights (max " + std::to_string(max) + ")\n" + "Warning: too many lights (max " +
                std::to_string(max) + ")\n");
  testing::internal::CaptureStderr();
  zoEnableLight(max - 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  zoDisableLight(max - 1);
  EXPECT_EQ(calls([] { zoCullFace(7); }), 0);
  EXPECT_EQ(calls([] { zoCullFace(ZO_CULL_FRONT); }), 2);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  zoCullFace(ZO_CULL_OFF);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(calls([] { zoClear(false, false); }), 1);
}

TEST_F(GLLayer, WindowDepthIsClearedWheneverSomethingMayHaveWrittenIt) {
  zoPrepareForRendering(0, 0, 64, 64, -1, -1, 1, 1, nullptr, false);
  auto depth = [] {
    float d = -1;
    glReadPixels(32, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
  };
  auto draw_with_depth_test = [] {
    zoEnableDepthTest();
    zoDrawRect(-1, -1, 1, 1);  // at depth 0.5
    zoDisableDepthTest();
  };
  const unsigned fb = zoGenFramebuffer();
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"drawn with the test on", draw_with_depth_test},
      {"the test still on at the last clear",
       [] {
         zoEnableDepthTest();
         zoClear(false, true);
         zoDrawRect(-1, -1, 1, 1);
         zoDisableDepthTest();
       }},
      {"a clear through a masked buffer",
       [&] {
         draw_with_depth_test();
         zoDisableDepthMask();
         zoClear(false, true);
         zoEnableDepthMask();
       }},
      {"a render target cleared in between",
       [&] {
         draw_with_depth_test();
         zoBindFramebuffer(fb);
         zoClear(true, true);
         zoBindFramebuffer(0);
       }},
      {"buffers made anew", [] {
         glClearDepth(0.25);  // behind the layer's back, as a new buffer's contents
         glClear(GL_DEPTH_BUFFER_BIT);
         glClearDepth(1);
         zoForgetWindowDepth();
       }},
  };
  for (const auto& c : cases) {
    zoClear(false, true);
    c.second();
    EXPECT_NE(depth(), 1.0f) << c.first;
    zoClear(false, true);
    EXPECT_EQ(depth(), 1.0f) << c.first;
  }
  // With nothing drawn with the test on, the clear leaves the buffer alone:
  // GL's clear value, changed behind the layer's back, is not written.
  glClearDepth(0.25);
  zoClear(false, true);
  EXPECT_EQ(depth(), 1.0f);
  glClearDepth(1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  zoDeleteFramebuffer(fb);
  zoFinishRendering();
}

TEST_F(GLLayer, ErrorsAreLoggedNotFatal) {
  testing::internal::CaptureStderr();
  zoMatrixMode(0x1234);
  zoLoadIdentity();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::internal::RE::FullMatch(out, "OpenGL error at render/matrix_stack.cpp:[0-9]+ zoMatrixMode\n")) << out;
}

TEST_F(GLLayer, TintStackMultipliesAndPops) {
  zoPrepareForRendering(0, 0, 64, 64, -1, -1, 1, 1, nullptr, false);
  zoBlendMode(ZO_BLEND_OFF);
  zoPushTint(1, 0, 0, 1);
  zoPushTint(0.5f, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(drawn_rect(), (Rgb{128, 0, 0}));
  zoPopTint();
  EXPECT_EQ(drawn_rect(), (Rgb{255, 0, 0}));
  zoPopTint();
  EXPECT_EQ(drawn_rect(), (Rgb{255, 255, 255}));
  EXPECT_EQ(calls(zoPopTint), 0);
  // Blend modes replace each other and fall back to "normal".
  zoPushBlendMode(ZO_BLEND_OFF);
  zoPushBlendMode(ZO_BLEND_ADD);
  zoPopBlendMode();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  zoPopBlendMode();
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  zoFinishRendering();
}

// A 1 x 1 white texture.
unsigned white_texture() {
  unsigned tex = zoGenTexture();
  const uint32_t white = 0xffffffff;
  zoTexImage(1, 1, &white);
  return tex;
}

void quad(unsigned tex) {
  static const float xy[8] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
  static const int16_t st[8] = {0, 0, 8192, 0, 8192, 8192, 0, 8192};
  zoDrawTexturedQuad(tex, xy, st);
}

// The states the engine used from GL's fixed pipeline, drawn through the
// shaders; the expected values follow GL's own equations.
TEST_F(GLLayer, ShadersReproduceTheFixedPipelinesStates) {
  zoPrepareForRendering(0, 0, 64, 64, -1, -1, 1, 1, nullptr, false);
  zoBlendMode(ZO_BLEND_OFF);
  // Texel (1, 0.25, 0, 0.5) under the colour (0.5, 1, 0.25, 1).
  const unsigned tex = zoGenTexture();
  zoTextureMinFilter(ZO_FILTER_NEAREST);
  zoTextureMagFilter(ZO_FILTER_NEAREST);
  const uint32_t texel = 0x80ff4000;
  zoTexImage(1, 1, &texel);
  const struct {
    ZOTextureMode mode;
    Rgb want;
  } modes[] = {
      {ZO_TEXTURE_MODULATE, {128, 64, 0}},
      {ZO_TEXTURE_REPLACE, {255, 64, 0}},
      {ZO_TEXTURE_DECAL, {192, 159, 32}},  // the colour and the texel mixed by the texel's alpha
      {ZO_TEXTURE_BLEND, {0, 191, 64}},    // the colour times one minus the texel
      {ZO_TEXTURE_ADD, {255, 255, 64}},
  };
  for (const auto& m : modes) {
    zoTextureMode(m.mode);
    zoColor(0.5f, 1, 0.25f, 1);
    zoClear(true, false);
    quad(tex);
    zoFlushBatch();
    EXPECT_TRUE(near(pixel(32, 32), m.want)) << m.mode;
  }
  zoTextureMode(ZO_TEXTURE_MODULATE);
  zoDeleteTexture(tex);
  zoColor(1, 1, 1, 1);

  // Linear fog over the eye distance 0 (every 2D vertex): halfway from -1 to 1.
  zoEnableFog();
  zoFogColor(1, 0, 0);
  zoFogStart(-1);
  zoFogEnd(1);
  EXPECT_TRUE(near(drawn_rect(), {255, 128, 128}));
  zoDisableFog();

  // Lighting ignores the colour: the material's emission (0.1, 0, 0), its
  // ambient 0.2 under the scene's 0.2, and its diffuse 0.8 under a white
  // light straight in front (the normal is (0, 0, 1) without an array).
  zoColor(0, 0, 1, 1);
  zoEnableLighting();
  zoMaterialEmission(0.1f, 0, 0);
  EXPECT_TRUE(near(drawn_rect(), {36, 10, 10})) << "no light on";
  zoEnableLight(0);
  zoLightAmbient(0, 0, 0, 0);
  zoLightDiffuse(0, 1, 1, 1);
  zoLightSpecular(0, 0, 0, 0);
  zoLightPosition(0, 0, 0, 1, 0);
  EXPECT_TRUE(near(drawn_rect(), {240, 214, 214})) << "directional";
  // At 1 from the plane, with constant attenuation 2: half the diffuse part,
  // lit at the vertices as GL did (the corners, at 1 / sqrt(3) of the
  // light) and interpolated: 0.8 / 2 / sqrt(3) = 0.23.
  zoLightPosition(0, 0, 0, 1, 1);
  zoLightAttenuation(0, 0, 0, 2);
  EXPECT_TRUE(near(drawn_rect(), {95, 69, 69})) << "positional, attenuated";
  // The position is kept where the model-view matrix put it when set.
  zoTranslate(0, 0, 1);
  zoLightPosition(0, 0, 0, 0, 1);
  zoLoadIdentity();
  EXPECT_TRUE(near(drawn_rect(), {95, 69, 69})) << "moved into place";
  zoDisableLight(0);
  zoDisableLighting();
  zoFinishRendering();
}

TEST_F(GLLayer, TexturedQuadsShareADrawUntilSomethingChanges) {
  zoPrepareForRendering(0, 0, 64, 64, -1, -1, 1, 1, nullptr, false);
  const unsigned a = white_texture(), b = white_texture(), fb = zoGenFramebuffer();
  auto batches = [](auto f) {
    long before = zoBatchDrawCount();
    f();
    return zoBatchDrawCount() - before;
  };
  // Transforms and tints do not end a batch; the end of the scene does.
  EXPECT_EQ(batches([&] {
              quad(a);
              zoTranslate(0.25f, 0, 0);
              zoPushTint(1, 0, 0, 1);
              quad(a);
              zoRotate(30, 0, 0, 1);
              quad(a);
              zoPopTint();
            }),
            0);
  EXPECT_EQ(batches(zoFlushBatch), 1);
  EXPECT_EQ(batches(zoFlushBatch), 0);
  // Whatever changes how the quads look, or draws otherwise, draws them first.
  const std::vector<std::function<void()>> breaks = {
      [&] { zoBindTexture(b); },
      [] { zoBlendMode(ZO_BLEND_ADD); },
      [] { zoTextureMode(ZO_TEXTURE_REPLACE); },
      [] { zoDisableTextures(); },
      [] { zoDrawRect(0, 0, 1, 1); },
      [&] { zoBindFramebuffer(fb); },
      [] { zoClear(true, false); },
      [] { zoEnableDepthTest(); },
      [] {
        zoMatrixMode(GL_PROJECTION);
        zoLoadIdentity();
        zoMatrixMode(GL_MODELVIEW);
      },
  };
  for (size_t i = 0; i < breaks.size(); ++i) {
    quad(a);
    EXPECT_EQ(batches(breaks[i]), 1) << "change " << i;
    zoBindFramebuffer(0);
    zoDisableDepthTest();
  }
  // Afterwards the colour array is off again and the current colour is the tint.
  zoPushTint(0, 1, 0, 1);
  quad(a);
  zoFlushBatch();
  GLint on = 1;
  glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
  EXPECT_FALSE(on);
  zoBlendMode(ZO_BLEND_OFF);
  EXPECT_EQ(drawn_rect(), (Rgb{0, 255, 0}));
  zoPopTint();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  zoDeleteTexture(a);
  zoDeleteTexture(b);
  zoDeleteFramebuffer(fb);
  zoFinishRendering();
}

TEST_F(GLLayer, ModelViewStackOnTheCpu) {
  zoMatrixMode(GL_MODELVIEW);
  zoLoadIdentity();
  zoTranslate(1, 2, 3);
  zoRotate(30, 0, 0, 1);
  zoScale(2, 3, 1);
  zoPushMatrix();
  zoRotate(45, 1, 1, 0);
  const float shear[16] = {1, 0.5f, 0, 0, 0.25f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  zoMultMatrix(shear);
  float cpu[16];
  zoGetModelViewMatrix(cpu);
  // The same operations in GL's own stack.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  glRotatef(30, 0, 0, 1);
  glScalef(2, 3, 1);
  glRotatef(45, 1, 1, 0);
  glMultMatrixf(shear);
  float gl[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, gl);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(cpu[i], gl[i], 1e-5) << i;
  zoPopMatrix();
  zoGetModelViewMatrix(cpu);
  EXPECT_NEAR(cpu[12], 1, 1e-6);
  EXPECT_NEAR(cpu[0], 2 * std::cos(M_PI / 6), 1e-6);
  // GL's messages for a stack that it no longer holds.
  testing::internal::CaptureStderr();
  zoPopMatrix();
  EXPECT_EQ(calls(zoPopMatrix), 0);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::internal::RE::FullMatch(out, "(OpenGL error at render/matrix_stack\\.cpp:[0-9]+ zoPopMatrix\n){2}"))
      << out;
  zoGetModelViewMatrix(cpu);
  EXPECT_NEAR(cpu[12], 1, 1e-6) << "the last matrix stays";
  // An overflow says so in the same form, once for each refused push.
  GLint depth = 0;
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &depth);
  testing::internal::CaptureStderr();
  for (int i = 0; i < depth + 1; ++i) zoPushMatrix();
  out = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::internal::RE::FullMatch(out, "(OpenGL error at render/matrix_stack\\.cpp:[0-9]+ zoPushMatrix\n){2}"))
      << out;
  for (int i = 0; i < depth - 1; ++i) zoPopMatrix();
  // A draw through the shaders sees the matrix: a square moved right.
  zoPrepareForRendering(0, 0, 64, 64, -1, -1, 1, 1, nullptr, false);
  zoBlendMode(ZO_BLEND_OFF);
  zoTranslate(0.5f, 0, 0);
  zoClear(true, false);
  zoDrawRect(-0.25f, -0.25f, 0.25f, 0.25f);
  EXPECT_EQ(pixel(48, 32), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel(16, 32), (Rgb{0, 0, 0}));
  zoFinishRendering();
}

// Every program links as the desktop's GLSL 1.10 and, with "#version 100"
// in front, as GLSL ES 1.00, the browser's dialect (which this GL also
// compiles), whose rules are stricter: precision, no implicit conversions.
TEST_F(GLLayer, EveryShaderCompilesForDesktopAndES) {
  auto link = [](const std::string& vertex, const std::string& fragment) {
    std::string log;
    GLuint program = glCreateProgram();
    for (const auto& source : {std::make_pair(GL_VERTEX_SHADER, vertex), std::make_pair(GL_FRAGMENT_SHADER, fragment)}) {
      GLuint shader = glCreateShader(source.first);
      const char* text = source.second.c_str();
      glShaderSource(shader, 1, &text, nullptr);
      glCompileShader(shader);
      char info[1024] = "";
      glGetShaderInfoLog(shader, sizeof info, nullptr, info);
      log += info;
      glAttachShader(program, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    char info[1024] = "";
    glGetProgramInfoLog(program, sizeof info, nullptr, info);
    log += info;
    glDeleteProgram(program);
    return ok ? std::string() : log.empty() ? "not linked" : log;
  };
  const std::vector<uint32_t> keys = zoShaderKeys();
  EXPECT_GE(keys.size(), 60u);
  for (uint32_t key : keys) {
    const ZOShaderSources s = zoShaderSources(key);
    EXPECT_EQ(link(s.vertex, s.fragment), "") << "desktop, key " << key;
    EXPECT_EQ(link("#version 100\n" + s.vertex, "#version 100\n" + s.fragment), "") << "ES, key " << key;
  }
}

}  // namespace
