#pragma once
// The Gaussian blur of a canvas shadow: a single-channel float plane, transparent (0) beyond its
// edges, blurred with standard deviation sigma (shadowBlur / 2).
//
// As in Skia, which draws Chromium's canvas shadows: below sigma 2 a sampled Gaussian kernel of
// radius ⌈3σ⌉ (normalised to sum 1); from sigma 2 three box passes whose window
// d = ⌊σ·3·√(2π)/4 + ½⌋ is the one the SVG and CSS filter specifications give (for even d two
// passes of d off-centre by half a pixel either way and one of d + 1). Sigma is held to
// kMaxShadowSigma, as Skia holds its mask blurs: a larger shadowBlur draws as that one, and the
// margin (and with it the memory a shadow needs) stays bounded whatever number the page sends.
#include "raster/result.h"

namespace kindra {

inline constexpr double kMaxShadowSigma = 128;

// Blurs `plane` (w × h, row-major) in place. Content must keep `shadowBlurMargin(sigma)` pixels
// from the edges for nothing to be cut off. Fails only when memory runs out.
Status shadowBlur(float* plane, int w, int h, double sigma);
// How far the blur spreads a pixel: at most 362, at kMaxShadowSigma.
int shadowBlurMargin(double sigma);

}  // namespace kindra
