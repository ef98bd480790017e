// Real pictures without a window: the back end that headless Apps (the runner, tests, benchmarks) install
// so that photos and screenshots are drawn with OpenGL while every frame is still recorded as the
// headless back end records it (tests keep reading Renderer::headless()).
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
  std::unique_ptr<GLDrawer> drawer_;
};

// Installs the off-screen back end on the App's renderer. False (with one clear log line) when this
// machine has no OpenGL 3.3 to draw with; the App keeps its headless back end and photos stay blank.
bool InstallOffscreenRendering(App& app);

// What a screen of the target's size shows now, drawn off-screen; works with the window's back end too.
// False when the App's back end cannot draw pictures.
bool TakeScreenshot(App& app, Texture& target);

}  // namespace sv::client
