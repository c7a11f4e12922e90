#pragma once
// Distance from each pixel inside a shape to the nearest pixel outside it, by a two-pass
// chamfer transform (steps 1 orthogonally and 1.4142 diagonally).
#include <cstdint>
#include <span>

#include "base/plane.h"
#include "raster/result.h"

namespace kindra {

// `alpha` holds w × h values, row-major. A pixel is outside when its alpha is below 128 (its
// distance is 0); inside pixels get their distance, at most `cap` (a cap below 0 or NaN counts
// as 0). With `border` set the world beyond the image counts as outside, so border pixels are at
// most 1; without it the shape continues past the edge. Fails on a bad size or when memory runs
// out.
Result<FloatPlane> chamfer(std::span<const std::uint8_t> alpha, int w, int h, double cap, bool border = true);
// The same into `out`, whose memory is reused when it already has the size (repeated maps of
// a large layer then skip allocating and first-touching tens of megabytes).
Status chamfer(std::span<const std::uint8_t> alpha, int w, int h, double cap, bool border, FloatPlane& out);

}  // namespace kindra
