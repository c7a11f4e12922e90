#pragma once
// Resampled copies of a surface.
#include <string_view>

#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// A copy of `source` drawn into a new max(1, round(w)) × max(1, round(h)) surface. Quality
// "none" samples the nearest pixel; "low", "medium" and "high" are the drawing context's
// smoothing qualities, and any other text leaves the context's default ("low").
Result<Surface> scaledCanvas(const Surface& source, double w, double h, std::string_view quality = "high");

}  // namespace kindra
