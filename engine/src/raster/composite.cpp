#include "raster/composite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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
//
// These run on premultiplied colour in float, as Chromium does: the inputs are first rounded to the
// premultiplied bytes Chromium's canvases hold, the result is rounded to premultiplied bytes and
// only then made straight again, so what is stored is what a Chromium canvas would read back.
// Scaled by αs·αb, each blend B(Cb, Cs) is the same construction on premultiplied values: SetSat
// and SetLum commute with scaling, and ClipColor's upper bound becomes αs·αb.

struct Rgb {
  float r, g, b;
};
inline float lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
inline float sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
inline unsigned premultiplied(unsigned c, unsigned a) {
  const unsigned t = c * a + 128;
  return (t + (t >> 8)) >> 8;  // round(c·a/255)
}
inline Rgb scaled(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// Brings a colour with luminosity l back into 0…limit, keeping l and the hue.
inline Rgb clipColor(Rgb c, float limit) {
  const float l = lum(c);
  const float n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  auto toward = [&](float s) { return Rgb{l + (c.r - l) * s, l + (c.g - l) * s, l + (c.b - l) * s}; };
  if (n < 0.0f && l > n) c = toward(l / (l - n));
  if (x > limit && x > l) c = toward((limit - l) / (x - l));
  return {std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f)};
}
inline Rgb setLum(Rgb c, float l, float limit) {
  const float d = l - lum(c);
  return clipColor({c.r + d, c.g + d, c.b + d}, limit);
}
inline Rgb setSat(Rgb c, float s) {
  const float lo = std::min({c.r, c.g, c.b}), range = std::max({c.r, c.g, c.b}) - lo;
  if (range <= 0.0f) return {0.0f, 0.0f, 0.0f};
  const float k = s / range;
  return {(c.r - lo) * k, (c.g - lo) * k, (c.b - lo) * k};
}

// Composites one premultiplied source pixel (colour and alpha in 0…1) onto the straight pixel at d.
void compositeNonSeparable(CompositeOp op, Rgb s, float sa, std::uint8_t* d) {
  if (sa <= 0.0f) return;
  const float k = 1.0f / 255.0f;
  const unsigned dA = d[3];
  const float da = dA * k;
  const Rgb p{premultiplied(d[0], dA) * k, premultiplied(d[1], dA) * k, premultiplied(d[2], dA) * k};
  const float both = sa * da;
  Rgb b;
  switch (op) {
    case CompositeOp::Hue: b = setLum(setSat(s, sat(p) * sa), lum(p) * sa, both); break;
    case CompositeOp::Saturation: b = setLum(setSat(p, sat(s) * da), lum(p) * sa, both); break;
    case CompositeOp::Color: b = setLum(scaled(s, da), lum(p) * sa, both); break;
    default: b = setLum(scaled(p, sa), lum(s) * da, both); break;  // Luminosity
  }
  const float isa = 1.0f - sa, ida = 1.0f - da;
  auto toByte = [](float v) { return unsigned(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  const unsigned ra = toByte(sa + da - both);
  if (ra == 0) return (void)std::memset(d, 0, 4);
  const unsigned out[3] = {toByte(s.r * ida + p.r * isa + b.r), toByte(s.g * ida + p.g * isa + b.g),
                           toByte(s.b * ida + p.b * isa + b.b)};
  for (int c = 0; c < 3; ++c) d[c] = std::uint8_t((std::min(out[c], ra) * 255 * 2 + ra) / (2 * ra));
  d[3] = std::uint8_t(ra);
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
        const float k = 1.0f / 255.0f;
        compositeNonSeparable(op, {p[0] * k, p[1] * k, p[2] * k}, p[3] * k, d + std::size_t(i) * 4);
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
        // Premultiplied to bytes as a canvas holds them, then scaled by the global alpha.
        const unsigned a = p[3];
        const float k = quantiseAlpha(alpha) / 255.0f / 255.0f;
        const Rgb s{premultiplied(p[0], a) * k, premultiplied(p[1], a) * k, premultiplied(p[2], a) * k};
        compositeNonSeparable(op, s, a * k, d + std::size_t(i) * 4);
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

float blendSeparable(CompositeOp op, float cb, float cs) {
  auto viaKernel = [&](auto tag) {
    constexpr CompositeOp k = decltype(tag)::value;
    return blendChannel<ScalarF4, k>(ScalarF4::splat(cb), ScalarF4::splat(cs)).v[0];
  };
  auto hardLight = [](float b, float s) { return s <= 0.5f ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1); };
  switch (op) {
    case CompositeOp::Multiply: return cb * cs;
    case CompositeOp::Screen: return cb + cs - cb * cs;
    case CompositeOp::Overlay: return hardLight(cs, cb);
    case CompositeOp::HardLight: return hardLight(cb, cs);
    case CompositeOp::Darken: return std::min(cb, cs);
    case CompositeOp::Lighten: return std::max(cb, cs);
    case CompositeOp::Difference: return std::fabs(cb - cs);
    case CompositeOp::Exclusion: return cb + cs - 2 * cb * cs;
    case CompositeOp::ColorDodge: return viaKernel(std::integral_constant<CompositeOp, CompositeOp::ColorDodge>{});
    case CompositeOp::ColorBurn: return viaKernel(std::integral_constant<CompositeOp, CompositeOp::ColorBurn>{});
    case CompositeOp::SoftLight: return viaKernel(std::integral_constant<CompositeOp, CompositeOp::SoftLight>{});
    default: return cs;
  }
}

}  // namespace kindra
