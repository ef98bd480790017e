/*
 * Bakes a font file's glyphs into one alpha picture and turns text into rectangles that point into
 * it. Load must succeed first; until then Layout returns 0 and gives no quads. Layout decodes
 * UTF-8, finds each glyph by its place in the baked list and moves the pen along; Wrap calls it
 * without an output list, just to measure.
 */
#include "client/Font.h"

#include <stb_truetype.h>

#include <fstream>
#include <iterator>

namespace sv::client {

namespace {

constexpr int kFirst = 32, kCount = 224;
// The arrows (U+2190 to U+2199) that captions point with, baked below the Latin-1 glyphs.
constexpr uint32_t kArrowFirst = 0x2190;
constexpr int kArrowCount = 10;

// The next code point of UTF-8 text; malformed bytes come out as '?', so a damaged name never stops a
// label from drawing.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  // `i` must be below s.size(). It moves by at least one byte, so a caller's loop ends on
  // malformed text too.
  auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) return '?';
  // The lead byte keeps its low bits and each further byte adds six: E2 86 92 goes 2, 0x86,
  // 0x2192, the right arrow.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

}  // namespace

bool Font::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the font " + path + " (install fonts-dejavu-core)";
    return false;
  }
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (ttf.size() < 12 || stbtt_GetFontOffsetForIndex(ttf.data(), 0) < 0 ||
      !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    error = "the font " + path + " is damaged";
    return false;
  }
  std::vector<uint8_t> atlas(static_cast<size_t>(kAtlas) * kAtlas);
  std::vector<stbtt_bakedchar> baked(kCount);
  int used = stbtt_BakeFontBitmap(ttf.data(), 0, kBakeSize, atlas.data(), kAtlas, kAtlas, kFirst, kCount,
                                  baked.data());
  if (used == 0) {
    error = "the font " + path + " has no glyphs to draw";
    return false;
  }
  // The arrows go in the rows the Latin-1 bake left free (a font without them bakes blanks).
  std::vector<stbtt_bakedchar> arrows(kArrowCount);
  // A negative `used` means that not all glyphs fitted, so no row is free. Otherwise two rows of
  // 48 pixels must remain, which holds while `used` is at most 928.
  if (used > 0 && used + kBakeSize * 2 <= kAtlas) {
    const int rows = kAtlas - used;
    if (stbtt_BakeFontBitmap(ttf.data(), 0, kBakeSize, atlas.data() + static_cast<size_t>(used) * kAtlas,
                             kAtlas, rows, static_cast<int>(kArrowFirst), kArrowCount, arrows.data()) != 0)
      for (auto& a : arrows) {
        // The second bake counts rows from its own top: row 1 becomes atlas row 401 when `used` is
        // 400.
        a.y0 = static_cast<unsigned short>(a.y0 + used);
        a.y1 = static_cast<unsigned short>(a.y1 + used);
      }
    else
      arrows.assign(kArrowCount, stbtt_bakedchar{});
  }
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  // Members are set only from here on, so a failed Load leaves an earlier font in place.
  ascent_ = static_cast<float>(ascent) * stbtt_ScaleForPixelHeight(&info, kBakeSize);
  glyphs_.clear();
  for (auto& b : baked) glyphs_.push_back({b.x0, b.y0, b.x1, b.y1, b.xoff, b.yoff, b.xadvance});
  // Arrows are added even when blank, so the list has 224 + 10 entries and every index Layout
  // forms exists.
  for (auto& b : arrows) glyphs_.push_back({b.x0, b.y0, b.x1, b.y1, b.xoff, b.yoff, b.xadvance});
  atlas_ = std::move(atlas);
  return true;
}

float Font::Layout(std::string_view text, float size, std::vector<Quad>* out) const {
  if (!loaded()) return 0;
  float scale = size / kBakeSize, pen = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = NextCodePoint(text, i);
    size_t index = cp - kFirst;
    // U+2192 gives 224 + 2 = 226, while 'A' keeps 65 - 32 = 33. Anything outside both ranges takes
    // the index of '?', 31, which also replaces the wrapped value of a control character.
    if (cp >= kArrowFirst && cp < kArrowFirst + kArrowCount)
      index = kCount + (cp - kArrowFirst);
    else if (cp < kFirst || cp >= kFirst + kCount)
      index = '?' - kFirst;
    const Baked& g = glyphs_[index];
    if (out && g.x1 > g.x0) {
      // The baked offset runs downward from the baseline, so it is negated: at half scale, -30
      // puts the top edge 15 above.
      float x0 = pen + g.xoff * scale, y1 = -g.yoff * scale;
      out->push_back({x0, y1 - static_cast<float>(g.y1 - g.y0) * scale,
                      x0 + static_cast<float>(g.x1 - g.x0) * scale, y1, static_cast<float>(g.x0) / kAtlas,
                      static_cast<float>(g.y0) / kAtlas, static_cast<float>(g.x1) / kAtlas,
                      static_cast<float>(g.y1) / kAtlas});
    }
    pen += g.xadvance * scale;
  }
  return pen;
}

std::vector<std::string> Font::Wrap(std::string_view text, float size, float width) const {
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  // The test is <= so that empty text or a final newline still yields an empty line.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view para =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    line.clear();
    size_t p = 0;
    while (p <= para.size()) {
      size_t sp = para.find(' ', p);
      std::string_view word = para.substr(p, sp == std::string_view::npos ? std::string_view::npos : sp - p);
      std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      // An empty line takes any word, so one wider than `width` stands whole on its own line. The
      // space at a break is dropped.
      if (!line.empty() && Layout(candidate, size, nullptr) > width) {
        lines.push_back(line);
        line = std::string(word);
      } else {
        line = std::move(candidate);
      }
      if (sp == std::string_view::npos) break;
      p = sp + 1;
    }
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace sv::client
