/*
 * Expands a 64-bit seed into four state words, which NextU32 then steps once per draw. RangeInt
 * and Value both draw through it, so the order of calls on one generator decides what each gets.
 */
#include "engine/Random.h"

#include <random>

namespace sv {

namespace {
uint64_t SplitMix64(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
// Needs k from 1 to 31; 0 would shift by 32, which is undefined.
constexpr uint32_t Rotl(uint32_t x, int k) {
  return (x << k) | (x >> (32 - k));
}
}  // namespace

uint64_t EntropySeed() {
  std::random_device entropy;
  return (static_cast<uint64_t>(entropy()) << 32) ^ entropy();
}

void Random::Seed(uint64_t seed) {
  uint64_t x = seed;
  uint64_t a = SplitMix64(x), b = SplitMix64(x);
  s_[0] = static_cast<uint32_t>(a);
  s_[1] = static_cast<uint32_t>(a >> 32);
  s_[2] = static_cast<uint32_t>(b);
  s_[3] = static_cast<uint32_t>(b >> 32);
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;  // the all-zero state never leaves zero
}

uint32_t Random::NextU32() {
  uint32_t result = Rotl(s_[1] * 5, 7) * 9;
  // Taken before s_[1] changes below.
  uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  return result;
}

int Random::RangeInt(int minInclusive, int maxInclusive) {
  // Returns without a draw, leaving the state untouched.
  if (maxInclusive <= minInclusive) return minInclusive;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxInclusive) - minInclusive) + 1;
  // The full int range has span 2^32, which would become 0 in `s` and divide by zero.
  if (span > 0xffffffffULL) return static_cast<int>(static_cast<int64_t>(minInclusive) + NextU32());
  uint32_t s = static_cast<uint32_t>(span);
  // For 1..6, s is 6 and 2^32 % 6 is 4, so the top four values are redrawn.
  uint32_t limit = static_cast<uint32_t>(0x100000000ULL - (0x100000000ULL % s));  // 0 means "no rejection"
  uint32_t v;
  do {
    v = NextU32();
  } while (limit != 0 && v >= limit);
  return static_cast<int>(static_cast<int64_t>(minInclusive) + v % s);
}

// 24 bits convert to float without rounding.
float Random::Value() {
  // 24 random bits over 2^24 - 1 so that both 0 and 1 can come out.
  return static_cast<float>(NextU32() >> 8) / 16777215.0f;
}

}  // namespace sv
