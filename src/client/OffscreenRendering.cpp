/*
 * Draws camera photos and whole-screen pictures with a GLDrawer in an off-screen OpenGL context.
 * OpenGL calls act on the current context, so the back end acquires it before it makes, uses or
 * resets the drawer. A screenshot first has the renderer describe the frame, then hands that
 * description to whichever back end is installed.
 */
#include "client/OffscreenRendering.h"

#include "client/GLContext.h"
#include "client/GLDrawer.h"
#include "client/WindowRenderBackend.h"
#include "engine/camera/Camera.h"
#include "engine/image/Texture.h"

namespace sv::client {

OffscreenRenderBackend::OffscreenRenderBackend(App& app) {
  if (OffscreenContext::Acquire()) drawer_ = std::make_unique<GLDrawer>(app);
}

OffscreenRenderBackend::~OffscreenRenderBackend() {
  if (drawer_ && OffscreenContext::Acquire()) drawer_.reset();
}

bool OffscreenRenderBackend::RenderToImage(const FrameDescription& frame, const Component& camera,
                                           Texture& target) {
  auto* cam = dynamic_cast<const Camera*>(&camera);
  if (!drawer_ || !cam || !OffscreenContext::Acquire()) return false;
  return drawer_->RenderImage(frame, cam, target);
}

bool OffscreenRenderBackend::RenderScreen(const FrameDescription& frame, Texture& target) {
  if (!drawer_ || !OffscreenContext::Acquire()) return false;
  // The null camera asks the drawer for the whole screen instead of one camera's view.
  return drawer_->RenderImage(frame, nullptr, target);
}

bool InstallOffscreenRendering(App& app) {
  std::string error;
  // Tested before SetBackend, so a failure leaves the App's present back end in place.
  if (!OffscreenContext::Acquire(&error)) {
    app.log().Warning("No OpenGL 3.3 for pictures: " + error + "; photos and screenshots stay blank");
    return false;
  }
  Renderer::Of(app).SetBackend(std::make_unique<OffscreenRenderBackend>(app));
  return true;
}

bool TakeScreenshot(App& app, Texture& target) {
  Renderer& renderer = Renderer::Of(app);
  FrameDescription frame;
  renderer.DescribeFrame(frame);
  bool ok = false;
  // A back end of neither type leaves ok false, and the target is then not applied.
  if (auto* off = dynamic_cast<OffscreenRenderBackend*>(&renderer.backend()))
    ok = off->RenderScreen(frame, target);
  else if (auto* win = dynamic_cast<WindowRenderBackend*>(&renderer.backend()))
    ok = win->RenderScreen(frame, target);
  if (ok) target.Apply();
  return ok;
}

}  // namespace sv::client
