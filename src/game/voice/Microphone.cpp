/*
 * Turns a whole WAV file into 16 kHz mono samples when it is opened, then hands them out at the
 * pace of real time. Open decodes and converts once, so Read only copies from the ready buffer and
 * moves at_ forward. After the last sample Read appends nothing and finished() is true.
 */
#include "game/voice/Microphone.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/audio/AudioClip.h"

namespace sv::game {

std::vector<int16_t> ToMicrophoneFormat(const std::vector<int16_t>& interleaved, int channels,
                                        int frequency) {
  std::vector<int16_t> mono;
  if (channels <= 0 || frequency <= 0) return mono;
  // Integer division leaves out a trailing partial frame: 7 stereo values give 3 frames.
  size_t frames = interleaved.size() / static_cast<size_t>(channels);
  mono.reserve(frames);
  for (size_t f = 0; f < frames; ++f) {
    int sum = 0;
    for (int c = 0; c < channels; ++c)
      sum += interleaved[f * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    mono.push_back(static_cast<int16_t>(sum / channels));
  }
  if (frequency == Microphone::kSampleRate || mono.empty()) return mono;
  // Input samples per output sample: 48000 Hz gives 3, so 480 samples become 160; 8000 Hz gives
  // 0.5, so output 1 lies halfway between inputs 0 and 1.
  double step = static_cast<double>(frequency) / Microphone::kSampleRate;
  size_t outFrames = static_cast<size_t>(static_cast<double>(mono.size()) / step);
  std::vector<int16_t> out;
  out.reserve(outFrames);
  for (size_t i = 0; i < outFrames; ++i) {
    double pos = static_cast<double>(i) * step;
    size_t k = static_cast<size_t>(pos);
    double t = pos - static_cast<double>(k);
    // Upsampling can land past the last sample, where the clamp repeats it instead of reading
    // beyond the end.
    double a = mono[k], b = mono[std::min(k + 1, mono.size() - 1)];
    out.push_back(static_cast<int16_t>(std::lround(a + (b - a) * t)));
  }
  return out;
}

std::unique_ptr<WavMicrophone> WavMicrophone::Open(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path.string();
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  AudioClip clip;
  std::string why;
  if (!clip.LoadWav(bytes, &why)) {
    error = path.string() + " is not a WAV file this game reads: " + why;
    return nullptr;
  }
  auto mic = std::unique_ptr<WavMicrophone>(new WavMicrophone());
  mic->samples_ = ToMicrophoneFormat(clip.samples(), clip.channels(), clip.frequency());
  return mic;
}

void WavMicrophone::Read(double seconds, std::vector<int16_t>& out) {
  // The fraction is carried so that pacing does not drift: at 60 frames a second each is owed
  // 266.67 samples, so the first gives 266 and the second 267.
  owed_ += seconds * kSampleRate;
  size_t n = static_cast<size_t>(owed_);
  owed_ -= static_cast<double>(n);
  n = std::min(n, samples_.size() - at_);
  out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(at_),
             samples_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
  at_ += n;
}

}  // namespace sv::game
