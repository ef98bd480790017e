// What the player chose for the picture: the window's fullscreen switch, the share of the window's
// resolution the 3D view is drawn at, and a preset of how much is drawn. Kept in the key-value store; a
// change raises `changed` at once, so that the window's front end follows while the game runs.
#pragma once

#include <cstdint>
#include <string>

#include "engine/App.h"
#include "engine/Event.h"

namespace sv {

// Low is for software drawing on a small machine (no shadows, no post-processing, a smaller view),
// Medium the default, High everything the designers light for.
enum class GraphicsPreset : uint8_t { Low, Medium, High };
const char* GraphicsPresetName(GraphicsPreset preset);

// What a preset draws.
struct PresetLook {
  int maxLights = 4;         // real-time lights shading each pixel, the player's own first
  float drawDistance = 40;   // metres; 0: no limit
  int shadowedLights = 1;    // spot lights casting shadows, the nearest the eye first
  int shadowMapSize = 512;   // texels along each side of a spot light's shadow map
  bool softShadows = false;  // four lookups a pixel instead of one
  bool post = true;          // vignette, grain and the hunt's colour shift
  bool bloom = false;        // glow around bright lamps (post only)
  float maxRenderScale = 1;  // the 3D view's share of the window, whatever the player's own scale
};

class GraphicsSettings : public AppService {
 public:
  // 0 Low, 1 Medium, 2 High; absent until the player or the first launch's measurement chose. Older
  // profiles may hold a name ("High") or a number past High; both are read as the nearest preset.
  static constexpr const char* kPresetKey = "Graphics.Preset";
  static constexpr const char* kScaleKey = "Graphics.Scale";  // 0.5 to 1 (the default)
  static constexpr const char* kFullscreenKey = "Window.Fullscreen";
  static constexpr float kMinScale = 0.5f;
  static constexpr GraphicsPreset kDefaultPreset = GraphicsPreset::Medium;

  explicit GraphicsSettings(App& app) : app_(app) {}
  static GraphicsSettings& Of(App& app) { return app.Service<GraphicsSettings>(); }

  GraphicsPreset preset() const;
  void SetPreset(GraphicsPreset preset);
  // False on a profile that never had a preset chosen: the window measures the machine and picks one.
  bool presetChosen() const;
  // The share of the window's pixels along each side the player asked for; the HUD is always drawn whole.
  float resolutionScale() const;
  void SetResolutionScale(float scale);  // clamped to 0.5 .. 1; not finite: unchanged
  // What the 3D view is drawn at: the player's scale, capped by the preset.
  float renderScale() const;
  bool fullscreen() const;
  void SetFullscreen(bool fullscreen);

  static PresetLook Look(GraphicsPreset preset);
  PresetLook look() const { return Look(preset()); }
  // The first launch's pick from how long the window took to draw its test frame (milliseconds, at the
  // window's size with the Medium look): the richest preset that leaves room for 60 frames a second.
  static GraphicsPreset PresetForTestFrame(double milliseconds);

  // Raised after any change, now, inside the setting call.
  Event<>& changed() { return changed_; }

 private:
  App& app_;
  Event<> changed_;
};

}  // namespace sv
