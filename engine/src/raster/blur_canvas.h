#pragma once
// Gaussian blur of a whole surface.
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// Blurs premultiplied colour, so transparent pixels lend no colour to the edges. Sigma below 0.4
// (or NaN) gives a copy. Above sigma 8 the work happens on a copy shrunk by
// k = max(0.12, 6 / sigma) (high-quality resampling) with sigma · k, and the result is resampled
// back to the source's size. Where the blurred alpha is 0.01 or less a pixel keeps its colour.
Result<Surface> blurCanvas(const Surface& source, double sigma);

}  // namespace kindra
