#pragma once
// Compositing kernels: combine a run of source pixels with a run of destination pixels (straight
// RGBA8) under one composite operation, in place. Every KernelPath gives identical bytes:
// Simd uses the widest vectors the CPU has (AVX2 natively when present), Simd128 keeps to 128-bit
// vectors (SSE2, or WebAssembly SIMD), and Scalar runs the very same arithmetic without vector
// instructions. The last two exist for testing and as references.
//
// Source-over, the Porter-Duff operators and the separable blend modes with polynomial formulas
// (multiply, screen, overlay, darken, lighten, hard-light, difference, exclusion) run in 16-bit
// fixed point, eight pixels per step, with the arithmetic of Chromium's 8-bit canvas: both sides
// premultiplied to 8 bits with exact rounding, global alpha quantised to 8 bits, every product
// divided by 255 as (v + 255) >> 8, and the result turned back to straight alpha exactly
// (round(c·255/a), halves up) by a float quotient rounded to nearest (simd.h). Colour-dodge,
// colour-burn and soft-light (which divide or take square roots) run in float four pixels at a
// time, and the non-separable blend modes (hue, saturation, color, luminosity) per pixel.
//
// A result with alpha 0 is (0,0,0,0). For operations that only touch pixels under the source
// (everything but those affectsWholeCanvas() lists), a pixel where the source is fully
// transparent is left exactly as it was, and an opaque source-over at global alpha 1 is a copy.
#include <cstdint>

#include "raster/composite_op.h"

namespace kindra {

enum class KernelPath { Simd, Simd128, Scalar };

// Premultiplied RGBA8 source pixels (colour ≤ alpha), global alpha and coverage already applied.
void compositePremul(CompositeOp op, const std::uint8_t* src, std::uint8_t* dst, int count,
                     KernelPath path = KernelPath::Simd);

// Straight RGBA8 source whose alpha is multiplied by `alpha` (0…1: global alpha × coverage).
void compositeStraight(CompositeOp op, const std::uint8_t* src, float alpha, std::uint8_t* dst, int count,
                       KernelPath path = KernelPath::Simd);

// The kernels' exact unpremultiply for one channel: round(c·255/a) with halves rounded up, for
// 0 ≤ c ≤ a ≤ 255; 0 when a is 0.
std::uint8_t unpremultiply(unsigned c, unsigned a);

// B(Cb, Cs) of a separable blend mode on straight colour in 0…1: multiply, screen, overlay,
// hard-light, darken, lighten, difference, exclusion, colour-dodge, colour-burn and soft-light;
// Cs for any other operation. For callers that composite above 8 bits.
float blendSeparable(CompositeOp op, float cb, float cs);

// Premultiplies with exact rounding: round(c·a/255).
inline std::uint8_t premultiply(unsigned c, unsigned a) {
  const unsigned t = c * a + 128;
  return std::uint8_t((t + (t >> 8)) >> 8);
}

}  // namespace kindra
