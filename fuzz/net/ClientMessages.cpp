// What a client sends, as the relay reads it: any bytes either decode to a message that encodes back
// to an equivalent one, or fail with a reason; the relay's fast-path scanners agree with the decoder.
#include <cstdlib>

#include "RoundTrip.h"

using namespace sv::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  ClientMessage m;
  bool ok = DecodeAndCheckRoundTrip(in, m);
  std::string error;
  RpcHeader h;
  if (ScanSendRpc(in, h, error) != (ok && std::holds_alternative<msg::SendRpc>(m))) std::abort();
  PositionHeader p;
  if (ScanPositionUpdate(in, p, error) != (ok && std::holds_alternative<msg::PositionUpdate>(m)))
    std::abort();
  return 0;
}
