// Test helpers: every pixel of a surface as straight RGBA rows; every coverage value of a stroke
// buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/stroke_buffer.h"
#include "raster/surface.h"

namespace kindra::test {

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
