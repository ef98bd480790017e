/*
 * Keeps the player's sound switches and volumes in the device's key-value store, turns them into
 * decibel levels on the mixer, and plays clips on sources that callers hand in. Each setter stores
 * its value first and then has the mixer rewritten from the store, so the component holds no
 * second copy that could drift. The live manager is found through a per-device service slot that
 * Awake fills and OnDestroy empties. Music and Sfx each drive one referenced source and do not
 * look at the switches themselves.
 */
#include "game/audio/AudioManager.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "engine/Resources.h"
#include "engine/audio/AudioSystem.h"

namespace sv::game {

namespace {

// Where a device keeps its live manager: the manager itself is a scene object, but "the current one"
// is device state.
struct AudioManagerSlot : AppService {
  explicit AudioManagerSlot(App&) {}
  Ref<AudioManager> current;
};

}  // namespace

AudioManager* AudioManager::instance() {
  App* app = App::CurrentOrNull();
  return app ? instance(*app) : nullptr;
}

AudioManager* AudioManager::instance(App& app) {
  // The slot may not exist before a manager has awoken, so both the slot and its reference can
  // come back empty.
  auto* slot = app.FindService<AudioManagerSlot>();
  return slot ? slot->current.Get() : nullptr;
}

void AudioManager::Awake() {
  app().Service<AudioManagerSlot>().current.Reset(this);
  // Must come before the two setters below: without a mixer they would only store their values and
  // set no level.
  audioMixer = app().Service<AudioSystem>().LoadMixer(mixerPath);
  // Starting applies the switches again, which stores them, and sets the mixer from the volumes too.
  SetMusicOn(isMusicOn());
  SetSFXOn(isSFXOn());
  // The topmost parent is what gets kept across scene loads, so everything else under that root
  // survives with the manager.
  GameObject* root = &gameObject();
  while (root->parent()) root = root->parent();
  app().DontDestroyOnLoad(*root);
}

void AudioManager::OnDestroy() {
  auto* slot = app().FindService<AudioManagerSlot>();
  // A newer manager may already have taken the slot; clearing it unconditionally would lose that
  // one.
  if (slot && slot->current == this) slot->current.Reset();
}

bool AudioManager::isMusicOn() const {
  // A missing key counts as on, and any stored number other than 1 as off.
  return app().store().GetInt(musicKey, 1) == 1;
}

void AudioManager::SetMusicOn(bool on) {
  app().store().SetInt(musicKey, on ? 1 : 0);
  ApplyMixer();
}

bool AudioManager::isSFXOn() const {
  return app().store().GetInt(sfxKey, 1) == 1;
}

void AudioManager::SetSFXOn(bool on) {
  app().store().SetInt(sfxKey, on ? 1 : 0);
  ApplyMixer();
}

namespace {
const char* VolumeKey(AudioManager::Channel channel) {
  switch (channel) {
    case AudioManager::Channel::Master:
      return AudioManager::masterVolumeKey;
    case AudioManager::Channel::Music:
      return AudioManager::musicVolumeKey;
    case AudioManager::Channel::Effects:
      return AudioManager::effectsVolumeKey;
    case AudioManager::Channel::Voice:
      return AudioManager::voiceVolumeKey;
  }
  return AudioManager::masterVolumeKey;
}

// A slider's share as the mixer's decibels: 1 is 0 dB, silence at the bottom.
float Decibels(float volume) {
  // Written as a negated comparison so that NaN also ends up silent. Above the threshold, 0.5
  // gives about -6 dB and 0.1 gives -20 dB; anything over 1 is capped at 0 dB.
  if (!(volume > 0.0001f)) return AudioManager::offDecibels;
  return std::max(AudioManager::offDecibels, 20.0f * std::log10(std::min(volume, 1.0f)));
}
}  // namespace

float AudioManager::GetVolume(Channel channel) const {
  double v = app().store().GetFloat(VolumeKey(channel), 1.0);
  // A stored value that is not finite reads as full volume, while a finite one is pulled into
  // range, so 1.7 reads as 1.
  return std::isfinite(v) ? std::clamp(static_cast<float>(v), 0.0f, 1.0f) : 1.0f;
}

void AudioManager::SetVolume(Channel channel, float volume) {
  // Clamping does not remove NaN, so it is refused here before it can reach the store.
  if (!std::isfinite(volume)) return;
  app().store().SetFloat(VolumeKey(channel), std::clamp(volume, 0.0f, 1.0f));
  ApplyMixer();
}

void AudioManager::ApplyMixer() {
  if (!audioMixer) return;
  audioMixer->SetFloat(masterParameter, Decibels(GetVolume(Channel::Master)));
  // A switch that is off overrides the level without touching the stored volume, so switching on
  // again brings back the slider's setting.
  audioMixer->SetFloat(musicParameter, isMusicOn() ? Decibels(GetVolume(Channel::Music)) : offDecibels);
  audioMixer->SetFloat(sfxParameter, isSFXOn() ? Decibels(GetVolume(Channel::Effects)) : offDecibels);
  audioMixer->SetFloat(voiceParameter, Decibels(GetVolume(Channel::Voice)));
}

void AudioManager::PlaySound(Sound sound, AudioSource& source) {
  if (!isSFXOn()) return;
  const char* name = EnumName(sound);
  // A value without a name plays nothing; appending a null pointer to the path would be undefined
  // behaviour.
  if (!name) return;
  source.PlayOneShot(app().resources().Load<AudioClip>(std::string(defaultPath) + name, /*quiet=*/true));
}

void AudioManager::PlaySound(std::shared_ptr<const AudioClip> clip, AudioSource& source) {
  if (!isSFXOn()) return;
  source.PlayOneShot(std::move(clip));
}

std::vector<std::shared_ptr<const AudioClip>> AudioManager::GetClipsList(std::string_view folderName) const {
  return app().resources().LoadAll<AudioClip>(std::string(defaultPath) + std::string(folderName) + "/");
}

void Music::PlayMusic(std::shared_ptr<const AudioClip> clip) {
  if (AudioSource* s = musicSource.Get()) {
    s->SetClip(std::move(clip));
    s->Play();
  }
}

void Music::StopMusic() {
  if (AudioSource* s = musicSource.Get()) s->Stop();
}

void Sfx::PlaySFXOneTime(std::shared_ptr<const AudioClip> clip) {
  if (AudioSource* s = sfxSource.Get()) s->PlayOneShot(std::move(clip));
}

void Sfx::PlaySFX(std::shared_ptr<const AudioClip> clip) {
  // Replaces the source's own clip, so a second call takes over from the first, where
  // PlaySFXOneTime leaves that clip alone.
  if (AudioSource* s = sfxSource.Get()) {
    s->SetClip(std::move(clip));
    s->Play();
  }
}

void Sfx::StopSFX() {
  if (AudioSource* s = sfxSource.Get()) s->Stop();
}

}  // namespace sv::game
