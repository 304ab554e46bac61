// The GL layer against a real context (a hidden window; needs an X display).
#include "render/gl.h"
#include "render/screen.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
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

TEST_F(GLLayer, CachedSwitchesSkipRedundantCalls) {
  EXPECT_EQ(calls(zoEnableTexturing), 1);
  EXPECT_EQ(calls(zoEnableTexturing), 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(calls(zoDisableTexturing), 1);
  EXPECT_EQ(calls(zoDisableTextures), 0);
  EXPECT_EQ(calls(zoEnableVertexArrays), 1);
  EXPECT_EQ(calls(zoEnableVertexArrays), 0);
  EXPECT_EQ(calls(zoEnableDepthMask), 0) << "depth writes start on";
  EXPECT_EQ(calls([] { zoTextureMode(ZO_TEXTURE_MODULATE); }), 0);
  EXPECT_EQ(calls([] { zoTextureMode(ZO_TEXTURE_ADD); }), 1);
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
  GLint max = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &max);
  testing::internal::CaptureStderr();
  EXPECT_EQ(calls([&] { zoEnableLight(max); }), 0);
  EXPECT_EQ(calls([&] { zoLightAmbient(max, 1, 1, 1); }), 0);
  EXPECT_EQ(calls([&] { zoEnableLight(-1); }), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: too many lights (max " + std::to_string(max) + ")\n" + "Warning: too many lights (max " +
                std::to_string(max) + ")\n");
  EXPECT_EQ(calls([&] { zoEnableLight(max - 1); }), 1);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + max - 1));
  zoDisableLight(max - 1);
  EXPECT_EQ(calls([] { zoCullFace(7); }), 0);
  EXPECT_EQ(calls([] { zoCullFace(ZO_CULL_FRONT); }), 2);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  zoCullFace(ZO_CULL_OFF);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(calls([] { zoClear(false, false); }), 1);
}

TEST_F(GLLayer, ErrorsAreLoggedNotFatal) {
  testing::internal::CaptureStderr();
  zoMatrixMode(0x1234);
  zoLoadIdentity();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::internal::RE::FullMatch(out, "OpenGL error at render/gl.cpp:[0-9]+ zoMatrixMode\n")) << out;
}

TEST_F(GLLayer, TintStackMultipliesAndPops) {
  zoPrepareForRendering(0, 0, 64, 64, -1, -1, 1, 1, nullptr, false);
  auto colour = [] {
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    return std::vector<float>(c, c + 4);
  };
  zoPushTint(1, 0, 0, 1);
  zoPushTint(0.5f, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(colour(), (std::vector<float>{0.5f, 0, 0, 0.5f}));
  zoPopTint();
  EXPECT_EQ(colour(), (std::vector<float>{1, 0, 0, 1}));
  zoPopTint();
  EXPECT_EQ(colour(), (std::vector<float>{1, 1, 1, 1}));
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

}  // namespace
