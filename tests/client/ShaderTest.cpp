// Every program of the drawer compiles and links from its one source both as desktop OpenGL 3.3 core
// and as OpenGL ES 3.0, the dialect of WebGL 2 and of phones (Mesa gives both contexts without a display).
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/GLContext.h"
#include "client/Shaders.h"

namespace sv::client {
namespace {

// Both tests below loop over this list, so a program left out of it is built in neither dialect;
// the lit shader appears in three argument combinations.
std::vector<ShaderSource> AllPrograms() {
  return {LitShader(0, false), LitShader(1, false), LitShader(2, true), RevealShader(), ShadowShader(),
          UIShader(),          BrightShader(),      BlurShader(),       PostShader()};
}

TEST(ShaderTest, EveryProgramBuildsAsDesktopOpenGL) {
  ASSERT_NE(OffscreenContext::Acquire(), nullptr);
  for (const ShaderSource& s : AllPrograms()) {
    std::string log;
    unsigned p = LinkProgram(s, false, log);
    // The log alone decides the result, and EXPECT lets the loop go on, so one run names each
    // program that fails.
    EXPECT_TRUE(log.empty()) << s.name << ": " << log;
    glDeleteProgram(p);
  }
}

TEST(ShaderTest, EveryProgramBuildsAsOpenGLES3) {
  EGLDisplay dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  ASSERT_NE(dpy, EGL_NO_DISPLAY);
  ASSERT_TRUE(eglInitialize(dpy, nullptr, nullptr));
  // eglCreateContext reads this per-thread setting, so an API bound earlier on the thread would
  // otherwise decide the context's kind.
  ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // With no match the context is asked for without a config; no surface is used here that would
  // need one.
  if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count < 1) config = nullptr;
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs);
  ASSERT_NE(ctx, EGL_NO_CONTEXT) << "this Mesa gives no OpenGL ES 3.0 context";
  ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx));
  // Epoxy answers for the current context, so this check must follow eglMakeCurrent.
  ASSERT_FALSE(epoxy_is_desktop_gl());
  for (const ShaderSource& s : AllPrograms()) {
    std::string log;
    unsigned p = LinkProgram(s, true, log);
    EXPECT_TRUE(log.empty()) << s.name << ": " << log;
    glDeleteProgram(p);
  }
  // Released first, because EGL defers destroying a context while it is current.
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(dpy, ctx);
}

}  // namespace
}  // namespace sv::client
