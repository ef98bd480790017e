// The random generator and the stable string hash.
//
// Algorithm (fixed, so that every member of a team and every platform draws the same numbers):
// xoshiro128** with its four 32-bit words filled by splitmix64 from the 64-bit seed.
// - RangeInt(min, max): both ends included; uses rejection so every value is equally likely.
// - Value(): a float in [0, 1], both ends included (24-bit resolution).
// - Range(min, max): a float in [min, max], both ends included.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace sv {

class Random {
 public:
  explicit Random(uint64_t seed = 0x5eed5eedULL) { Seed(seed); }

  void Seed(uint64_t seed);
  uint32_t NextU32();
  int RangeInt(int minInclusive, int maxInclusive);
  float Value();
  float Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
  }
  // True with probability `p` (0..1).
  bool Chance(float p) { return p > 0 && (p >= 1 || Value() < p); }

  // The four words of the generator, so that another device can draw on from where this one stands.
  using State = std::array<uint32_t, 4>;
  State state() const { return {s_[0], s_[1], s_[2], s_[3]}; }
  void SetState(const State& s) {
    for (size_t i = 0; i < 4; ++i) s_[i] = s[i];
  }

 private:
  uint32_t s_[4];
};

// 64 bits from the device's entropy source: a seed that differs on every call and every launch. For what
// must not repeat (a launch's first case, team codes); anything that must replay takes a fixed seed.
uint64_t EntropySeed();

// FNV-1a, 32 bit, over the UTF-8 bytes. Never std::hash: this value travels between machines
// (the team-name seed) and must not change with the standard library.
constexpr uint32_t StableHash(std::string_view text) {
  uint32_t h = 2166136261u;
  for (char c : text) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

}  // namespace sv
