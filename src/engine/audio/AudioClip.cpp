/*
 * Turns the bytes of a WAV file into interleaved signed 16-bit samples, whichever accepted format
 * they come in. LoadWav first walks the chunks to find the format and the data, then checks the
 * format, and converts last, so a rejected file leaves the clip as it was. RegisterAudioLoaders
 * makes this the decoder that Resources uses for AudioClip.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sv {

namespace {

// Assembles little-endian bytes whatever the host's byte order or the pointer's alignment: 44 AC
// 00 00 gives 0xAC44, which is 44100.
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

void AudioClip::SetData(int channels, int frequency, std::vector<int16_t> samples) {
  channels_ = channels;
  frequency_ = frequency;
  samples_ = std::move(samples);
  // Cuts a partial frame at the end: 7 samples in 2 channels become 6.
  if (channels_ > 0)
    samples_.resize(samples_.size() / static_cast<size_t>(channels_) * static_cast<size_t>(channels_));
}

bool AudioClip::LoadWav(std::span<const uint8_t> b, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return fail("not a RIFF/WAVE file");
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  bool haveFormat = false;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const uint8_t* chunk = b.data() + pos;
    size_t size = U32(chunk + 4);
    size_t body = pos + 8;
    // Compares with the bytes left rather than adding size to body, a sum that could wrap where
    // size_t has 32 bits.
    if (size > b.size() - body) {
      // Writers that stream (and some that crash) leave the data size too large; take what is there.
      if (std::memcmp(chunk, "data", 4) == 0)
        size = b.size() - body;
      else
        return fail("chunk \"" + std::string(reinterpret_cast<const char*>(chunk), 4) +
                    "\" runs past the end of the file");
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) return fail("the format chunk is too short");
      const uint8_t* f = b.data() + body;
      format = U16(f);
      channels = U16(f + 2);
      rate = U32(f + 4);
      blockAlign = U16(f + 12);
      bits = U16(f + 14);
      if (format == kFormatExtensible) {
        if (size < 40) return fail("the extensible format chunk is too short");
        format = U16(f + 24);  // the first two bytes of the sub-format GUID hold the plain format code
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = b.data() + body;
      dataSize = size;
    }
    pos = body + size + (size & 1);  // chunks are padded to an even length
  }
  // Tested after the walk, so the two chunks may come in either order.
  if (!haveFormat) return fail("no format chunk");
  if (!data) return fail("no data chunk");
  if (channels < 1 || channels > 8) return fail("unsupported channel count " + std::to_string(channels));
  if (rate < 1000 || rate > 384000) return fail("unsupported sample rate " + std::to_string(rate));
  bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  bool flt = format == kFormatFloat && bits == 32;
  if (!pcm && !flt)
    return fail("unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) +
                " bits");
  size_t bytesPerSample = bits / 8u;
  // 16-bit stereo needs 2 x 2 = 4. Passing this also means blockAlign is not zero in the division
  // below.
  if (blockAlign != bytesPerSample * channels) return fail("block alignment does not match the format");
  size_t count = dataSize / blockAlign * channels;  // a trailing partial frame is dropped
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = data + i * bytesPerSample;
    int32_t v = 0;
    if (flt) {
      float f;
      std::memcpy(&f, s, 4);
      // NaN would pass through clamp and has no integer to round to, so it becomes silence;
      // infinities do too.
      if (!std::isfinite(f)) f = 0;
      v = static_cast<int32_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
    } else if (bits == 8) {
      // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512.
      v = (int32_t{s[0]} - 128) << 8;
    } else if (bits == 16) {
      v = static_cast<int16_t>(U16(s));
    } else if (bits == 24) {
      // The three bytes fill the top of the word so that the sign lands in bit 31; the shift then
      // keeps the upper 16 bits, and 00 00 80 gives -32768.
      v = static_cast<int32_t>((uint32_t{s[0]} << 8) | (uint32_t{s[1]} << 16) | (uint32_t{s[2]} << 24)) >> 16;
    } else {
      v = static_cast<int32_t>(U32(s)) >> 16;
    }
    out[i] = static_cast<int16_t>(v);
  }
  channels_ = channels;
  frequency_ = static_cast<int>(rate);
  samples_ = std::move(out);
  return true;
}

void RegisterAudioLoaders(Resources& resources) {
  resources.RegisterByteLoader<AudioClip>([](const std::vector<uint8_t>& bytes, AudioClip& out,
                                             std::string* why) { return out.LoadWav(bytes, why); });
}

}  // namespace sv
