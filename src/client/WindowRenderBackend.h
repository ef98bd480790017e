// The window's back end: draws every frame into the SDL window's OpenGL context and presents it, and
// draws photos and screenshots off-screen with the same context.
#pragma once

#include <memory>

#include "engine/App.h"
#include "engine/render/Renderer.h"

struct SDL_Window;

namespace sv {
class Texture;
}

namespace sv::client {

class GLDrawer;

class WindowRenderBackend : public RenderBackend {
 public:
  // The window's context must be current; it stays owned by the caller and outlives this back end.
  WindowRenderBackend(App& app, SDL_Window* window, void* context);
  ~WindowRenderBackend() override;
  void RenderFrame(const FrameDescription& frame) override;
  bool RenderToImage(const FrameDescription& frame, const Component& camera, Texture& target) override;
  bool RenderScreen(const FrameDescription& frame, Texture& target);
  int64_t framesPresented() const { return presented_; }
  // The drawer's test frame at the window's size (GLDrawer::TimeTestFrame), in milliseconds.
  double TimeTestFrame();
  // Whether the next frame is drawn: the loop steps several fixed frames per displayed one when it falls
  // behind, and draws only the last.
  void SetPresenting(bool present) { presenting_ = present; }

 private:
  void MakeCurrent();
  // Holds the drawing at most one frame ahead of what the OpenGL has finished.
  void Pace();
  SDL_Window* window_;
  void* context_;
  std::unique_ptr<GLDrawer> drawer_;
  int64_t presented_ = 0;
  bool presenting_ = true;
  void* lastFrame_ = nullptr;  // the fence after the last presented frame (a GLsync)
};

}  // namespace sv::client
