// What a client sends, as the relay reads it: any bytes either decode to a message that encodes back
// to an equivalent one, or fail with a reason; the relay's fast-path scanners agree with the decoder.
#include <cstdlib>

#include "net/core/Wire.h"

using namespace sv::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  ClientMessage m;
  std::string error;
  bool ok = Decode(in, m, error);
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
  RpcHeader h;
  if (ScanSendRpc(in, h, error) != (ok && std::holds_alternative<msg::SendRpc>(m))) std::abort();
  PositionHeader p;
  if (ScanPositionUpdate(in, p, error) != (ok && std::holds_alternative<msg::PositionUpdate>(m)))
    std::abort();
  return 0;
}
