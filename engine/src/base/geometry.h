#pragma once
// Rectangles in document coordinates: {x, y, w, h} with the far edges at x + w and y + h.
#include <optional>

namespace kindra {

struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding both; when one is absent the other is returned as it is.
std::optional<Rect> rectUnion(const std::optional<Rect>& a, const std::optional<Rect>& b);
// The overlap, or nothing when it has no area (rectangles that only touch give nothing).
std::optional<Rect> rectInter(const std::optional<Rect>& a, const std::optional<Rect>& b);
// Whole-pixel cover: x and y rounded down, the far edges rounded up.
Rect rectRound(const Rect& r);

// Fitting w × h into a max × max box without enlarging: k = min(1, max / max(w, h)),
// w' = max(1, round(w·k)), h' = max(1, round(h·k)).
struct Fit {
  int w = 1;
  int h = 1;
  double k = 1;
};
Fit fitInto(double w, double h, double max);

}  // namespace kindra
