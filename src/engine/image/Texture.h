// Pictures: an RGBA8 pixel grid that loads from and encodes to PNG. Photos, screenshots and UI pictures
// all use it; the renderer uploads a texture when its version changes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/Resources.h"

namespace sv {

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color32&) const = default;
};

class Texture : public Resource {
 public:
  static constexpr const char* kExtension = ".png";
  // Pictures from peers and from storage are outside input: anything larger than this is refused rather
  // than allocated (a damaged header can claim gigabytes).
  static constexpr int kMaxSide = 8192;
  static constexpr int64_t kMaxPixels = int64_t{4096} * 4096;

  Texture() = default;
  // A picture of the given size, every pixel transparent black. Sizes are clamped to 0..kMaxSide.
  Texture(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // Row-major, top row first, 4 bytes per pixel.
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  std::vector<uint8_t>& mutablePixels() { return pixels_; }
  Color32 GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color32 c);
  void Fill(Color32 c);

  // Replaces the size and pixels with a decoded PNG; the picture takes the image's own size. On damaged
  // or oversized input it returns false with the reason and leaves the picture as it was.
  bool LoadImage(std::span<const uint8_t> bytes, std::string* error = nullptr);
  // A PNG file of the pixels (RGBA, 8 bits per channel). Empty for a 0 x 0 picture.
  std::vector<uint8_t> EncodeToPNG() const;
  // Marks the pixels as changed so that the renderer uploads them again.
  void Apply() { ++version_; }
  uint64_t version() const { return version_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = 0;
};

// The texture loader for Resources (".png" files).
void RegisterImageLoaders(Resources& resources);

}  // namespace sv
