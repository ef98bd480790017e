// What the relay sends, as a client reads it: decode, and a decoded message encodes back to an
// equivalent one.
#include <cstdlib>

#include "net/core/Wire.h"

using namespace sv::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RelayMessage m;
  std::string error;
  bool ok = Decode(std::span<const uint8_t>(data, size), m, error);
  if (!ok && error.empty()) std::abort();
  if (ok) {
    // Re-encoding keeps the size and reaches a fixed point (properties may come back in key order).
    Bytes again;
    Encode(m, again);
    if (again.size() != size) std::abort();
    decltype(m) back;
    if (!Decode(again, back, error)) std::abort();
    Bytes third;
    Encode(back, third);
    if (third != again) std::abort();
  }
  return 0;
}
