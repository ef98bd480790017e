/*
 * Converts between RGBA textures and JPEG bytes through TurboJPEG's C interface. Both directions
 * keep the library handle in a scope-bound owner, so every early return releases it. The encoder
 * reports failure only as an empty result. The decoder works through its checks from cheap to
 * costly, fills a local texture and moves it to the caller's as the last step.
 */
#include "game/tools/PhotoJpeg.h"

#include <turbojpeg.h>

#include <memory>

namespace sv::game {

namespace {
struct HandleCloser {
  void operator()(void* h) const {
    if (h) tjDestroy(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Returns false so that a refusal fits in one return statement; a null `error` means the caller
// does not want the reason.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}
}  // namespace

std::vector<uint8_t> EncodeJpeg(const Texture& picture, int quality) {
  if (picture.width() <= 0 || picture.height() <= 0) return {};
  Handle h(tjInitCompress());
  if (!h) return {};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The pitch is in bytes, four per pixel: a picture 800 wide has rows of 3200. Starting from a
  // null buffer makes the library allocate the output, which is why tjFree must release it after
  // the copy.
  int rc = tjCompress2(h.get(), picture.pixels().data(), picture.width(), picture.width() * 4,
                       picture.height(), TJPF_RGBA, &buffer, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
  std::vector<uint8_t> out;
  if (rc == 0 && buffer) out.assign(buffer, buffer + size);
  tjFree(buffer);
  return out;
}

bool DecodeJpeg(std::span<const uint8_t> bytes, int maxWidth, int maxHeight, Texture& out,
                std::string* error) {
  if (bytes.size() > kMaxPhotoBytes)
    return Fail(error, std::to_string(bytes.size()) + " bytes is more than a photo may have (" +
                           std::to_string(kMaxPhotoBytes) + ")");
  // The size test comes first, so the two marker reads stay inside the span even for empty input.
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
    return Fail(error, "not a JPEG image (no start-of-image marker)");
  Handle h(tjInitDecompress());
  if (!h) return Fail(error, "the JPEG decoder could not start");
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(h.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                          &subsampling, &colorspace) != 0)
    return Fail(error, std::string("unreadable JPEG header: ") + tjGetErrorStr2(h.get()));
  // Both limits are inclusive: with 800 x 600 allowed, a picture of exactly that size passes and
  // one of 801 x 600 is refused.
  if (width < 1 || height < 1 || width > maxWidth || height > maxHeight)
    return Fail(error, "a " + std::to_string(width) + " x " + std::to_string(height) +
                           " picture is larger than " + std::to_string(maxWidth) + " x " +
                           std::to_string(maxHeight));
  Texture picture(width, height);
  // Stops at the first warning (damaged data) and on progressive files with absurd scan counts, which
  // could otherwise hold the frame for a long time.
  if (tjDecompress2(h.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                    picture.mutablePixels().data(), width, width * 4, height, TJPF_RGBA,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
    return Fail(error, std::string("damaged JPEG data: ") + tjGetErrorStr2(h.get()));
  out = std::move(picture);
  return true;
}

}  // namespace sv::game
