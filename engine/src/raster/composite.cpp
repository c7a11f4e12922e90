#include "raster/composite.h"

#include <algorithm>
#include <cstring>

#include "raster/composite_fixed.h"
#include "raster/simd.h"

namespace kindra {

#if KINDRA_AVX2_DISPATCH
namespace detail {
// composite_avx2.cpp, built with -mavx2.
void compositeStraightAvx2(CompositeOp op, const std::uint8_t* src, unsigned alpha, std::uint8_t* dst, int n);
void compositePremulAvx2(CompositeOp op, const std::uint8_t* src, std::uint8_t* dst, int n);
}  // namespace detail
#endif

namespace {

using simd::ScalarF4;
using simd::ScalarU16x8;
using simd::SimdF4;
using simd::SimdU16x8;

// ---- Float kernels ----

// Four source pixels: premultiplied colour and alpha in 0…255, and, for the blend modes that
// need it, the straight colour in 0…1.
template <class V>
struct Source4 {
  V r, g, b, a;
  V cr, cg, cb;
};

// B(Cb, Cs) of the separable blend modes that divide or take square roots.
template <class V, CompositeOp op>
V blendChannel(V cb, V cs) {
  const V one = V::splat(1.0f), half = V::splat(0.5f), two = V::splat(2.0f), zero = V::splat(0.0f);
  if constexpr (op == CompositeOp::ColorDodge) {
    const V q = min(one, cb / (one - cs));
    return V::select(cb == zero, zero, V::select(cs == one, one, q));
  } else if constexpr (op == CompositeOp::ColorBurn) {
    const V q = one - min(one, (one - cb) / cs);
    return V::select(cb == one, one, V::select(cs == zero, zero, q));
  } else {  // SoftLight
    const V lowCb = ((V::splat(16.0f) * cb - V::splat(12.0f)) * cb + V::splat(4.0f)) * cb;
    const V d = V::select(cb <= V::splat(0.25f), lowCb, sqrt(cb));
    const V s2 = two * cs;
    const V low = cb - (one - s2) * cb * (one - cb);
    const V high = cb + (s2 - one) * (d - cb);
    return V::select(cs <= half, low, high);
  }
}

// Composites four source pixels onto the four destination pixels at `d` with one of the
// separable blends that blendChannel() computes. Arithmetic is float, per pixel: the destination
// is premultiplied, combined with the premultiplied source, and divided back to straight alpha,
// rounding half up.
template <class V, CompositeOp op>
inline void composite4(const Source4<V>& s, std::uint8_t* d) {
  V dr, dg, db, dA;
  V::loadPixels(d, dr, dg, db, dA);
  const V k = V::splat(1.0f / 255.0f), one = V::splat(1.0f), c255 = V::splat(255.0f);
  const V sa = s.a * k, da = dA * k;
  const V isa = one - sa, ida = one - da;
  // Cr = (1 − αb)·Cs + αb·B(Cb, Cs), composited source-over. In premultiplied terms:
  // S·(1 − αb) + D·(1 − αs) + αs·αb·B.
  const V rA = s.a + dA * isa;
  auto channel = [&](V sc, V dc, V cs) { return sc * ida + dc * da * isa + s.a * da * blendChannel<V, op>(dc * k, cs); };
  const V rr = channel(s.r, dr, s.cr), rg = channel(s.g, dg, s.cg), rb = channel(s.b, db, s.cb);
  // Back to straight alpha; a result that rounds to alpha 0 is (0,0,0,0).
  const V visible = V::splat(0.5f) <= rA;
  const V inv = V::select(visible, c255 / rA, V::splat(0.0f));
  V outR = rr * inv, outG = rg * inv, outB = rb * inv, outA = rA;
  const V untouched = s.a == V::splat(0.0f);
  if (!V::none(untouched)) {
    outR = V::select(untouched, dr, outR);
    outG = V::select(untouched, dg, outG);
    outB = V::select(untouched, db, outB);
    outA = V::select(untouched, dA, outA);
  }
  V::storePixels(d, outR, outG, outB, outA);
}

// ---- Non-separable blend modes, per pixel ----

struct Rgb {
  float r, g, b;
};
inline float lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
inline Rgb clipColor(Rgb c) {
  const float l = lum(c);
  const float n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  if (n < 0.0f) {
    const float s = l / (l - n);
    c = {l + (c.r - l) * s, l + (c.g - l) * s, l + (c.b - l) * s};
  }
  if (x > 1.0f) {
    const float s = (1.0f - l) / (x - l);
    c = {l + (c.r - l) * s, l + (c.g - l) * s, l + (c.b - l) * s};
  }
  return c;
}
inline Rgb setLum(Rgb c, float l) {
  const float d = l - lum(c);
  return clipColor({c.r + d, c.g + d, c.b + d});
}
inline float sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
inline Rgb setSat(Rgb c, float s) {
  float* ch[3] = {&c.r, &c.g, &c.b};
  std::sort(ch, ch + 3, [](const float* a, const float* b) { return *a < *b; });
  float &lo = *ch[0], &mid = *ch[1], &hi = *ch[2];
  if (hi > lo) {
    mid = (mid - lo) * s / (hi - lo);
    hi = s;
  } else {
    mid = hi = 0.0f;
  }
  lo = 0.0f;
  return c;
}

void compositeNonSeparable(CompositeOp op, float sr, float sg, float sb, float sA, std::uint8_t* d) {
  if (sA == 0.0f) return;
  const float k = 1.0f / 255.0f;
  const float sa = sA * k, da = d[3] * k;
  const Rgb cs{sr / sA, sg / sA, sb / sA};
  const Rgb cb{d[0] * k, d[1] * k, d[2] * k};
  Rgb b;
  switch (op) {
    case CompositeOp::Hue: b = setLum(setSat(cs, sat(cb)), lum(cb)); break;
    case CompositeOp::Saturation: b = setLum(setSat(cb, sat(cs)), lum(cb)); break;
    case CompositeOp::Color: b = setLum(cs, lum(cb)); break;
    default: b = setLum(cb, lum(cs)); break;  // Luminosity
  }
  const float isa = 1.0f - sa, ida = 1.0f - da, w = sA * da;
  const float rA = sA + d[3] * isa;
  const float out[3] = {sr * ida + d[0] * da * isa + w * b.r, sg * ida + d[1] * da * isa + w * b.g,
                        sb * ida + d[2] * da * isa + w * b.b};
  const float inv = rA >= 0.5f ? 255.0f / rA : 0.0f;
  for (int c = 0; c < 3; ++c) d[c] = ScalarF4::toByte(out[c] * inv);
  d[3] = ScalarF4::toByte(rA);
}

// ---- Span drivers ----

// Four premultiplied RGBA8 pixels, with the straight colour the blends need.
template <class V>
inline Source4<V> premulSource(const std::uint8_t* p) {
  Source4<V> s;
  V::loadPixels(p, s.r, s.g, s.b, s.a);
  const V zero = V::splat(0.0f);
  const V has = zero < s.a;
  s.cr = V::select(has, s.r / s.a, zero);
  s.cg = V::select(has, s.g / s.a, zero);
  s.cb = V::select(has, s.b / s.a, zero);
  return s;
}

template <class V>
inline Source4<V> straightSource(const std::uint8_t* p, V alpha) {
  Source4<V> s;
  V cr, cg, cb, ca;
  V::loadPixels(p, cr, cg, cb, ca);
  const V k = V::splat(1.0f / 255.0f);
  s.a = ca * alpha;
  const V sa = s.a * k;
  s.r = cr * sa, s.g = cg * sa, s.b = cb * sa;
  s.cr = cr * k, s.cg = cg * k, s.cb = cb * k;
  return s;
}

// Runs `step(src, dst)` over whole groups of four, then once over a zero-padded copy of the rest.
template <class Step>
inline void groupsOf4(const std::uint8_t* src, std::uint8_t* dst, int n, Step step) {
  int i = 0;
  for (; i + 4 <= n; i += 4) step(src + std::size_t(i) * 4, dst + std::size_t(i) * 4);
  if (i < n) {
    std::uint8_t s[16] = {}, d[16] = {};
    const std::size_t bytes = std::size_t(n - i) * 4;
    std::memcpy(s, src + std::size_t(i) * 4, bytes);
    std::memcpy(d, dst + std::size_t(i) * 4, bytes);
    step(s, d);
    std::memcpy(dst + std::size_t(i) * 4, d, bytes);
  }
}

template <class V, CompositeOp op>
void floatPremulSpan(const std::uint8_t* src, std::uint8_t* dst, int n) {
  groupsOf4(src, dst, n, [](const std::uint8_t* sp, std::uint8_t* dp) {
    std::uint32_t w[4];
    std::memcpy(w, sp, 16);
    if (((w[0] | w[1] | w[2] | w[3]) >> 24) == 0) return;
    composite4<V, op>(premulSource<V>(sp), dp);
  });
}

template <class V, CompositeOp op>
void floatStraightSpan(const std::uint8_t* src, float alpha, std::uint8_t* dst, int n) {
  const V va = V::splat(alpha);
  groupsOf4(src, dst, n, [&](const std::uint8_t* sp, std::uint8_t* dp) {
    std::uint32_t w[4];
    std::memcpy(w, sp, 16);
    if (((w[0] | w[1] | w[2] | w[3]) >> 24) == 0) return;
    composite4<V, op>(straightSource<V>(sp, va), dp);
  });
}

template <class F4, class U8>
void dispatchPremul(CompositeOp op, const std::uint8_t* s, std::uint8_t* d, int n) {
  using O = CompositeOp;
  if (isFixedPoint(op)) return fixedPremul<U8>(op, s, d, n);
  switch (op) {
    case O::ColorDodge: return floatPremulSpan<F4, O::ColorDodge>(s, d, n);
    case O::ColorBurn: return floatPremulSpan<F4, O::ColorBurn>(s, d, n);
    case O::SoftLight: return floatPremulSpan<F4, O::SoftLight>(s, d, n);
    default:
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = s + std::size_t(i) * 4;
        compositeNonSeparable(op, p[0], p[1], p[2], p[3], d + std::size_t(i) * 4);
      }
  }
}

inline unsigned quantiseAlpha(float alpha) { return unsigned(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f); }

template <class F4, class U8>
void dispatchStraight(CompositeOp op, const std::uint8_t* s, float alpha, std::uint8_t* d, int n) {
  using O = CompositeOp;
  if (isFixedPoint(op)) return fixedStraight<U8>(op, s, quantiseAlpha(alpha), d, n);
  switch (op) {
    case O::ColorDodge: return floatStraightSpan<F4, O::ColorDodge>(s, alpha, d, n);
    case O::ColorBurn: return floatStraightSpan<F4, O::ColorBurn>(s, alpha, d, n);
    case O::SoftLight: return floatStraightSpan<F4, O::SoftLight>(s, alpha, d, n);
    default:
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = s + std::size_t(i) * 4;
        const float a = p[3] * alpha, f = a * (1.0f / 255.0f);
        compositeNonSeparable(op, p[0] * f, p[1] * f, p[2] * f, a, d + std::size_t(i) * 4);
      }
  }
}

#if KINDRA_AVX2_DISPATCH
bool hasAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

}  // namespace

void compositePremul(CompositeOp op, const std::uint8_t* src, std::uint8_t* dst, int count, KernelPath path) {
  if (count <= 0) return;
#if KINDRA_AVX2_DISPATCH
  if (path == KernelPath::Simd && isFixedPoint(op) && hasAvx2())
    return detail::compositePremulAvx2(op, src, dst, count);
#endif
  if (path != KernelPath::Scalar)
    dispatchPremul<SimdF4, SimdU16x8>(op, src, dst, count);
  else
    dispatchPremul<ScalarF4, ScalarU16x8>(op, src, dst, count);
}

void compositeStraight(CompositeOp op, const std::uint8_t* src, float alpha, std::uint8_t* dst, int count,
                       KernelPath path) {
  if (count <= 0) return;
#if KINDRA_AVX2_DISPATCH
  if (path == KernelPath::Simd && isFixedPoint(op) && hasAvx2())
    return detail::compositeStraightAvx2(op, src, quantiseAlpha(alpha), dst, count);
#endif
  if (path != KernelPath::Scalar)
    dispatchStraight<SimdF4, SimdU16x8>(op, src, alpha, dst, count);
  else
    dispatchStraight<ScalarF4, ScalarU16x8>(op, src, alpha, dst, count);
}

std::uint8_t unpremultiply(unsigned c, unsigned a) {
  const float r = simd::kRecipNumerator / float(a > 1 ? a : 1);
  return std::uint8_t(std::int32_t(float(255 * c + (a >> 1)) * r));
}

}  // namespace kindra
