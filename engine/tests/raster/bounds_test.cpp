/*
 * Checks alphaBounds, which returns the smallest rectangle holding every pixel whose alpha is
 * strictly above a threshold (any nonzero alpha by default), or nothing when no pixel qualifies.
 */
#include "raster/bounds.h"

#include <gtest/gtest.h>

namespace kindra {
namespace {

void put(Surface& s, int x, int y, std::uint8_t alpha) {
  const std::uint8_t px[4] = {10, 20, 30, alpha};
  ASSERT_TRUE(s.writePixels({x, y, 1, 1}, px).ok());
}

bool operator==(const IntRect& a, const IntRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(AlphaBounds, EmptyAndThreshold) {
  Surface s = Surface::make(200, 150).value();
  EXPECT_FALSE(alphaBounds(s).has_value());
  put(s, 7, 100, 10);
  EXPECT_FALSE(alphaBounds(s, 10).has_value());  // alpha 10 is not above 10
  ASSERT_TRUE(alphaBounds(s, 9).has_value());
  EXPECT_TRUE(*alphaBounds(s) == (IntRect{7, 100, 1, 1}));
  // No byte can exceed 255, so this threshold always finds nothing.
  EXPECT_FALSE(alphaBounds(s, 255).has_value());
}

TEST(AlphaBounds, SmallestRectangleAcrossBands) {
  Surface s = Surface::make(300, 200).value();
  put(s, 150, 3, 1);    // top
  put(s, 299, 70, 5);   // right edge, another band
  put(s, 40, 130, 80);  // left
  put(s, 100, 199, 255);  // bottom row
  put(s, 5, 60, 3);     // under the threshold used below
  auto all = alphaBounds(s);
  ASSERT_TRUE(all.has_value());
  // The extremes are x 5…299 and y 3…199, giving a width of 295 and a height of 197.
  EXPECT_TRUE(*all == (IntRect{5, 3, 295, 197}));
  auto strong = alphaBounds(s, 4);
  ASSERT_TRUE(strong.has_value());
  // Threshold 4 drops the alpha-1 pixel at the top and the alpha-3 pixel at x 5, so the box runs
  // from (40, 70) to (299, 199).
  EXPECT_TRUE(*strong == (IntRect{40, 70, 260, 130}));
}

}  // namespace
}  // namespace kindra
