/*
 * Blurs a single-channel float plane in place, separably: every row and then every column goes
 * through the same pass lambda, which uses one normalised Gaussian kernel pass below sigma 2 and
 * three box passes of boxWindow's width from sigma 2. Both public functions first clamp sigma
 * through heldSigma, so the margin always matches the blur actually drawn.
 */
#include "raster/shadow_blur.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "raster/buffer.h"

namespace kindra {
namespace {

// NaN and negative: no blur.
double heldSigma(double sigma) { return sigma > 0 ? std::min(sigma, kMaxShadowSigma) : 0.0; }

int boxWindow(double sigma) {
  // For example, sigma 2 gives floor(2 · 1.87997 + 0.5) = floor(4.26) = 4, an even window.
  return std::max(1, int(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5)));
}

// One box pass over `n` values spaced `step` apart: out[i] = Σ in[i − lo … i + hi] / (lo + hi + 1),
// zero beyond the ends. `tmp` holds n values.
void boxPass(float* v, int n, std::ptrdiff_t step, int lo, int hi, float* tmp) {
  const float k = 1.0f / float(lo + hi + 1);
  for (int i = 0; i < n; ++i) tmp[i] = v[i * step];
  double sum = 0;
  // Starting window for i = 0: the values to its left are zero, and hi is clamped when it is past
  // the end.
  for (int i = 0; i <= std::min(hi, n - 1); ++i) sum += tmp[i];
  for (int i = 0; i < n; ++i) {
    v[i * step] = float(sum) * k;
    // Slides the window for i + 1 by adding the value that enters on the right and dropping the
    // one that leaves on the left.
    const int add = i + hi + 1, drop = i - lo;
    if (add < n) sum += tmp[add];
    if (drop >= 0) sum -= tmp[drop];
  }
}

// `kernel` holds 2r + 1 weights.
void kernelPass(float* v, int n, std::ptrdiff_t step, const float* kernel, int r, float* tmp) {
  // Copies the line first, because v is overwritten while later outputs still read the original
  // values.
  for (int i = 0; i < n; ++i) tmp[i] = v[i * step];
  for (int i = 0; i < n; ++i) {
    float acc = 0;
    const int from = std::max(0, i - r), to = std::min(n - 1, i + r);
    for (int j = from; j <= to; ++j) acc += tmp[j] * kernel[j - i + r];
    v[i * step] = acc;
  }
}

}  // namespace

int shadowBlurMargin(double sigma) {
  sigma = heldSigma(sigma);
  if (!(sigma > 0)) return 0;
  if (sigma < 2) return int(std::ceil(3 * sigma));
  const int d = boxWindow(sigma);
  // For sigma 2, d = 4 gives 3 · 2 + 2 = 8.
  return 3 * (d / 2) + 2;
}

Status shadowBlur(float* plane, int w, int h, double sigma) {
  sigma = heldSigma(sigma);
  if (!(sigma > 0) || w <= 0 || h <= 0) return {};
  // Below sigma 2 the radius is at most 6.
  const int r = sigma < 2 ? int(std::ceil(3 * sigma)) : 0;
  // 13 = 2 · 6 + 1, the widest kernel, since r ≤ 6 below sigma 2.
  float kernel[13];
  if (sigma < 2) {
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += kernel[i + r] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (int i = 0; i <= 2 * r; ++i) kernel[i] = float(kernel[i] / sum);
  }
  Buffer<float> tmp;
  // One scratch line, long enough for a row or a column, is shared by every pass.
  if (!tmp.resize(std::size_t(std::max(w, h)))) return Status::failure("There is not enough memory to draw this shadow.");
  auto passes = [&](float* v, int n, std::ptrdiff_t step) {
    if (sigma < 2) return kernelPass(v, n, step, kernel, r, tmp.data());
    const int d = boxWindow(sigma);
    if (d % 2 == 1) {
      for (int i = 0; i < 3; ++i) boxPass(v, n, step, d / 2, d / 2, tmp.data());
    } else {
      boxPass(v, n, step, d / 2, d / 2 - 1, tmp.data());
      boxPass(v, n, step, d / 2 - 1, d / 2, tmp.data());
      boxPass(v, n, step, d / 2, d / 2, tmp.data());
    }
  };
  for (int y = 0; y < h; ++y) passes(plane + std::size_t(y) * w, w, 1);
  for (int x = 0; x < w; ++x) passes(plane + x, h, w);
  return {};
}

}  // namespace kindra
