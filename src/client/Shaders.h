// The GLSL of every program the drawer uses, written once in the subset that OpenGL 3.3 core and
// OpenGL ES 3.0 (WebGL 2) share; the version line and default precisions are put before it at run time
// by what the current context is. A body never starts with its own #version.
//
// Lighting is done in linear light: colours and textures (sRGB, as painted) are decoded, lights add up,
// a soft shoulder brings the sum back under white, and the result is written sRGB-encoded to a plain
// 8-bit target, so the screen, photos and the post pass all see the same encoded picture.
#pragma once

#include <string>

namespace sv::client {

struct ShaderSource {
  const char* name;  // for the log
  const char* vertex;
  const char* fragment;
  const char* defines = "";  // lines put after the prelude, before both bodies
};

// "#version 330 core" or "#version 300 es" with default precisions, then a newline.
std::string ShaderPrelude(bool es);

// The lit surfaces with `shadows` (0 to 2) shadowed spot lights, `soft` taking four lookups each; the same
// body with REVEAL defined draws what only ultraviolet light shows (no shadows).
ShaderSource LitShader(int shadows, bool soft);
ShaderSource RevealShader();
// Depth only, from a spot light: its shadow map.
ShaderSource ShadowShader();
// The UI: pictures, text (an alpha atlas) and flat rectangles.
ShaderSource UIShader();
// Full-screen passes over the drawn view: the bright parts of lamps picked out at a small size, blurred
// along one axis, and the final picture (the view stretched to the screen, bloom, vignette, grain, the
// hunt's colour).
ShaderSource BrightShader();
ShaderSource BlurShader();
ShaderSource PostShader();

// Compiles and links a program with the current context (GLDrawer.cpp); what the compiler or the linker
// said is added to `log`, which stays empty on success.
unsigned LinkProgram(const ShaderSource& source, bool es, std::string& log);

}  // namespace sv::client
