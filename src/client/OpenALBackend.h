// Sound out of the speakers through OpenAL Soft. Every request is also recorded as the headless back end
// records it, so the runner's account and the tests read the same plays with or without a sound card.
//
// The engine's space is left-handed (+Z forward, +X right) and OpenAL's right-handed, so z is mirrored on
// the way in. Positioned sources need mono clips; a stereo clip plays flat.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/audio/AudioBackend.h"

namespace sv::game {
class SoundBed;
}

namespace sv::client {

class OpenALBackend : public HeadlessAudioBackend {
 public:
  // The default output device; null with the reason when there is none.
  static std::unique_ptr<OpenALBackend> OpenDevice(std::string& error);
  // A device that renders into memory at `frequency` in stereo 16-bit, for tests (RenderSamples).
  static std::unique_ptr<OpenALBackend> OpenLoopback(int frequency, std::string& error);
  ~OpenALBackend() override;

  void Play(const VoiceDesc& voice) override;
  void Update(uint64_t voice, const VoiceParams& params) override;
  void Stop(uint64_t voice) override;
  void SetListener(Vector3 position, Vector3 forward, Vector3 up) override;
  // Through one EFX reverb that every positioned source sends to; dry where the device has no EFX.
  void SetReverb(const ReverbParams& reverb) override;

  // Loopback devices only: the next `frames` stereo frames (left, right interleaved).
  std::vector<int16_t> RenderSamples(int frames);
  size_t liveSources() const { return sources_.size(); }

 private:
  OpenALBackend(void* device, void* context, bool loopback);
  unsigned BufferFor(const std::shared_ptr<const AudioClip>& clip);
  void MakeCurrent();

  void* device_;
  void* context_;
  bool loopback_;
  struct Buffer {
    unsigned id = 0;
    std::weak_ptr<const AudioClip> clip;
  };
  std::map<const AudioClip*, Buffer> buffers_;
  struct Source {
    unsigned id = 0;
    bool positional = false;
    unsigned filter = 0;  // the low-pass, made on first use
  };
  bool efx_ = false;                            // the device can filter (ALC_EXT_EFX)
  unsigned reverbEffect_ = 0, reverbSlot_ = 0;  // made on the first reverb asked for
  void SendToReverb(const Source& source);
  void Apply(Source& source, const VoiceParams& p);
  std::map<uint64_t, Source> sources_;
};

// Installs speaker output on the App's audio system, and the sound bed that only a listening device
// plays. False, with one clear log line, when the machine has no audio device: the game then plays
// silent with the recording back end.
bool InstallAudioOutput(App& app);
// The sound bed on its own object that outlives scene loads, told about the house's rooms and walkers.
game::SoundBed& InstallSoundBed(App& app);

}  // namespace sv::client
