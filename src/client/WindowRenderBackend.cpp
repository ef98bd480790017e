#include "client/WindowRenderBackend.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include "client/GLDrawer.h"
#include "engine/camera/Camera.h"

namespace sv::client {

WindowRenderBackend::WindowRenderBackend(App& app, SDL_Window* window, void* context)
    : window_(window), context_(context), drawer_(std::make_unique<GLDrawer>(app)) {}

WindowRenderBackend::~WindowRenderBackend() {
  MakeCurrent();
  if (lastFrame_) glDeleteSync(static_cast<GLsync>(lastFrame_));
  drawer_.reset();
}

void WindowRenderBackend::MakeCurrent() {
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

void WindowRenderBackend::RenderFrame(const FrameDescription& frame) {
  if (!presenting_) return;
  MakeCurrent();
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return;  // minimised
  drawer_->DrawScreen(frame, w, h, 0);
  SDL_GL_SwapWindow(window_);
  Pace();
  ++presented_;
}

void WindowRenderBackend::Pace() {
  // A swap need not wait for anything: SDL's off-screen driver (and a compositor without vsync) returns
  // at once, and a software OpenGL then queues frame after frame until its own queue is full, which
  // froze the game for seconds and then made every few frames slow. Waiting here for the frame before
  // this one keeps one frame in flight, as a swap chain does, while the game steps the next.
  if (lastFrame_) {
    constexpr GLuint64 kPatience = 2'000'000'000;  // nanoseconds: a lost context must not hang the game
    glClientWaitSync(static_cast<GLsync>(lastFrame_), GL_SYNC_FLUSH_COMMANDS_BIT, kPatience);
    glDeleteSync(static_cast<GLsync>(lastFrame_));
  }
  lastFrame_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
}

double WindowRenderBackend::TimeTestFrame() {
  MakeCurrent();
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return drawer_->TimeTestFrame(w, h);
}

bool WindowRenderBackend::RenderToImage(const FrameDescription& frame, const Component& camera,
                                        Texture& target) {
  // A component of another type gives false and leaves the target untouched.
  auto* cam = dynamic_cast<const Camera*>(&camera);
  if (!cam) return false;
  MakeCurrent();
  return drawer_->RenderImage(frame, cam, target);
}

bool WindowRenderBackend::RenderScreen(const FrameDescription& frame, Texture& target) {
  MakeCurrent();
  return drawer_->RenderImage(frame, nullptr, target);
}

}  // namespace sv::client
