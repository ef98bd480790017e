// Photos arrive from other members as JPEG bytes: any bytes must decode or fail cleanly, never past the
// photo's 800 x 600, and a photo that decodes must encode again and decode to a picture of the same size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/tools/PhotoJpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sv::Texture picture(2, 2);
  std::string error;
  if (!sv::game::DecodeJpeg({data, size}, 800, 600, picture, &error)) {
    if (error.empty() || picture.width() != 2 || picture.height() != 2) __builtin_trap();
    return 0;
  }
  if (picture.width() < 1 || picture.width() > 800 || picture.height() < 1 || picture.height() > 600)
    __builtin_trap();
  if (picture.pixels().size() !=
      static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height()) * 4)
    __builtin_trap();
  sv::Texture again;
  if (!sv::game::DecodeJpeg(sv::game::EncodeJpeg(picture), 800, 600, again) ||
      again.width() != picture.width() || again.height() != picture.height())
    __builtin_trap();
  return 0;
}
