/*
 * Holds pictures as tightly packed RGBA bytes and converts them from and to PNG with libpng's
 * simplified API. Pixel access, loading and encoding all rely on pixels_ holding exactly width *
 * height * 4 bytes, so code that takes mutablePixels() must keep its length. Drawing and loading
 * leave the version alone; the caller announces a change with Apply.
 */
#include "engine/image/Texture.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sv {

Texture::Texture(int width, int height)
    : width_(std::clamp(width, 0, kMaxSide)), height_(std::clamp(height, 0, kMaxSide)) {
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
}

Color32 Texture::GetPixel(int x, int y) const {
  // Outside the picture a read gives transparent black and SetPixel does nothing. Inside, pixel
  // (3, 2) of a 10-wide picture starts at byte (2 * 10 + 3) * 4 = 92.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Texture::SetPixel(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

void Texture::Fill(Color32 c) {
  for (size_t i = 0; i + 3 < pixels_.size(); i += 4) {
    pixels_[i] = c.r;
    pixels_[i + 1] = c.g;
    pixels_[i + 2] = c.b;
    pixels_[i + 3] = c.a;
  }
}

// libpng's simplified API reports errors through the image struct instead of longjmp, which keeps C++
// objects on this stack safe.
bool Texture::LoadImage(std::span<const uint8_t> bytes, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // The length test comes first because the signature check reads 8 bytes.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return fail("the data is not a PNG image");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return fail(std::string("damaged PNG header: ") + image.message);
  // Only the header has been read here, so a huge claimed size is refused before the pixel buffer
  // is allocated. 8192 x 2048 is exactly kMaxPixels and passes; 8192 x 2049 does not.
  if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(kMaxSide) ||
      image.height > static_cast<png_uint_32>(kMaxSide) ||
      int64_t{image.width} * int64_t{image.height} > kMaxPixels) {
    std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    png_image_free(&image);
    return fail("PNG image of " + size + " pixels is empty or larger than the game accepts");
  }
  // Set between the two read calls, this makes libpng convert grey, palette and 16-bit images to
  // 8-bit RGBA. PNG_IMAGE_SIZE depends on it too.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return fail("damaged PNG data: " + why);
  }
  // Members change only after the decode succeeded, which is what keeps the old picture on
  // failure.
  width_ = static_cast<int>(image.width);
  height_ = static_cast<int>(image.height);
  pixels_ = std::move(decoded);
  png_image_free(&image);
  return true;
}

std::vector<uint8_t> Texture::EncodeToPNG() const {
  if (width_ == 0 || height_ == 0) return {};
  // Photos are opaque: leaving the alpha channel out saves a quarter of the data to compress and store.
  bool opaque = true;
  // Starts at the first alpha byte and stops at the first pixel that is not fully opaque.
  for (size_t i = 3; i < pixels_.size() && opaque; i += 4) opaque = pixels_[i] == 255;
  std::vector<uint8_t> rgb;
  const uint8_t* source = pixels_.data();
  if (opaque) {
    rgb.resize(pixels_.size() / 4 * 3);
    for (size_t i = 0, k = 0; i < pixels_.size(); i += 4, k += 3) {
      rgb[k] = pixels_[i];
      rgb[k + 1] = pixels_[i + 1];
      rgb[k + 2] = pixels_[i + 2];
    }
    source = rgb.data();
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  // One pass into a buffer of the largest possible size, rather than a sizing pass and a second encode.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<uint8_t> out(size);
  // `size` goes in as the buffer's capacity and comes back as the bytes written, hence the resize
  // after it.
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, source, 0, nullptr)) return {};
  out.resize(size);
  return out;
}

void RegisterImageLoaders(Resources& resources) {
  resources.RegisterByteLoader<Texture>([](const std::vector<uint8_t>& bytes, Texture& out,
                                           std::string* why) { return out.LoadImage(bytes, why); });
}

}  // namespace sv
