#include "base/noise.h"

#include <gtest/gtest.h>

namespace kindra {
namespace {

// Exact numbers are pinned in golden_test.cpp (shared with the WebAssembly check); these are
// the relations between the three functions.
TEST(Noise, HashFromTheFormula) {
  // q = 0·… + 0·… + 1·1442695041, then the two mixing steps, worked by hand.
  std::uint32_t q = 1442695041u;
  q = (q ^ (q >> 13)) * 1274126177u;
  q ^= q >> 16;
  EXPECT_EQ(hash2(0, 0, 1), q / 4294967295.0);
  EXPECT_EQ(hash2(0, 0, 0), 0.0);
  // Wrap-around: a negative coordinate is its 32-bit two's complement.
  EXPECT_NE(hash2(-1, 0, 0), hash2(1, 0, 0));
  for (int i = -50; i < 50; ++i) {
    const double h = hash2(i * 7919, i * 104729, i);
    EXPECT_GE(h, 0.0);
    EXPECT_LE(h, 1.0);
  }
}

TEST(Noise, VnoiseMeetsTheLatticeAndStaysBetweenCorners) {
  for (int x = -3; x <= 3; ++x)
    for (int y = -3; y <= 3; ++y) EXPECT_EQ(vnoise(x, y, 5), hash2(x, y, 5)) << x << "," << y;
  // Halfway along an edge the smoothstep weight is exactly 1/2.
  EXPECT_DOUBLE_EQ(vnoise(2.5, 4, 5), (hash2(2, 4, 5) + hash2(3, 4, 5)) / 2);
  for (double t = 0; t < 1; t += 0.125) {
    const double v = vnoise(-7 + t, 11 + t / 2, 9);
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
}

TEST(Noise, FbmNormalisesAndGuardsEmptySums) {
  EXPECT_EQ(fbm(1.5, 2.5, 3, 0, 0.5), 0.0);
  EXPECT_EQ(fbm(1.5, 2.5, 3, -2, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(fbm(1.5, 2.5, 3, 1, 0.5), vnoise(1.5, 2.5, 3));
  const double two = (vnoise(1.5, 2.5, 3) + 0.5 * vnoise(1.5 * 2.03, 2.5 * 2.03, 3 + 101)) / 1.5;
  EXPECT_DOUBLE_EQ(fbm(1.5, 2.5, 3, 2, 0.5), two);
  EXPECT_EQ(fbm(1.5, 2.5, 3, 2, -1.0), 0.0);  // amplitudes 1 and −1 sum to 0
}

}  // namespace
}  // namespace kindra
