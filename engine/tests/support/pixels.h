// Test helper: every pixel of a surface as straight RGBA rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/surface.h"

namespace kindra::test {

inline std::vector<std::uint8_t> readAll(const Surface& s) {
  std::vector<std::uint8_t> px(std::size_t(s.width()) * s.height() * 4);
  s.readPixels({0, 0, s.width(), s.height()}, px.data());
  return px;
}

}  // namespace kindra::test
