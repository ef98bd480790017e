/*
 * Draws frames into textures through an off-screen OpenGL context and one cached drawer, both
 * obtained at the first picture. The back end's two picture calls go through Drawer(), which
 * acquires the context again each time before handing the drawer out. One failed attempt sets
 * failed_, and later calls then return false at once without trying or logging again.
 */
#include "client/OffscreenRendering.h"

#include "client/GLContext.h"
#include "client/GLDrawer.h"
#include "client/WindowRenderBackend.h"
#include "engine/camera/Camera.h"
#include "engine/image/Texture.h"

namespace sv::client {

OffscreenRenderBackend::OffscreenRenderBackend(App& app) : app_(app) {}

OffscreenRenderBackend::~OffscreenRenderBackend() {
  // Deleting OpenGL objects needs a current context, so the context is acquired before the drawer
  // goes.
  if (drawer_ && OffscreenContext::Acquire()) drawer_.reset();
}

GLDrawer* OffscreenRenderBackend::Drawer() {
  if (failed_) return nullptr;
  std::string error;
  if (!OffscreenContext::Acquire(&error)) {
    failed_ = true;
    app_.log().Warning("No OpenGL 3.3 for pictures: " + error + "; photos and screenshots stay blank");
    return nullptr;
  }
  if (!drawer_) drawer_ = std::make_unique<GLDrawer>(app_);
  return drawer_.get();
}

bool OffscreenRenderBackend::RenderToImage(const FrameDescription& frame, const Component& camera,
                                           Texture& target) {
  auto* cam = dynamic_cast<const Camera*>(&camera);
  // A camera of another type never reaches Drawer(), so it neither loads OpenGL nor sets failed_.
  GLDrawer* drawer = cam ? Drawer() : nullptr;
  return drawer && drawer->RenderImage(frame, cam, target);
}

bool OffscreenRenderBackend::RenderScreen(const FrameDescription& frame, Texture& target) {
  GLDrawer* drawer = Drawer();
  // The null camera is what tells RenderImage to draw the whole screen.
  return drawer && drawer->RenderImage(frame, nullptr, target);
}

void InstallOffscreenRendering(App& app) {
  Renderer::Of(app).SetBackend(std::make_unique<OffscreenRenderBackend>(app));
}

bool OffscreenRenderingAvailable(std::string* error) {
  return OffscreenContext::Acquire(error) != nullptr;
}

bool TakeScreenshot(App& app, Texture& target) {
  Renderer& renderer = Renderer::Of(app);
  FrameDescription frame;
  renderer.DescribeFrame(frame);
  bool ok = false;
  if (auto* off = dynamic_cast<OffscreenRenderBackend*>(&renderer.backend()))
    ok = off->RenderScreen(frame, target);
  else if (auto* win = dynamic_cast<WindowRenderBackend*>(&renderer.backend()))
    ok = win->RenderScreen(frame, target);
  if (ok) target.Apply();
  return ok;
}

}  // namespace sv::client
