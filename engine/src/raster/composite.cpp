#include "raster/composite.h"

#include <algorithm>
#include <cstring>

#include "raster/simd.h"

namespace kindra {
namespace {

using simd::ScalarF4;
using simd::SimdF4;

// Four source pixels: premultiplied colour and alpha in 0…255, and, for the blend modes that
// need it, the straight colour in 0…1.
template <class V>
struct Source4 {
  V r, g, b, a;
  V cr, cg, cb;
};

constexpr bool needsStraight(CompositeOp op) {
  return op == CompositeOp::Overlay || op == CompositeOp::ColorDodge || op == CompositeOp::ColorBurn ||
         op == CompositeOp::HardLight || op == CompositeOp::SoftLight;
}

// B(Cb, Cs) of the separable blend modes that are not linear in premultiplied colour.
template <class V, CompositeOp op>
V blendChannel(V cb, V cs) {
  const V one = V::splat(1.0f), half = V::splat(0.5f), two = V::splat(2.0f), zero = V::splat(0.0f);
  if constexpr (op == CompositeOp::HardLight || op == CompositeOp::Overlay) {
    // Overlay is hard-light with the layers swapped.
    const V s = op == CompositeOp::HardLight ? cs : cb;
    const V b = op == CompositeOp::HardLight ? cb : cs;
    const V s2 = two * s;
    const V s21 = s2 - one;
    return V::select(s <= half, b * s2, b + s21 - b * s21);
  } else if constexpr (op == CompositeOp::ColorDodge) {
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

// Composites four source pixels onto the four destination pixels at `d`.
template <class V, CompositeOp op>
inline void composite4(const Source4<V>& s, std::uint8_t* d) {
  V dr, dg, db, dA;
  V::loadPixels(d, dr, dg, db, dA);
  const V k = V::splat(1.0f / 255.0f), one = V::splat(1.0f), c255 = V::splat(255.0f);
  const V sa = s.a * k, da = dA * k;
  const V isa = one - sa, ida = one - da;
  const V pr = dr * da, pg = dg * da, pb = db * da;  // premultiplied destination
  V rr, rg, rb, rA;
  using O = CompositeOp;
  if constexpr (op == O::SourceOver) {
    rr = s.r + pr * isa, rg = s.g + pg * isa, rb = s.b + pb * isa, rA = s.a + dA * isa;
  } else if constexpr (op == O::SourceIn) {
    rr = s.r * da, rg = s.g * da, rb = s.b * da, rA = s.a * da;
  } else if constexpr (op == O::SourceOut) {
    rr = s.r * ida, rg = s.g * ida, rb = s.b * ida, rA = s.a * ida;
  } else if constexpr (op == O::SourceAtop) {
    rr = s.r * da + pr * isa, rg = s.g * da + pg * isa, rb = s.b * da + pb * isa, rA = dA;
  } else if constexpr (op == O::DestinationOver) {
    rr = pr + s.r * ida, rg = pg + s.g * ida, rb = pb + s.b * ida, rA = dA + s.a * ida;
  } else if constexpr (op == O::DestinationIn) {
    rr = pr * sa, rg = pg * sa, rb = pb * sa, rA = dA * sa;
  } else if constexpr (op == O::DestinationOut) {
    rr = pr * isa, rg = pg * isa, rb = pb * isa, rA = dA * isa;
  } else if constexpr (op == O::DestinationAtop) {
    rr = pr * sa + s.r * ida, rg = pg * sa + s.g * ida, rb = pb * sa + s.b * ida, rA = s.a;
  } else if constexpr (op == O::Lighter) {
    rr = min(s.r + pr, c255), rg = min(s.g + pg, c255), rb = min(s.b + pb, c255), rA = min(s.a + dA, c255);
  } else if constexpr (op == O::Copy) {
    rr = s.r, rg = s.g, rb = s.b, rA = s.a;
  } else if constexpr (op == O::Xor) {
    rr = s.r * ida + pr * isa, rg = s.g * ida + pg * isa, rb = s.b * ida + pb * isa;
    rA = s.a * ida + dA * isa;
  } else {
    // Blend modes: Cr = (1 − αb)·Cs + αb·B(Cb, Cs), composited source-over. In premultiplied
    // terms: S·(1 − αb) + D·(1 − αs) + αs·αb·B.
    rA = s.a + dA * isa;
    auto term = [&](V sc, V pc, V cs, V dc) -> V {
      if constexpr (op == O::Multiply) return sc * pc * k;
      else if constexpr (op == O::Screen) return sc * da + pc * sa - sc * pc * k;
      else if constexpr (op == O::Darken) return min(sc * da, pc * sa);
      else if constexpr (op == O::Lighten) return max(sc * da, pc * sa);
      else if constexpr (op == O::Difference) return abs(sc * da - pc * sa);
      else if constexpr (op == O::Exclusion) return sc * da + pc * sa - V::splat(2.0f) * sc * pc * k;
      else return s.a * da * blendChannel<V, op>(dc * k, cs);
    };
    rr = s.r * ida + pr * isa + term(s.r, pr, s.cr, dr);
    rg = s.g * ida + pg * isa + term(s.g, pg, s.cg, dg);
    rb = s.b * ida + pb * isa + term(s.b, pb, s.cb, db);
  }
  // Back to straight alpha; a result that rounds to alpha 0 is (0,0,0,0).
  const V visible = V::splat(0.5f) <= rA;
  const V inv = V::select(visible, c255 / rA, V::splat(0.0f));
  V outR = rr * inv, outG = rg * inv, outB = rb * inv, outA = rA;
  if constexpr (!affectsWholeCanvas(op)) {
    const V untouched = s.a == V::splat(0.0f);
    if (!V::none(untouched)) {
    outR = V::select(untouched, dr, outR);
    outG = V::select(untouched, dg, outG);
    outB = V::select(untouched, db, outB);
    outA = V::select(untouched, dA, outA);
    }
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

template <class V>
inline Source4<V> premulSource(const float* r, const float* g, const float* b, const float* a, bool straight) {
  Source4<V> s;
  s.r = V::load(r), s.g = V::load(g), s.b = V::load(b), s.a = V::load(a);
  if (straight) {
    const V zero = V::splat(0.0f);
    const V has = zero < s.a;
    s.cr = V::select(has, s.r / s.a, zero);
    s.cg = V::select(has, s.g / s.a, zero);
    s.cb = V::select(has, s.b / s.a, zero);
  }
  return s;
}

template <class V, CompositeOp op>
void premulSpan(const PremulSpan& src, std::uint8_t* dst, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Source4<V> s = premulSource<V>(src.r + i, src.g + i, src.b + i, src.a + i, needsStraight(op));
    if constexpr (!affectsWholeCanvas(op)) {
      if (V::all(s.a == V::splat(0.0f))) continue;
    }
    composite4<V, op>(s, dst + std::size_t(i) * 4);
  }
  if (i < n) {
    float r[4] = {}, g[4] = {}, b[4] = {}, a[4] = {};
    std::uint8_t d[16] = {};
    const int m = n - i;
    for (int j = 0; j < m; ++j) r[j] = src.r[i + j], g[j] = src.g[i + j], b[j] = src.b[i + j], a[j] = src.a[i + j];
    std::memcpy(d, dst + std::size_t(i) * 4, std::size_t(m) * 4);
    composite4<V, op>(premulSource<V>(r, g, b, a, needsStraight(op)), d);
    std::memcpy(dst + std::size_t(i) * 4, d, std::size_t(m) * 4);
  }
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

template <class V, CompositeOp op>
void straightSpan(const std::uint8_t* src, float alpha, std::uint8_t* dst, int n) {
  const V va = V::splat(alpha);
  const bool opaqueCopy = op == CompositeOp::SourceOver && alpha == 1.0f;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint8_t* sp = src + std::size_t(i) * 4;
    std::uint8_t* dp = dst + std::size_t(i) * 4;
    if constexpr (!affectsWholeCanvas(op)) {
      // Skips and copies give the bytes the full formula would.
      std::uint32_t w[4];
      std::memcpy(w, sp, 16);
      if (((w[0] | w[1] | w[2] | w[3]) >> 24) == 0) continue;
      if (opaqueCopy && (w[0] & w[1] & w[2] & w[3]) >> 24 == 0xff) {
        std::memcpy(dp, sp, 16);
        continue;
      }
    }
    composite4<V, op>(straightSource<V>(sp, va), dp);
  }
  if (i < n) {
    std::uint8_t s[16] = {}, d[16] = {};
    const std::size_t bytes = std::size_t(n - i) * 4;
    std::memcpy(s, src + std::size_t(i) * 4, bytes);
    std::memcpy(d, dst + std::size_t(i) * 4, bytes);
    composite4<V, op>(straightSource<V>(s, va), d);
    std::memcpy(dst + std::size_t(i) * 4, d, bytes);
  }
}

template <class V>
void dispatchPremul(CompositeOp op, const PremulSpan& s, std::uint8_t* d, int n) {
  using O = CompositeOp;
  switch (op) {
#define KINDRA_OP(NAME) \
  case O::NAME: return premulSpan<V, O::NAME>(s, d, n);
    KINDRA_OP(SourceOver) KINDRA_OP(SourceIn) KINDRA_OP(SourceOut) KINDRA_OP(SourceAtop)
    KINDRA_OP(DestinationOver) KINDRA_OP(DestinationIn) KINDRA_OP(DestinationOut) KINDRA_OP(DestinationAtop)
    KINDRA_OP(Lighter) KINDRA_OP(Copy) KINDRA_OP(Xor)
    KINDRA_OP(Multiply) KINDRA_OP(Screen) KINDRA_OP(Overlay) KINDRA_OP(Darken) KINDRA_OP(Lighten)
    KINDRA_OP(ColorDodge) KINDRA_OP(ColorBurn) KINDRA_OP(HardLight) KINDRA_OP(SoftLight)
    KINDRA_OP(Difference) KINDRA_OP(Exclusion)
#undef KINDRA_OP
    default:
      for (int i = 0; i < n; ++i) compositeNonSeparable(op, s.r[i], s.g[i], s.b[i], s.a[i], d + std::size_t(i) * 4);
  }
}

template <class V>
void dispatchStraight(CompositeOp op, const std::uint8_t* s, float alpha, std::uint8_t* d, int n) {
  using O = CompositeOp;
  switch (op) {
#define KINDRA_OP(NAME) \
  case O::NAME: return straightSpan<V, O::NAME>(s, alpha, d, n);
    KINDRA_OP(SourceOver) KINDRA_OP(SourceIn) KINDRA_OP(SourceOut) KINDRA_OP(SourceAtop)
    KINDRA_OP(DestinationOver) KINDRA_OP(DestinationIn) KINDRA_OP(DestinationOut) KINDRA_OP(DestinationAtop)
    KINDRA_OP(Lighter) KINDRA_OP(Copy) KINDRA_OP(Xor)
    KINDRA_OP(Multiply) KINDRA_OP(Screen) KINDRA_OP(Overlay) KINDRA_OP(Darken) KINDRA_OP(Lighten)
    KINDRA_OP(ColorDodge) KINDRA_OP(ColorBurn) KINDRA_OP(HardLight) KINDRA_OP(SoftLight)
    KINDRA_OP(Difference) KINDRA_OP(Exclusion)
#undef KINDRA_OP
    default:
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = s + std::size_t(i) * 4;
        const float a = p[3] * alpha, f = a * (1.0f / 255.0f);
        compositeNonSeparable(op, p[0] * f, p[1] * f, p[2] * f, a, d + std::size_t(i) * 4);
      }
  }
}

}  // namespace

void compositePremul(CompositeOp op, const PremulSpan& src, std::uint8_t* dst, int count, KernelPath path) {
  if (count <= 0) return;
  if (path == KernelPath::Simd)
    dispatchPremul<SimdF4>(op, src, dst, count);
  else
    dispatchPremul<ScalarF4>(op, src, dst, count);
}

void compositeStraight(CompositeOp op, const std::uint8_t* src, float alpha, std::uint8_t* dst, int count,
                       KernelPath path) {
  if (count <= 0) return;
  if (path == KernelPath::Simd)
    dispatchStraight<SimdF4>(op, src, alpha, dst, count);
  else
    dispatchStraight<ScalarF4>(op, src, alpha, dst, count);
}

}  // namespace kindra
