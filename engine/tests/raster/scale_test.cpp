/*
 * Checks scaledCanvas in four ways. With "none", each source pixel is repeated as a block and its
 * straight colour survives. Output sizes are the requested ones, rounded. Every quality string,
 * even an unknown one, keeps a flat colour within one unit. An oversized request is refused.
 */
#include "raster/scale.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

// Straight colour survives exactly, even under alpha 1.
TEST(ScaledCanvas, NoneRepeatsPixelsExactly) {
  Surface src = Surface::make(2, 2).value();
  const std::uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 1, 9, 9, 9, 0};
  ASSERT_TRUE(src.writePixels({0, 0, 2, 2}, px).ok());
  auto big = scaledCanvas(src, 6, 4, "none");
  ASSERT_TRUE(big.ok());
  ASSERT_EQ(big.value().width(), 6);
  ASSERT_EQ(big.value().height(), 4);
  const auto out = readAll(big.value());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 4; ++c) {
        // From 2×2 to 6×4, each source pixel fills a 3×2 block. Output (4,3) reads source (1,1),
        // whose alpha 0 makes all four expected bytes 0, while the alpha-1 pixel keeps its blue of
        // 255 exactly.
        const std::uint8_t* from = &px[((y / 2) * 2 + x / 3) * 4];
        // Fully transparent pixels carry no colour through a draw.
        ASSERT_EQ(out[(y * 6 + x) * 4 + c], from[3] == 0 ? 0 : from[c]) << x << "," << y;
      }
}

TEST(ScaledCanvas, SizesRoundAndEveryQualityKeepsAFlatColour) {
  Surface src = Surface::make(40, 30).value();
  const std::vector<std::uint8_t> flat(40 * 30 * 4, 0);
  std::vector<std::uint8_t> teal(40 * 30 * 4);
  for (std::size_t i = 0; i < teal.size(); i += 4) teal[i] = 0, teal[i + 1] = 128, teal[i + 2] = 128, teal[i + 3] = 200;
  ASSERT_TRUE(src.writePixels({0, 0, 40, 30}, teal.data()).ok());
  // An unrecognised quality such as "bogus" must still succeed, and 10.4×7.6 checks that sizes
  // round to 10×8.
  for (const char* q : {"high", "medium", "low", "none", "bogus"}) {
    for (auto [w, h] : {std::pair{10.4, 7.6}, std::pair{97.0, 61.0}}) {
      auto out = scaledCanvas(src, w, h, q);
      ASSERT_TRUE(out.ok()) << q;
      EXPECT_EQ(out.value().width(), int(std::round(w)));
      EXPECT_EQ(out.value().height(), int(std::round(h)));
      const auto px = readAll(out.value());
      for (std::size_t i = 0; i < px.size(); i += 4) {
        ASSERT_NEAR(px[i + 1], 128, 1) << q;
        ASSERT_NEAR(px[i + 3], 200, 1) << q;
      }
    }
  }
  EXPECT_FALSE(scaledCanvas(src, 40000, 10).ok());
}

}  // namespace
}  // namespace kindra
