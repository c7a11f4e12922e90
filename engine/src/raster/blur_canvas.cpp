/*
 * Blurs a whole surface in place by running a box-blur row driver over it three times, which
 * approximates a Gaussian. A fetch callback turns each straight RGBA8 row into premultiplied
 * floats, and an emit callback writes the blurred floats back into the same row as straight bytes.
 * Both callbacks share one Work record holding the surface and its width. Large sigmas are blurred
 * on a shrunken copy that is then scaled back up.
 */
#include "raster/blur_canvas.h"

#include <algorithm>
#include <cmath>

#include "base/blur.h"
#include "raster/scale.h"

namespace kindra {

namespace {

struct Work {
  Surface* surface;
  int w;
};

// Straight RGBA8 → premultiplied float (colour × alpha / 255, alpha as it is).
void fetchPremultiplied(void* ctx, int y, float* out) {
  const auto* work = static_cast<const Work*>(ctx);
  const std::uint8_t* p = work->surface->row(y);
  for (int x = 0; x < work->w; ++x, p += 4, out += 4) {
    const double a = p[3] / 255.0;
    out[0] = float(p[0] * a);
    out[1] = float(p[1] * a);
    out[2] = float(p[2] * a);
    out[3] = float(p[3]);
  }
}

// Rounds half away from zero like the surface's float writes; v + 0.5 is exact across 0…255.
inline std::uint8_t toByte(double v) { return v >= 255.0 ? 255 : v > 0.0 ? std::uint8_t(v + 0.5) : 0; }

// Blurred premultiplied float → straight RGBA8 in place of the row it came from.
void emitStraight(void* ctx, int y, const float* in) {
  auto* work = static_cast<Work*>(ctx);
  std::uint8_t* p = work->surface->writableRow(y);
  for (int x = 0; x < work->w; ++x, p += 4, in += 4) {
    const float a = in[3];
    p[3] = toByte(a);
    if (a > 0.01f) {
      const double k = 255.0 / a;
      p[0] = toByte(in[0] * k);
      p[1] = toByte(in[1] * k);
      p[2] = toByte(in[2] * k);
    }
  }
}

}  // namespace

Result<Surface> blurCanvas(const Surface& source, double sigma) {
  // The negated test also sends NaN to the copy path.
  if (!(sigma >= 0.4)) return source;
  // For example, sigma 20 gives k = 0.3 and a working sigma of 6, while sigma 100 hits the floor k
  // = 0.12 and works at sigma 12.
  const double k = sigma > 8 ? std::max(0.12, 6 / sigma) : 1.0;
  const int w = source.width(), h = source.height();
  Surface work = source;
  if (k < 1) {
    auto small = scaledCanvas(source, std::max(1.0, std::round(w * k)), std::max(1.0, std::round(h * k)), "high");
    if (!small.ok()) return small;
    work = std::move(small).value();
  }
  const double s = sigma * k;
  // When k < 1 the working sigma is always at least 6, so this test only fails for sigma in [0.4,
  // 0.5), which returns an unblurred copy.
  if (s >= 0.5) {
    const Status writable = work.beginWrite(0, work.height());
    if (!writable.ok()) return writable;
    Work io{&work, work.width()};
    const Status blurred =
        boxBlurRows(work.width(), work.height(), 4, gaussRadius(s), 3, fetchPremultiplied, &io, emitStraight, &io);
    if (!blurred.ok()) return blurred;
  }
  if (k < 1) return scaledCanvas(work, w, h, "high");
  return work;
}

}  // namespace kindra
