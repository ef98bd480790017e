/*
 * Ties two wheels to the amplitude and frequency kept in the journal record. Show loads the stored
 * values into the wheels, the labels and the wave's material; after that each wheel event runs
 * SaveAmplitude or SaveFrequency, which updates material, record and label together. The material
 * and the record are optional in those two, so a label still follows its wheel without them.
 */
#include "game/journal/CameraConfig.h"

#include "engine/App.h"
#include "engine/camera/Camera.h"
#include "game/journal/SettingsWindow.h"

namespace sv::game {

void CameraConfig::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("amplitudeWheel", amplitudeWheel);
  r.Field("frequencyWheel", frequencyWheel);
  r.Field("amplitudeText", amplitudeText);
  r.Field("frequencyText", frequencyText);
  r.Field("graphicObject", graphicObject);
}

void CameraConfig::Show(const std::any& data) {
  Window::Show(data);
  // Looked up before the wheels are set up, because their Init takes this source for the ticks.
  if (Camera* cam = Camera::main(app())) audioSource.Reset(cam->gameObject().GetComponent<AudioSource>());
  if (AudioSource* s = audioSource.Get())
    s->volume = kOpenVolume;
  else
    app().log().Warning("CameraConfig: the active camera has no audio source; the wheels tick silently");
  // The pointer leads into the Image itself, so it is good only while that Image lives. It stays
  // null without one, and the wave steps are skipped.
  if (GameObject* g = graphicObject.Get())
    if (Image* image = g->GetComponent<Image>()) graphic = &image->material;
  if (!gameDataCollector) {
    app().log().Error("CameraConfig was opened without the journal record injected; the wheels do nothing");
    return;
  }
  float amplitude = gameDataCollector->ghostAmplitude, frequency = gameDataCollector->ghostFrequency;
  Ref<CameraConfig> self(this);
  if (ConfigWheel* w = amplitudeWheel.Get()) {
    // Init stores the value without raising onValueChanged, which is why the labels and the wave
    // are filled in separately below.
    w->Init(audioSource.Get(), amplitude);
    w->onValueChanged.AddListener([self](float v) {
      if (CameraConfig* c = self.Get()) c->SaveAmplitude(v);
    });
  }
  if (ConfigWheel* w = frequencyWheel.Get()) {
    w->Init(audioSource.Get(), frequency);
    w->onValueChanged.AddListener([self](float v) {
      if (CameraConfig* c = self.Get()) c->SaveFrequency(v);
    });
  }
  if (Text* t = amplitudeText.Get()) t->text = "Amplitude: " + FormatNumber(amplitude);
  if (Text* t = frequencyText.Get()) t->text = "Frequency: " + FormatNumber(frequency);
  if (graphic) {
    // The amplitude is scaled for the shader, so 50 becomes 0.25 and 100 becomes 0.5; the
    // frequency goes in as it is.
    graphic->SetFloat(kAmplitudeParameter, amplitudeCoef * amplitude);
    graphic->SetFloat(kFrequencyParameter, frequency);
  }
}

void CameraConfig::SaveAmplitude(float value) {
  if (graphic) graphic->SetFloat(kAmplitudeParameter, amplitudeCoef * value);
  if (gameDataCollector) gameDataCollector->ghostAmplitude = value;
  if (Text* t = amplitudeText.Get()) t->text = "Amplitude: " + FormatNumber(value);
}

void CameraConfig::SaveFrequency(float value) {
  if (graphic) graphic->SetFloat(kFrequencyParameter, value);
  if (gameDataCollector) gameDataCollector->ghostFrequency = value;
  if (Text* t = frequencyText.Get()) t->text = "Frequency: " + FormatNumber(value);
}

void CameraConfig::Close() {
  if (AudioSource* s = audioSource.Get()) s->volume = 1;
  Window::Close();
}

}  // namespace sv::game
