/*
 * Keeps the device's current audio manager in an app service and lets it apply the stored music
 * and effects switches to the mixer. Awake claims the slot, loads the mixer and restores both
 * switches; OnDestroy gives the slot back. PlaySound checks the effects switch on each call, while
 * Music and Sfx drive their own source without reading it.
 */
#include "game/audio/AudioManager.h"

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
  auto* slot = app.FindService<AudioManagerSlot>();
  return slot ? slot->current.Get() : nullptr;
}

void AudioManager::Awake() {
  app().Service<AudioManagerSlot>().current.Reset(this);
  audioMixer = app().Service<AudioSystem>().LoadMixer(mixerPath);
  // Writes the stored switch back through the setter to bring the mixer in line. The mixer must be
  // loaded first, since the setter skips a null one.
  SetMusicOn(isMusicOn());
  SetSFXOn(isSFXOn());
  // The topmost parent is the one kept across scene loads, so the manager's whole branch stays.
  GameObject* root = &gameObject();
  while (root->parent()) root = root->parent();
  app().DontDestroyOnLoad(*root);
}

void AudioManager::OnDestroy() {
  auto* slot = app().FindService<AudioManagerSlot>();
  // A newer manager may already hold the slot; an older one going away must not clear it.
  if (slot && slot->current == this) slot->current.Reset();
}

bool AudioManager::isMusicOn() const {
  // A stored value other than 1 reads as off.
  return app().store().GetInt(musicKey, 1) == 1;
}

void AudioManager::SetMusicOn(bool on) {
  if (audioMixer) audioMixer->SetFloat(musicParameter, on ? onDecibels : offDecibels);
  app().store().SetInt(musicKey, on ? 1 : 0);
}

bool AudioManager::isSFXOn() const {
  return app().store().GetInt(sfxKey, 1) == 1;
}

void AudioManager::SetSFXOn(bool on) {
  if (audioMixer) audioMixer->SetFloat(sfxParameter, on ? onDecibels : offDecibels);
  app().store().SetInt(sfxKey, on ? 1 : 0);
}

void AudioManager::PlaySound(Sound sound, AudioSource& source) {
  if (!isSFXOn()) return;
  const char* name = EnumName(sound);
  // A value without a name has no clip to look up.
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

// Leaves the source's assigned clip alone, whereas PlaySFX replaces it.
void Sfx::PlaySFXOneTime(std::shared_ptr<const AudioClip> clip) {
  if (AudioSource* s = sfxSource.Get()) s->PlayOneShot(std::move(clip));
}

void Sfx::PlaySFX(std::shared_ptr<const AudioClip> clip) {
  if (AudioSource* s = sfxSource.Get()) {
    s->SetClip(std::move(clip));
    s->Play();
  }
}

void Sfx::StopSFX() {
  if (AudioSource* s = sfxSource.Get()) s->Stop();
}

}  // namespace sv::game
