#include "engine/render/GraphicsSettings.h"

#include <algorithm>
#include <cmath>

#include "engine/KeyValueStore.h"

namespace sv {

const char* GraphicsPresetName(GraphicsPreset preset) {
  switch (preset) {
    case GraphicsPreset::Low:
      return "Low";
    case GraphicsPreset::Medium:
      return "Medium";
    case GraphicsPreset::High:
      return "High";
  }
  return "High";
}

GraphicsPreset GraphicsSettings::preset() const {
  int64_t v = app_.store().GetInt(kPresetKey, static_cast<int64_t>(GraphicsPreset::High));
  return static_cast<GraphicsPreset>(std::clamp<int64_t>(v, 0, 2));
}

void GraphicsSettings::SetPreset(GraphicsPreset preset) {
  app_.store().SetInt(kPresetKey, static_cast<int64_t>(preset));
  changed_.Invoke();
}

float GraphicsSettings::resolutionScale() const {
  double v = app_.store().GetFloat(kScaleKey, 1.0);
  return std::isfinite(v) ? std::clamp(static_cast<float>(v), kMinScale, 1.0f) : 1.0f;
}

void GraphicsSettings::SetResolutionScale(float scale) {
  if (!std::isfinite(scale)) return;
  app_.store().SetFloat(kScaleKey, std::clamp(scale, kMinScale, 1.0f));
  changed_.Invoke();
}

bool GraphicsSettings::fullscreen() const {
  return app_.store().GetInt(kFullscreenKey, 0) != 0;
}

void GraphicsSettings::SetFullscreen(bool fullscreen) {
  app_.store().SetInt(kFullscreenKey, fullscreen ? 1 : 0);
  changed_.Invoke();
}

int GraphicsSettings::MaxLights(GraphicsPreset preset) {
  switch (preset) {
    case GraphicsPreset::Low:
      return 2;
    case GraphicsPreset::Medium:
      return 4;
    case GraphicsPreset::High:
      return 8;
  }
  return 8;
}

float GraphicsSettings::DrawDistance(GraphicsPreset preset) {
  switch (preset) {
    case GraphicsPreset::Low:
      return 18;
    case GraphicsPreset::Medium:
      return 40;
    case GraphicsPreset::High:
      return 0;
  }
  return 0;
}

}  // namespace sv
