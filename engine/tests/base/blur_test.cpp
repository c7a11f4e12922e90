/*
 * Checks boxBlur1 and gauss1 against a brute-force reference. windowMean averages the clamped
 * (2r+1)² window around each pixel in double precision, and each test runs the library and the
 * reference on the same randomPlane and compares within 1e-3. gauss1 must equal three windowMean
 * passes at a radius tied to sigma, and radii that round below one must leave the plane unchanged.
 */
#include "base/blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace kindra {
namespace {

// Integer values 0…255 from a seeded mt19937, so every run and platform gets the same plane.
std::vector<float> randomPlane(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<float> p(std::size_t(w) * h);
  for (float& v : p) v = float(rng() % 256);
  return p;
}

// A box blur is the mean over the (2r+1)² window with coordinates clamped to the plane.
std::vector<float> windowMean(const std::vector<float>& p, int w, int h, int r) {
  std::vector<float> out(p.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          sum += p[std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)];
      // Dividing by the full window count is right because clamping repeats edge pixels instead of
      // dropping them. For example, with r = 1 at corner (0,0) the corner pixel is counted four
      // times among the nine.
      out[y * w + x] = float(sum / ((2 * r + 1) * (2 * r + 1)));
    }
  return out;
}

TEST(BoxBlur1, IsTheClampedWindowMean) {
  // Radii around and beyond the plane's sides; a one-pixel-wide plane; 1.6 rounds to 2.
  struct Case {
    int w, h;
    double r;
    // The integer radius the reference window uses. In {5, 4, 7, 7} the radius exceeds both sides,
    // so every window covers the whole plane with its edges repeated.
    int rounded;
  } cases[] = {{13, 9, 1, 1}, {13, 9, 1.6, 2}, {13, 9, 5, 5}, {5, 4, 7, 7}, {1, 6, 2, 2}, {70, 3, 3, 3}};
  for (const Case& c : cases) {
    const auto src = randomPlane(c.w, c.h, 3);
    std::vector<float> out(src.size());
    ASSERT_TRUE(boxBlur1(src.data(), c.w, c.h, c.r, out.data()).ok());
    const auto want = windowMean(src, c.w, c.h, c.rounded);
    for (std::size_t i = 0; i < out.size(); ++i)
      ASSERT_NEAR(out[i], want[i], 1e-3) << c.w << "×" << c.h << " r " << c.r << " at " << i;
  }
}

TEST(BoxBlur1, RadiusBelowOneCopiesAndInPlaceWorks) {
  const auto src = randomPlane(9, 7, 4);
  for (double r : {0.0, 0.49, -3.0}) {
    std::vector<float> out(src.size(), -1);
    ASSERT_TRUE(boxBlur1(src.data(), 9, 7, r, out.data()).ok());
    EXPECT_EQ(out, src) << r;
  }
  auto inPlace = src;
  // Source and destination are one buffer, yet the result must still match the window mean of the
  // original values.
  ASSERT_TRUE(boxBlur1(inPlace.data(), 9, 7, 2, inPlace.data()).ok());
  const auto want = windowMean(src, 9, 7, 2);
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(inPlace[i], want[i], 1e-3);
}

TEST(Gauss1, ThreeBoxPassesOfRadiusPointNineSigma) {
  const int w = 31, h = 17;
  const auto src = randomPlane(w, h, 5);
  struct Case {
    double sigma;
    int radius;
  } cases[] = {{0.5, 1}, {1, 1}, {2, 2}, {3.9, 4}, {10, 9}};
  for (const Case& c : cases) {
    auto got = src;
    ASSERT_TRUE(gauss1(got.data(), w, h, c.sigma).ok());
    auto want = src;
    for (int pass = 0; pass < 3; ++pass) want = windowMean(want, w, h, c.radius);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-3) << c.sigma << " at " << i;
  }
  auto same = src;
  // Sigma 0.49 must leave the plane bit-identical, since EXPECT_EQ is exact.
  ASSERT_TRUE(gauss1(same.data(), w, h, 0.49).ok());
  EXPECT_EQ(same, src);
}

TEST(Gauss1, KeepsAConstantPlaneAndItsSum) {
  std::vector<float> flat(40 * 30, 77.0f);
  // With clamped edges, a constant plane stays constant everywhere, borders included.
  ASSERT_TRUE(gauss1(flat.data(), 40, 30, 6).ok());
  for (float v : flat) ASSERT_NEAR(v, 77.0f, 1e-4);
}

}  // namespace
}  // namespace kindra
