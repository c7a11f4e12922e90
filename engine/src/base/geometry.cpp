/*
 * Unions, intersects and pixel-rounds optional rectangles, and scales a size down to fit a square
 * box.
 */
#include "base/geometry.h"

#include <algorithm>
#include <cmath>

namespace kindra {

std::optional<Rect> rectUnion(const std::optional<Rect>& a, const std::optional<Rect>& b) {
  if (!a) return b;
  if (!b) return a;
  const double x0 = std::min(a->x, b->x), y0 = std::min(a->y, b->y);
  // {0,0,2,2} with {5,1,1,1} spans x 0…6 and y 0…2, giving {0,0,6,2}.
  const double x1 = std::max(a->x + a->w, b->x + b->w), y1 = std::max(a->y + a->h, b->y + b->h);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

std::optional<Rect> rectInter(const std::optional<Rect>& a, const std::optional<Rect>& b) {
  if (!a || !b) return std::nullopt;
  const double x0 = std::max(a->x, b->x), y0 = std::max(a->y, b->y);
  const double x1 = std::min(a->x + a->w, b->x + b->w), y1 = std::min(a->y + a->h, b->y + b->h);
  // Written so that NaN also gives nothing.
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// {0.5,0.5,1,1} covers x 0.5…1.5, so it becomes {0,0,2,2}.
Rect rectRound(const Rect& r) {
  const double x0 = std::floor(r.x), y0 = std::floor(r.y);
  const double x1 = std::ceil(r.x + r.w), y1 = std::ceil(r.y + r.h);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

Fit fitInto(double w, double h, double max) {
  // k stops at 1, so small sizes never grow; 4000 × 1000 into 1000 gives k 0.25 and 1000 × 250.
  const double k = std::min(1.0, max / std::max(w, h));
  auto side = [k](double v) {
    const double s = std::round(v * k);
    // NaN and anything below one pixel give one pixel; absurd sizes stop at the int range.
    if (!(s >= 1)) return 1;
    return s > 2147483647.0 ? 2147483647 : int(s);
  };
  return Fit{side(w), side(h), k};
}

}  // namespace kindra
