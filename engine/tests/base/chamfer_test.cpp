#include "base/chamfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kindra {
namespace {

std::vector<float> values(const FloatPlane& p) { return {p.data.get(), p.data.get() + p.size()}; }

TEST(Chamfer, OpaqueThreeByThreeWithBorder) {
  const std::vector<std::uint8_t> opaque(9, 255);
  struct Case {
    double cap;
    float ring, centre;
  } cases[] = {{100, 1, 2}, {2, 1, 2}, {1.5, 1, 1.5}, {0.5, 0.5, 0.5}, {0, 0, 0}, {-4, 0, 0}};
  for (const Case& c : cases) {
    auto d = chamfer(opaque, 3, 3, c.cap);
    ASSERT_TRUE(d.ok());
    const float r = c.ring;
    EXPECT_EQ(values(d.value()), (std::vector<float>{r, r, r, r, c.centre, r, r, r, r})) << "cap " << c.cap;
  }
}

// One outside pixel in a 9 × 9 shape without the border: the chamfer distance from it is
// (long − short) + 1.4142 · short in the offsets' axes, everywhere.
TEST(Chamfer, DistanceFromOnePointWithoutBorder) {
  std::vector<std::uint8_t> alpha(81, 200);
  alpha[3 * 9 + 5] = 127;  // just below the inside threshold
  auto d = chamfer(alpha, 9, 9, 1000, false);
  ASSERT_TRUE(d.ok());
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const int dx = std::abs(x - 5), dy = std::abs(y - 3);
      const int lo = std::min(dx, dy), hi = std::max(dx, dy);
      EXPECT_NEAR(d.value().at(x, y), (hi - lo) + 1.4142 * lo, 1e-5) << x << "," << y;
    }
}

TEST(Chamfer, ThresholdBorderFlagAndCap) {
  // A 5 × 1 strip: alpha 128 counts as inside, 127 as outside.
  const std::vector<std::uint8_t> strip = {128, 255, 255, 255, 127};
  auto bordered = chamfer(strip, 5, 1, 50);
  ASSERT_TRUE(bordered.ok());
  EXPECT_EQ(values(bordered.value()), (std::vector<float>{1, 1, 1, 1, 0}));
  auto open = chamfer(strip, 5, 1, 50, false);
  ASSERT_TRUE(open.ok());
  EXPECT_EQ(values(open.value()), (std::vector<float>{4, 3, 2, 1, 0}));
  // Without the border and without any outside pixel, every distance is the cap.
  const std::vector<std::uint8_t> full(12, 255);
  auto capped = chamfer(full, 4, 3, 7.5, false);
  ASSERT_TRUE(capped.ok());
  for (float v : values(capped.value())) EXPECT_EQ(v, 7.5f);
}

// Wide rows take a segmented scan; it must agree exactly with the plain pixel-by-pixel chamfer
// on a shape with long runs (distances carried across many pixels) and short ones.
TEST(Chamfer, WideRowsMatchThePlainTransform) {
  const int w = 517, h = 23;
  std::vector<std::uint8_t> alpha(std::size_t(w) * h, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x * 7 + y * 13) % 97 == 0 || (x > 300 && (x ^ y) % 11 == 0)) alpha[y * w + x] = 0;
  for (bool border : {true, false}) {
    const float cap = 40;
    std::vector<float> d(alpha.size());
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = alpha[i] >= 128 ? 1e9f : 0;
    auto at = [&](int x, int y) -> float& { return d[std::size_t(y) * w + x]; };
    auto diag = [](float v) { return float(double(v) + 1.4142); };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (alpha[y * w + x] < 128) continue;
        float v = at(x, y);
        if (border && (x == 0 || y == 0 || x == w - 1 || y == h - 1)) v = std::min(v, 1.0f);
        if (x > 0) v = std::min(v, at(x - 1, y) + 1);
        if (y > 0) v = std::min(v, at(x, y - 1) + 1);
        if (x > 0 && y > 0) v = std::min(v, diag(at(x - 1, y - 1)));
        if (x < w - 1 && y > 0) v = std::min(v, diag(at(x + 1, y - 1)));
        at(x, y) = v;
      }
    for (int y = h - 1; y >= 0; --y)
      for (int x = w - 1; x >= 0; --x) {
        if (alpha[y * w + x] < 128) continue;
        float v = at(x, y);
        if (x < w - 1) v = std::min(v, at(x + 1, y) + 1);
        if (y < h - 1) v = std::min(v, at(x, y + 1) + 1);
        if (x < w - 1 && y < h - 1) v = std::min(v, diag(at(x + 1, y + 1)));
        if (x > 0 && y < h - 1) v = std::min(v, diag(at(x - 1, y + 1)));
        at(x, y) = std::min(v, cap);
      }
    auto got = chamfer(alpha, w, h, cap, border);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(values(got.value()), d) << "border " << border;
  }
}

TEST(Chamfer, RefusesTooFewValues) {
  const std::vector<std::uint8_t> alpha(5, 255);
  const auto d = chamfer(alpha, 3, 2, 10);
  ASSERT_FALSE(d.ok());
  EXPECT_NE(d.error().find("3 × 2"), std::string::npos) << d.error();
}

}  // namespace
}  // namespace kindra
