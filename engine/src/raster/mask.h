#pragma once
// An 8-bit coverage mask over a rectangle of device pixels; zero everywhere outside it. The
// clip region of a context is one.
#include <cstdint>

#include "raster/buffer.h"
#include "raster/surface.h"

namespace kindra {

struct CoverageMask {
  IntRect rect;
  Buffer<std::uint8_t> data;  // rect.width × rect.height

  const std::uint8_t* row(int y) const { return data.data() + std::size_t(y - rect.y) * std::size_t(rect.width); }
  std::uint8_t* row(int y) { return data.data() + std::size_t(y - rect.y) * std::size_t(rect.width); }
  std::uint8_t at(int x, int y) const {
    if (x < rect.x || y < rect.y || x >= rect.x + rect.width || y >= rect.y + rect.height) return 0;
    return row(y)[x - rect.x];
  }
};

inline IntRect overlapOf(const IntRect& a, const IntRect& b) {
  const int x0 = a.x > b.x ? a.x : b.x, y0 = a.y > b.y ? a.y : b.y;
  const int x1 = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
  const int y1 = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

inline bool hasNoArea(const IntRect& r) { return r.width <= 0 || r.height <= 0; }

}  // namespace kindra

namespace kindra {

// Pixels where a draw was clipped partially: after = before + (after − before)·coverage/255, in
// premultiplied colour, back to straight RGBA8 (n pixels).
void blendByCoverage(const std::uint8_t* before, std::uint8_t* after, const std::uint8_t* coverage, int n);

}  // namespace kindra
