// Photos arrive from peers and from storage: any bytes must decode or fail cleanly, never allocate past
// the size limit, and a picture that decodes must encode and decode back to the same pixels.
#include <cstddef>
#include <cstdint>

#include "engine/image/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sv::Texture t(2, 2);
  std::string error;
  if (!t.LoadImage({data, size}, &error)) {
    if (error.empty() || t.width() != 2) __builtin_trap();
    return 0;
  }
  if (t.width() < 1 || t.width() > sv::Texture::kMaxSide || t.height() < 1 ||
      t.height() > sv::Texture::kMaxSide)
    __builtin_trap();
  sv::Texture back;
  if (!back.LoadImage(t.EncodeToPNG()) || back.pixels() != t.pixels()) __builtin_trap();
  return 0;
}
