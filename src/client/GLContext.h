// Where the OpenGL calls go: a context made current on this thread. Two kinds exist:
//   - the off-screen context (EGL on Mesa, with no display and no surface), shared by every App of the
//     process, for photos, screenshots, tests and benchmarks;
//   - the window's context (SDL), for the game a person plays.
// Drawing always targets a frame buffer object of the image's size; only the window presents it.
#pragma once

#include <string>

namespace sv::client {

// The process's off-screen context, made current on the calling thread; created on the first call. Null
// when this machine has no usable OpenGL 3.3 (the reason is in `error`, the same text on every call), so
// callers can fall back to drawing nothing.
class OffscreenContext {
 public:
  static OffscreenContext* Acquire(std::string* error = nullptr);
  // Makes the context current again (after a window's context was current on this thread).
  void MakeCurrent();
  const std::string& renderer() const { return renderer_; }

  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

 private:
  OffscreenContext() = default;
  bool Create(std::string& error);
  void* display_ = nullptr;
  void* context_ = nullptr;
  std::string renderer_;
};

}  // namespace sv::client
