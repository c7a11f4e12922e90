/*
 * Checks the PNG reader and writer against each other and against hand-built files. Round trips go
 * through encodePng or encodePng16 and back through decodePng or decodePng16, and every sample
 * must match exactly. The expansion table feeds files made by craft::file, one per colour type and
 * depth, and lists the straight 8-bit RGBA that the 8-bit decoder must produce. The 16-bit decoder
 * must match the same values multiplied by 257. Malformed files must make both decoders fail with
 * the same message, and thumbPng must pick the expected size for each box.
 */
#include "files/png.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "png_craft.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;
using test::surfaceFrom;

// The colour type byte of a PNG's IHDR.
int colourType(const Bytes& png) { return png.data()[25]; }

// Random colour under every alpha 0…255 in turn, across several 64-row bands.
TEST(Png, Rgba8RoundTripIsExactAtBothLevels) {
  const int w = 301, h = 130;
  std::mt19937 rng(11);
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = std::uint8_t(rng()), px[i + 1] = std::uint8_t(rng()), px[i + 2] = std::uint8_t(rng());
    // The pixel index is truncated to 8 bits, so alpha cycles 0…255 and pixel 256 starts again at
    // 0. Pixels with alpha 0 still carry random colour, so the exact comparison below also proves
    // that colour survives under zero alpha.
    px[i + 3] = std::uint8_t(i / 4);
  }
  const Surface s = surfaceFrom(w, h, px);
  // Each level is checked on its own. Whatever else differs between the levels, the pixels must
  // come back unchanged.
  for (PngLevel level : {PngLevel::Fast, PngLevel::Small}) {
    auto png = encodePng(s, level);
    ASSERT_TRUE(png.ok()) << png.error();
    // Colour type 6 is RGBA in the PNG standard. It is expected here because most pixels are
    // translucent.
    EXPECT_EQ(colourType(png.value()), 6);
    auto back = decodePng(png.value());
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back.value().width(), w);
    ASSERT_EQ(back.value().height(), h);
    // readAll gives straight RGBA, so any premultiplication on either side would break this
    // equality.
    EXPECT_EQ(readAll(back.value()), px);
  }
}

TEST(Png, OpaquePicturesAreWrittenWithoutAlpha) {
  std::vector<std::uint8_t> px(70 * 3 * 4);
  // Every fourth byte is 255, so every pixel is opaque. The colour bytes are i × 37 truncated to 8
  // bits.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : std::uint8_t(i * 37);
  const Surface s = surfaceFrom(70, 3, px);
  auto png = encodePng(s, PngLevel::Fast);
  ASSERT_TRUE(png.ok());
  // Colour type 2 is RGB without alpha: the encoder dropped the channel because no pixel needed
  // it.
  EXPECT_EQ(colourType(png.value()), 2);
  auto back = decodePng(png.value());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(readAll(back.value()), px);
}

TEST(Png, Rgba16RoundTripIsExact) {
  std::mt19937 rng(12);
  // In the opaque pass every alpha sample is 65535, so the writer is expected to choose RGB. The
  // other pass fills every channel at random.
  for (bool opaque : {false, true}) {
    Rgba16Image im = Rgba16Image::make(45, 70).value();
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 45 * 4; ++x) im.row(y)[x] = (opaque && x % 4 == 3) ? 65535 : std::uint16_t(rng());
    for (PngLevel level : {PngLevel::Fast, PngLevel::Small}) {
      auto png = encodePng16(im, level);
      ASSERT_TRUE(png.ok()) << png.error();
      // Byte 24 is the IHDR bit depth. A value of 16 shows the samples were not narrowed on the
      // way out.
      EXPECT_EQ(png.value().data()[24], 16);
      EXPECT_EQ(colourType(png.value()), opaque ? 2 : 6);
      auto back = decodePng16(png.value());
      ASSERT_TRUE(back.ok()) << back.error();
      ASSERT_EQ(back.value().width, 45);
      ASSERT_EQ(back.value().height, 70);
      for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 45 * 4; ++x) ASSERT_EQ(back.value().row(y)[x], im.row(y)[x]) << x << "," << y;
    }
  }
}

// One hand-made 3 × 2 file, paired with the six RGBA pixels the 8-bit decoder must return for it.
struct Expansion {
  const char* name;
  craft::Image image;
  std::vector<std::uint8_t> rgba8;  // the decoded pixels
};

std::vector<Expansion> expansions() {
  using craft::Image;
  // Every case is 3 × 2. The samples hold one value per channel in row order, or one palette index
  // per pixel for colour type 3.
  auto img = [](int colour, int depth, std::vector<std::uint32_t> samples) {
    Image im;
    im.width = 3, im.height = 2, im.colour = colour, im.depth = depth, im.samples = std::move(samples);
    return im;
  };
  std::vector<Expansion> out;
  out.push_back({"grey 1", img(0, 1, {0, 1, 1, 0, 1, 0}),
                 {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}});
  // Two-bit levels scale by 255 / 3, so 1 → 85, 2 → 170 and 3 → 255.
  out.push_back({"grey 2", img(0, 2, {0, 1, 2, 3, 3, 0}),
                 {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}});
  // Four-bit levels scale by 255 / 15 = 17, so 7 → 119, 8 → 136 and 2 → 34.
  out.push_back({"grey 4", img(0, 4, {0, 1, 15, 7, 8, 2}),
                 {0, 0, 0, 255, 17, 17, 17, 255, 255, 255, 255, 255, 119, 119, 119, 255, 136, 136, 136, 255, 34, 34, 34, 255}});
  // 16-bit samples scale to 8 bits with rounding: 33023 / 257 = 128.5 − ε → 128.
  out.push_back({"grey 16", img(0, 16, {0, 65535, 100 * 257, 33023, 33024, 1}),
                 {0, 0, 0, 255, 255, 255, 255, 255, 100, 100, 100, 255, 128, 128, 128, 255, 128, 128, 128, 255, 0, 0, 0, 255}});
  // A grey tRNS holds one 16-bit key as two bytes. Grey 50 becomes alpha 0 and keeps its colour,
  // while 51 stays opaque.
  Image greyKey = img(0, 8, {50, 51, 0, 50, 255, 7});
  greyKey.trns = {0, 50};
  out.push_back({"grey 8 + tRNS", greyKey,
                 {50, 50, 50, 0, 51, 51, 51, 255, 0, 0, 0, 255, 50, 50, 50, 0, 255, 255, 255, 255, 7, 7, 7, 255}});
  out.push_back({"grey+alpha 8", img(4, 8, {10, 0, 20, 1, 30, 128, 40, 254, 50, 255, 60, 99}),
                 {10, 10, 10, 0, 20, 20, 20, 1, 30, 30, 30, 128, 40, 40, 40, 254, 50, 50, 50, 255, 60, 60, 60, 99}});
  // Each pair is scaled on its own. (1028, 65534) becomes 4 and 255 because 65534 / 257 ≈ 254.996,
  // and (771, 1) becomes 3 and 0.
  out.push_back({"grey+alpha 16", img(4, 16, {257, 0, 514, 65535, 0, 257 * 9, 65535, 257 * 200, 3 * 257, 1, 4 * 257, 65534}),
                 {1, 1, 1, 0, 2, 2, 2, 255, 0, 0, 0, 9, 255, 255, 255, 200, 3, 3, 3, 0, 4, 4, 4, 255}});
  // The three 16-bit key values make colour (1, 2, 3) transparent wherever it appears. (1, 2, 4)
  // differs only in blue and stays opaque.
  Image rgbKey = img(2, 8, {1, 2, 3, 4, 5, 6, 1, 2, 3, 0, 0, 0, 255, 255, 255, 1, 2, 4});
  rgbKey.trns = {0, 1, 0, 2, 0, 3};
  out.push_back({"rgb 8 + tRNS", rgbKey,
                 {1, 2, 3, 0, 4, 5, 6, 255, 1, 2, 3, 0, 0, 0, 0, 255, 255, 255, 255, 255, 1, 2, 4, 255}});
  out.push_back({"rgb 16", img(2, 16, {257, 514, 771, 0, 65535, 0, 1, 2, 3, 65535, 65535, 65535, 257 * 77, 0, 0, 0, 0, 257 * 5}),
                 {1, 2, 3, 255, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 77, 0, 0, 255, 0, 0, 5, 255}});
  // Indices 0, 1 and 2 pick red, green and blue.
  Image pal = img(3, 8, {0, 1, 2, 2, 1, 0});
  pal.plte = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  pal.trns = {0, 128};  // the third entry has no alpha and stays opaque
  out.push_back({"palette 8 + tRNS", pal,
                 {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 0}});
  // The four entries fit a 2-bit palette, and index 3 gives 6, 6, 6.
  Image pal2 = img(3, 2, {3, 0, 1, 2, 3, 3});
  pal2.plte = {9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6};
  out.push_back({"palette 2", pal2,
                 {6, 6, 6, 255, 9, 9, 9, 255, 8, 8, 8, 255, 7, 7, 7, 255, 6, 6, 6, 255, 6, 6, 6, 255}});
  // 128 and 127 round to 0, while 129 becomes 1 because 129 / 257 ≈ 0.502. Plain truncation by a
  // shift would give 0 for 129, so this proves rounding to nearest. 32896 is 128 × 257.
  out.push_back({"rgba 16", img(6, 16, {257, 514, 771, 1028, 0, 0, 0, 0, 65535, 65535, 65535, 65535,
                                         257 * 10, 257 * 20, 257 * 30, 257 * 40, 128, 127, 129, 32896, 1, 1, 1, 65535}),
                 {1, 2, 3, 4, 0, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30, 40, 0, 0, 1, 128, 0, 0, 0, 255}});
  return out;
}

TEST(Png, EveryColourTypeExpandsToStraightRgba8) {
  for (const Expansion& e : expansions()) {
    auto s = decodePng(craft::file(e.image));
    ASSERT_TRUE(s.ok()) << e.name << ": " << s.error();
    ASSERT_EQ(s.value().width(), 3);
    EXPECT_EQ(readAll(s.value()), e.rgba8) << e.name;
  }
}

// The same random RGBA samples are written once interlaced and once plain. An odd 11 × 9 size
// leaves the interlace passes with partial blocks.
TEST(Png, InterlacedImagesDecodeLikePlainOnes) {
  std::mt19937 rng(13);
  for (int depth : {8, 16}) {
    craft::Image im;
    im.width = 11, im.height = 9, im.colour = 6, im.depth = depth;
    for (int i = 0; i < 11 * 9 * 4; ++i) im.samples.push_back(depth == 8 ? rng() % 256 : rng() % 65536);
    craft::Image plain = im;
    im.interlaced = true;
    auto a = decodePng16(craft::file(im)), b = decodePng16(craft::file(plain));
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    for (int i = 0; i < 11 * 9 * 4; ++i) {
      // At depth 8 each sample widens by × 257, so 200 is expected as 51400.
      const std::uint32_t want = depth == 8 ? im.samples[i] * 257 : im.samples[i];
      ASSERT_EQ(a.value().samples[i], want) << depth << " at " << i;
      ASSERT_EQ(b.value().samples[i], want) << depth << " at " << i;
    }
    auto s8 = decodePng(craft::file(im));
    ASSERT_TRUE(s8.ok());
    // At depth 16 only success of the 8-bit decode is checked. At depth 8 its bytes must equal the
    // raw samples.
    if (depth == 8) EXPECT_EQ(readAll(s8.value()), std::vector<std::uint8_t>(im.samples.begin(), im.samples.end()));
  }
}

TEST(Png, SixteenBitDecodeWidensLowerDepths) {
  const auto cases = expansions();
  for (const Expansion& e : cases) {
    if (e.image.depth == 16) continue;  // exact 16-bit samples are covered by the round trip
    auto im = decodePng16(craft::file(e.image));
    ASSERT_TRUE(im.ok()) << e.name << ": " << im.error();
    // For example, grey 2's 85 must come back as 21845.
    for (std::size_t i = 0; i < e.rgba8.size(); ++i)
      ASSERT_EQ(im.value().samples[i], e.rgba8[i] * 257) << e.name << " at " << i;
  }
}

TEST(Png, HostileFilesGiveClearErrors) {
  craft::Image im;
  im.width = 40, im.height = 30, im.colour = 6;
  im.samples.assign(40 * 30 * 4, 200);
  const craft::Bytes good = craft::file(im);
  ASSERT_TRUE(decodePng(good).ok());

  // Writes an IHDR claiming w × h and passes empty image data, so only a size check can refuse the
  // file before any data is needed.
  auto sized = [&](std::uint32_t w, std::uint32_t h) {
    craft::Image big = im;
    big.width = w, big.height = h;
    const craft::Bytes noData;
    return craft::file(big, &noData);
  };
  auto withByte = [&](std::size_t at, std::uint8_t v) {
    craft::Bytes b = good;
    b[at] = v;
    return b;
  };
  // Half of the filtered scanlines, properly deflated: the stream is valid, but it holds too few
  // rows.
  craft::Bytes shortData = craft::scanlines(im);
  shortData.resize(shortData.size() / 2);
  const craft::Bytes shortIdat = craft::deflate(shortData);
  const craft::Bytes garbage = {0x78, 0x9c, 1, 2, 3, 4, 5, 6, 7, 8};
  craft::Image zero = im;
  zero.width = 0;
  craft::Image badDepth = im;
  // The PNG standard does not allow depth 4 with colour type 2.
  badDepth.colour = 2, badDepth.depth = 4;

  // A cut at half the file ends inside the data and reads as "file ends early". A cut at 20 bytes
  // falls inside the IHDR and reads as "damaged".
  const std::pair<craft::Bytes, const char*> cases[] = {
      {{}, "not a PNG"},
      {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG"},
      {sized(40000, 10), "40000 × 10 pixels, larger than a picture can be"},
      {sized(20000, 20000), "20000 × 20000 pixels, larger than a picture can be"},
      {sized(0xFFFFFFFF, 0xFFFFFFFF), "larger than a picture can be"},
      {withByte(29, good[29] ^ 1), "damaged"},  // the IHDR's CRC
      {withByte(good.size() - 30, good[good.size() - 30] ^ 0x55), "damaged"},  // a flipped byte in the compressed data
      {craft::Bytes(good.begin(), good.begin() + long(good.size() / 2)), "file ends early"},
      {craft::Bytes(good.begin(), good.begin() + 20), "damaged"},
      {craft::file(im, &shortIdat), "damaged"},
      {craft::file(im, &garbage), "damaged"},
      {craft::file(zero), "damaged"},
      {craft::file(badDepth), "damaged"},
  };
  int i = 0;
  for (const auto& [bytes, text] : cases) {
    auto s = decodePng(bytes);
    ASSERT_FALSE(s.ok()) << "case " << i;
    EXPECT_NE(s.error().find(text), std::string::npos) << "case " << i << ": " << s.error();
    auto s16 = decodePng16(bytes);
    ASSERT_FALSE(s16.ok()) << "case " << i;
    // Both decoders must fail with word-for-word the same message, not just similar ones.
    EXPECT_EQ(s16.error(), s.error());
    ++i;
  }
}

TEST(Png, ThumbnailsFitIntoTheBox) {
  // 4000 × 1000 in a 64 box scales by 64 / 4000 to 64 × 16. 50 × 20 already fits and is not
  // enlarged. 30 × 900 in a 100 box scales by 1 / 9, giving 3.33 wide, which comes out as 3.
  struct Case {
    int w, h, max, tw, th;
  } cases[] = {{4000, 1000, 64, 64, 16}, {50, 20, 64, 50, 20}, {30, 900, 100, 3, 100}};
  for (const Case& c : cases) {
    Surface s = Surface::make(c.w, c.h).value();
    std::vector<std::uint8_t> px(std::size_t(c.w) * c.h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 30, px[i + 1] = 60, px[i + 2] = 90, px[i + 3] = 255;
    ASSERT_TRUE(s.writePixels({0, 0, c.w, c.h}, px.data()).ok());
    auto png = thumbPng(s, c.max);
    ASSERT_TRUE(png.ok()) << png.error();
    auto back = decodePng(png.value());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().width(), c.tw);
    EXPECT_EQ(back.value().height(), c.th);
    const auto out = readAll(back.value());
    // Only green is checked, within 1, because resampling even a flat colour may round.
    for (std::size_t i = 0; i < out.size(); i += 4) ASSERT_NEAR(out[i + 1], 60, 1);
  }
}

}  // namespace
}  // namespace kindra
