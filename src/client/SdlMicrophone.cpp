/*
 * Captures speech on SDL's audio thread and hands it to the game thread through one vector guarded
 * by mutex_. Open starts the device, Captured appends each block, and Read moves everything
 * gathered so far to the caller.
 */
#include "client/SdlMicrophone.h"

#include <SDL.h>

#include <cstring>

#include "client/AlsaErrors.h"
#include "engine/App.h"
#include "game/voice/VoiceInput.h"

namespace sv::client {

std::unique_ptr<SdlMicrophone> SdlMicrophone::Open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no audio capture (") + SDL_GetError() + ")";
    return nullptr;
  }
  auto mic = std::unique_ptr<SdlMicrophone>(new SdlMicrophone());
  SDL_AudioSpec want{}, have{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 320;  // 20 ms
  want.callback = &SdlMicrophone::Captured;
  // SDL keeps this raw pointer; the object is on the heap, so moving the unique_ptr does not
  // change its address.
  want.userdata = mic.get();
  // Allowing no changes (the final 0) makes SDL convert to the requested format, so `have` needs
  // no check.
  mic->device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (mic->device_ == 0) {
    error = std::string("no microphone (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // SDL opens devices paused; capture starts here.
  SDL_PauseAudioDevice(mic->device_, 0);
  return mic;
}

SdlMicrophone::~SdlMicrophone() {
  // Closing waits for a running callback, so Captured cannot touch the members once they are
  // destroyed.
  if (device_) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlMicrophone::Captured(void* self, uint8_t* stream, int length) {
  auto* mic = static_cast<SdlMicrophone*>(self);
  // The length is in bytes: 640 make 320 samples.
  size_t n = static_cast<size_t>(length) / sizeof(int16_t);
  std::lock_guard lock(mic->mutex_);
  size_t at = mic->captured_.size();
  mic->captured_.resize(at + n);
  std::memcpy(mic->captured_.data() + at, stream, n * sizeof(int16_t));
  // At 16000 samples a second, 15900 held plus 320 new makes 16220, and the oldest 220 are
  // dropped.
  if (mic->captured_.size() > static_cast<size_t>(kSampleRate))
    mic->captured_.erase(mic->captured_.begin(),
                         mic->captured_.end() - static_cast<std::ptrdiff_t>(kSampleRate));
}

// Appends to `out` whatever has been captured, ignoring the time asked for. Copying and clearing
// under one lock loses no block in between.
void SdlMicrophone::Read(double, std::vector<int16_t>& out) {
  std::lock_guard lock(mutex_);
  out.insert(out.end(), captured_.begin(), captured_.end());
  captured_.clear();
}

void InstallMicrophone(App& app) {
  std::string error;
  RouteAlsaErrors();
  auto mic = SdlMicrophone::Open(error);
  if (std::string alsa = TakeAlsaErrors(); !alsa.empty()) app.log().Info("Microphone: ALSA said " + alsa);
  auto& voice = app.Service<game::VoiceInput>();
  if (mic)
    voice.SetMicrophone(std::move(mic));
  else
    voice.SetMicrophone(nullptr, error);
}

}  // namespace sv::client
