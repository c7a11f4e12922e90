#pragma once
// Box and approximate-Gaussian blurs of float planes.
//
// A box pass of radius r replaces each value by the mean of the 2r + 1 values around it, with
// coordinates clamped to the plane (the edge value repeats outwards); a blur is a horizontal box
// pass followed by a vertical one. Horizontal and vertical passes act on different axes and
// commute, so n blurs are computed as n horizontal passes over each row followed by n vertical
// passes, streamed row by row through small ring buffers: memory stays at a few rows per pass
// and every row is touched while it is in cache. Running sums are kept in double, so the order
// of passes changes nothing that survives the float result.
#include <cstddef>

#include "base/plane.h"
#include "raster/result.h"

namespace kindra {

// Box blur of radius max(0, round(r)) from `src` into `out` (both w × h, row-major; they may be
// the same plane). A radius below 1 copies. Fails only when memory runs out.
Status boxBlur1(const float* src, int w, int h, double r, float* out);
// Approximate Gaussian in place: three box blurs of radius max(1, round(0.9·sigma));
// sigma below 0.5 leaves the plane as it is.
Status gauss1(float* plane, int w, int h, double sigma);
Status gauss1(FloatPlane& plane, double sigma);

// The streaming engine behind both, for callers that keep `channels` interleaved values per
// pixel (1…4) and convert rows on the way in and out. `fetch(ctx, y, row)` must fill row y
// (w·channels floats); it is called once per row, for y = 0, 1, 2, … in order. `emit(ctx, y,
// row)` receives the blurred row y, also in order, and only after every row ≤ y was fetched, so
// emitting into the fetched storage is safe. At most 8 passes.
using BlurFetch = void (*)(void* ctx, int y, float* row);
using BlurEmit = void (*)(void* ctx, int y, const float* row);
Status boxBlurRows(int w, int h, int channels, int radius, int passes, BlurFetch fetch, void* fetchCtx,
                   BlurEmit emit, void* emitCtx);

// The box radius gauss1 uses for `sigma`.
int gaussRadius(double sigma);

}  // namespace kindra
