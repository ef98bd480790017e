// One speaker's incoming voice as a listener decodes it: each frame is checked for size, rate and order
// before Opus decodes it, and must decode to exactly 20 ms. What a peer sends is outside input: any bytes
// end in a clean refusal with a reason, never garbled sound or unbounded memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct OpusDecoder;

namespace sv::game {

enum class VoiceDrop : int {
  Undecodable,
  Oversized,
  TooFast,
  Late,
  NotForTheLiving,
  NoSpeaker,
  Overflow,
  Count
};
const char* ToString(VoiceDrop d);

class VoiceDecoder {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr int kFrameSamples = kSampleRate / 50;  // 20 ms
  // A speaker may send 50 frames a second; this many, with a burst, before frames count as too fast.
  static constexpr double kFramesPerSecond = 60;
  static constexpr double kFrameBurst = 10;

  VoiceDecoder() = default;
  ~VoiceDecoder();
  VoiceDecoder(const VoiceDecoder&) = delete;
  VoiceDecoder& operator=(const VoiceDecoder&) = delete;

  // Decodes one frame received at `now` (real seconds) and appends its 20 ms to `out`. Returns
  // VoiceDrop::Count when the frame was taken, else why it was dropped (`out` is then unchanged).
  VoiceDrop Accept(uint16_t sequence, std::span<const uint8_t> opus, double now, std::vector<int16_t>& out);

 private:
  OpusDecoder* decoder_ = nullptr;
  bool anySequence_ = false;
  uint16_t lastSequence_ = 0;
  double tokens_ = kFrameBurst;
  double lastRefill_ = 0;
};

}  // namespace sv::game
