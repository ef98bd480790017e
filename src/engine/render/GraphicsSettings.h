// What the player chose for the picture: the window's fullscreen switch, the share of the window's
// resolution the 3D view is drawn at, and a preset of how much is drawn. Kept in the key-value store; a
// change raises `changed` at once, so that the window's front end follows while the game runs.
#pragma once

#include <cstdint>
#include <string>

#include "engine/App.h"
#include "engine/Event.h"

namespace sv {

// Low draws the fewest lights and the shortest distance, for software drawing on a small machine; High
// draws everything (the picture the designers light for).
enum class GraphicsPreset : uint8_t { Low, Medium, High };
const char* GraphicsPresetName(GraphicsPreset preset);

class GraphicsSettings : public AppService {
 public:
  static constexpr const char* kPresetKey = "Graphics.Preset";  // 0 Low, 1 Medium, 2 High (the default)
  static constexpr const char* kScaleKey = "Graphics.Scale";    // 0.5 to 1 (the default)
  static constexpr const char* kFullscreenKey = "Window.Fullscreen";
  static constexpr float kMinScale = 0.5f;

  explicit GraphicsSettings(App& app) : app_(app) {}
  static GraphicsSettings& Of(App& app) { return app.Service<GraphicsSettings>(); }

  GraphicsPreset preset() const;
  void SetPreset(GraphicsPreset preset);
  // The 3D view's share of the window's pixels along each side; the HUD is always drawn whole.
  float resolutionScale() const;
  void SetResolutionScale(float scale);  // clamped to 0.5 .. 1; not finite: unchanged
  bool fullscreen() const;
  void SetFullscreen(bool fullscreen);

  // What a preset draws: at most this many lights, and nothing farther than this (metres; 0: no limit).
  static int MaxLights(GraphicsPreset preset);
  static float DrawDistance(GraphicsPreset preset);

  // Raised after any change, now, inside the setting call.
  Event<>& changed() { return changed_; }

 private:
  App& app_;
  Event<> changed_;
};

}  // namespace sv
