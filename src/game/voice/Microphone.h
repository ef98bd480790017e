// Where a device's voice comes from: the desktop's capture device, or a WAV file that the headless runner
// and tests play as if it were said into one. Samples are 16 kHz mono 16-bit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sv::game {

class Microphone {
 public:
  static constexpr int kSampleRate = 16000;
  virtual ~Microphone() = default;
  // Appends what was captured since the last call (called once a frame, on the main thread). `seconds`
  // is the real time the frame covered, which a file source uses to pace itself as a voice would.
  virtual void Read(double seconds, std::vector<int16_t>& out) = 0;
  // A source that runs out (a file) holds the talk key down while it plays and lets go once it is done.
  virtual bool finite() const { return false; }
  virtual bool finished() const { return false; }
};

// A WAV file said into the microphone once, in real time: mixed down to mono and resampled to 16 kHz.
class WavMicrophone : public Microphone {
 public:
  // Null with the reason when the file cannot be read or decoded.
  static std::unique_ptr<WavMicrophone> Open(const std::filesystem::path& path, std::string& error);
  void Read(double seconds, std::vector<int16_t>& out) override;
  bool finite() const override { return true; }
  bool finished() const override { return at_ >= samples_.size(); }
  size_t size() const { return samples_.size(); }

 private:
  std::vector<int16_t> samples_;
  size_t at_ = 0;
  double owed_ = 0;  // fractional samples carried between frames
};

// Mono 16 kHz from interleaved samples at any rate, by linear interpolation.
std::vector<int16_t> ToMicrophoneFormat(const std::vector<int16_t>& interleaved, int channels, int frequency);

}  // namespace sv::game
