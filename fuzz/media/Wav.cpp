// WAV clips come from content that players can swap on their devices: any bytes must decode or fail
// cleanly, and a clip that decodes must be self-consistent.
#include <cstddef>
#include <cstdint>

#include "engine/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sv::AudioClip clip;
  std::string error;
  if (!clip.LoadWav({data, size}, &error)) {
    if (error.empty() || clip.frames() != 0) __builtin_trap();
    return 0;
  }
  if (clip.channels() < 1 || clip.samples().size() % static_cast<size_t>(clip.channels()) != 0)
    __builtin_trap();
  if (clip.length() < 0) __builtin_trap();
  return 0;
}
