// A TrueType font baked once into an alpha atlas (DejaVu Sans, Latin-1 and the arrows), laid out in pixels.
// Text in the UI and on world-space labels is drawn from it at any size by scaling the baked glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sv::client {

class Font {
 public:
  static constexpr int kBakeSize = 48;  // pixel height the glyphs are baked at
  static constexpr int kAtlas = 1024;   // the atlas is kAtlas x kAtlas, one byte per pixel

  // Reads and bakes a .ttf file; false with the reason for a missing or damaged file.
  bool Load(const std::string& path, std::string& error);
  bool loaded() const { return !atlas_.empty(); }
  const std::vector<uint8_t>& atlas() const { return atlas_; }

  // One glyph to draw: the screen rectangle (pixels, y up, from the pen origin) and atlas coordinates.
  struct Quad {
    float x0, y0, x1, y1;  // screen, relative to the line's start at its baseline
    float s0, t0, s1, t1;  // atlas, t = 0 at the atlas's top row
  };
  // Lays out one line of UTF-8 text at `size` pixels; returns its advance width.
  float Layout(std::string_view text, float size, std::vector<Quad>* out) const;
  // Splits text into lines no wider than `width` at `size` (breaking at spaces and at newlines).
  std::vector<std::string> Wrap(std::string_view text, float size, float width) const;
  float ascent(float size) const { return ascent_ * size / kBakeSize; }
  float lineHeight(float size) const { return size * 1.15f; }

 private:
  struct Baked {
    uint16_t x0, y0, x1, y1;
    float xoff, yoff, xadvance;
  };
  std::vector<uint8_t> atlas_;
  std::vector<Baked> glyphs_;  // code points 32..255, then U+2190..U+2199
  float ascent_ = 0;
};

}  // namespace sv::client
