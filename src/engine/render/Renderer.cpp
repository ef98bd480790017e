/*
 * Builds a description of each frame (cameras by depth, lighting, fog) and hands it to a
 * replaceable backend, driven by a hook on the app's render phase. The description points at the
 * renderer's own lighting data, and a version number that rises with each change tells a backend
 * when to look again. A loaded scene resets the lighting, while keyword switches are kept apart
 * from the materials and survive it. The headless backend draws nothing and records recent frames
 * in a ring.
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/Registry.h"
#include "engine/camera/Camera.h"
#include "engine/render/Animator.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

namespace sv {

void HeadlessRenderBackend::RenderFrame(const FrameDescription& frame) {
  if (ring_.empty()) ring_.resize(kHistory);
  // Until the ring is full this is the next free slot. Once full it equals first_, the oldest
  // record, which is overwritten while first_ moves on to the next oldest.
  size_t at = (first_ + count_) % kHistory;
  if (count_ == kHistory)
    first_ = (first_ + 1) % kHistory;
  else
    ++count_;
  FrameRecord& rec = ring_[at];
  rec.frame = frame.frame;
  rec.cameras.resize(frame.cameras.size());
  // Names are copied, so a record stays readable after its cameras are gone.
  for (size_t i = 0; i < frame.cameras.size(); ++i)
    rec.cameras[i].assign(frame.cameras[i]->gameObject().name());
  rec.lightingVersion = frame.lightingVersion;
  rec.lightmapCount = frame.lightmaps ? frame.lightmaps->size() : 0;
}

// Covers only the frames still in the ring; two cameras sharing the name in one frame count twice.
int HeadlessRenderBackend::FramesRenderedBy(std::string_view cameraName) const {
  int n = 0;
  for (size_t i = 0; i < count_; ++i) {
    const auto& names = recorded(i).cameras;
    n += static_cast<int>(std::count(names.begin(), names.end(), cameraName));
  }
  return n;
}

Renderer::Renderer(App& app) : app_(app), backend_(std::make_unique<HeadlessRenderBackend>()) {
  // Both callbacks capture `this`, so their handles are kept for the destructor to remove them
  // before the app could call a dead renderer.
  renderHook_ = app_.AddPhaseHook(FramePhase::Render, [this] { RenderNow(); });
  sceneHook_ = app_.sceneLoaded().AddListener([this](Scene&) { ClearSceneLighting(); });
}

Renderer::~Renderer() {
  app_.RemovePhaseHook(FramePhase::Render, renderHook_);
  app_.sceneLoaded().RemoveListener(sceneHook_);
}

void Renderer::SetLightmaps(std::vector<LightmapData> lightmaps) {
  lightmaps_ = std::move(lightmaps);
  // The vector's address, which frames carry, stays the same when its contents are replaced; the
  // version is what shows the change.
  ++lightingVersion_;
}

void Renderer::SetLightProbes(std::vector<SphericalHarmonicsL2> probes) {
  probes_ = std::move(probes);
  ++lightingVersion_;
}

void Renderer::SetFog(const FogSettings& fog) {
  fog_ = fog;
  ++lightingVersion_;
}

// Runs on the scene-loaded event, so lighting set before that event is wiped.
void Renderer::ClearSceneLighting() {
  lightmaps_.clear();
  probes_.clear();
  fog_ = FogSettings{};
  huntLook_ = false;
  ++lightingVersion_;
}

std::string Renderer::MaterialKey(const Material& m) {
  // Content materials are named by their resource path; one made in code has none and is keyed by its
  // address, which is stable for as long as it lives.
  if (!m.path().empty()) return m.path();
  return "@" + std::to_string(reinterpret_cast<uintptr_t>(&m));
}

// Switching off stores false instead of erasing the entry, because without an entry the material's
// own keyword list would apply again.
void Renderer::SetKeyword(const Material& material, std::string_view keyword, bool enabled) {
  auto& set = keywords_[MaterialKey(material)];
  auto it = set.find(keyword);
  if (it == set.end())
    set.emplace(std::string(keyword), enabled);
  else
    it->second = enabled;
}

bool Renderer::IsKeywordEnabled(const Material& material, std::string_view keyword) const {
  auto m = keywords_.find(MaterialKey(material));
  if (m != keywords_.end()) {
    auto k = m->second.find(keyword);
    // A recorded switch wins, even when false: a material listing "_EMISSION" reads as off after
    // SetKeyword(..., false).
    if (k != m->second.end()) return k->second;
  }
  return std::find(material.keywords.begin(), material.keywords.end(), keyword) != material.keywords.end();
}

void Renderer::SetBackend(std::unique_ptr<RenderBackend> backend) {
  // Null brings back the headless backend, so RenderNow never meets an empty pointer.
  backend_ = backend ? std::move(backend) : std::make_unique<HeadlessRenderBackend>();
}

void Renderer::Describe(FrameDescription& f) const {
  f.frame = app_.time().frameCount;
  CollectCameras(f.cameras);
  f.lightmaps = &lightmaps_;
  f.lightProbes = &probes_;
  f.fog = &fog_;
  f.lightingVersion = lightingVersion_;
}

void Renderer::RenderNow() {
  Describe(frame_);
  backend_->RenderFrame(frame_);
}

bool Renderer::RenderCameraToImage(const Component& camera, Texture& target) {
  // A local description leaves the one reused by the regular frames untouched.
  FrameDescription f;
  Describe(f);
  if (!backend_->RenderToImage(f, camera, target)) return false;
  target.Apply();
  return true;
}

void Renderer::CollectCameras(std::vector<const Component*>& out) const {
  // The cached pointers are trusted only while the structure version stands still; otherwise the
  // cameras are looked up again.
  if (camerasVersion_ != app_.structureVersion()) {
    cameras_ = app_.FindObjectsOfType<Camera>();
    camerasVersion_ = app_.structureVersion();
  }
  // Switching a camera on or off and its depth are not structure: read them every frame. An insertion
  // sort keeps equal depths in scene order, as Camera::AllCameras does, without a buffer.
  out.clear();
  for (Camera* c : cameras_)
    if (c->enabled()) {
      size_t at = out.size();
      out.push_back(c);
      // Shifts deeper cameras up one place until c fits: depths 1, 0, 1 come out as 0, 1, 1. With
      // >= instead, equal depths would swap.
      while (at > 0 && static_cast<const Camera*>(out[at - 1])->depth > c->depth) {
        out[at] = out[at - 1];
        --at;
      }
      out[at] = c;
    }
}

bool Light::isShining(const Renderer& renderer) const {
  if (!isActiveAndEnabled()) return false;
  const Material* glow = glowMaterial.get();
  // A glow material that was never switched falls back to its own keyword list, so the lamp starts
  // out as the content says.
  return !glow || renderer.IsKeywordEnabled(*glow, "_EMISSION");
}

void RegisterRenderComponents(ComponentRegistry& r) {
  r.Add<MeshRenderer>();
  r.Add<SkinnedMeshRenderer>();
  r.Add<Animator>();
  r.Add<Light>();
  r.AddAsset<Material>();
  r.AddAsset<AnimatorController>();
}

}  // namespace sv
