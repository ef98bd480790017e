#include "game/voice/VoiceDecoder.h"

#include <opus.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "net/core/Types.h"

namespace sv::game {

const char* ToString(VoiceDrop d) {
  switch (d) {
    case VoiceDrop::Undecodable:
      return "undecodable";
    case VoiceDrop::Oversized:
      return "oversized";
    case VoiceDrop::TooFast:
      return "too fast";
    case VoiceDrop::Late:
      return "late or repeated";
    case VoiceDrop::NotForTheLiving:
      return "a dead player's, for the dead";
    case VoiceDrop::NoSpeaker:
      return "no avatar to speak";
    case VoiceDrop::Overflow:
      return "more than can be held";
    case VoiceDrop::Count:
      break;
  }
  return "?";
}

VoiceDecoder::~VoiceDecoder() {
  if (decoder_) opus_decoder_destroy(decoder_);
}

VoiceDrop VoiceDecoder::Accept(uint16_t sequence, std::span<const uint8_t> opus, double now,
                               std::vector<int16_t>& out) {
  if (opus.empty() || opus.size() > net::kMaxVoiceBytes) return VoiceDrop::Oversized;
  if (!std::isfinite(now)) return VoiceDrop::TooFast;
  // A clock that goes back refills nothing.
  tokens_ = std::min(kFrameBurst, tokens_ + std::max(0.0, now - lastRefill_) * kFramesPerSecond);
  lastRefill_ = std::max(lastRefill_, now);
  if (tokens_ < 1) return VoiceDrop::TooFast;
  tokens_ -= 1;
  // Sequence numbers wrap: a frame is new when it is less than half the range ahead of the last.
  if (anySequence_ && static_cast<int16_t>(static_cast<uint16_t>(sequence - lastSequence_)) <= 0)
    return VoiceDrop::Late;
  if (!decoder_) {
    int error = 0;
    decoder_ = opus_decoder_create(kSampleRate, 1, &error);
    if (!decoder_) return VoiceDrop::Undecodable;
  }
  // Room for the longest frame Opus can carry, so that a packet claiming more is seen and refused.
  std::array<int16_t, kSampleRate * 120 / 1000> pcm;
  int n = opus_decode(decoder_, opus.data(), static_cast<opus_int32>(opus.size()), pcm.data(),
                      static_cast<int>(pcm.size()), 0);
  if (n != kFrameSamples) return VoiceDrop::Undecodable;
  anySequence_ = true;
  lastSequence_ = sequence;
  out.insert(out.end(), pcm.begin(), pcm.begin() + n);
  return VoiceDrop::Count;
}

}  // namespace sv::game
