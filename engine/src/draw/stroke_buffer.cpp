#include "draw/stroke_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kindra {

IntRect spanOf(const IntRect& a, const IntRect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

Result<StrokeBuffer> StrokeBuffer::make(int width, int height, bool colours) {
  // The same limits as any picture: a buffer is never larger than the layer it paints.
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
      std::int64_t{width} * height > kMaxSurfaceArea)
    return Status::failure("The stroke is too large: " + std::to_string(width) + " × " + std::to_string(height) +
                           " pixels.");
  StrokeBuffer out;
  out.width_ = width, out.height_ = height;
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  if (!out.alpha_.assign(pixels, 0)) return Status::failure("There is not enough memory for a stroke this large.");
  if (colours)
    if (Status st = out.addColours(); !st.ok()) return st;
  return out;
}

Status StrokeBuffer::addColours() {
  if (hasColours()) return {};
  if (!colour_.assign(std::size_t(width_) * std::size_t(height_) * 3, 0))
    return Status::failure("There is not enough memory for a stroke this large.");
  return {};
}

namespace {

// x / 65535 rounded, for 0 ≤ x ≤ 65535².
inline std::uint32_t div65535(std::uint32_t x) {
  x += 32768;
  return (x + (x >> 16)) >> 16;
}

}  // namespace

void StrokeBuffer::stamp(const Surface& patch, IntRect area, double alpha, const std::array<int, 3>& rgb) {
  if (area.width <= 0 || area.height <= 0 || !(alpha > 0)) return;
  const std::uint32_t a16 = static_cast<std::uint32_t>(std::lround(std::min(alpha, 1.0) * kFullCoverage));
  if (a16 == 0) return;
  stamped_ = stamped_ ? spanOf(*stamped_, area) : area;
  // Coverage c (0…255) at alpha a16 adds s = c · a16 / 255 in 16-bit units, as (c · m) >> 16 with
  // m = a16 · 65536 / 255 (within one unit of 65535; c · m + 2¹⁵ stays below 2³²).
  const std::uint32_t m = static_cast<std::uint32_t>((std::uint64_t{a16} << 16) / 255);
  std::uint32_t channel[3];
  for (int k = 0; k < 3; ++k) channel[k] = static_cast<std::uint32_t>(std::clamp(rgb[std::size_t(k)], 0, 255));
  for (int v = 0; v < area.height; ++v) {
    const std::uint8_t* src = patch.row(v);
    const std::size_t at = std::size_t(area.y + v) * std::size_t(width_) + std::size_t(area.x);
    std::uint16_t* dst = alpha_.data() + at;
    if (!hasColours()) {
      // Source-over of coverage alone: A' = s + A·(1 − s). No branch, so it vectorises; s = 0
      // leaves A exactly as it was.
      for (int u = 0; u < area.width; ++u) {
        const std::uint32_t s = (src[u * 4 + 3] * m + 32768) >> 16;
        dst[u] = static_cast<std::uint16_t>(s + div65535(dst[u] * (kFullCoverage - s)));
      }
      continue;
    }
    std::uint16_t* col = colour_.data() + at * 3;
    for (int u = 0; u < area.width; ++u) {
      const std::uint32_t s = (src[u * 4 + 3] * m + 32768) >> 16;
      if (s == 0) continue;
      const std::uint32_t keep = kFullCoverage - s;
      dst[u] = static_cast<std::uint16_t>(s + div65535(dst[u] * keep));
      std::uint16_t* c = col + std::size_t(u) * 3;
      for (int k = 0; k < 3; ++k) c[k] = static_cast<std::uint16_t>(div65535(channel[k] * s * 257) + div65535(c[k] * keep));
    }
  }
}

void StrokeBuffer::clear() {
  if (!stamped_) return;
  const IntRect r = *stamped_;
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::size_t at = std::size_t(y) * std::size_t(width_) + std::size_t(r.x);
    std::memset(alpha_.data() + at, 0, std::size_t(r.width) * sizeof(std::uint16_t));
    if (hasColours()) std::memset(colour_.data() + at * 3, 0, std::size_t(r.width) * 3 * sizeof(std::uint16_t));
  }
  stamped_.reset();
}

}  // namespace kindra
