/*
 * Turns stored picture choices into usable values and back. Nothing is cached: every getter reads
 * the key-value store again and forces what it finds into range, so a damaged profile still yields
 * a valid setting. The setters write first and raise the change event afterwards, so a listener
 * that reads back sees the new value. The preset also selects a look, whose cap limits the
 * player's own scale.
 */
#include "engine/render/GraphicsSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/KeyValueStore.h"

namespace sv {

namespace {

// Ignores case and spaces in `a` only, so `b` must be given in lower case without spaces: "Very
// High" matches "veryhigh".
bool SameName(const std::string& a, const char* b) {
  std::string lower;
  for (char c : a)
    if (!std::isspace(static_cast<unsigned char>(c)))
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == b;
}

}  // namespace

const char* GraphicsPresetName(GraphicsPreset preset) {
  switch (preset) {
    case GraphicsPreset::Low:
      return "Low";
    case GraphicsPreset::Medium:
      return "Medium";
    case GraphicsPreset::High:
      return "High";
  }
  return "Medium";
}

GraphicsPreset GraphicsSettings::preset() const {
  const KeyValueStore& store = app_.store();
  // The stored type decides how the value is read, since the key may hold a number or a name.
  switch (store.TypeOf(kPresetKey)) {
    case KeyValueStore::Type::Int:
      // Clamped before the cast so that the enum never holds an unnamed value: 7 reads as High, -1
      // as Low.
      return static_cast<GraphicsPreset>(std::clamp<int64_t>(store.GetInt(kPresetKey), 0, 2));
    case KeyValueStore::Type::Float: {
      double v = store.GetFloat(kPresetKey);
      // Rounds to the nearest preset, halves away from zero: 1.5 reads as High. NaN and infinity
      // cannot be rounded and take the default.
      return std::isfinite(v) ? static_cast<GraphicsPreset>(std::clamp<int64_t>(std::llround(v), 0, 2))
                              : kDefaultPreset;
    }
    case KeyValueStore::Type::Text: {
      // A name, as a hand-edited or older profile may hold it; one past the ends reads as the end.
      std::string name = store.GetString(kPresetKey);
      for (const char* low : {"low", "verylow"})
        if (SameName(name, low)) return GraphicsPreset::Low;
      for (const char* high : {"high", "veryhigh", "ultra"})
        if (SameName(name, high)) return GraphicsPreset::High;
      return kDefaultPreset;
    }
    default:
      return kDefaultPreset;
  }
}

bool GraphicsSettings::presetChosen() const {
  // Tests only that the key exists: a name that preset() does not recognise still counts as
  // chosen, though it reads as the default.
  return app_.store().HasKey(kPresetKey);
}

void GraphicsSettings::SetPreset(GraphicsPreset preset) {
  app_.store().SetInt(kPresetKey, static_cast<int64_t>(preset));
  changed_.Invoke();
}

float GraphicsSettings::resolutionScale() const {
  double v = app_.store().GetFloat(kScaleKey, 1.0);
  // The finite test comes first because clamp would pass NaN through; a non-finite value reads as
  // full scale.
  return std::isfinite(v) ? std::clamp(static_cast<float>(v), kMinScale, 1.0f) : 1.0f;
}

void GraphicsSettings::SetResolutionScale(float scale) {
  // Leaves the store alone and raises no event.
  if (!std::isfinite(scale)) return;
  app_.store().SetFloat(kScaleKey, std::clamp(scale, kMinScale, 1.0f));
  changed_.Invoke();
}

float GraphicsSettings::renderScale() const {
  // On Low, whose cap is 0.7, a player scale of 0.9 gives 0.7, while 0.5 stays 0.5.
  return std::min(resolutionScale(), look().maxRenderScale);
}

bool GraphicsSettings::fullscreen() const {
  return app_.store().GetInt(kFullscreenKey, 0) != 0;
}

void GraphicsSettings::SetFullscreen(bool fullscreen) {
  app_.store().SetInt(kFullscreenKey, fullscreen ? 1 : 0);
  changed_.Invoke();
}

PresetLook GraphicsSettings::Look(GraphicsPreset preset) {
  switch (preset) {
    case GraphicsPreset::Low:
      return {.maxLights = 2,
              .drawDistance = 18,
              .shadowedLights = 0,
              .shadowMapSize = 0,
              .softShadows = false,
              .post = false,
              .bloom = false,
              .maxRenderScale = 0.7f};
    case GraphicsPreset::Medium:
      // Medium is the member defaults of PresetLook, so editing those defaults changes this
      // preset.
      return {};
    case GraphicsPreset::High:
      // The draw distance of 0 lifts the limit; it does not hide everything.
      return {.maxLights = 8,
              .drawDistance = 0,
              .shadowedLights = 2,
              .shadowMapSize = 1024,
              .softShadows = true,
              .post = true,
              .bloom = true,
              .maxRenderScale = 1};
  }
  return {};
}

GraphicsPreset GraphicsSettings::PresetForTestFrame(double milliseconds) {
  // Measured with llvmpipe: the house at Medium draws in about two thirds of the test frame's time, and
  // High costs about 1.4 times Medium. 60 frames a second leave 16.7 ms, a little of it the game's own.
  constexpr double kMediumAt = 24, kHighCost = 1.4;
  if (std::isnan(milliseconds) || milliseconds < 0) return kDefaultPreset;  // no measurement
  // Tested from richest to cheapest. 16 ms predicts 22.4 for High and gets it; 18 ms predicts
  // 25.2, too much, but is itself within 24 and gets Medium; 25 ms gets Low.
  if (milliseconds * kHighCost <= kMediumAt) return GraphicsPreset::High;
  if (milliseconds <= kMediumAt) return GraphicsPreset::Medium;
  return GraphicsPreset::Low;
}

}  // namespace sv
