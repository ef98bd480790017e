/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time, through a
 * 24-bit group held in an integer. Encoding indexes the alphabet with 6-bit slices, and decoding
 * uses a reverse table computed from that same alphabet. Decoding accepts just the spelling the
 * encoder would produce.
 */
#include "engine/image/Base64.h"

#include <array>

namespace sv {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character code to its 6-bit value, 'A' to 0 and '/' to 63, and everything else to -1. '='
// is also -1, so the decoder must handle it before the lookup.
constexpr std::array<int8_t, 256> MakeReverse() {
  std::array<int8_t, 256> r{};
  for (auto& v : r) v = -1;
  for (int i = 0; i < 64; ++i) r[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return r;
}
constexpr std::array<int8_t, 256> kReverse = MakeReverse();

bool Fail(std::vector<uint8_t>& out, std::string* error, std::string why) {
  out.clear();
  if (error) *error = std::move(why);
  return false;
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  // One byte fills two characters, the second with four zero bits. 0x4D becomes 19 and 16, so
  // "TQ==".
  if (rest == 1) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

bool Base64Decode(std::string_view text, std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  if (text.size() % 4 != 0)
    return Fail(out, error, "Base64 text length " + std::to_string(text.size()) + " is not a multiple of 4");
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    uint32_t v = 0;
    int pads = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        // Only the final one or two characters of the text may be padding.
        if (!last || k < 4 - padding)
          return Fail(out, error, "Base64 padding at position " + std::to_string(i + k));
        ++pads;
        v <<= 6;
        continue;
      }
      // The cast keeps codes above 127 from becoming negative indexes where char is signed.
      int8_t d = kReverse[static_cast<uint8_t>(c)];
      if (d < 0)
        return Fail(out, error,
                    "character " + std::to_string(static_cast<unsigned>(static_cast<uint8_t>(c))) +
                        " at position " + std::to_string(i + k) + " is not Base64");
      v = (v << 6) | static_cast<uint32_t>(d);
    }
    out.push_back(static_cast<uint8_t>(v >> 16));
    if (pads < 2) out.push_back(static_cast<uint8_t>(v >> 8));
    if (pads < 1) out.push_back(static_cast<uint8_t>(v));
    // Bits beyond the last whole byte must be zero. "TQ==" passes, while "TR==" leaves 0x1000 in
    // the low 16 bits and is refused; Fail also clears the bytes already pushed.
    if ((pads == 1 && (v & 0xff) != 0) || (pads == 2 && (v & 0xffff) != 0))
      return Fail(out, error, "Base64 text has stray bits before its padding");
  }
  return true;
}

}  // namespace sv
