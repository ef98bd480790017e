// The baked font: the captions' arrows are glyphs of their own, not the "?" that stands in for a code
// point the atlas lacks.
#include "client/Font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sv::client {
namespace {

std::vector<Font::Quad> Glyphs(const Font& font, const std::string& text) {
  std::vector<Font::Quad> quads;
  font.Layout(text, 48, &quads);
  return quads;
}

TEST(FontTest, TheCaptionArrowsHaveGlyphsOfTheirOwn) {
  Font font;
  std::string error;
  ASSERT_TRUE(font.Load(SV_FONT_FILE, error)) << error;
  auto unknown = Glyphs(font, "\u4e00");  // a code point outside the atlas: drawn as "?"
  ASSERT_EQ(unknown.size(), 1u);
  std::vector<float> seen;
  for (const char* arrow : {"\u2191", "\u2197", "\u2192", "\u2198", "\u2193", "\u2199", "\u2190", "\u2196"}) {
    SCOPED_TRACE(arrow);
    auto quads = Glyphs(font, arrow);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NE(quads[0].s0, unknown[0].s0) << "drawn as the stand-in";
    EXPECT_GT(quads[0].x1 - quads[0].x0, 5);
    for (float s : seen) EXPECT_NE(s, quads[0].s0 + 7 * quads[0].t0) << "two arrows share a glyph";
    seen.push_back(quads[0].s0 + 7 * quads[0].t0);
  }
}

}  // namespace
}  // namespace sv::client
