#include "client/GLDrawer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "client/Meshes.h"
#include "client/Shaders.h"
#include "engine/camera/Camera.h"
#include "engine/render/GraphicsSettings.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/UI.h"
#include "game/core/GameEvents.h"

namespace sv::client {

namespace {

constexpr int kMaxLights = 8;
constexpr int kMaxShadows = 2;  // layers of the shadow map; the shaders read two
constexpr const char* kWaveShader = "UI/Wave";
// Materials of level geometry tile their texture in world space rather than stretching it over a piece.
constexpr const char* kWorldUVKeyword = "_WORLD_UV";

unsigned Compile(GLenum kind, const std::string& prelude, const char* defines, const char* body,
                 std::string& log) {
  unsigned s = glCreateShader(kind);
  const char* parts[] = {prelude.c_str(), defines, body};
  glShaderSource(s, 3, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    log += buf;
  }
  return s;
}

}  // namespace

unsigned LinkProgram(const ShaderSource& src, bool es, std::string& log) {
  const std::string prelude = ShaderPrelude(es);
  unsigned v = Compile(GL_VERTEX_SHADER, prelude, src.defines, src.vertex, log),
           f = Compile(GL_FRAGMENT_SHADER, prelude, src.defines, src.fragment, log);
  unsigned p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    log += buf;
  }
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

namespace {

unsigned Link(const ShaderSource& src, bool es, Log& out) {
  std::string log;
  unsigned p = LinkProgram(src, es, log);
  if (!log.empty()) out.Error(std::string("OpenGL shader (") + src.name + "): " + log);
  return p;
}

// Gives -1 for a name the program does not have or that the GLSL compiler dropped as unused;
// glUniform calls ignore -1 silently, so a misspelt name shows no error.
int Uniform(unsigned program, const char* name) {
  return glGetUniformLocation(program, name);
}

// The light a baked set-up gives a room: the mean of its colour maps. Light maps are small, so this runs
// only when the light manager switches and costs nothing per frame.
Color MeanOfLightmaps(const std::vector<LightmapData>& maps) {
  double r = 0, g = 0, b = 0;
  size_t n = 0;
  for (auto& m : maps) {
    const Texture* t = m.lightmapColor.get();
    if (!t) continue;
    auto& px = t->pixels();
    // Steps through RGBA pixels and ignores alpha. The count runs over pixels and not over maps,
    // so a larger map weighs more in the mean.
    for (size_t i = 0; i + 3 < px.size(); i += 4, ++n) {
      r += px[i];
      g += px[i + 1];
      b += px[i + 2];
    }
  }
  // Without a single pixel the mean would divide by zero; this is the same grey UpdateLighting
  // uses when there are no maps at all.
  if (n == 0) return {0.55f, 0.55f, 0.55f, 1};
  auto f = [n](double v) { return static_cast<float>(v / (255.0 * static_cast<double>(n))); };
  return {f(r), f(g), f(b), 1};
}

bool Under(const GameObject& o, const GameObject* root) {
  for (const GameObject* p = &o; p && root; p = p->parent())
    if (p == root) return true;
  return false;
}

Matrix4x4 ModelMatrix(const Transform& t) {
  return Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale());
}

// Decides the pass, not the shading: a material with an ordinary shader but alpha 0.5 is blended
// with the ghosts, yet still gets kind 0 from KindOf. No material counts as opaque.
bool Translucent(const Material* m) {
  return m && (m->shader == "Ghost" || m->shader == "UVReveal" || m->color.a < 0.999f);
}

bool Reveals(const Material* m) {
  return m && m->shader == "UVReveal";
}

// Painted colours are sRGB; the lit shader works in linear light (see Shaders.h for the gamma).
Color Linear(Color c) {
  return {c.r * c.r, c.g * c.g, c.b * c.b, c.a};
}

// Where a light looks from, in OpenGL's convention (down -Z), as a camera's view is built.
Matrix4x4 LightView(const Transform& t) {
  Quaternion inv = t.rotation().Inverse();
  Matrix4x4 r = Matrix4x4::TRS({}, inv, Vector3::One());
  Vector3 p = inv * -t.position();
  r.at(0, 3) = p.x;
  r.at(1, 3) = p.y;
  r.at(2, 3) = p.z;
  for (int c = 0; c < 4; ++c) r.at(2, c) = -r.at(2, c);
  return r;
}

const GameObject* RootOf(const GameObject& o) {
  const GameObject* r = &o;
  while (r->parent()) r = r->parent();
  return r;
}

// The moon through the windows: a dark room is dark, yet its shapes read. Linear, from the south-east.
constexpr Color kMoon{0.010f, 0.013f, 0.024f, 1};
constexpr float kMoonDir[3] = {-0.45f, 0.6f, 0.66f};  // about unit length

}  // namespace

GLDrawer::GLDrawer(App& app) : app_(app), es_(!epoxy_is_desktop_gl()) {
  huntStarted_ = app.events().Listen<game::HuntStarted>(
      [this](const game::HuntStarted&) { Renderer::Of(app_).SetHuntLook(true); });
  huntEnded_ = app.events().Listen<game::HuntEnded>(
      [this](const game::HuntEnded&) { Renderer::Of(app_).SetHuntLook(false); });
  // The lit programs are built as the presets first ask for them (each costs a software rasteriser a
  // moment to compile); Medium's without a shadow is needed by any frame, so it is built now.
  litProgram_ = LitProgram(0, false);
  revealProgram_ = Link(RevealShader(), es_, app.log());
  shadowProgram_ = Link(ShadowShader(), es_, app.log());
  uiProgram_ = Link(UIShader(), es_, app.log());
  brightProgram_ = Link(BrightShader(), es_, app.log());
  blurProgram_ = Link(BlurShader(), es_, app.log());
  postProgram_ = Link(PostShader(), es_, app.log());
  glGenVertexArrays(1, &emptyVao_);
  // The shadow maps: one depth layer per shadowed spot light, compared as they are read, so that the
  // lookups filter between texels. Made small here and sized by the preset when first used.
  glGenTextures(1, &shadowTex_);
  glGenFramebuffers(1, &shadowFbo_);
  FitShadowMaps(1);
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  std::string error;
  // The game's own copy first; a content folder without one (a test's) still reads with the system's.
  if (!LoadFace(uiFace_, {(app.resources().root() / "UI/Fonts/DejaVuSans.ttf").string(), SV_FONT_FILE},
                error))
    app.log().Warning("UI text is not drawn: " + error);

  glGenVertexArrays(1, &uiVao_);
  glGenBuffers(1, &uiVbo_);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(8));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(16));
  glBindVertexArray(0);
}

GLDrawer::~GLDrawer() {
  for (auto& [name, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    if (m.cbo) glDeleteBuffers(1, &m.cbo);
  }
  for (auto& [t, g] : textures_) glDeleteTextures(1, &g.id);
  glDeleteTextures(1, &white_);
  if (uiFace_.texture) glDeleteTextures(1, &uiFace_.texture);
  for (auto& [name, face] : faces_)
    if (face.texture) glDeleteTextures(1, &face.texture);
  glDeleteVertexArrays(1, &uiVao_);
  glDeleteBuffers(1, &uiVbo_);
  if (!uiVbos_.empty()) glDeleteBuffers(static_cast<GLsizei>(uiVbos_.size()), uiVbos_.data());
  image_.Release();
  scene_.Release();
  bloomA_.Release();
  bloomB_.Release();
  glDeleteTextures(1, &shadowTex_);
  glDeleteFramebuffers(1, &shadowFbo_);
  glDeleteVertexArrays(1, &emptyVao_);
  for (auto& row : litPrograms_)
    for (unsigned p : row)
      if (p) glDeleteProgram(p);
  for (unsigned p : {revealProgram_, shadowProgram_, uiProgram_, brightProgram_, blurProgram_, postProgram_})
    glDeleteProgram(p);
}

unsigned GLDrawer::LitProgram(int shadows, bool soft) {
  unsigned& p = litPrograms_[std::clamp(shadows, 0, kMaxShadows)][soft ? 1 : 0];
  if (!p) p = Link(LitShader(shadows, soft), es_, app_.log());
  return p;
}

void GLDrawer::FitShadowMaps(int size) {
  if (size == shadowSize_) return;
  shadowSize_ = size;
  glBindTexture(GL_TEXTURE_2D_ARRAY, shadowTex_);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT24, size, size, kMaxShadows, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

// emplace reports an insertion only the first time a key is seen, which keeps a fault that recurs
// each frame to one log line. Prefixes such as "mesh:" and "sprite:" stop equal names of different
// things from silencing each other.
void GLDrawer::WarnOnce(const std::string& key, const std::string& text) {
  if (warned_.emplace(key, true).second) app_.log().Warning(text);
}

const GLDrawer::GpuMesh& GLDrawer::MeshFor(const std::string& name, const std::string& owner) {
  auto it = meshes_.find(name);
  if (it != meshes_.end()) return it->second;
  MeshData data;
  // A name that is no primitive is a model file's resource path ("Meshes/Tools/EMFReader").
  if (!BuildPrimitive(name, data)) {
    std::string error = "no such model";
    Resources& res = app_.resources();
    const char* ext = res.Exists(name, ".gltf") ? ".gltf" : res.Exists(name, ".glb") ? ".glb" : nullptr;
    if (!ext || !LoadGltfMesh(res.FileFor(name, ext), data, error)) {
      WarnOnce("mesh:" + name, "Mesh \"" + name + "\" of " + owner + " cannot be drawn (" + error +
                                   "); a cube stands in for it");
      BuildPrimitive("Cube", data);
    }
  }
  GpuMesh m;
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glGenBuffers(1, &m.ibo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
               data.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(unsigned)),
               data.indices.data(), GL_STATIC_DRAW);
  for (int a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
  if (!data.colors.empty()) {
    glGenBuffers(1, &m.cbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.cbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.colors.size() * sizeof(float)),
                 data.colors.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
  }
  glBindVertexArray(0);
  m.count = static_cast<int>(data.indices.size());
  for (size_t i = 0; i + 2 < data.vertices.size(); i += 8)
    m.radius =
        std::max(m.radius, Vector3(data.vertices[i], data.vertices[i + 1], data.vertices[i + 2]).Magnitude());
  return meshes_.emplace(name, m).first->second;
}

// Gives the OpenGL copy of a picture, uploading it when it is new, its version has changed or its
// address now belongs to another owner. Null or empty pictures come out as the white pixel. An
// upload leaves the texture bound, so callers bind the returned id themselves.
unsigned GLDrawer::TextureFor(const Texture* texture, const std::shared_ptr<const Texture>& owner) {
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return white_;
  auto& g = textures_[texture];
  // A freed picture's address can be reused by a new one: the weak owner tells them apart.
  bool stale = g.id == 0 || g.version != texture->version() || (owner && g.owner.lock() != owner);
  if (!stale) return g.id;
  // An existing name is reused, so a changed picture is overwritten in place and does not leak its
  // former copy.
  if (g.id == 0) glGenTextures(1, &g.id);
  glBindTexture(GL_TEXTURE_2D, g.id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texture->pixels().data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // World-space texture coordinates run far beyond 0 to 1, so level surfaces depend on the texture
  // repeating.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  g.version = texture->version();
  g.owner = owner;
  // A weak pointer that was never set also reads as expired. The flag keeps ForgetFreedTextures
  // from deleting pictures that were passed without an owner.
  g.tracked = owner != nullptr;
  return g.id;
}

void GLDrawer::UpdateLighting(const FrameDescription& frame) {
  // Averaging the maps reads each of their pixels, so it happens once per lighting version and not
  // once per camera.
  if (frame.lightingVersion == lightingVersion_) return;
  lightingVersion_ = frame.lightingVersion;
  ambient_ = frame.lightmaps ? MeanOfLightmaps(*frame.lightmaps) : Color{0.55f, 0.55f, 0.55f, 1};
  // Probes carry the light of the rooms the maps do not cover; their constant term lifts or lowers the
  // whole set-up with them.
  if (frame.lightProbes && !frame.lightProbes->empty() && frame.lightmaps && frame.lightmaps->empty()) {
    // Reached only when the list of maps is present but empty, so the mean replaces the fallback
    // grey. Two probes with red terms 0.2 and 0.6 give an ambient red of 0.4.
    float sum[3] = {0, 0, 0};
    for (auto& p : *frame.lightProbes)
      for (int c = 0; c < 3; ++c) sum[c] += p(c, 0);
    auto n = static_cast<float>(frame.lightProbes->size());
    ambient_ = {std::clamp(sum[0] / n, 0.f, 1.f), std::clamp(sum[1] / n, 0.f, 1.f),
                std::clamp(sum[2] / n, 0.f, 1.f), 1};
  }
}

void GLDrawer::ForgetFreedTextures() {
  // Photos come and go (the gallery, the journal): a picture whose last owner let it go frees its copy.
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.tracked && it->second.owner.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void GLDrawer::DrawScreen(const FrameDescription& frame, int width, int height, unsigned framebuffer) {
  if (++screens_ % 120 == 0) ForgetFreedTextures();
  const GraphicsSettings& settings = GraphicsSettings::Of(app_);
  const PresetLook look = settings.look();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The window's 3D view at the render scale (images keep their full size), drawn into a target of its
  // own whenever it is scaled or post-processed, then brought to the screen under the HUD.
  const float scale = framebuffer == 0 ? settings.renderScale() : 1.0f;
  const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale))),
            sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
  bool apart = false;
  if (sw != width || sh != height || look.post) {
    apart = scene_.Fit(sw, sh);
    if (!apart)
      WarnOnce("scene-fbo",
               "This OpenGL cannot draw the view apart from the screen; it is drawn whole and plain");
    glBindFramebuffer(GL_FRAMEBUFFER, apart ? scene_.fbo : framebuffer);
  }
  const int vw = apart ? sw : width, vh = apart ? sh : height;
  if (apart) {
    glViewport(0, 0, sw, sh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  bool first = true;
  for (const Component* c : frame.cameras) {
    if (auto* cam = dynamic_cast<const Camera*>(c)) {
      DrawCamera(frame, *cam, vw, vh, first, apart ? scene_.fbo : framebuffer);
      first = false;
    }
  }
  if (apart) {
    if (look.post) {
      PostProcess(look, width, height, framebuffer);
    } else {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
      glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
  }
  DrawUI(width, height);
}

void GLDrawer::FullScreen(unsigned program, unsigned texture) {
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(Uniform(program, "uScene"), 0);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void GLDrawer::PostProcess(const PresetLook& look, int width, int height, unsigned framebuffer) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  // Bloom: what glows brightest (lamps, a lit screen) picked out at a quarter of the size and blurred
  // both ways there, where it costs a sixteenth of the screen's pixels.
  bool bloom = false;
  if (look.bloom) {
    const int bw = std::max(1, scene_.w / 4), bh = std::max(1, scene_.h / 4);
    bloom = bloomA_.Fit(bw, bh) && bloomB_.Fit(bw, bh);
    if (bloom) {
      glViewport(0, 0, bw, bh);
      glBindFramebuffer(GL_FRAMEBUFFER, bloomA_.fbo);
      glUseProgram(brightProgram_);
      glUniform2f(Uniform(brightProgram_, "uTexel"), 1.f / static_cast<float>(scene_.w),
                  1.f / static_cast<float>(scene_.h));
      FullScreen(brightProgram_, scene_.color);
      glBindFramebuffer(GL_FRAMEBUFFER, bloomB_.fbo);
      glUseProgram(blurProgram_);
      glUniform2f(Uniform(blurProgram_, "uStep"), 1.f / static_cast<float>(bw), 0);
      FullScreen(blurProgram_, bloomA_.color);
      glBindFramebuffer(GL_FRAMEBUFFER, bloomA_.fbo);
      glUniform2f(Uniform(blurProgram_, "uStep"), 0, 1.f / static_cast<float>(bh));
      FullScreen(blurProgram_, bloomB_.color);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glUseProgram(postProgram_);
  glUniform1i(Uniform(postProgram_, "uPost"), 1);
  glUniform1i(Uniform(postProgram_, "uBloomOn"), bloom ? 1 : 0);
  glUniform1f(Uniform(postProgram_, "uHunt"), Renderer::Of(app_).huntLook() ? 1.f : 0.f);
  glUniform1i(Uniform(postProgram_, "uBloom"), 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, bloom ? bloomA_.color : white_);
  FullScreen(postProgram_, scene_.color);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
}

bool GLDrawer::Target::Fit(int width, int height) {
  if (fbo && w == width && h == height) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    return true;
  }
  if (!fbo) {
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &color);
    if (withDepth) glGenRenderbuffers(1, &depth);
  }
  // A texture, so that the post pass can read what was drawn.
  glBindTexture(GL_TEXTURE_2D, color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  if (withDepth) {
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    w = h = 0;
    return false;
  }
  w = width;
  h = height;
  return true;
}

void GLDrawer::Target::Release() {
  if (!fbo) return;
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &color);
  if (depth) glDeleteRenderbuffers(1, &depth);
  fbo = color = depth = 0;
  w = h = 0;
}

void GLDrawer::CollectLights(const Camera& camera, const PresetLook& look) {
  // Lights whose reach holds the eye come first (the player's own, the room's lamp), then the nearest;
  // among equals the spot lights, which the player aims.
  const Vector3 eye = camera.transform().position();
  const Renderer& renderer = Renderer::Of(app_);
  lights_.clear();
  for (Light* l : app_.FindObjectsOfType<Light>())
    if (l->isShining(renderer)) lights_.push_back(l);
  auto key = [&](const Light* l) {
    float d = (l->transform().position() - eye).Magnitude();
    return std::make_tuple(std::max(0.f, d - l->range), l->type == LightType::Spot ? 0 : 1, d);
  };
  std::stable_sort(lights_.begin(), lights_.end(),
                   [&](const Light* a, const Light* b) { return key(a) < key(b); });
  const auto maxLights = static_cast<size_t>(std::clamp(look.maxLights, 0, kMaxLights));
  if (lights_.size() > maxLights) lights_.resize(maxLights);
  // The shadowed ones go to the front of the list, which is how the shader knows them.
  shadowed_ = 0;
  const int shadows = std::min(look.shadowedLights, kMaxShadows);
  for (size_t i = 0; i < lights_.size() && shadowed_ < shadows; ++i)
    if (lights_[i]->type == LightType::Spot && !lights_[i]->ultraviolet) {
      std::rotate(lights_.begin() + shadowed_, lights_.begin() + static_cast<ptrdiff_t>(i),
                  lights_.begin() + static_cast<ptrdiff_t>(i) + 1);
      ++shadowed_;
    }
}

void GLDrawer::DrawShadowMaps(const std::vector<std::pair<float, MeshRendererBase*>>& casters,
                              const PresetLook& look) {
  if (shadowed_ == 0) return;
  FitShadowMaps(look.shadowMapSize);
  glUseProgram(shadowProgram_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  glViewport(0, 0, shadowSize_, shadowSize_);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // Surfaces are one-sided, so both faces cast; the offset keeps a lit surface from shadowing itself.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  const int uModel = Uniform(shadowProgram_, "uModel"), uViewProj = Uniform(shadowProgram_, "uViewProj");
  Matrix4x4 bias;
  for (int c = 0; c < 3; ++c) {
    bias.at(c, c) = 0.5f;
    bias.at(c, 3) = 0.5f;
  }
  for (int i = 0; i < shadowed_; ++i) {
    const Light& light = *lights_[static_cast<size_t>(i)];
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, shadowTex_, 0, i);
    glClear(GL_DEPTH_BUFFER_BIT);
    const float range = std::max(light.range, 0.1f);
    const Matrix4x4 viewProj =
        Matrix4x4::Perspective(std::min(light.spotAngle + 10.f, 160.f), 1, 0.05f, range) *
        LightView(light.transform());
    shadowMatrix_[i] = bias * viewProj;
    glUniformMatrix4fv(uViewProj, 1, GL_FALSE, viewProj.data());
    const Vector3 at = light.transform().position(), ahead = light.transform().forward();
    // What holds the light (the player carrying it) casts nothing: the beam starts inside it.
    const GameObject* holder = RootOf(light.gameObject());
    for (auto& [d, r] : casters) {
      if (RootOf(r->gameObject()) == holder) continue;
      const Vector3 c = r->transform().position(), sc = r->transform().lossyScale();
      const float radius = MeshFor(r->mesh, r->gameObject().name()).radius *
                           std::max({std::abs(sc.x), std::abs(sc.y), std::abs(sc.z)});
      const Vector3 to = c - at;
      if (to.Magnitude() > range + radius || Vector3::Dot(to, ahead) < -radius) continue;
      glUniformMatrix4fv(uModel, 1, GL_FALSE, ModelMatrix(r->transform()).data());
      const GpuMesh& mesh = MeshFor(r->mesh, r->gameObject().name());
      glBindVertexArray(mesh.vao);
      glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
    }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindVertexArray(0);
}

void GLDrawer::SetFrameUniforms(unsigned program, const FrameDescription& frame, const Camera& camera,
                                const Matrix4x4& viewProj) {
  glUseProgram(program);
  glUniformMatrix4fv(Uniform(program, "uViewProj"), 1, GL_FALSE, viewProj.data());
  Vector3 eye = camera.transform().position();
  glUniform3f(Uniform(program, "uCamPos"), eye.x, eye.y, eye.z);
  const Color ambient = Linear(ambient_);
  glUniform3f(Uniform(program, "uAmbient"), ambient.r, ambient.g, ambient.b);
  glUniform3f(Uniform(program, "uMoon"), kMoon.r, kMoon.g, kMoon.b);
  glUniform3f(Uniform(program, "uMoonDir"), kMoonDir[0], kMoonDir[1], kMoonDir[2]);
  const FogSettings fog = frame.fog ? *frame.fog : FogSettings{};
  const Color fogColor = Linear(fog.color);
  glUniform4f(Uniform(program, "uFog"), fog.enabled ? 1.f : 0.f, static_cast<float>(fog.mode), fog.density,
              0);
  glUniform2f(Uniform(program, "uFogRange"), fog.startDistance, fog.endDistance);
  glUniform3f(Uniform(program, "uFogColor"), fogColor.r, fogColor.g, fogColor.b);
  float pos[kMaxLights * 4] = {}, dir[kMaxLights * 4] = {}, col[kMaxLights * 4] = {};
  int count = 0;
  for (const Light* l : lights_) {
    Vector3 p = l->transform().position(), f = l->transform().forward();
    float half = l->spotAngle * 0.5f * std::numbers::pi_v<float> / 180.f;
    const Color c = Linear(l->color);
    float v[12] = {p.x,
                   p.y,
                   p.z,
                   std::max(l->range, 0.01f),
                   f.x,
                   f.y,
                   f.z,
                   l->type == LightType::Spot ? std::cos(half) : -2.f,
                   c.r * l->intensity,
                   c.g * l->intensity,
                   c.b * l->intensity,
                   l->ultraviolet ? 1.f : 0.f};
    const ptrdiff_t at = static_cast<ptrdiff_t>(count) * 4;
    std::copy(v, v + 4, pos + at);
    std::copy(v + 4, v + 8, dir + at);
    std::copy(v + 8, v + 12, col + at);
    ++count;
  }
  glUniform1i(Uniform(program, "uLightCount"), count);
  glUniform4fv(Uniform(program, "uLightPos"), kMaxLights, pos);
  glUniform4fv(Uniform(program, "uLightDir"), kMaxLights, dir);
  glUniform4fv(Uniform(program, "uLightColor"), kMaxLights, col);
  glUniform1f(Uniform(program, "uShadowTexel"), 0.75f / static_cast<float>(std::max(shadowSize_, 1)));
  float matrices[kMaxShadows * 16];
  for (int i = 0; i < kMaxShadows; ++i)
    std::copy_n(shadowMatrix_[i].data(), 16, matrices + ptrdiff_t{i} * 16);
  glUniformMatrix4fv(Uniform(program, "uShadowMatrix"), kMaxShadows, GL_FALSE, matrices);
  glUniform1i(Uniform(program, "uTex"), 0);
  glUniform1i(Uniform(program, "uShadow"), 1);
}

void GLDrawer::DrawCamera(const FrameDescription& frame, const Camera& camera, int width, int height,
                          bool clear, unsigned target) {
  UpdateLighting(frame);
  const PresetLook look = GraphicsSettings::Of(app_).look();
  const Renderer& renderer = Renderer::Of(app_);
  float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1;
  Matrix4x4 proj =
      Matrix4x4::Perspective(camera.fieldOfView, aspect, camera.nearClipPlane, camera.farClipPlane);
  Matrix4x4 view = camera.worldToCameraMatrix();
  const Matrix4x4 viewProj = proj * view;

  // What lies outside the view is skipped, by a sphere around each piece; opaque pieces go nearest
  // first, so that software rasterisers shade each pixel about once. The preset bounds how far is drawn.
  const float drawDistance = look.drawDistance;
  const float tanY = std::tan(camera.fieldOfView * 0.5f * std::numbers::pi_v<float> / 180.f),
              tanX = tanY * aspect;
  const float secY = std::sqrt(1 + tanY * tanY), secX = std::sqrt(1 + tanX * tanX);
  std::vector<std::pair<float, MeshRendererBase*>> opaque, inHand, translucent, casters;
  const GameObject* hand = camera.handRoot.Get();
  for (MeshRendererBase* r : app_.FindObjectsOfType<MeshRendererBase>()) {
    if (!r->isVisible()) continue;
    Vector3 c = r->transform().position(), sc = r->transform().lossyScale();
    // Each mesh fits in a sphere about its origin (the cube's is 0.87 at unit scale).
    float extent = MeshFor(r->mesh, r->gameObject().name()).radius;
    float radius = extent * std::max({std::abs(sc.x), std::abs(sc.y), std::abs(sc.z)});
    const bool inTheHand = Under(r->gameObject(), hand), seeThrough = Translucent(r->material.get());
    // Shadows fall from what the view may not show (a chair behind the player in the beam).
    if (!inTheHand && !seeThrough) casters.emplace_back(0.f, r);
    Vector3 v = view.MultiplyPoint3x4(c);
    float depth = -v.z;  // distance along the view
    float far = drawDistance > 0 ? std::min(camera.farClipPlane, drawDistance) : camera.farClipPlane;
    if (depth < camera.nearClipPlane - radius || depth > far + radius ||
        std::abs(v.x) > depth * tanX + radius * secX || std::abs(v.y) > depth * tanY + radius * secY)
      continue;
    if (inTheHand)
      inHand.emplace_back(depth, r);
    else
      (seeThrough ? translucent : opaque).emplace_back(depth, r);
  }

  CollectLights(camera, look);
  DrawShadowMaps(casters, look);

  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, width, height);
  glVertexAttrib4f(3, 1, 1, 1, 1);  // the colour of meshes that paint none
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // Surfaces are one-sided, as designers build them: a camera inside a body (the player's own, seen
  // from its head) looks out through it.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glClearColor(0.02f, 0.02f, 0.03f, 1);
  glClear(clear ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);

  litProgram_ = LitProgram(shadowed_, shadowed_ > 0 && look.softShadows);
  SetFrameUniforms(revealProgram_, frame, camera, viewProj);
  SetFrameUniforms(litProgram_, frame, camera, viewProj);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, shadowTex_);
  glActiveTexture(GL_TEXTURE0);

  unsigned current = litProgram_;
  auto drawWith = [&](MeshRendererBase& r, const Material* m, float strength) {
    const unsigned program = Reveals(m) ? revealProgram_ : litProgram_;
    if (program != current) {
      glUseProgram(program);
      current = program;
    }
    Color color = Linear(m ? m->color : Color{0.8f, 0.8f, 0.8f, 1});
    color.a *= strength;
    Color emission = Color::Black();
    if (m && renderer.IsKeywordEnabled(*m, "_EMISSION")) {
      const Color e = Linear(m->emissionColor);
      emission = {e.r * strength, e.g * strength, e.b * strength};
    }
    glUniformMatrix4fv(Uniform(program, "uModel"), 1, GL_FALSE, ModelMatrix(r.transform()).data());
    glUniform4f(Uniform(program, "uColor"), color.r, color.g, color.b, color.a);
    glUniform3f(Uniform(program, "uEmission"), emission.r, emission.g, emission.b);
    glUniform1i(Uniform(program, "uWorldUV"), m && renderer.IsKeywordEnabled(*m, kWorldUVKeyword) ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D,
                  TextureFor(m ? m->mainTexture.get() : nullptr, m ? m->mainTexture.shared() : nullptr));
    const GpuMesh& mesh = MeshFor(r.mesh, r.gameObject().name());
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
  };
  auto draw = [&](MeshRendererBase& r) { drawWith(r, r.material.get(), 1); };
  std::sort(opaque.begin(), opaque.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [d, r] : opaque) draw(*r);
  std::stable_sort(translucent.begin(), translucent.end(),
                   [](auto& a, auto& b) { return a.first > b.first; });
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (auto& [d, r] : translucent) draw(*r);
  // Further materials go over their mesh's own surface (a highlight's glow), pulsing once a second on
  // real time so that the eye is drawn to it even in a lit room.
  const auto pulse =
      static_cast<float>(0.55 + 0.45 * std::sin(app_.time().realtimeSinceStartup * 2 * std::numbers::pi));
  glDepthFunc(GL_LEQUAL);
  for (auto* list : {&opaque, &translucent})
    for (auto& [d, r] : *list)
      for (const Asset<Material>& overlay : r->overlayMaterials)
        if (const Material* m = overlay.get()) drawWith(*r, m, pulse);
  glDepthFunc(GL_LESS);
  glUseProgram(litProgram_);
  current = litProgram_;
  DrawParticles(camera);
  DrawWorldCanvases(viewProj, hand, false);
  current = litProgram_;
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  // The hand last, over a cleared depth: what it holds shows whole however near a wall stands. Its
  // labels (a thermometer's number) go over it.
  if (hand) {
    glClear(GL_DEPTH_BUFFER_BIT);
    std::sort(inHand.begin(), inHand.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [d, r] : inHand) draw(*r);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    DrawWorldCanvases(viewProj, hand, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glBindVertexArray(0);
}

void GLDrawer::DrawParticles(const Camera& camera) {
  // Effects are drawn as a puff of soft sprites facing the camera, rising and spreading from the effect's
  // object over a two-second cycle; which sprite goes where is fixed by its index, so every frame agrees.
  constexpr int kSprites = 32;
  constexpr double kCycle = 2.0;
  auto systems = app_.FindObjectsOfType<ParticleSystem>();
  if (systems.empty()) return;
  const GpuMesh& quad = MeshFor("Quad", "particles");
  glBindVertexArray(quad.vao);
  glBindTexture(GL_TEXTURE_2D, white_);
  glUniform1i(Uniform(litProgram_, "uWorldUV"), 0);
  glUniform3f(Uniform(litProgram_, "uEmission"), 0.12f, 0.12f, 0.16f);
  Quaternion facing = camera.transform().rotation();
  double now = app_.time().time;
  for (ParticleSystem* ps : systems) {
    if (!ps->isPlaying()) continue;
    Vector3 origin = ps->transform().position();
    for (int i = 0; i < kSprites; ++i) {
      auto h = static_cast<uint32_t>(i) * 2654435761u;
      float a = static_cast<float>(h % 6283) / 1000.f, lift = static_cast<float>((h >> 12) % 1000) / 1000.f;
      double phase = std::fmod(now / kCycle + static_cast<double>(i) / kSprites, 1.0);
      auto t = static_cast<float>(phase);
      Vector3 p{origin.x + std::cos(a) * t * 0.8f, origin.y + (0.3f + lift) * t * 1.5f,
                origin.z + std::sin(a) * t * 0.8f};
      float size = 0.08f + 0.1f * t;
      glUniformMatrix4fv(Uniform(litProgram_, "uModel"), 1, GL_FALSE,
                         Matrix4x4::TRS(p, facing, {size, size, size}).data());
      glUniform4f(Uniform(litProgram_, "uColor"), 0.72f, 0.72f, 0.81f, 0.6f * (1 - t));
      glDrawElements(GL_TRIANGLES, quad.count, GL_UNSIGNED_INT, nullptr);
    }
  }
}

// ---- UI ----

void GLDrawer::PushRect(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                        Color c) {
  // Screen y runs up while texture rows run down from the top, so the lower corners take v1 and
  // the upper ones v0. The four corners become two triangles that share the diagonal from a to d.
  UIVertex a{x0, y0, u0, v1, c.r, c.g, c.b, c.a}, b{x1, y0, u1, v1, c.r, c.g, c.b, c.a},
      d{x1, y1, u1, v0, c.r, c.g, c.b, c.a}, e{x0, y1, u0, v0, c.r, c.g, c.b, c.a};
  uiBatch_.insert(uiBatch_.end(), {a, b, d, a, d, e});
}

void GLDrawer::FlushUI(unsigned texture, bool alphaTexture) {
  // Only noted here: the whole pass goes up in one upload at SubmitUI. Uploading into a buffer that
  // draws still waiting read made a software OpenGL finish everything before it at each label, which
  // cost as much as the 3D view.
  const auto end = static_cast<int>(uiBatch_.size());
  if (end == uiPending_) return;
  const int transform = static_cast<int>(uiTransforms_.size()) - 1;
  if (!uiDraws_.empty()) {
    UIDraw& last = uiDraws_.back();
    if (last.texture == texture && last.alphaTexture == alphaTexture && last.transform == transform &&
        last.first + last.count == uiPending_) {
      last.count = end - last.first;
      uiPending_ = end;
      return;
    }
  }
  uiDraws_.push_back({texture, alphaTexture, transform, uiPending_, end - uiPending_});
  uiPending_ = end;
}

void GLDrawer::SetUITransform(const Matrix4x4& transform) {
  uiTransforms_.push_back(transform);
}

void GLDrawer::SubmitUI() {
  if (!uiDraws_.empty()) {
    // A buffer of its own for each pass of the frame, and of the frame before (which may still be
    // drawing): none is written while a draw still reads it.
    if (uiVbos_.empty()) {
      uiVbos_.resize(8);
      glGenBuffers(static_cast<GLsizei>(uiVbos_.size()), uiVbos_.data());
    }
    const unsigned vbo = uiVbos_[uiNextVbo_++ % uiVbos_.size()];
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiBatch_.size() * sizeof(UIVertex)),
                 uiBatch_.data(), GL_STREAM_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UIVertex), reinterpret_cast<void*>(16));
    const int uTransform = Uniform(uiProgram_, "uTransform"), uAlpha = Uniform(uiProgram_, "uAlphaTexture");
    int transform = -1;
    for (const UIDraw& d : uiDraws_) {
      if (d.transform != transform && d.transform >= 0) {
        glUniformMatrix4fv(uTransform, 1, GL_FALSE, uiTransforms_[static_cast<size_t>(d.transform)].data());
        transform = d.transform;
      }
      glBindTexture(GL_TEXTURE_2D, d.texture);
      glUniform1i(uAlpha, d.alphaTexture ? 1 : 0);
      glDrawArrays(GL_TRIANGLES, d.first, d.count);
    }
  }
  uiBatch_.clear();
  uiDraws_.clear();
  uiTransforms_.clear();
  uiPending_ = 0;
}

bool GLDrawer::LoadFace(Face& face, const std::vector<std::string>& files, std::string& error) {
  for (const auto& file : files)
    if (std::filesystem::exists(file) && face.font.Load(file, error)) break;
  if (!face.font.loaded()) {
    if (error.empty()) error = "cannot read the font " + files.front();
    return false;
  }
  glGenTextures(1, &face.texture);
  glBindTexture(GL_TEXTURE_2D, face.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlas, Font::kAtlas, 0, GL_RED, GL_UNSIGNED_BYTE,
               face.font.atlas().data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return true;
}

const GLDrawer::Face& GLDrawer::FaceFor(const std::string& name) {
  if (name.empty()) return uiFace_;
  auto it = faces_.find(name);
  if (it == faces_.end()) {
    it = faces_.emplace(name, Face{}).first;
    std::vector<std::string> files;
    std::vector<std::filesystem::path> roots{app_.resources().root()};
    for (const auto& extra : app_.resources().extraRoots()) roots.push_back(extra);
    for (const auto& root : roots)
      for (const char* ext : {".ttf", ".otf"}) files.push_back((root / (name + ext)).string());
    std::string error;
    if (!LoadFace(it->second, files, error))
      WarnOnce("font:" + name, "the face " + name + " is not drawn: " + error);
  }
  return it->second.font.loaded() ? it->second : uiFace_;
}

void GLDrawer::DrawText(const std::string& text, int fontSize, float x0, float y0, float x1, float y1,
                        float scale, Color c, bool left, bool outline, const std::string& faceName) {
  const Face& face = FaceFor(faceName);
  const Font& font = face.font;
  if (!font.loaded() || text.empty()) return;
  float size = static_cast<float>(fontSize) * scale;
  auto lines = font.Wrap(text, size, std::max(x1 - x0, size));
  float lh = font.lineHeight(size);
  float total = lh * static_cast<float>(lines.size());
  float top = (y0 + y1) * 0.5f + total * 0.5f;
  std::vector<Font::Quad> quads;
  for (size_t i = 0; i < lines.size(); ++i) {
    quads.clear();
    float w = font.Layout(lines[i], size, &quads);
    float ox = left ? x0 + 4 * scale : (x0 + x1 - w) * 0.5f;
    float baseline = top - static_cast<float>(i) * lh - font.ascent(size);
    if (outline) {
      // Eight dark copies around the letters, drawn first: a rim about a twelfth of the size wide.
      float d = std::max(1.5f, size / 12.f);
      Color rim{0.02f, 0.02f, 0.03f, c.a * 0.9f};
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          if (dx == 0 && dy == 0) continue;
          float ex = static_cast<float>(dx) * d, ey = static_cast<float>(dy) * d;
          for (auto& q : quads)
            PushRect(ox + ex + q.x0, baseline + ey + q.y0, ox + ex + q.x1, baseline + ey + q.y1, q.s0, q.t0,
                     q.s1, q.t1, rim);
        }
    }
    for (auto& q : quads)
      PushRect(ox + q.x0, baseline + q.y0, ox + q.x1, baseline + q.y1, q.s0, q.t0, q.s1, q.t1, c);
  }
  FlushUI(face.texture, true);
}

void GLDrawer::DrawGraphic(const Graphic& g, float sx, float sy) {
  auto* rt = g.gameObject().GetComponent<RectTransform>();
  if (!rt || !g.enabled()) return;
  Rect r = rt->ScreenRect();
  float x0 = r.x * sx, y0 = r.y * sy, x1 = (r.x + r.width) * sx, y1 = (r.y + r.height) * sy;
  Color c = g.color;
  c.a = g.EffectiveAlpha();
  // The control this graphic belongs to gives it its pressed and disabled looks.
  const Selectable* control = g.gameObject().GetComponentInParent<Selectable>();
  if (control && !control->IsInteractable()) {
    c = {c.r * 0.55f, c.g * 0.55f, c.b * 0.55f, c.a * 0.6f};
  } else if (control && !drawingWorld_ && dynamic_cast<const Button*>(control)) {
    auto* crt = control->gameObject().GetComponent<RectTransform>();
    for (const Touch& t : app_.input().touches())
      if (crt && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Cancelled &&
          crt->ScreenRect().Contains(t.position)) {
        c = {c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, c.a};
        break;
      }
  }
  if (c.a <= 0.001f) return;

  if (auto* text = dynamic_cast<const Text*>(&g)) {
    bool left = text->alignLeft || g.gameObject().GetComponentInParent<InputField>() != nullptr;
    DrawText(text->text, text->fontSize, x0, y0, x1, y1, sy, c, left, text->outline, text->font);
    return;
  }
  if (auto* image = dynamic_cast<const Image*>(&g)) {
    if (image->material.shader == kWaveShader) {
      DrawWave(*image, x0, y0, x1, y1, sy, c);
      return;
    }
    std::shared_ptr<const Texture> picture = std::dynamic_pointer_cast<const Texture>(image->picture);
    if (!picture && !image->sprite.empty()) picture = app_.resources().Load<Texture>(image->sprite, true);
    if (!picture && !image->sprite.empty())
      WarnOnce("sprite:" + image->sprite, "Picture \"" + image->sprite + "\" cannot be loaded; drawn plain");
    float fill = image->type == ImageType::Filled ? std::clamp(image->fillAmount, 0.f, 1.f) : 1.f;
    PushRect(x0, y0, x0 + (x1 - x0) * fill, y1, 0, 0, fill, 1, c);
    FlushUI(TextureFor(picture.get(), picture), false);
    if (!picture && g.gameObject().GetComponent<Button>()) {
      // Every plain button is a key with a lit top edge and a shaded foot, so that it reads as something to
      // press on the dark panels, whatever its colour (it follows the pressed and disabled tints too).
      float w = std::max(1.f, 2.f * sy);
      auto tint = [&](float k, float add) {
        return Color{std::min(1.f, c.r * k + add), std::min(1.f, c.g * k + add), std::min(1.f, c.b * k + add),
                     c.a};
      };
      PushRect(x0, y1 - w, x1, y1, 0, 0, 1, 1, tint(1.4f, 0.06f));
      PushRect(x0, y0, x1, y0 + w, 0, 0, 1, 1, tint(0.55f, 0));
      FlushUI(white_, false);
    }
    return;
  }
}

void GLDrawer::DrawWave(const Image& image, float x0, float y0, float x1, float y1, float scale, Color c) {
  // The camera's tuning picture: a sine line across the image, "amplitude" a share of the half height,
  // "frequency" tenths of a wave across its width.
  constexpr int kSteps = 96;
  float amplitude = std::clamp(image.material.GetFloat("amplitude"), 0.f, 1.f);
  float waves = std::max(image.material.GetFloat("frequency"), 0.f) / 10.f;
  float mid = (y0 + y1) * 0.5f, half = (y1 - y0) * 0.5f;
  auto at = [&](int i) {
    float t = static_cast<float>(i) / kSteps;
    return mid + amplitude * half * std::sin(2 * std::numbers::pi_v<float> * waves * t);
  };
  // A scope's trace: a faint wide glow first, then the sharp line over it.
  Color glow{c.r, c.g, c.b, c.a * 0.22f};
  for (auto [thick, colour] : {std::pair{7.f * scale, glow}, std::pair{2.f * scale, c}})
    for (int i = 0; i < kSteps; ++i) {
      float xa = x0 + (x1 - x0) * static_cast<float>(i) / kSteps,
            xb = x0 + (x1 - x0) * static_cast<float>(i + 1) / kSteps;
      float ya = at(i), yb = at(i + 1);
      PushRect(xa, std::min(ya, yb) - thick, xb, std::max(ya, yb) + thick, 0, 0, 1, 1, colour);
    }
  FlushUI(white_, false);
}

void GLDrawer::DrawUI(int width, int height) {
  int sw = std::max(app_.screenWidth(), 1), sh = std::max(app_.screenHeight(), 1);
  float sx = static_cast<float>(width) / static_cast<float>(sw),
        sy = static_cast<float>(height) / static_cast<float>(sh);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(uiProgram_);
  Matrix4x4 ortho;  // target pixels, origin bottom left, to clip space
  ortho.at(0, 0) = 2.f / static_cast<float>(width);
  ortho.at(1, 1) = 2.f / static_cast<float>(height);
  ortho.at(0, 3) = -1;
  ortho.at(1, 3) = -1;
  SetUITransform(ortho);
  glUniform1i(Uniform(uiProgram_, "uTex"), 0);
  glActiveTexture(GL_TEXTURE0);

  auto canvases = app_.FindObjectsOfType<Canvas>();
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (Canvas* canvas : canvases) {
    const GameObject& root = canvas->gameObject();
    if (canvas->renderMode == RenderMode::WorldSpace) continue;  // drawn in 3D with the cameras
    if (root.parent() && root.parent()->GetComponentInParent<Canvas>()) continue;
    DrawCanvasTree(root, sx, sy);
  }
  SubmitUI();
  glBindVertexArray(0);
  glDisable(GL_BLEND);
}

void GLDrawer::DrawWorldCanvases(const Matrix4x4& viewProjection, const GameObject* hand, bool inHand) {
  auto canvases = app_.FindObjectsOfType<Canvas>();
  std::erase_if(canvases, [&](Canvas* c) {
    return c->renderMode != RenderMode::WorldSpace || Under(c->gameObject(), hand) != inHand;
  });
  bool any = !canvases.empty();
  if (!any) return;
  glUseProgram(uiProgram_);
  glUniform1i(Uniform(uiProgram_, "uTex"), 0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);  // a label reads from its front; from behind it shows mirrored, as a sign does
  glDepthMask(GL_FALSE);
  drawingWorld_ = true;
  for (Canvas* canvas : canvases) {
    if (canvas->renderMode != RenderMode::WorldSpace) continue;
    const GameObject& root = canvas->gameObject();
    if (!root.activeInHierarchy()) continue;
    // One pixel of the label's layout is one unit of its object's scale, at the object's place and turn.
    Matrix4x4 model = ModelMatrix(root.transform());
    SetUITransform(viewProjection * model);
    DrawCanvasTree(root, 1, 1);
  }
  SubmitUI();
  drawingWorld_ = false;
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(litProgram_);
}

void GLDrawer::DrawCanvasTree(const GameObject& root, float sx, float sy) {
  std::vector<const GameObject*> stack(1, &root);
  {
    while (!stack.empty()) {
      const GameObject* o = stack.back();
      stack.pop_back();
      if (!o->activeInHierarchy() || o->IsDestroyed()) continue;
      // A field's placeholder gives way to what was typed.
      if (const GameObject* parent = o->parent(); parent && o->name() == "Placeholder")
        if (auto* field = parent->GetComponent<InputField>(); field && !field->text().empty()) continue;
      if (auto* g = o->GetComponent<Graphic>()) DrawGraphic(*g, sx, sy);
      // Controls without child graphics of their own still show their state.
      bool childGraphics = false;
      for (auto& child : o->children())
        childGraphics = childGraphics || child->GetComponentInChildren<Graphic>();
      if (auto* s = o->GetComponent<Slider>(); s && !childGraphics) {
        auto* rt = o->GetComponent<RectTransform>();
        Rect r = rt ? rt->ScreenRect() : Rect{};
        float t = s->maxValue > s->minValue ? (s->value() - s->minValue) / (s->maxValue - s->minValue) : 0;
        float cy = (r.y + r.height * 0.5f) * sy, x0 = r.x * sx, x1 = (r.x + r.width) * sx;
        PushRect(x0, cy - 4 * sy, x1, cy + 4 * sy, 0, 0, 1, 1, {0.3f, 0.3f, 0.35f, 1});
        PushRect(x0, cy - 4 * sy, x0 + (x1 - x0) * t, cy + 4 * sy, 0, 0, 1, 1, {0.85f, 0.85f, 0.9f, 1});
        float hx = x0 + (x1 - x0) * t;
        PushRect(hx - 8 * sy, cy - 12 * sy, hx + 8 * sy, cy + 12 * sy, 0, 0, 1, 1, {1, 1, 1, 1});
        FlushUI(white_, false);
      }
      if (auto* tg = o->GetComponent<Toggle>(); tg && tg->isOn()) {
        auto* rt = o->GetComponent<RectTransform>();
        Rect r = rt ? rt->ScreenRect() : Rect{};
        float m = std::min(r.width, r.height) * 0.25f;
        PushRect((r.x + m) * sx, (r.y + m) * sy, (r.x + r.width - m) * sx, (r.y + r.height - m) * sy, 0, 0, 1,
                 1, {0.9f, 0.9f, 0.95f, 1});
        FlushUI(white_, false);
      }
      if (auto* in = o->GetComponent<InputField>(); in && !in->text().empty()) {
        auto* rt = o->GetComponent<RectTransform>();
        Rect r = rt ? rt->ScreenRect() : Rect{};
        // Fields whose label child shows the text already are drawn by that label.
        // Typed text takes the placeholder's size and colour, at full strength.
        bool labelled = false;
        Color ink = Color::White();
        int size = std::max(12, static_cast<int>(r.height * 0.5f));
        for (auto& child : o->children())
          if (auto* t = child->GetComponent<Text>()) {
            // The placeholder is hidden under typed text, even when it reads the same (a default).
            if (t->text == in->text() && child->name() != "Placeholder") labelled = true;
            ink = {t->color.r, t->color.g, t->color.b, 1};
            size = t->fontSize;
          }
        if (auto* g = o->GetComponent<Graphic>()) ink.a = g->EffectiveAlpha() > 0 ? 1.f : 0.f;
        if (!labelled)
          DrawText(in->text(), size, r.x * sx, r.y * sy, (r.x + r.width) * sx, (r.y + r.height) * sy, sy, ink,
                   true);
      }
      const auto& children = o->children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
    }
  }
}

double GLDrawer::TimeTestFrame(int width, int height) {
  if (width <= 0 || height <= 0 || !scene_.Fit(width, height)) return std::nan("");
  const PresetLook look = GraphicsSettings::Look(GraphicsPreset::Medium);
  FitShadowMaps(look.shadowMapSize);
  const GpuMesh& quad = MeshFor("Quad", "the test frame");
  // Four lights over the layers, the first casting a shadow from its (empty) map.
  float pos[kMaxLights * 4] = {}, dir[kMaxLights * 4] = {}, col[kMaxLights * 4] = {};
  for (int i = 0; i < 4; ++i) {
    const float v[12] = {static_cast<float>(i) - 1.5f, 0.5f, -1.f, 8,    0, 0, 1,
                         i == 0 ? 0.8f : -2.f,         0.5f, 0.5f, 0.5f, 0};
    std::copy(v, v + 4, pos + ptrdiff_t{i} * 4);
    std::copy(v + 4, v + 8, dir + ptrdiff_t{i} * 4);
    std::copy(v + 8, v + 12, col + ptrdiff_t{i} * 4);
  }
  litProgram_ = LitProgram(1, look.softShadows);
  glUseProgram(litProgram_);
  glUniformMatrix4fv(Uniform(litProgram_, "uViewProj"), 1, GL_FALSE, Matrix4x4::Identity().data());
  glUniform1i(Uniform(litProgram_, "uLightCount"), 4);
  glUniform4fv(Uniform(litProgram_, "uLightPos"), kMaxLights, pos);
  glUniform4fv(Uniform(litProgram_, "uLightDir"), kMaxLights, dir);
  glUniform4fv(Uniform(litProgram_, "uLightColor"), kMaxLights, col);
  glUniform1i(Uniform(litProgram_, "uWorldUV"), 1);
  glUniform4f(Uniform(litProgram_, "uColor"), 0.5f, 0.5f, 0.5f, 1);
  glUniform4f(Uniform(litProgram_, "uFog"), 1, 2, 0.05f, 0);
  glUniform1i(Uniform(litProgram_, "uTex"), 0);
  glUniform1i(Uniform(litProgram_, "uShadow"), 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, shadowTex_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, white_);
  glVertexAttrib4f(3, 1, 1, 1, 1);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  double best = std::numeric_limits<double>::infinity();
  // The first round also pays for compiling the shaders' machine code: the best of the later ones counts.
  for (int round = 0; round < 4; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
    glViewport(0, 0, width, height);
    glUseProgram(litProgram_);
    glBindVertexArray(quad.vao);
    for (int layer = 0; layer < 3; ++layer) {
      // A quad of 1 x 1 scaled by 2 fills clip space.
      glUniformMatrix4fv(
          Uniform(litProgram_, "uModel"), 1, GL_FALSE,
          Matrix4x4::TRS({0, 0, 0.1f * static_cast<float>(layer)}, Quaternion::Identity(), {2, 2, 1}).data());
      glDrawElements(GL_TRIANGLES, quad.count, GL_UNSIGNED_INT, nullptr);
    }
    PostProcess(look, width, height, 0);  // the window's back buffer: the first frame draws over it
    glFinish();
    if (round > 0)
      best = std::min(
          best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return best;
}

bool GLDrawer::RenderImage(const FrameDescription& frame, const Camera* camera, Texture& target) {
  int w = target.width(), h = target.height();
  if (w <= 0 || h <= 0) return false;
  if (!image_.Fit(w, h)) {
    WarnOnce("fbo", "An off-screen image of " + std::to_string(w) + " x " + std::to_string(h) +
                        " cannot be drawn by this OpenGL");
    return false;
  }
  if (camera) {
    DrawCamera(frame, *camera, w, h, true, image_.fbo);
  } else {
    DrawScreen(frame, w, h, image_.fbo);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, image_.fbo);
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // OpenGL reads the bottom row first; pictures keep the top row first.
  auto& px = target.mutablePixels();
  size_t stride = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::copy_n(rows.data() + static_cast<size_t>(h - 1 - y) * stride, stride,
                px.data() + static_cast<size_t>(y) * stride);
  // A photo is opaque whatever the translucent surfaces left in the alpha channel.
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  return true;
}

}  // namespace sv::client
