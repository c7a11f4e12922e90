/*
 * Finds the tightest rectangle of pixels whose alpha exceeds a threshold. Rows are scanned inward
 * from the top and bottom, then the band between them is narrowed column by column.
 */
#include "raster/bounds.h"

#include <algorithm>

namespace kindra {

std::optional<IntRect> alphaBounds(const Surface& s, int threshold) {
  if (threshold >= 255) return std::nullopt;
  const int w = s.width(), h = s.height();
  // For example, threshold 0 gives t = 1, and a negative threshold gives t = 0, so every pixel
  // counts.
  const auto t = std::uint8_t(std::max(threshold, -1) + 1);  // alpha ≥ t counts
  auto rowHasContent = [&](int y) {
    const std::uint8_t* p = s.row(y) + 3;
    for (int x = 0; x < w; ++x)
      if (p[std::size_t(x) * 4] >= t) return true;
    return false;
  };
  int top = 0;
  while (top < h && !rowHasContent(top)) ++top;
  if (top == h) return std::nullopt;
  int bottom = h - 1;
  while (!rowHasContent(bottom)) --bottom;
  // Each row only needs looking at outside the columns already known to hold content.
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const std::uint8_t* p = s.row(y) + 3;
    for (int x = 0; x < left; ++x)
      if (p[std::size_t(x) * 4] >= t) {
        left = x;
        break;
      }
    for (int x = w - 1; x > right; --x)
      if (p[std::size_t(x) * 4] >= t) {
        right = x;
        break;
      }
  }
  // For example, left 2 and right 5 give width 4.
  return IntRect{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace kindra
