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
  FrameRecord rec;
  rec.frame = frame.frame;
  rec.cameras.reserve(frame.cameras.size());
  for (const Component* c : frame.cameras) rec.cameras.push_back(c->gameObject().name());
  rec.lightingVersion = frame.lightingVersion;
  rec.lightmapCount = frame.lightmaps ? frame.lightmaps->size() : 0;
  history_.push_back(std::move(rec));
  if (history_.size() > kHistory) history_.pop_front();
}

int HeadlessRenderBackend::FramesRenderedBy(std::string_view cameraName) const {
  int n = 0;
  for (auto& f : history_) n += static_cast<int>(std::count(f.cameras.begin(), f.cameras.end(), cameraName));
  return n;
}

Renderer::Renderer(App& app) : app_(app), backend_(std::make_unique<HeadlessRenderBackend>()) {
  renderHook_ = app_.AddPhaseHook(FramePhase::Render, [this] { RenderNow(); });
  sceneHook_ = app_.sceneLoaded().AddListener([this](Scene&) { ClearSceneLighting(); });
}

Renderer::~Renderer() {
  app_.RemovePhaseHook(FramePhase::Render, renderHook_);
  app_.sceneLoaded().RemoveListener(sceneHook_);
}

void Renderer::SetLightmaps(std::vector<LightmapData> lightmaps) {
  lightmaps_ = std::move(lightmaps);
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

void Renderer::ClearSceneLighting() {
  lightmaps_.clear();
  probes_.clear();
  fog_ = FogSettings{};
  ++lightingVersion_;
}

std::string Renderer::MaterialKey(const Material& m) {
  // Content materials are named by their resource path; one made in code has none and is keyed by its
  // address, which is stable for as long as it lives.
  if (!m.path().empty()) return m.path();
  return "@" + std::to_string(reinterpret_cast<uintptr_t>(&m));
}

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
    if (k != m->second.end()) return k->second;
  }
  return std::find(material.keywords.begin(), material.keywords.end(), keyword) != material.keywords.end();
}

void Renderer::SetBackend(std::unique_ptr<RenderBackend> backend) {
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
  FrameDescription f;
  Describe(f);
  backend_->RenderFrame(f);
}

bool Renderer::RenderCameraToImage(const Component& camera, Texture& target) {
  FrameDescription f;
  Describe(f);
  if (!backend_->RenderToImage(f, camera, target)) return false;
  target.Apply();
  return true;
}

void Renderer::CollectCameras(std::vector<const Component*>& out) const {
  std::vector<Camera*> cameras;
  Camera::AllCameras(app_, cameras);
  out.assign(cameras.begin(), cameras.end());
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
