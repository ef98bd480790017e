// The device's renderer: the lighting set-up of the loaded scene (baked light maps by slot, light-probe
// coefficients, fog), run-time material keyword switches, and a pluggable back end that draws each
// frame from the enabled cameras.
//
// Game code only states what should be seen; the back end decides how. Headless runs use
// HeadlessRenderBackend, which draws nothing and records which cameras rendered and with which lighting,
// so tests can see the lights go out. The desktop front end supplies an OpenGL back end.
//
// Lighting belongs to the scene: loading another scene clears the light maps, probes and fog. Keyword
// switches belong to the material and stay across scenes, as the shared material itself does.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/App.h"
#include "engine/Math.h"
#include "engine/Resources.h"
#include "engine/image/Texture.h"

namespace sv {

class Camera;

class Material;

// One baked light-map slot: the directional map and the colour map used by every renderer whose light-map
// index is this slot.
struct LightmapData {
  Asset<Texture> lightmapDir;
  Asset<Texture> lightmapColor;
  bool operator==(const LightmapData& o) const {
    return lightmapDir.get() == o.lightmapDir.get() && lightmapColor.get() == o.lightmapColor.get();
  }
};

// Second-order spherical harmonics of one light probe: 9 coefficients for each of red, green and blue.
struct SphericalHarmonicsL2 {
  static constexpr int kChannels = 3;
  static constexpr int kCoefficients = 9;
  std::array<std::array<float, kCoefficients>, kChannels> values{};

  float& operator()(int channel, int coefficient) { return values[channel][coefficient]; }
  float operator()(int channel, int coefficient) const { return values[channel][coefficient]; }
  bool operator==(const SphericalHarmonicsL2&) const = default;
};

enum class FogMode : uint8_t { Linear, Exponential, ExponentialSquared };

struct FogSettings {
  bool enabled = false;
  FogMode mode = FogMode::ExponentialSquared;
  Color color{0.5f, 0.5f, 0.5f, 1};
  float density = 0.01f;    // exponential modes
  float startDistance = 0;  // linear mode, world units
  float endDistance = 300;
  bool operator==(const FogSettings&) const = default;
};

// What a back end gets for one frame. Transient: valid only during RenderFrame.
struct FrameDescription {
  int64_t frame = 0;
  // The enabled cameras on active objects, in drawing order (lowest depth first, then scene order).
  std::vector<const Component*> cameras;
  const std::vector<LightmapData>* lightmaps = nullptr;
  const std::vector<SphericalHarmonicsL2>* lightProbes = nullptr;
  const FogSettings* fog = nullptr;
  uint64_t lightingVersion = 0;
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual void RenderFrame(const FrameDescription& frame) = 0;
  // Draws what one camera sees, with the frame's lighting, into `target` at the target's own size
  // (photos, screenshots). Returns false when this back end cannot draw images; the target is then left
  // as it was. Runs now, inside the call.
  virtual bool RenderToImage(const FrameDescription& frame, const Component& camera, Texture& target) {
    (void)frame;
    (void)camera;
    (void)target;
    return false;
  }
};

// Draws nothing; keeps a bounded history of what each frame would have shown.
class HeadlessRenderBackend : public RenderBackend {
 public:
  struct FrameRecord {
    int64_t frame = 0;
    std::vector<std::string> cameras;  // the cameras' object names, in drawing order
    uint64_t lightingVersion = 0;
    size_t lightmapCount = 0;
  };
  static constexpr size_t kHistory = 600;  // ten seconds at 60 frames per second

  void RenderFrame(const FrameDescription& frame) override;

  // Recorded frames, oldest first: at most kHistory.
  size_t historySize() const { return count_; }
  const FrameRecord& recorded(size_t i) const { return ring_[(first_ + i) % kHistory]; }
  // The last recorded frame, or null before the first.
  const FrameRecord* last() const { return count_ ? &recorded(count_ - 1) : nullptr; }
  // How many recorded frames the named camera took part in.
  int FramesRenderedBy(std::string_view cameraName) const;

 private:
  // A ring whose records are written over in place, so that a steady frame reuses their storage.
  std::vector<FrameRecord> ring_;
  size_t first_ = 0, count_ = 0;
};

class Renderer : public AppService {
 public:
  explicit Renderer(App& app);
  ~Renderer() override;

  // The device's renderer, created on first use with a headless back end.
  static Renderer& Of(App& app) { return app.Service<Renderer>(); }

  // ---- baked lighting of the loaded scene ----
  void SetLightmaps(std::vector<LightmapData> lightmaps);
  const std::vector<LightmapData>& lightmaps() const { return lightmaps_; }
  void SetLightProbes(std::vector<SphericalHarmonicsL2> probes);
  const std::vector<SphericalHarmonicsL2>& lightProbes() const { return probes_; }
  void SetFog(const FogSettings& fog);
  const FogSettings& fog() const { return fog_; }
  // The picture's colour shift while a hunt is on (the game sets it; a new scene clears it).
  void SetHuntLook(bool on) { huntLook_ = on; }
  bool huntLook() const { return huntLook_; }
  // Grows with every lighting change, so a back end rebuilds its lighting only when it must.
  uint64_t lightingVersion() const { return lightingVersion_; }

  // ---- material keywords (per device) ----
  void SetKeyword(const Material& material, std::string_view keyword, bool enabled);
  // The run-time switch if one was set, else whether the material's asset lists the keyword.
  bool IsKeywordEnabled(const Material& material, std::string_view keyword) const;

  // ---- back end ----
  void SetBackend(std::unique_ptr<RenderBackend> backend);
  RenderBackend& backend() { return *backend_; }
  // The headless back end, or null when another one is installed.
  HeadlessRenderBackend* headless() { return dynamic_cast<HeadlessRenderBackend*>(backend_.get()); }

  // Draws one frame now; the App's render phase calls it once per frame.
  void RenderNow();
  // Draws the camera's view into `target` (its size is the image's size) through the back end, now.
  // False when the back end cannot draw images.
  bool RenderCameraToImage(const Component& camera, Texture& target);
  // What the back end would get for a frame drawn now (screenshots draw the whole screen with it).
  void DescribeFrame(FrameDescription& f) const { Describe(f); }

 private:
  void ClearSceneLighting();
  void Describe(FrameDescription& f) const;
  void CollectCameras(std::vector<const Component*>& out) const;
  static std::string MaterialKey(const Material& m);

  App& app_;
  std::unique_ptr<RenderBackend> backend_;
  std::vector<LightmapData> lightmaps_;
  std::vector<SphericalHarmonicsL2> probes_;
  FogSettings fog_;
  bool huntLook_ = false;
  uint64_t lightingVersion_ = 0;
  std::map<std::string, std::map<std::string, bool, std::less<>>, std::less<>> keywords_;
  ListenerHandle renderHook_;
  ListenerHandle sceneHook_;
  // The scene's cameras as last looked up, kept until the object structure changes.
  mutable std::vector<Camera*> cameras_;
  mutable uint64_t camerasVersion_ = ~uint64_t{0};
  FrameDescription frame_;  // reused by every frame's drawing
};

class ComponentRegistry;
// Registers the render components (mesh renderers, animator) and data assets (material, animator
// controller) with an App's registry.
void RegisterRenderComponents(ComponentRegistry& registry);

}  // namespace sv
