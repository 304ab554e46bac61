// Atlas textures and image-node buffers against a real (hidden) context:
// made at the first draw, shared, and deleted with their last user.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/image.h"
#include "render/gl.h"

namespace {

// Checks that GL objects for images are made late and released on time. The fixture opens one
// hidden window for the whole suite and sets up the GL state again before each test. The main test
// packs two boxes into an atlas, draws them, reads the texture back and then drops the images one
// by one.
class ImageGL : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(glfwInit());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window_ = glfwCreateWindow(64, 64, "image gl test", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    glfwMakeContextCurrent(window_);
    // GLEW loads its entry points from the current context, so this has to follow
    // glfwMakeContextCurrent.
    ASSERT_EQ(glewInit(), GLEW_OK);
  }
  static void TearDownTestSuite() { glfwTerminate(); }
  void SetUp() override { zoInitGLState(); }
  static GLFWwindow* window_;
};

GLFWwindow* ImageGL::window_ = nullptr;

ZOImageBuffer* box(int w, int h, uint32_t colour) {
  auto* b = new ZOImageBuffer("box");
  b->width = w;
  b->height = h;
  b->bb_right = w - 1;
  b->bb_top = h - 1;
  b->allocate_pixels(w * h);
  for (int i = 0; i < w * h; ++i) b->bb_pixels[i] = colour;
  return b;
}

TEST_F(ImageGL, AtlasTextureIsMadeAtFirstDrawAndDeletedWithTheLastImage) {
  ZOImagePacker root(0, 0, 64, 64);
  ASSERT_TRUE(zoPackImage(&root, box(3, 2, 0xffff0000)));
  ASSERT_TRUE(zoPackImage(&root, box(2, 2, 0x8000ff00)));
  auto* atlas = new ZOAtlas(&root, ZO_FILTER_NEAREST, ZO_FILTER_NEAREST);
  auto first = std::make_unique<ZOImage>(atlas, 64, 64, &root);
  // The second box lies in the root's right node: columns 0..2 hold the first box, column 3 the
  // gap, and this one starts at column 4.
  auto second = std::make_unique<ZOImage>(atlas, 64, 64, root.right_node.get());
  // Freed before any draw, so the colours read back below must come from pixels the atlas holds
  // itself.
  root.deleteOccupants();
  EXPECT_EQ(atlas->texture_id, 0u);
  EXPECT_EQ(first->vertbuf, 0u);

  first->draw();
  const unsigned texture = atlas->texture_id;
  ASSERT_NE(texture, 0u);
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_EQ(first->texture_id, texture);
  // Quads are drawn in batches from client memory: no buffers per node.
  EXPECT_EQ(first->vertbuf, 0u);
  EXPECT_EQ(first->texbuf, 0u);

  std::vector<uint32_t> pixels(64 * 64, 1);
  // Reads whichever texture is bound, so the draw above must leave the atlas bound. This format
  // gives 0xAARRGGBB words, directly comparable with the box colours.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
  EXPECT_EQ(pixels[0], 0xffff0000u);
  EXPECT_EQ(pixels[1 * 64 + 2], 0xffff0000u);
  EXPECT_EQ(pixels[3], 0u);  // the gap
  EXPECT_EQ(pixels[4], 0x8000ff00u);
  EXPECT_EQ(pixels[2 * 64], 0u);
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_NEAREST);

  // Later draws reuse the texture.
  second->draw();
  first->draw();
  // Submits the queued quads, so that glGetError covers them too.
  zoFlushBatch();
  EXPECT_EQ(second->texture_id, texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  first.reset();
  EXPECT_TRUE(glIsTexture(texture)) << "still used by the second image";
  second.reset();
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_EQ(zoNumLiveAtlases(), 0);
}

TEST_F(ImageGL, NodeWithoutTextureDrawsNothing) {
  ZOTexturedNode node;
  const long before = zoGLCallCount();
  node.draw();
  EXPECT_EQ(zoGLCallCount(), before);
  EXPECT_EQ(node.vertbuf, 0u);
}

}  // namespace
