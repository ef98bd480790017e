// Sound data: a clip of 16-bit PCM samples, loaded from WAV files (".wav") in the content folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/Resources.h"

namespace sv {

class AudioClip : public Resource {
 public:
  static constexpr const char* kExtension = ".wav";

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }  // samples per second per channel
  // Interleaved samples, channels() per frame. Kept as 16-bit because that is what a 3D sound library
  // takes as buffer data; positional playback wants mono clips.
  const std::vector<int16_t>& samples() const { return samples_; }
  size_t frames() const { return channels_ ? samples_.size() / static_cast<size_t>(channels_) : 0; }
  // Length in seconds at pitch 1.
  double length() const { return frequency_ ? static_cast<double>(frames()) / frequency_ : 0.0; }

  // Decodes a RIFF/WAVE file: PCM of 8, 16, 24 or 32 bits, or 32-bit float, also in the extensible
  // format. Returns false with the reason on anything else or on damaged data; the clip is then unchanged.
  bool LoadWav(std::span<const uint8_t> bytes, std::string* error = nullptr);

  // Builds a clip from samples directly (generated tones in tests and tools).
  void SetData(int channels, int frequency, std::vector<int16_t> samples);

 private:
  int channels_ = 0;
  int frequency_ = 0;
  std::vector<int16_t> samples_;
};

// The WAV loader for Resources.
void RegisterAudioLoaders(Resources& resources);

}  // namespace sv
