/*
 * Draws camera pictures with a GLDrawer in the game window's own OpenGL context. The back end
 * keeps a reference to the window and uses it even in its destructor, so the window must outlive
 * it.
 */
#include "client/WindowPictures.h"

#include "client/GLDrawer.h"
#include "client/GameWindow.h"
#include "engine/camera/Camera.h"

namespace sv::client {

WindowPicturesBackend::WindowPicturesBackend(App& app, GameWindow& window) : window_(window) {
  // The context must be current before the drawer is made, and again when it is released.
  window_.MakeContextCurrent();
  drawer_ = std::make_unique<GLDrawer>(app);
}

WindowPicturesBackend::~WindowPicturesBackend() {
  window_.MakeContextCurrent();
  drawer_.reset();
}

bool WindowPicturesBackend::RenderToImage(const FrameDescription& frame, const Component& camera,
                                          Texture& target) {
  auto* cam = dynamic_cast<const Camera*>(&camera);
  if (!cam || !window_.MakeContextCurrent()) return false;
  return drawer_->RenderImage(frame, cam, target);
}

bool InstallWindowPictures(App& app, GameWindow& window) {
  // A window that is not open fails here, before the App's back end is replaced.
  if (!window.MakeContextCurrent()) return false;
  Renderer::Of(app).SetBackend(std::make_unique<WindowPicturesBackend>(app, window));
  return true;
}

}  // namespace sv::client
