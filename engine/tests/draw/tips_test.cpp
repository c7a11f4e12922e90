/*
 * Checks the generated brush imagery and the checks around it. Covered are tip and grain
 * generators, grain depth, round-tip hardness and resolution steps, RGBA buffer size checks, and
 * building a mask from a picture. Results are read back with `test::readAll` as row-major RGBA
 * bytes, four per pixel, so alpha sits at index `(y·w + x)·4 + 3`. Generators return results whose
 * failure is tested for unknown ids and out-of-range inputs.
 */
#include "draw/tips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/pixels.h"

namespace kindra {
namespace {

// Exact pixels are pinned by hash in the golden report (tests/base/golden_report.h), which the
// WebAssembly build checks too; these tests check shape and the properties that matter to a stroke.

TEST(Tips, SizesAndWhiteColour) {
  // The expected square side in pixels for each tip id.
  const struct { std::string_view id; int side; } cases[] = {
      {"pencil", 64}, {"chisel", 96}, {"bristle", 128}, {"splatter", 128}, {"charcoal", 96}, {"chalk", 96}, {"dot", 32},
      {"flat", 96},   {"hatch", 96},  {"crosshatch", 96}, {"wash", 128}};
  for (const auto& c : cases) {
    auto tip = generateTip(c.id);
    ASSERT_TRUE(tip.ok()) << c.id << ": " << tip.error();
    EXPECT_EQ(tip.value().width(), c.side) << c.id;
    EXPECT_EQ(tip.value().height(), c.side) << c.id;
    const auto px = test::readAll(tip.value());
    int covered = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
      if (px[i + 3] == 0) continue;
      // Each pixel with any alpha must be pure white. The AND of the three channels is 255 only
      // when all three are 255.
      ASSERT_EQ(px[i] & px[i + 1] & px[i + 2], 255) << c.id;
      ++covered;
    }
    // More than 10 covered pixels rules out a blank or nearly blank tip.
    EXPECT_GT(covered, 10) << c.id;
    // The corners of the canvas stay clear for every tip but the square chisel.
    if (c.id != "chisel") EXPECT_EQ(px[3], 0) << c.id;
  }
  EXPECT_FALSE(generateTip("nope").ok());
}

TEST(Grains, EveryGrainIs256AndRepeatsWithoutASeam) {
  for (std::string_view id : kGrainIds) {
    auto grain = generateGrain(id);
    ASSERT_TRUE(grain.ok()) << id;
    EXPECT_EQ(grain.value().width(), 256);
    EXPECT_EQ(grain.value().height(), 256);
    // `grainCoverage` gives no value for speckle, as checked at the end of this test.
    if (id == "speckle") continue;  // independent random pixels: no pattern to break
    // The pattern one tile further is the pattern of this tile: no seam where tiles meet.
    for (int i = 0; i < 256; i += 3) {
      ASSERT_EQ(*grainCoverage(id, 256, i), *grainCoverage(id, 0, i)) << id << " at row " << i;
      ASSERT_EQ(*grainCoverage(id, i, 256), *grainCoverage(id, i, 0)) << id << " at column " << i;
      // Both coordinates wrap here, since 300 − 256 = 44.
      ASSERT_EQ(*grainCoverage(id, 256 + i, 300), *grainCoverage(id, i, 44)) << id;
    }
  }
  EXPECT_FALSE(generateGrain("felt").ok());
  EXPECT_FALSE(grainCoverage("speckle", 1, 1).has_value());
}

TEST(Grains, DepthLiftsValleysTowardsOpaque) {
  Surface g = Surface::make(3, 1).value();
  // Three white pixels with alpha 0, 101 and 255.
  const std::uint8_t px[] = {255, 255, 255, 0, 255, 255, 255, 101, 255, 255, 255, 255};
  ASSERT_TRUE(g.writePixels({0, 0, 3, 1}, px).ok());
  const struct { double depth; std::uint8_t a0, a1, a2; } cases[] = {
      {100, 0, 101, 255}, {0, 255, 255, 255}, {50, 128, 178, 255}, {-5, 255, 255, 255}, {400, 0, 101, 255}};
  for (const auto& c : cases) {
    const auto out = test::readAll(grainWithDepth(g, c.depth).value());
    EXPECT_EQ(out[3], c.a0) << c.depth;
    EXPECT_EQ(out[7], c.a1) << c.depth;
    EXPECT_EQ(out[11], c.a2) << c.depth;
  }
}

TEST(RoundTip, HardnessStepsAndResolutions) {
  // Hardness is rounded to steps of 5 (83 → 85, 82.4 → 80) and held to 0…100. NaN gives 0.
  const struct { double in; int out; } hard[] = {{83, 85}, {82.4, 80}, {0, 0}, {-20, 0}, {100, 100}, {700, 100}, {NAN, 0}};
  for (const auto& c : hard) EXPECT_EQ(roundTipHardness(c.in), c.out) << c.in;
  // Resolution is the next power of two at or above the input, from 8 to 512. NaN and negative
  // inputs give 8.
  const struct { double in; int out; } res[] = {{5, 8}, {8, 8}, {9, 16}, {64, 64}, {65, 128}, {700, 512}, {NAN, 8}, {-3, 8}};
  for (const auto& c : res) EXPECT_EQ(roundTipResolution(c.in), c.out) << c.in;
}

TEST(RoundTip, GradientProfile) {
  auto soft = drawRoundTip(0, 64);
  ASSERT_TRUE(soft.ok()) << soft.error();
  const auto px = test::readAll(soft.value());
  // Hardness 0: opaque only at the very centre, the 0.32 stop at half the radius, clear at the rim.
  EXPECT_GE(px[(32 * 64 + 32) * 4 + 3], 240);
  EXPECT_NEAR(px[(32 * 64 + 48) * 4 + 3], 0.32 * 255, 4);
  EXPECT_LE(px[(32 * 64 + 63) * 4 + 3], 8);
  EXPECT_EQ(px[3], 0);
  // Hardness 50: opaque out to half the radius, then the 0.32 stop at three quarters.
  const auto half = test::readAll(drawRoundTip(50, 64).value());
  // Column 46 is 14 px from the centre, inside half the radius. Column 56 is 24 px out, three
  // quarters of the radius.
  EXPECT_EQ(half[(32 * 64 + 46) * 4 + 3], 255);
  EXPECT_NEAR(half[(32 * 64 + 56) * 4 + 3], 0.32 * 255, 8);
  auto hard = drawRoundTip(100, 8);
  ASSERT_TRUE(hard.ok());
  EXPECT_EQ(hard.value().width(), 8);
  EXPECT_EQ(test::readAll(hard.value())[(4 * 8 + 4) * 4 + 3], 255);
}

// The byte count must equal exactly w × h × 4, so 399 and 404 fail for 10 × 10. Fractional, NaN,
// zero or negative sizes fail, and so do a width of 30001 and 30000 × 30000. 30000 × 1 passes.
TEST(PagePixels, SizeIsCheckedBeforeAnythingIsMade) {
  const struct { double bytes, w, h; bool ok; } cases[] = {
      {400, 10, 10, true},        {399, 10, 10, false},   {404, 10, 10, false},  {0, 0, 0, false},
      {40, 10.5, 1, false},       {NAN, 10, 10, false},   {400, NAN, 10, false}, {-400, -10, 10, false},
      {4 * 30001.0, 30001, 1, false}, {4.0 * 30000 * 30000, 30000, 30000, false}, {4.0 * 30000, 30000, 1, true},
  };
  for (const auto& c : cases) EXPECT_EQ(checkRgbaSize(c.bytes, c.w, c.h).ok(), c.ok) << c.bytes << " " << c.w << "×" << c.h;
}

Surface pictureOf(int w, int h, auto rgbaAt) {
  Surface s = Surface::make(w, h).value();
  // Width is widened to `size_t` before multiplying, so the buffer size is computed without `int`
  // arithmetic.
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<std::uint8_t, 4> c = rgbaAt(x, y);
      std::copy(c.begin(), c.end(), &px[(std::size_t(y) * w + x) * 4]);
    }
  EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
  return s;
}

// Reads byte 3 of pixel x in row y, which assumes four bytes per pixel.
std::uint8_t alphaAt(const Surface& s, int x, int y) { return s.row(y)[x * 4 + 3]; }

TEST(MaskFromImage, TransparentArtDarkOnWhiteLightOnBlack) {
  // A 20 × 20 picture with a 6 px square in the middle.
  auto inSquare = [](int x, int y) { return x >= 7 && x < 13 && y >= 7 && y < 13; };
  const Surface cutOut = pictureOf(20, 20, [&](int x, int y) {
    return inSquare(x, y) ? std::array<std::uint8_t, 4>{200, 30, 30, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
  });
  const Surface darkOnWhite = pictureOf(20, 20, [&](int x, int y) {
    return inSquare(x, y) ? std::array<std::uint8_t, 4>{10, 10, 10, 255} : std::array<std::uint8_t, 4>{250, 250, 250, 255};
  });
  const Surface lightOnBlack = pictureOf(20, 20, [&](int x, int y) {
    return inSquare(x, y) ? std::array<std::uint8_t, 4>{240, 240, 240, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 255};
  });
  // The numbers fit common luma weights: for (200, 30, 30), 0.299·200 + 0.587·30 + 0.114·30 ≈ 81.
  // Dark gives 255·(1 − 0.85·81/255) ≈ 186. The grey cases invert as 255 − value, for example 255
  // − 10 = 245.
  const struct { const char* name; const Surface* pic; MaskMode mode; int inside, outside; } cases[] = {
      {"cut-out, auto: its own alpha", &cutOut, MaskMode::Auto, 255, 0},
      {"cut-out, light: alpha × luma", &cutOut, MaskMode::Light, 81, 0},
      {"cut-out, dark: alpha × (1 − 0.85 luma)", &cutOut, MaskMode::Dark, 186, 0},
      {"dark on white, auto: inverted", &darkOnWhite, MaskMode::Auto, 245, 5},
      {"light on black, auto: as is", &lightOnBlack, MaskMode::Auto, 240, 0},
      {"light on black, dark: inverted", &lightOnBlack, MaskMode::Dark, 15, 255},
  };
  for (const auto& c : cases) {
    auto mask = maskFromImage(*c.pic, c.mode, 256);
    ASSERT_TRUE(mask.ok()) << c.name;
    EXPECT_EQ(mask.value().width(), 20) << c.name;  // never scaled up
    EXPECT_EQ(alphaAt(mask.value(), 10, 10), c.inside) << c.name;
    EXPECT_EQ(alphaAt(mask.value(), 1, 1), c.outside) << c.name;
    // Byte 40 of row 10 is the red channel of pixel x = 10.
    EXPECT_EQ(mask.value().row(10)[40], 255) << c.name;  // colour is white
  }
}

TEST(MaskFromImage, FivePercentTransparencyDecides) {
  // 100 px, dark on white; n pixels made transparent. At 5 (exactly 5 %) luma still decides;
  // at 6 the picture's alpha does.
  for (int n : {5, 6}) {
    const Surface pic = pictureOf(10, 10, [&](int x, int y) {
      const int i = y * 10 + x;
      return std::array<std::uint8_t, 4>{255, 255, 255, std::uint8_t(i < n ? 0 : 255)};
    });
    const std::uint8_t a = alphaAt(maskFromImage(pic, MaskMode::Auto, 256).value(), 5, 5);
    // At n = 5 the opaque white picture is judged by luma and pixel (5, 5) becomes clear. At n = 6
    // its own alpha is used, so (5, 5) stays opaque.
    EXPECT_EQ(a, n == 5 ? 0 : 255) << n;
  }
}

TEST(MaskFromImage, ScalesDownToTheCap) {
  const Surface wide = pictureOf(1000, 500, [](int, int) { return std::array<std::uint8_t, 4>{0, 0, 0, 255}; });
  // A 1000 × 500 picture keeps its 2 : 1 aspect when capped, for example 256 × 128.
  const struct { int max, w, h; } cases[] = {{256, 256, 128}, {512, 512, 256}};
  for (const auto& c : cases) {
    auto mask = maskFromImage(wide, MaskMode::Auto, c.max);
    ASSERT_TRUE(mask.ok());
    EXPECT_EQ(mask.value().width(), c.w);
    EXPECT_EQ(mask.value().height(), c.h);
  }
  const Surface thin = pictureOf(2000, 1, [](int, int) { return std::array<std::uint8_t, 4>{0, 0, 0, 255}; });
  // 2000 × 1 scaled to width 256 would be about 0.13 px high, so the height is held at 1.
  EXPECT_EQ(maskFromImage(thin, MaskMode::Auto, 256).value().height(), 1);  // at least 1 px
  // Caps of 0 and 4096 are rejected, while 256 and 512 are accepted.
  EXPECT_FALSE(maskFromImage(wide, MaskMode::Auto, 0).ok());
  EXPECT_FALSE(maskFromImage(wide, MaskMode::Auto, 4096).ok());
  EXPECT_EQ(maskModeFromName("light"), MaskMode::Light);
  EXPECT_FALSE(maskModeFromName("sepia").has_value());
}

}  // namespace
}  // namespace kindra
