// What the relay sends, as a client reads it: decode, and a decoded message encodes back to an
// equivalent one.
#include "RoundTrip.h"

using namespace sv::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RelayMessage m;
  DecodeAndCheckRoundTrip(std::span<const uint8_t>(data, size), m);
  return 0;
}
