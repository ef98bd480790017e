/*
 * Checks Base64 and PNG handling, both in round trips and on damaged input. Failure has a contract
 * in each: a Base64 decode that fails empties its output, while a texture that cannot load an
 * image keeps its old size and pixels, and both give a reason. The PNG tests start from a small
 * generated picture, encode it and then alter the bytes. The last test takes the same path through
 * an App's resources, where a bad file ends in a logged error and no texture.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/App.h"
#include "engine/Resources.h"
#include "engine/image/Base64.h"
#include "engine/image/Texture.h"
#include "support/TempContent.h"

namespace sv {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(Base64, KnownVectorsEncodeAndDecode) {
  // RFC 4648, section 10: every padding case.
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (auto [plain, coded] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(Base64Encode(Bytes(plain)), coded);
    std::vector<uint8_t> out;
    ASSERT_TRUE(Base64Decode(coded, out));
    EXPECT_EQ(out, Bytes(plain));
  }
  // Covers the 256 possible byte values, and since 256 = 85 * 3 + 1 the text also ends in padding.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> back;
  ASSERT_TRUE(Base64Decode(Base64Encode(all), back));
  EXPECT_EQ(back, all);
}

TEST(Base64, DamagedTextIsRefusedWithAReason) {
  // In the stray-bits case, one byte needs just the top 2 bits of the second character. g is 32,
  // binary 100000, and leaves the lower four at zero; h is 33, binary 100001, and does not.
  const char* cases[] = {
      "Zm9",       // not a multiple of 4
      "Zm9v!A==",  // not in the alphabet
      "Zg==Zm9v",  // padding before the end
      "Z===",      // three padding characters
      "Zh==",      // stray bits under the padding
      "Zm9 v",     // whitespace
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // Filled beforehand, so that an empty result proves the decoder cleared it.
    std::vector<uint8_t> out{1, 2, 3};
    std::string error;
    EXPECT_FALSE(Base64Decode(text, out, &error));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(error.empty());
  }
}

// Gives the channels different patterns, so swapped axes or channels show up. Widths up to 7 and
// heights up to 5 keep x * 40 and y * 60 within a byte.
Texture Checker(int w, int h) {
  Texture t(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t.SetPixel(x, y,
                 {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60),
                  static_cast<uint8_t>((x + y) & 1 ? 255 : 0), static_cast<uint8_t>(255 - x)});
  return t;
}

TEST(Texture, PngRoundTripKeepsEveryPixelAndTakesTheImagesOwnSize) {
  Texture src = Checker(5, 3);
  std::vector<uint8_t> png = src.EncodeToPNG();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  Texture dst(800, 600);
  std::string error;
  ASSERT_TRUE(dst.LoadImage(png, &error)) << error;
  EXPECT_EQ(dst.width(), 5);
  EXPECT_EQ(dst.height(), 3);
  EXPECT_EQ(dst.pixels(), src.pixels());
  // From Checker at x = 4, y = 2: 4 * 40, 2 * 60, 0 because 4 + 2 is even, and 255 - 4.
  EXPECT_EQ(dst.GetPixel(4, 2), (Color32{160, 120, 0, 251}));
  EXPECT_TRUE(Texture().EncodeToPNG().empty());
}

// Rewrites the IHDR size fields of a PNG and fixes the chunk's CRC, so only the size is wrong.
std::vector<uint8_t> WithClaimedSize(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
  // PNG stores its numbers with the high byte first.
  auto put = [&](size_t at, uint32_t v) {
    png[at] = v >> 24;
    png[at + 1] = v >> 16;
    png[at + 2] = v >> 8;
    png[at + 3] = v;
  };
  // After the 8-byte signature come the chunk's length and type, 4 bytes each, so the width is at
  // 16 and the height at 20.
  put(16, w);
  put(20, h);
  // The CRC covers the 4-byte type and the 13 data bytes, 17 from offset 12, but not the length;
  // it is stored right behind them at 29.
  uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
  put(29, crc);
  return png;
}

TEST(Texture, DamagedOrOversizedPngLeavesThePictureAsItWas) {
  std::vector<uint8_t> good = Checker(4, 4).EncodeToPNG();
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> flipped = good;
  // The closing IEND chunk takes 12 bytes and the CRC before it 4, so 20 from the end is still
  // image data.
  flipped[flipped.size() - 20] ^= 0x5a;  // inside the image data: its CRC no longer matches
  // At four bytes a pixel, 100000 x 100000 would need 40 GB, so the claimed size has to be refused
  // even though its CRC is right.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"empty", {}},
      {"not a png", Bytes("GIF89a not a png at all")},
      {"truncated", truncated},
      {"flipped data byte", flipped},
      {"claims 100000 x 100000", WithClaimedSize(good, 100000, 100000)},
      {"claims 0 x 4", WithClaimedSize(good, 0, 4)},
  };
  for (auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Texture t = Checker(2, 2);
    auto before = t.pixels();
    std::string error;
    EXPECT_FALSE(t.LoadImage(bytes, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(t.width(), 2);
    EXPECT_EQ(t.pixels(), before);
  }
}

TEST(Texture, LoadsAsAResourceAndReportsADamagedFile) {
  test::TempContent content;
  auto png = Checker(3, 2).EncodeToPNG();
  content.Write("Pictures/ok.png", std::string(png.begin(), png.end()));
  content.Write("Pictures/bad.png", "not an image");
  AppConfig cfg;
  cfg.contentRoot = content.dir();
  App app(cfg);
  auto ok = app.resources().Load<Texture>("Pictures/ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->width(), 3);
  EXPECT_EQ(ok->name(), "ok");
  EXPECT_FALSE(app.resources().Load<Texture>("Pictures/bad"));
  EXPECT_EQ(app.log().Count("bad.png", LogLevel::Error), 1);
}

}  // namespace
}  // namespace sv
