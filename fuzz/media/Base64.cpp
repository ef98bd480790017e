// Stored photo text is decoded strictly: whatever decodes must be the one canonical encoding of its bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/image/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!sv::Base64Decode(text, bytes, &error)) {
    if (error.empty() || !bytes.empty()) __builtin_trap();
    return 0;
  }
  if (sv::Base64Encode(bytes) != text) __builtin_trap();
  // And the other way round: any bytes survive a round trip.
  std::vector<uint8_t> raw(data, data + size), again;
  if (!sv::Base64Decode(sv::Base64Encode(raw), again) || again != raw) __builtin_trap();
  return 0;
}
