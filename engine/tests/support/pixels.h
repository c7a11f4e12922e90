// Test helpers: surfaces from packed straight RGBA and random pictures; every pixel of a surface
// as straight RGBA rows; every coverage value of a stroke buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "draw/stroke_buffer.h"
#include "raster/surface.h"

namespace kindra::test {

// A w × h surface holding `px` (packed rows of straight RGBA).
inline Surface surfaceFrom(int w, int h, const std::vector<std::uint8_t>& px) {
  Surface s = Surface::make(w, h).value();
  EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
  return s;
}

// Random straight RGBA, the same for a seed: alpha 255 when `opaque`; otherwise about one pixel in
// eight fully transparent (keeping a hidden colour) and the rest of any alpha.
inline std::vector<std::uint8_t> randomPixels(int w, int h, unsigned seed, bool opaque) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    for (int c = 0; c < 3; ++c) px[i + c] = std::uint8_t(rng());
    px[i + 3] = opaque ? 255 : rng() % 8 == 0 ? 0 : std::uint8_t(rng());
  }
  return px;
}

inline std::vector<std::uint8_t> readAll(const Surface& s) {
  std::vector<std::uint8_t> px(std::size_t(s.width()) * s.height() * 4);
  s.readPixels({0, 0, s.width(), s.height()}, px.data());
  return px;
}

inline std::vector<std::uint16_t> readAll(const StrokeBuffer& b) {
  std::vector<std::uint16_t> out;
  for (int y = 0; y < b.height(); ++y) out.insert(out.end(), b.coverageRow(y), b.coverageRow(y) + b.width());
  return out;
}

// A buffer's coverage at a pixel on the 0…255 scale of a canvas's alpha.
inline int coverage255(const StrokeBuffer& b, int x, int y) {
  return static_cast<int>((b.coverageAt(x, y) * 255 + kFullCoverage / 2) / kFullCoverage);
}

}  // namespace kindra::test
