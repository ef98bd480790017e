// Photos for the other devices of the desktop game's process (the leader's bots): their frames are
// recorded as a headless device's, and their photos are drawn with the window's OpenGL
// context, the one context this process makes current (a second, off-screen context would be made
// current behind SDL's back, and the window would then draw into it).
#pragma once

#include <memory>

#include "engine/App.h"
#include "engine/render/Renderer.h"

namespace sv::client {

class GameWindow;
class GLDrawer;

class WindowPicturesBackend : public HeadlessRenderBackend {
 public:
  // The window must be open; it outlives this back end.
  WindowPicturesBackend(App& app, GameWindow& window);
  ~WindowPicturesBackend() override;
  bool RenderToImage(const FrameDescription& frame, const Component& camera, Texture& target) override;

 private:
  GameWindow& window_;
  std::unique_ptr<GLDrawer> drawer_;
};

// Installs it on `app`'s renderer; false (the App keeps its headless back end) when the window is not open.
bool InstallWindowPictures(App& app, GameWindow& window);

}  // namespace sv::client
