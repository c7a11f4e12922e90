/*
 * Checks blurCanvas on an opaque red disc and on a flat colour. Blurred pixels keep the disc's
 * pure red instead of darkening toward the transparent black around it. The output keeps the
 * source size even for a large sigma. A sigma below about 0.4 returns the input bytes unchanged. A
 * uniform image stays uniform right up to its edges.
 */
#include "raster/blur_canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

// An opaque red disc on transparent black: blurring premultiplied colour must not pull the
// transparent pixels' black into the edge.
Surface redDisc(int w, int h) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (h / 4) * (h / 4)) {
        std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
        p[0] = 255, p[3] = 255;
      }
  EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
  return s;
}

TEST(BlurCanvas, RedShapeStaysRedWhereverItSpreads) {
  const Surface disc = redDisc(120, 90);
  for (double sigma : {1.0, 4.0, 8.0, 20.0}) {
    auto blurred = blurCanvas(disc, sigma);
    ASSERT_TRUE(blurred.ok());
    const auto px = readAll(blurred.value());
    int spread = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
      // Only pixels that received some coverage are checked, and each must stay within one step of
      // pure red whatever its alpha.
      if (px[i + 3] == 0) continue;
      ++spread;
      ASSERT_GE(px[i], 254) << "sigma " << sigma << " pixel " << i / 4;
      ASSERT_LE(px[i + 1], 1);
      ASSERT_LE(px[i + 2], 1);
    }
    // The 120 × 90 disc has radius 90 / 4 = 22, so more covered pixels than its area π·22² ≈ 1520
    // shows the blur reached outside it.
    EXPECT_GT(spread, 3.14 * 22 * 22) << sigma;  // it did spread beyond the disc
  }
}

TEST(BlurCanvas, LargeSigmaWorksSmallAndReturnsTheSourceSize) {
  const Surface disc = redDisc(333, 101);
  auto blurred = blurCanvas(disc, 20);  // k = 0.3
  ASSERT_TRUE(blurred.ok());
  EXPECT_EQ(blurred.value().width(), 333);
  EXPECT_EQ(blurred.value().height(), 101);
  // Spread over roughly 3σ: the centre keeps most alpha, a pixel 2σ out has some, the corner none.
  const auto px = readAll(blurred.value());
  auto alpha = [&](int x, int y) { return px[(std::size_t(y) * 333 + x) * 4 + 3]; };
  EXPECT_GT(alpha(166, 50), 100);
  // Here the disc has radius 101 / 4 = 25 around (166, 50), so x = 231 lies 40 px, two sigmas,
  // beyond its rim.
  EXPECT_GT(alpha(166 + 25 + 40, 50), 0);
  EXPECT_LT(alpha(166 + 25 + 40, 50), alpha(166, 50));
  EXPECT_EQ(alpha(0, 0), 0);
}

TEST(BlurCanvas, SmallSigmaCopiesAndFlatStaysFlat) {
  const Surface disc = redDisc(40, 30);
  for (double sigma : {0.0, 0.39, -2.0}) {
    auto same = blurCanvas(disc, sigma);
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(readAll(same.value()), readAll(disc)) << sigma;
  }
  Surface flat = Surface::make(50, 70).value();
  std::vector<std::uint8_t> px(50 * 70 * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 12, px[i + 1] = 200, px[i + 2] = 99, px[i + 3] = 77;
  ASSERT_TRUE(flat.writePixels({0, 0, 50, 70}, px.data()).ok());
  for (double sigma : {3.0, 12.0}) {
    auto blurred = blurCanvas(flat, sigma);
    ASSERT_TRUE(blurred.ok());
    const auto out = readAll(blurred.value());
    // Every channel must be within one of the input, border pixels included, so the blur must not
    // fade a flat image toward transparency at its edges.
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], px[i], 1) << sigma << " at " << i;
  }
}

}  // namespace
}  // namespace kindra
