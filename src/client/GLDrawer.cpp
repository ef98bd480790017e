#include "client/GLDrawer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/Meshes.h"
#include "engine/camera/Camera.h"
#include "engine/render/GraphicsSettings.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/UI.h"

namespace sv::client {

namespace {

constexpr int kMaxLights = 8;
constexpr const char* kWaveShader = "UI/Wave";
// Materials of level geometry tile their texture in world space rather than stretching it over a piece.
constexpr const char* kWorldUVKeyword = "_WORLD_UV";

const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;  // a model's painted colour; white for the primitives
uniform mat4 uModel, uView, uProj;
out vec3 vWorld; out vec3 vNormal; out vec2 vUv; out vec4 vColor;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = normalize(mat3(transpose(inverse(uModel))) * aNormal);
  vUv = aUv;
  vColor = aColor;
  gl_Position = uProj * uView * w;
}
)";

// Shader kinds: 0 lit surface, 1 translucent lit (the ghost), 2 shown only under ultraviolet light.
const char* kMeshFragment = R"(#version 330 core
in vec3 vWorld; in vec3 vNormal; in vec2 vUv; in vec4 vColor;
uniform vec4 uColor; uniform sampler2D uTex; uniform vec3 uEmission; uniform int uKind; uniform int uWorldUV;
uniform vec3 uAmbient; uniform vec3 uCamPos;
uniform int uLightCount;
uniform vec4 uLightPos[8];    // xyz, range
uniform vec4 uLightDir[8];    // xyz forward, cosine of half the cone (-2 for a point light)
uniform vec4 uLightColor[8];  // rgb x intensity, 1 for ultraviolet
uniform vec4 uFog;            // enabled, mode, density, unused
uniform vec2 uFogRange; uniform vec3 uFogColor;
out vec4 outColor;
// Light past what a surface reflects rolls off below white instead of clipping: a wall in the
// flashlight's hotspot at arm's length keeps its colour and pattern. Below the knee nothing changes;
// above it the curve leaves at slope one and never passes `top` (emission, added after, still can).
vec3 Expose(vec3 x) {
  const float knee = 0.45, top = 0.9;
  vec3 over = knee + (top - knee) * (1.0 - exp(-(x - knee) / (top - knee)));
  return mix(x, over, step(knee, x));
}
void main() {
  vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
  vec2 uv = vUv;
  if (uWorldUV == 1) {
    // Level surfaces repeat their texture every 2 m whatever their size, projected along their facing.
    vec3 a = abs(n);
    uv = (a.y > max(a.x, a.z) ? vWorld.xz : (a.x > a.z ? vec2(vWorld.z, -vWorld.y) : vec2(vWorld.x, -vWorld.y))) * 0.5;
  }
  vec4 base = uColor * vColor * texture(uTex, uv);
  // A sky-lit key from above keeps shapes readable in flat baked light.
  vec3 light = uAmbient * (0.75 + 0.35 * max(dot(n, vec3(0.3, 0.9, 0.2)), 0.0));
  float ultra = 0.0;  // ultraviolet light falling here
  for (int i = 0; i < uLightCount; ++i) {
    vec3 d = uLightPos[i].xyz - vWorld;
    float dist = length(d);
    vec3 l = d / max(dist, 1e-4);
    float fall = clamp(1.0 - dist / uLightPos[i].w, 0.0, 1.0);
    fall *= fall;
    float cone = 1.0;
    if (uLightDir[i].w > -1.5) cone = smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.3), dot(-l, uLightDir[i].xyz));
    float k = fall * cone;
    if (uLightColor[i].w > 0.5) { ultra += k; light += vec3(0.10, 0.03, 0.22) * k; }
    else light += uLightColor[i].rgb * k * max(dot(n, l), 0.0);
  }
  vec4 c;
  if (uKind == 2) {
    if (ultra < 0.02 || base.a < 0.05) discard;
    c = vec4(base.rgb * 1.6 + uEmission, base.a * clamp(ultra * 1.5, 0.0, 1.0));
  } else {
    c = vec4(Expose(base.rgb * light) + uEmission, base.a);
  }
  if (uFog.x > 0.5) {
    float z = length(vWorld - uCamPos), f;
    if (uFog.y < 0.5) f = clamp((uFogRange.y - z) / max(uFogRange.y - uFogRange.x, 1e-4), 0.0, 1.0);
    else if (uFog.y < 1.5) f = exp(-uFog.z * z);
    else f = exp(-(uFog.z * z) * (uFog.z * z));
    c.rgb = mix(uFogColor, c.rgb, f);
  }
  outColor = c;
}
)";

const char* kUIVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uTransform;  // layout pixels to clip space: the screen's, or a world-space canvas's
out vec2 vUv; out vec4 vColor;
void main() {
  vUv = aUv; vColor = aColor;
  gl_Position = uTransform * vec4(aPos, 0.0, 1.0);
}
)";

const char* kUIFragment = R"(#version 330 core
in vec2 vUv; in vec4 vColor;
uniform sampler2D uTex; uniform int uAlphaTexture;
out vec4 outColor;
void main() {
  vec4 t = texture(uTex, vUv);
  outColor = uAlphaTexture == 1 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
}
)";

unsigned Compile(GLenum kind, const char* src, std::string& log) {
  unsigned s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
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

unsigned Link(const char* vs, const char* fs, Log& out) {
  std::string log;
  unsigned v = Compile(GL_VERTEX_SHADER, vs, log), f = Compile(GL_FRAGMENT_SHADER, fs, log);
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
  if (!log.empty()) out.Error("OpenGL shader: " + log);
  return p;
}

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
    for (size_t i = 0; i + 3 < px.size(); i += 4, ++n) {
      r += px[i];
      g += px[i + 1];
      b += px[i + 2];
    }
  }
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

bool Translucent(const Material* m) {
  return m && (m->shader == "Ghost" || m->shader == "UVReveal" || m->color.a < 0.999f);
}

int KindOf(const Material* m) {
  if (!m) return 0;
  if (m->shader == "UVReveal") return 2;
  if (m->shader == "Ghost") return 1;
  return 0;
}

}  // namespace

GLDrawer::GLDrawer(App& app) : app_(app) {
  meshProgram_ = Link(kMeshVertex, kMeshFragment, app.log());
  uiProgram_ = Link(kUIVertex, kUIFragment, app.log());
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  std::string error;
  if (font_.Load(SV_FONT_FILE, error)) {
    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlas, Font::kAtlas, 0, GL_RED, GL_UNSIGNED_BYTE,
                 font_.atlas().data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    app.log().Warning("UI text is not drawn: " + error);
  }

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
  if (fontTexture_) glDeleteTextures(1, &fontTexture_);
  glDeleteVertexArrays(1, &uiVao_);
  glDeleteBuffers(1, &uiVbo_);
  image_.Release();
  scene_.Release();
  glDeleteProgram(meshProgram_);
  glDeleteProgram(uiProgram_);
}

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

unsigned GLDrawer::TextureFor(const Texture* texture, const std::shared_ptr<const Texture>& owner) {
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return white_;
  auto& g = textures_[texture];
  // A freed picture's address can be reused by a new one: the weak owner tells them apart.
  bool stale = g.id == 0 || g.version != texture->version() || (owner && g.owner.lock() != owner);
  if (!stale) return g.id;
  if (g.id == 0) glGenTextures(1, &g.id);
  glBindTexture(GL_TEXTURE_2D, g.id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texture->pixels().data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  g.version = texture->version();
  g.owner = owner;
  g.tracked = owner != nullptr;
  return g.id;
}

void GLDrawer::UpdateLighting(const FrameDescription& frame) {
  if (frame.lightingVersion == lightingVersion_) return;
  lightingVersion_ = frame.lightingVersion;
  ambient_ = frame.lightmaps ? MeanOfLightmaps(*frame.lightmaps) : Color{0.55f, 0.55f, 0.55f, 1};
  // Probes carry the light of the rooms the maps do not cover; their constant term lifts or lowers the
  // whole set-up with them.
  if (frame.lightProbes && !frame.lightProbes->empty() && frame.lightmaps && frame.lightmaps->empty()) {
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
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The window's 3D view at the player's resolution scale (images keep their full size).
  const float scale = framebuffer == 0 ? GraphicsSettings::Of(app_).resolutionScale() : 1.0f;
  const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale))),
            sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
  bool scaled = false;
  if (sw != width || sh != height) {
    scaled = scene_.Fit(sw, sh);
    if (!scaled)
      WarnOnce("scene-fbo", "This OpenGL cannot draw the view at a lower resolution; it is drawn whole");
    glBindFramebuffer(GL_FRAMEBUFFER, scaled ? scene_.fbo : framebuffer);
  }
  if (scaled) {
    glViewport(0, 0, sw, sh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  bool first = true;
  for (const Component* c : frame.cameras) {
    if (auto* cam = dynamic_cast<const Camera*>(c)) {
      DrawCamera(frame, *cam, scaled ? sw : width, scaled ? sh : height, first);
      first = false;
    }
  }
  if (scaled) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
  }
  DrawUI(width, height);
}

bool GLDrawer::Target::Fit(int width, int height) {
  if (fbo && w == width && h == height) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    return true;
  }
  if (!fbo) {
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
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
  glDeleteRenderbuffers(1, &color);
  glDeleteRenderbuffers(1, &depth);
  fbo = color = depth = 0;
  w = h = 0;
}

void GLDrawer::DrawCamera(const FrameDescription& frame, const Camera& camera, int width, int height,
                          bool clear) {
  UpdateLighting(frame);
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

  const Renderer& renderer = Renderer::Of(app_);
  glUseProgram(meshProgram_);
  float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1;
  Matrix4x4 proj =
      Matrix4x4::Perspective(camera.fieldOfView, aspect, camera.nearClipPlane, camera.farClipPlane);
  Matrix4x4 view = camera.worldToCameraMatrix();
  glUniformMatrix4fv(Uniform(meshProgram_, "uView"), 1, GL_FALSE, view.data());
  glUniformMatrix4fv(Uniform(meshProgram_, "uProj"), 1, GL_FALSE, proj.data());
  Vector3 eye = camera.transform().position();
  glUniform3f(Uniform(meshProgram_, "uCamPos"), eye.x, eye.y, eye.z);
  glUniform3f(Uniform(meshProgram_, "uAmbient"), ambient_.r, ambient_.g, ambient_.b);
  const FogSettings fog = frame.fog ? *frame.fog : FogSettings{};
  glUniform4f(Uniform(meshProgram_, "uFog"), fog.enabled ? 1.f : 0.f, static_cast<float>(fog.mode),
              fog.density, 0);
  glUniform2f(Uniform(meshProgram_, "uFogRange"), fog.startDistance, fog.endDistance);
  glUniform3f(Uniform(meshProgram_, "uFogColor"), fog.color.r, fog.color.g, fog.color.b);

  // The preset bounds the lights each pixel is shaded by, nearest the eye first, and how far is drawn.
  const GraphicsPreset preset = GraphicsSettings::Of(app_).preset();
  const int maxLights = std::min(kMaxLights, GraphicsSettings::MaxLights(preset));
  const float drawDistance = GraphicsSettings::DrawDistance(preset);
  lights_.clear();
  for (Light* l : app_.FindObjectsOfType<Light>())
    if (l->isShining()) lights_.push_back(l);
  if (static_cast<int>(lights_.size()) > maxLights)
    std::stable_sort(lights_.begin(), lights_.end(), [&](const Light* a, const Light* b) {
      return (a->transform().position() - eye).SqrMagnitude() <
             (b->transform().position() - eye).SqrMagnitude();
    });
  float pos[kMaxLights * 4] = {}, dir[kMaxLights * 4] = {}, col[kMaxLights * 4] = {};
  int count = 0;
  for (Light* l : lights_) {
    if (count == maxLights) break;
    Vector3 p = l->transform().position(), f = l->transform().forward();
    float half = l->spotAngle * 0.5f * std::numbers::pi_v<float> / 180.f;
    float v[12] = {p.x,
                   p.y,
                   p.z,
                   std::max(l->range, 0.01f),
                   f.x,
                   f.y,
                   f.z,
                   l->type == LightType::Spot ? std::cos(half) : -2.f,
                   l->color.r * l->intensity,
                   l->color.g * l->intensity,
                   l->color.b * l->intensity,
                   l->ultraviolet ? 1.f : 0.f};
    const ptrdiff_t at = static_cast<ptrdiff_t>(count) * 4;
    std::copy(v, v + 4, pos + at);
    std::copy(v + 4, v + 8, dir + at);
    std::copy(v + 8, v + 12, col + at);
    ++count;
  }
  glUniform1i(Uniform(meshProgram_, "uLightCount"), count);
  glUniform4fv(Uniform(meshProgram_, "uLightPos"), kMaxLights, pos);
  glUniform4fv(Uniform(meshProgram_, "uLightDir"), kMaxLights, dir);
  glUniform4fv(Uniform(meshProgram_, "uLightColor"), kMaxLights, col);
  glUniform1i(Uniform(meshProgram_, "uTex"), 0);
  glActiveTexture(GL_TEXTURE0);

  int uModel = Uniform(meshProgram_, "uModel"), uColor = Uniform(meshProgram_, "uColor"),
      uEmission = Uniform(meshProgram_, "uEmission"), uKind = Uniform(meshProgram_, "uKind"),
      uWorldUV = Uniform(meshProgram_, "uWorldUV");
  auto renderers = app_.FindObjectsOfType<MeshRendererBase>();
  // Opaque surfaces first, then the translucent ones (the ghost, hand prints) over them, farthest first.
  std::vector<std::pair<float, MeshRendererBase*>> translucent;
  auto drawWith = [&](MeshRendererBase& r, const Material* m, float strength) {
    Color color = m ? m->color : Color{0.8f, 0.8f, 0.8f, 1};
    color.a *= strength;
    Color emission = Color::Black();
    if (m && renderer.IsKeywordEnabled(*m, "_EMISSION"))
      emission = {m->emissionColor.r * strength, m->emissionColor.g * strength,
                  m->emissionColor.b * strength};
    glUniformMatrix4fv(uModel, 1, GL_FALSE, ModelMatrix(r.transform()).data());
    glUniform4f(uColor, color.r, color.g, color.b, color.a);
    glUniform3f(uEmission, emission.r, emission.g, emission.b);
    glUniform1i(uKind, KindOf(m));
    glUniform1i(uWorldUV, m && renderer.IsKeywordEnabled(*m, kWorldUVKeyword) ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D,
                  TextureFor(m ? m->mainTexture.get() : nullptr, m ? m->mainTexture.shared() : nullptr));
    const GpuMesh& mesh = MeshFor(r.mesh, r.gameObject().name());
    glBindVertexArray(mesh.vao);
    glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
  };
  auto draw = [&](MeshRendererBase& r) { drawWith(r, r.material.get(), 1); };
  // What lies outside the view is skipped, by a sphere around each piece; opaque pieces go nearest
  // first, so that software rasterisers shade each pixel about once.
  const float tanY = std::tan(camera.fieldOfView * 0.5f * std::numbers::pi_v<float> / 180.f),
              tanX = tanY * aspect;
  const float secY = std::sqrt(1 + tanY * tanY), secX = std::sqrt(1 + tanX * tanX);
  std::vector<std::pair<float, MeshRendererBase*>> opaque, inHand;
  const GameObject* hand = camera.handRoot.Get();
  for (MeshRendererBase* r : renderers) {
    if (!r->isVisible()) continue;
    Vector3 c = r->transform().position(), sc = r->transform().lossyScale();
    // Each mesh fits in a sphere about its origin (the cube's is 0.87 at unit scale).
    float extent = MeshFor(r->mesh, r->gameObject().name()).radius;
    float radius = extent * std::max({std::abs(sc.x), std::abs(sc.y), std::abs(sc.z)});
    Vector3 v = view.MultiplyPoint3x4(c);
    float depth = -v.z;  // distance along the view
    float far = drawDistance > 0 ? std::min(camera.farClipPlane, drawDistance) : camera.farClipPlane;
    if (depth < camera.nearClipPlane - radius || depth > far + radius ||
        std::abs(v.x) > depth * tanX + radius * secX || std::abs(v.y) > depth * tanY + radius * secY)
      continue;
    if (Under(r->gameObject(), hand))
      inHand.emplace_back(depth, r);
    else
      (Translucent(r->material.get()) ? translucent : opaque).emplace_back(depth, r);
  }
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
  DrawParticles(camera);
  DrawWorldCanvases(proj * view, hand, false);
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
    DrawWorldCanvases(proj * view, hand, true);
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
  glUniform1i(Uniform(meshProgram_, "uKind"), 1);
  glUniform1i(Uniform(meshProgram_, "uWorldUV"), 0);
  glUniform3f(Uniform(meshProgram_, "uEmission"), 0.35f, 0.35f, 0.4f);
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
      glUniformMatrix4fv(Uniform(meshProgram_, "uModel"), 1, GL_FALSE,
                         Matrix4x4::TRS(p, facing, {size, size, size}).data());
      glUniform4f(Uniform(meshProgram_, "uColor"), 0.85f, 0.85f, 0.9f, 0.6f * (1 - t));
      glDrawElements(GL_TRIANGLES, quad.count, GL_UNSIGNED_INT, nullptr);
    }
  }
}

// ---- UI ----

void GLDrawer::PushRect(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                        Color c) {
  UIVertex a{x0, y0, u0, v1, c.r, c.g, c.b, c.a}, b{x1, y0, u1, v1, c.r, c.g, c.b, c.a},
      d{x1, y1, u1, v0, c.r, c.g, c.b, c.a}, e{x0, y1, u0, v0, c.r, c.g, c.b, c.a};
  uiBatch_.insert(uiBatch_.end(), {a, b, d, a, d, e});
}

void GLDrawer::FlushUI(unsigned texture, bool alphaTexture) {
  if (uiBatch_.empty()) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(Uniform(uiProgram_, "uAlphaTexture"), alphaTexture ? 1 : 0);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiBatch_.size() * sizeof(UIVertex)), uiBatch_.data(),
               GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiBatch_.size()));
  uiBatch_.clear();
}

void GLDrawer::DrawText(const std::string& text, int fontSize, float x0, float y0, float x1, float y1,
                        float scale, Color c, bool left, bool outline) {
  if (!font_.loaded() || text.empty()) return;
  float size = static_cast<float>(fontSize) * scale;
  auto lines = font_.Wrap(text, size, std::max(x1 - x0, size));
  float lh = font_.lineHeight(size);
  float total = lh * static_cast<float>(lines.size());
  float top = (y0 + y1) * 0.5f + total * 0.5f;
  std::vector<Font::Quad> quads;
  for (size_t i = 0; i < lines.size(); ++i) {
    quads.clear();
    float w = font_.Layout(lines[i], size, &quads);
    float ox = left ? x0 + 4 * scale : (x0 + x1 - w) * 0.5f;
    float baseline = top - static_cast<float>(i) * lh - font_.ascent(size);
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
  FlushUI(fontTexture_, true);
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
    DrawText(text->text, text->fontSize, x0, y0, x1, y1, sy, c, left, text->outline);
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
    return;
  }
}

void GLDrawer::DrawWave(const Image& image, float x0, float y0, float x1, float y1, float scale, Color c) {
  // The camera's tuning picture: a sine line across the image, "amplitude" a share of the half height,
  // "frequency" tenths of a wave across its width.
  constexpr int kSteps = 96;
  float amplitude = std::clamp(image.material.GetFloat("amplitude"), 0.f, 1.f);
  float waves = std::max(image.material.GetFloat("frequency"), 0.f) / 10.f;
  float mid = (y0 + y1) * 0.5f, half = (y1 - y0) * 0.5f, thick = 2.5f * scale;
  auto at = [&](int i) {
    float t = static_cast<float>(i) / kSteps;
    return mid + amplitude * half * std::sin(2 * std::numbers::pi_v<float> * waves * t);
  };
  for (int i = 0; i < kSteps; ++i) {
    float xa = x0 + (x1 - x0) * static_cast<float>(i) / kSteps,
          xb = x0 + (x1 - x0) * static_cast<float>(i + 1) / kSteps;
    float ya = at(i), yb = at(i + 1);
    PushRect(xa, std::min(ya, yb) - thick, xb, std::max(ya, yb) + thick, 0, 0, 1, 1, c);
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
  glUniformMatrix4fv(Uniform(uiProgram_, "uTransform"), 1, GL_FALSE, ortho.data());
  glUniform1i(Uniform(uiProgram_, "uTex"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(uiVao_);

  auto canvases = app_.FindObjectsOfType<Canvas>();
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (Canvas* canvas : canvases) {
    const GameObject& root = canvas->gameObject();
    if (canvas->renderMode == RenderMode::WorldSpace) continue;  // drawn in 3D with the cameras
    if (root.parent() && root.parent()->GetComponentInParent<Canvas>()) continue;
    DrawCanvasTree(root, sx, sy);
  }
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
  glBindVertexArray(uiVao_);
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
    glUniformMatrix4fv(Uniform(uiProgram_, "uTransform"), 1, GL_FALSE, (viewProjection * model).data());
    DrawCanvasTree(root, 1, 1);
  }
  drawingWorld_ = false;
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(meshProgram_);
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

bool GLDrawer::RenderImage(const FrameDescription& frame, const Camera* camera, Texture& target) {
  int w = target.width(), h = target.height();
  if (w <= 0 || h <= 0) return false;
  if (!image_.Fit(w, h)) {
    WarnOnce("fbo", "An off-screen image of " + std::to_string(w) + " x " + std::to_string(h) +
                        " cannot be drawn by this OpenGL");
    return false;
  }
  if (camera) {
    glBindFramebuffer(GL_FRAMEBUFFER, image_.fbo);
    DrawCamera(frame, *camera, w, h, true);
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
