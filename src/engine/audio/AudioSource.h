// Components that make and hear sound: AudioSource plays clips at its object's position, AudioListener
// is where the sound is heard from (usually on the camera).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/audio/AudioClip.h"

namespace sv {

class AudioSource : public Component {
  SV_COMPONENT(AudioSource, Component)
 public:
  // Designer fields.
  Asset<AudioClip> clip;     // the source's own clip, for Play
  float volume = 1;          // 0..1
  float pitch = 1;           // playback rate
  float spatialBlend = 0;    // 0 = 2D, 1 = 3D
  float minDistance = 1;     // world units
  float maxDistance = 500;   // world units
  bool loop = false;         // loops the source's own clip (never a one-shot)
  bool playOnAwake = false;  // plays `clip` whenever the component becomes enabled
  bool mute = false;
  float lowPass = 1;  // gain of the high frequencies, 0..1; set at run time (occlusion), not by design
  std::string outputAudioMixerGroup;  // mixer group name ("Music", "SFX"); empty plays unmixed

  void Reflect(Reflector& r) override;

  // Plays `clip` from its start, replacing what the source's own clip was playing (one-shots go on).
  void Play();
  // Plays a clip once over whatever the source is playing. volumeScale multiplies the source's volume.
  // A null clip plays nothing.
  void PlayOneShot(std::shared_ptr<const AudioClip> oneShotClip, float volumeScale = 1);
  // Stops the source's own clip and its one-shots.
  void Stop();
  // Whether the source's own clip or any of its one-shots is still sounding (looping counts as always).
  bool isPlaying() const;

  void SetClip(std::shared_ptr<const AudioClip> c) { clip = Asset<AudioClip>(std::move(c)); }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  uint64_t mainVoice_ = 0;
};

class AudioListener : public Component {
  SV_COMPONENT(AudioListener, Component)
};

void RegisterAudioComponents(class ComponentRegistry& registry);

}  // namespace sv
