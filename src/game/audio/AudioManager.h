// The game's sound effects by name, the music and effects switches, and the clip folders. One manager per
// device, kept across scene changes and reached through AudioManager::instance().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "game/audio/Sound.h"

namespace sv {
class App;
}

namespace sv::game {

class AudioManager : public Component {
  SV_COMPONENT(AudioManager, Component)
 public:
  static constexpr const char* defaultPath = "GameSounds/";
  static constexpr const char* mixerPath = "AudioMixer/_Mixer";
  static constexpr const char* musicKey = "MusicIsOn";
  static constexpr const char* sfxKey = "SFXIsOn";
  // Exposed parameters of the mixer, in dB.
  static constexpr const char* musicParameter = "Music";
  static constexpr const char* sfxParameter = "SFX";
  static constexpr const char* masterParameter = "Master";
  static constexpr const char* voiceParameter = "Voice";
  static constexpr float onDecibels = 0.0f;     // 20 log10(1)
  static constexpr float offDecibels = -80.0f;  // 20 log10(0.0001)

  // The volume sliders' channels and where each is kept (0 silent to 1 full, the default).
  enum class Channel : uint8_t { Master, Music, Effects, Voice };
  static constexpr const char* masterVolumeKey = "MasterVolume";
  static constexpr const char* musicVolumeKey = "MusicVolume";
  static constexpr const char* effectsVolumeKey = "SFXVolume";
  static constexpr const char* voiceVolumeKey = "VoiceVolume";

  // The live manager of the current device (the one that became active last), or null before any has.
  static AudioManager* instance();
  static AudioManager* instance(App& app);

  AudioMixer* audioMixer = nullptr;  // this device's state of "AudioMixer/_Mixer"; set when first active

  // The switches read the key-value store at each call (1 = on, the default); setting one writes the
  // mixer parameter and stores 1 or 0.
  bool isMusicOn() const;
  void SetMusicOn(bool on);
  bool isSFXOn() const;
  void SetSFXOn(bool on);
  // A channel's volume, 0 to 1, read from the store at each call; setting one stores it (clamped) and
  // sets the mixer at once. Music and effects are silent while switched off, whatever their volume.
  float GetVolume(Channel channel) const;
  void SetVolume(Channel channel, float volume);

  // Plays the clip "GameSounds/<name>" once on `source`, over whatever it plays. Nothing when effects are
  // off or the clip does not exist (silently: a missing effect is not worth a log line per play).
  void PlaySound(Sound sound, AudioSource& source);
  void PlaySound(std::shared_ptr<const AudioClip> clip, AudioSource& source);
  // Every clip under "GameSounds/<folderName>/", sorted by clip name (an ordinal comparison), so that an
  // index into the list names the same clip on every member.
  std::vector<std::shared_ptr<const AudioClip>> GetClipsList(std::string_view folderName) const;

  void Awake() override;
  void OnDestroy() override;

 private:
  // Writes every mixer parameter from the stored switches and volumes.
  void ApplyMixer();
};

// Plays scene music on one source.
class Music : public Component {
  SV_COMPONENT(Music, Component)
 public:
  Ref<AudioSource> musicSource;
  void Reflect(Reflector& r) override { r.Field("musicSource", musicSource); }
  void PlayMusic(std::shared_ptr<const AudioClip> clip);
  void StopMusic();
};

// Plays scene effects on one source.
class Sfx : public Component {
  SV_COMPONENT(Sfx, Component)
 public:
  Ref<AudioSource> sfxSource;
  void Reflect(Reflector& r) override { r.Field("sfxSource", sfxSource); }
  void PlaySFXOneTime(std::shared_ptr<const AudioClip> clip);
  void PlaySFX(std::shared_ptr<const AudioClip> clip);
  void StopSFX();
};

}  // namespace sv::game
