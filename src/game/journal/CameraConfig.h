// The photo camera's tuning window: two wheels for amplitude and frequency, their labels and a picture of
// the wave they make. Every change goes straight into the journal record, where the camera's kill test
// reads it. While the window is open the camera's own sound is turned down so the wheels' ticks stand out.
#pragma once

#include <any>

#include "engine/audio/AudioSource.h"
#include "engine/ui/UI.h"
#include "game/ghost/GameDataCollector.h"
#include "game/journal/ConfigWheel.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class CameraConfig : public Window {
  SV_COMPONENT(CameraConfig, Window)
  SV_INJECTABLE(CameraConfig, Window)
 public:
  static void InjectFields(InjectAttribute<CameraConfig>& a) {
    a.Field(&CameraConfig::gameDataCollector, Access::Public);
  }
  static constexpr float kOpenVolume = 0.35f;
  static constexpr const char* kAmplitudeParameter = "amplitude";
  static constexpr const char* kFrequencyParameter = "frequency";

  GameDataCollector* gameDataCollector = nullptr;
  Ref<ConfigWheel> amplitudeWheel, frequencyWheel;
  Ref<Text> amplitudeText, frequencyText;
  Ref<GameObject> graphicObject;  // an image whose shader draws the wave
  UIMaterial* graphic = nullptr;  // that image's material, taken in Show
  Ref<AudioSource> audioSource;   // the active camera's
  const float amplitudeCoef = 0.005f;

  void Reflect(Reflector& r) override;
  void Show(const std::any& data) override;
  void SaveAmplitude(float value);
  void SaveFrequency(float value);
  void Close() override;
};

}  // namespace sv::game
