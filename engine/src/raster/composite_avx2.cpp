// The fixed-point compositing kernels over AVX2, sixteen pixels per step. This file alone is
// compiled with -mavx2 (see CMakeLists.txt); composite.cpp calls in only when the CPU has AVX2.
// Results are the 128-bit kernels' bytes exactly: the same integer operations lane by lane and
// the same correctly rounded float quotient for the unpremultiply.
#include "raster/composite.h"

#if KINDRA_AVX2_DISPATCH
#ifndef __AVX2__
#error "composite_avx2.cpp must be compiled with -mavx2"
#endif

#include "raster/composite_fixed.h"
#include "raster/simd_avx2.h"

namespace kindra::detail {

void compositeStraightAvx2(CompositeOp op, const std::uint8_t* src, unsigned alpha, std::uint8_t* dst, int n) {
  fixedStraight<simd::AvxU16x16>(op, src, alpha, dst, n);
}

void compositePremulAvx2(CompositeOp op, const std::uint8_t* src, std::uint8_t* dst, int n) {
  fixedPremul<simd::AvxU16x16>(op, src, dst, n);
}

}  // namespace kindra::detail

#endif
