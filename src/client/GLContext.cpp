/*
 * Creates one surfaceless OpenGL 3.3 core context through EGL and hands the same one to each
 * caller. Acquire runs Create on its first call, keeps either the context or the error text in a
 * function-local static, and makes the context current on the calling thread each time it returns
 * one. Drawing needs a frame buffer object, since the context has no surface of its own.
 */
#include "client/GLContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <memory>
#include <mutex>

namespace sv::client {

namespace {

// One per process: a GL context is a platform resource, not game state, and Mesa makes creating one
// slow enough (tens of milliseconds) that a test with four members should not pay it four times.
struct Shared {
  std::once_flag once;
  std::unique_ptr<OffscreenContext> context;
  std::string error;
};
Shared& TheShared() {
  static Shared shared;
  return shared;
}

}  // namespace

OffscreenContext* OffscreenContext::Acquire(std::string* error) {
  Shared& s = TheShared();
  // Racing first calls wait here for one result. Create reports failure by returning, not
  // throwing, so the flag is spent either way and a failed set-up is not tried again.
  std::call_once(s.once, [&s] {
    std::unique_ptr<OffscreenContext> c(new OffscreenContext());
    if (c->Create(s.error)) s.context = std::move(c);
  });
  if (!s.context) {
    if (error) *error = s.error;
    return nullptr;
  }
  s.context->MakeCurrent();
  return s.context.get();
}

void OffscreenContext::MakeCurrent() {
  eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                 static_cast<EGLContext>(context_));
}

bool OffscreenContext::Create(std::string& error) {
  // Mesa's surfaceless platform needs neither X nor Wayland nor a GPU: llvmpipe draws in memory.
  EGLDisplay dpy = EGL_NO_DISPLAY;
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY) dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) {
    error = "no EGL display for off-screen drawing (is Mesa's libegl-mesa0 installed?)";
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "EGL cannot bind desktop OpenGL";
    return false;
  }
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // Finding no config is not final: a null config equals EGL_NO_CONFIG_KHR, which drivers with
  // EGL_KHR_no_config_context accept. Elsewhere eglCreateContext fails and that is reported below.
  if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count < 1) config = nullptr;
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   3,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs);
  if (ctx == EGL_NO_CONTEXT) {
    error = "no OpenGL 3.3 core context available for off-screen drawing";
    return false;
  }
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
    eglDestroyContext(dpy, ctx);
    error = "the OpenGL context cannot be used without a surface";
    return false;
  }
  display_ = dpy;
  context_ = ctx;
  // glGetString needs a current context, so this comes after eglMakeCurrent; it can return null,
  // which std::string cannot take.
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  renderer_ = name ? name : "unknown";
  return true;
}

}  // namespace sv::client
