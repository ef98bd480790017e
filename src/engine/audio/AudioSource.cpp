/*
 * Maps a component's playback calls and enable state onto voices in the app's AudioSystem. Only
 * the voice of the source's own clip is remembered, in mainVoice_, so that Play can replace it;
 * one-shots are found again through the source that started them.
 */
#include "engine/audio/AudioSource.h"

#include "engine/App.h"
#include "engine/Registry.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSystem.h"

namespace sv {

void AudioSource::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("clip", clip);
  r.Field("volume", volume);
  r.Field("pitch", pitch);
  r.Field("spatialBlend", spatialBlend);
  r.Field("minDistance", minDistance);
  r.Field("maxDistance", maxDistance);
  r.Field("loop", loop);
  r.Field("playOnAwake", playOnAwake);
  r.Field("mute", mute);
  // lowPass is left out, so a value set at run time does not pass through the reflector.
  r.Field("outputAudioMixerGroup", outputAudioMixerGroup);
}

void AudioSource::Play() {
  auto& audio = app().Service<AudioSystem>();
  // The old voice ends even if the checks below then keep a new one from starting.
  if (mainVoice_) audio.StopVoice(mainVoice_);
  mainVoice_ = 0;
  if (!clip || !isActiveAndEnabled()) return;
  mainVoice_ = audio.StartVoice(*this, clip.shared(), false, 1);
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> oneShotClip, float volumeScale) {
  if (!oneShotClip || !isActiveAndEnabled()) return;
  app().Service<AudioSystem>().StartVoice(*this, std::move(oneShotClip), true, volumeScale);
}

void AudioSource::Stop() {
  mainVoice_ = 0;
  // Without an audio system there is nothing to stop, so none is asked for through Service.
  if (auto* audio = app().FindService<AudioSystem>()) audio->StopVoicesOf(*this);
}

bool AudioSource::isPlaying() const {
  auto* audio = app().FindService<AudioSystem>();
  return audio && audio->AnyPlaying(*this);
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  Stop();
}

void AudioSource::OnDestroy() {
  Stop();
}

void RegisterAudioComponents(ComponentRegistry& r) {
  r.Add<AudioSource>();
  r.Add<AudioListener>();
  r.AddAsset<AudioMixerAsset>();
}

}  // namespace sv
