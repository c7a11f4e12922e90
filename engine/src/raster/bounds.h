#pragma once
// Where a surface has content.
#include <optional>

#include "base/geometry.h"
#include "raster/surface.h"

namespace kindra {

// The smallest rectangle holding every pixel whose alpha is above `threshold`, or nothing when
// there is none.
std::optional<IntRect> alphaBounds(const Surface& surface, int threshold = 0);

inline Rect toRect(const IntRect& r) { return Rect{double(r.x), double(r.y), double(r.width), double(r.height)}; }

}  // namespace kindra
