// Voice frames come from other players' devices: any run of (sequence, time, bytes) must be taken as
// exactly 20 ms each or refused with a reason, and never grow what is held beyond what was taken.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/voice/VoiceDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sv::game::VoiceDecoder decoder;
  std::vector<int16_t> out;
  size_t taken = 0;
  double now = 0;
  // Each record: 2 bytes of sequence, 1 byte of time step (ms), 1 byte of length, then the frame.
  while (size >= 4) {
    uint16_t sequence;
    std::memcpy(&sequence, data, 2);
    now += data[2] / 1000.0;
    size_t length = data[3];
    data += 4;
    size -= 4;
    length = length < size ? length : size;
    auto why = decoder.Accept(sequence, {data, length}, now, out);
    if (why == sv::game::VoiceDrop::Count) ++taken;
    if (why != sv::game::VoiceDrop::Count && why != sv::game::VoiceDrop::Undecodable &&
        why != sv::game::VoiceDrop::Oversized && why != sv::game::VoiceDrop::TooFast &&
        why != sv::game::VoiceDrop::Late)
      __builtin_trap();
    if (out.size() != taken * sv::game::VoiceDecoder::kFrameSamples) __builtin_trap();
    data += length;
    size -= length;
  }
  return 0;
}
