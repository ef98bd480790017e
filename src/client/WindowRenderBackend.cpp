/*
 * Draws through one GLDrawer: RenderFrame to the window, the two image calls into a texture, each
 * after making the window's context current.
 */
#include "client/WindowRenderBackend.h"

#include <SDL.h>

#include "client/GLDrawer.h"
#include "engine/camera/Camera.h"

namespace sv::client {

WindowRenderBackend::WindowRenderBackend(App& app, SDL_Window* window, void* context)
    : window_(window), context_(context), drawer_(std::make_unique<GLDrawer>(app)) {}

// OpenGL calls act on the current context, so the drawer is destroyed here, after MakeCurrent, not
// later with the other members.
WindowRenderBackend::~WindowRenderBackend() {
  MakeCurrent();
  drawer_.reset();
}

void WindowRenderBackend::MakeCurrent() {
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

void WindowRenderBackend::RenderFrame(const FrameDescription& frame) {
  // Skipped and minimised frames return before the swap, so presented_ does not count them.
  if (!presenting_) return;
  MakeCurrent();
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return;  // minimised
  drawer_->DrawScreen(frame, w, h, 0);
  SDL_GL_SwapWindow(window_);
  ++presented_;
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
