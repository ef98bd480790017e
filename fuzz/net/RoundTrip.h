// The property both message decoders must have: whatever decodes re-encodes to the same size and reaches a
// fixed point after one more round (properties may come back in key order). Aborts, so the fuzzer reports it.
#pragma once

#include <cstdlib>
#include <span>
#include <string>

#include "net/core/Wire.h"

namespace sv::net {

template <class Message>
bool DecodeAndCheckRoundTrip(std::span<const uint8_t> in, Message& m) {
  std::string error;
  bool ok = Decode(in, m, error);
  if (!ok && error.empty()) std::abort();  // every refusal says why
  if (!ok) return false;
  Bytes again;
  Encode(m, again);
  if (again.size() != in.size()) std::abort();
  Message back;
  if (!Decode(again, back, error)) std::abort();
  Bytes third;
  Encode(back, third);
  if (third != again) std::abort();
  return true;
}

}  // namespace sv::net
