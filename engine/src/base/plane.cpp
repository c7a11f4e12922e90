/*
 * Checks the requested size against the surface caps, then allocates through tryAlloc, so a failed
 * allocation becomes an error status.
 */
#include "base/plane.h"

#include <algorithm>
#include <string>

#include "raster/surface.h"

namespace kindra {

Result<FloatPlane> FloatPlane::make(int w, int h, bool zeroed) {
  const std::string dims = std::to_string(w) + " × " + std::to_string(h);
  // The area is multiplied in 64 bits, so 30000 × 30000 cannot overflow int.
  if (w < 1 || h < 1 || w > kMaxSurfaceSide || h > kMaxSurfaceSide ||
      std::int64_t{w} * h > kMaxSurfaceArea)
    return Status::failure("A working plane of " + dims + " values is outside the size limits.");
  FloatPlane p;
  p.w = w;
  p.h = h;
  p.data = tryAlloc<float>(p.size());
  if (!p.data) return Status::failure("There is not enough memory for a working plane of " + dims + " values.");
  if (zeroed) std::fill_n(p.data.get(), p.size(), 0.0f);
  return p;
}

}  // namespace kindra
