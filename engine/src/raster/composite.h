#pragma once
// Compositing kernels: combine a run of source pixels with a run of destination pixels (straight
// RGBA8) under one composite operation, in place. Source-over, the Porter-Duff operators and the
// separable blend modes run four pixels at a time in SIMD; the non-separable blend modes (hue,
// saturation, color, luminosity) run per pixel. KernelPath::Scalar runs the very same arithmetic
// without vector instructions and gives identical bytes; it exists for testing and as a reference.
//
// Arithmetic is float, per pixel: the destination is premultiplied, combined with the
// premultiplied source, and divided back to straight alpha, rounding half up. A destination
// pixel whose result has alpha 0 becomes (0,0,0,0). For operations that only touch pixels under
// the source (everything but those affectsWholeCanvas() lists), a pixel where the source is
// fully transparent is left exactly as it was.
#include <cstdint>

#include "raster/composite_op.h"

namespace kindra {

enum class KernelPath { Simd, Scalar };

// Premultiplied source pixels, one array per channel, every channel in 0…255 (alpha too).
struct PremulSpan {
  const float* r;
  const float* g;
  const float* b;
  const float* a;
};

void compositePremul(CompositeOp op, const PremulSpan& src, std::uint8_t* dst, int count,
                     KernelPath path = KernelPath::Simd);

// Straight RGBA8 source whose alpha is multiplied by `alpha` (0…1: global alpha × coverage).
void compositeStraight(CompositeOp op, const std::uint8_t* src, float alpha, std::uint8_t* dst, int count,
                       KernelPath path = KernelPath::Simd);

}  // namespace kindra
