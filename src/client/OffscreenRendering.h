// Real pictures without a window: the back end that headless Apps (the runner, tests, benchmarks) install
// so that photos and screenshots are drawn with OpenGL while every frame is still recorded as the
// headless back end records it (tests keep reading Renderer::headless()).
//
// OpenGL is loaded at the first picture, not at the installation: a software OpenGL costs a headless
// member about 70 MB resident, and most members never take a photo.
#pragma once

#include <memory>
#include <string>

#include "engine/App.h"
#include "engine/render/Renderer.h"

namespace sv {
class Texture;
}

namespace sv::client {

class GLDrawer;

class OffscreenRenderBackend : public HeadlessRenderBackend {
 public:
  explicit OffscreenRenderBackend(App& app);
  ~OffscreenRenderBackend() override;
  bool RenderToImage(const FrameDescription& frame, const Component& camera, Texture& target) override;
  // The whole screen (every camera by depth, then the UI) at the target's size.
  bool RenderScreen(const FrameDescription& frame, Texture& target);

 private:
  // The drawer, made with the process's off-screen context on first use; null when there is none (the
  // reason is logged once, and photos stay blank).
  GLDrawer* Drawer();
  App& app_;
  std::unique_ptr<GLDrawer> drawer_;
  bool failed_ = false;
};

// Installs the off-screen back end on the App's renderer; nothing of OpenGL is loaded until it draws.
void InstallOffscreenRendering(App& app);

// Whether this machine can draw pictures off-screen: loads OpenGL now (a screenshot, which surely
// draws, asks before it plays). False with the reason in `error`.
bool OffscreenRenderingAvailable(std::string* error = nullptr);

// What a screen of the target's size shows now, drawn off-screen; works with the window's back end too.
// False when the App's back end cannot draw pictures.
bool TakeScreenshot(App& app, Texture& target);

}  // namespace sv::client
