// The device's sound: the output backend, the mixers in use and the voices playing. One per App
// (app.Service<AudioSystem>()), so every simulated device hears only its own sounds.
//
// Voices run in real time: a paused game (time scale 0) still finishes its sounds. Once per frame, in the
// render phase, voices that reached their end are ended and the backend gets the moved sources, the
// changed volumes and the listener's pose.
#pragma once

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/App.h"
#include "engine/Event.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioMixer.h"

namespace sv {

class AudioSource;
class AudioListener;
class AudioClip;

class AudioSystem : public AppService {
 public:
  explicit AudioSystem(App& app);
  ~AudioSystem() override;

  // ---- output ----
  AudioBackend& backend() { return *backend_; }
  // The desktop front end installs its real output here; voices already playing are not moved over.
  void SetBackend(std::unique_ptr<AudioBackend> backend);
  // The recording backend, or null when another one is installed.
  HeadlessAudioBackend* headless() { return headless_; }

  // ---- mixers ----
  // This device's mixer built from the asset at `path`, created on first use. Null (and an error in the
  // log) when there is no such asset.
  AudioMixer* LoadMixer(std::string_view path);
  // The gain of a group in the first loaded mixer that has it; 1 when none has it. No group (the empty
  // name) is the first mixer's root group.
  float GroupGain(std::string_view group) const;

  // ---- voices (used by AudioSource) ----
  uint64_t StartVoice(AudioSource& source, std::shared_ptr<const AudioClip> clip, bool oneShot,
                      float volumeScale);
  void StopVoice(uint64_t voice);
  void StopVoicesOf(const AudioSource& source);
  bool IsPlaying(uint64_t voice) const;
  bool AnyPlaying(const AudioSource& source) const;
  // Every play as it starts, after the backend got it (captions listen here). Now; the record is
  // transient.
  Event<const VoiceDesc&> onPlay;
  size_t voiceCount() const { return voices_.size(); }

 private:
  struct Voice {
    uint64_t id;
    const AudioSource* source;  // identity only; `alive` says whether it may be read
    Ref<AudioSource> alive;
    std::shared_ptr<const AudioClip> clip;
    bool oneShot;
    float volumeScale;
    double end;  // real seconds; infinity while looping
    VoiceParams last;
  };
  VoiceParams ParamsFor(const AudioSource& source, bool oneShot, float volumeScale) const;
  void Tick();
  void End(size_t index);

  App& app_;
  std::unique_ptr<AudioBackend> backend_;
  HeadlessAudioBackend* headless_ = nullptr;
  std::vector<std::pair<std::string, std::unique_ptr<AudioMixer>>> mixers_;
  std::vector<Voice> voices_;
  Ref<AudioListener> listener_;  // found again only when it goes away
  uint64_t nextVoice_ = 0;
  ListenerHandle hook_;
};

}  // namespace sv
