#include "client/debugging.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <vector>

#include "client/window.h"
#include "debug/debugger.h"
#include "host/library.h"

namespace {

bool headless_window = false;
// The last frame the window showed while a client was attached, shown again
// while the game is stopped.
std::vector<unsigned char> held_frame;
int held_width = 0, held_height = 0;
double last_shown = 0;

}  // namespace

// The back buffer holds the finished frame until it is presented; what the
// front buffer holds cannot be read back everywhere.
void zoClientHoldFrame() {
  if (headless_window || !zoDebuggerAttached() || !zoGlfwWindow()) return;
  zoGetWindowSize(&held_width, &held_height);
  held_frame.resize(static_cast<size_t>(held_width) * held_height * 4);
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, held_width, held_height, GL_RGBA, GL_UNSIGNED_BYTE, held_frame.data());
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

namespace {

// Draws the held frame and presents it, leaving the GL state as the
// renderer, stopped half-way through a frame, expects to find it.
void show_held_frame() {
  int width, height;
  zoGetWindowSize(&width, &height);
  if (held_frame.empty() || width != held_width || height != held_height) return;
  GLint framebuffer = 0, program = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_CULL_FACE,
                     GL_TEXTURE_2D, GL_FOG, GL_LIGHTING})
    glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, width, height);
  glWindowPos2i(0, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, held_frame.data());
  glfwSwapBuffers(zoGlfwWindow());
  glPopClientAttrib();
  glPopAttrib();
  glUseProgram(program);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

bool serve_window() {
  if (!zoGlfwWindow()) return true;
  glfwPollEvents();
  if (!zoWindowIsOpen()) return false;
  // A few times a second: enough to repaint what another window uncovered.
  if (!headless_window && glfwGetTime() - last_shown > 0.1) {
    last_shown = glfwGetTime();
    show_held_frame();
  }
  return true;
}

void quit() { zo_quit = true; }

}  // namespace

void zoClientTakeDebugOptions(const ZOTool& tool, bool headless, std::vector<std::string>* args) {
  int port = -1;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args->size(); ++i) {
    const std::string& arg = (*args)[i];
    if (arg == "--dap") {
      port = 0;
    } else if (arg == "--dap-port") {
      char* end = nullptr;
      long value = i + 1 < args->size() ? strtol((*args)[i + 1].c_str(), &end, 10) : 0;
      if (!end || *end != '\0' || value < 1 || value > 65535) zoUsageError(tool, "--dap-port needs a port from 1 to 65535");
      port = static_cast<int>(value);
      ++i;
    } else {
      rest.push_back(arg);
    }
  }
  if (port < 0) return;
  headless_window = headless;
  ZODebugHost host;
  host.serve_window = serve_window;
  host.quit = quit;
  std::string error;
  if (!zoDebuggerStart(port, host, &error)) zoUsageError(tool, error);
  *args = rest;
  if (port != 0) return;
  std::string program;
  std::vector<std::string> launch_args;
  if (!zoDebuggerWaitForLaunch(&program, &launch_args, &error)) exit(0);
  args->insert(args->end(), launch_args.begin(), launch_args.end());
  if (!program.empty()) args->push_back(program);
}
