#include "raster/composite.h"

#include <algorithm>
#include <cstring>

#include "raster/simd.h"

namespace kindra {
namespace {

using simd::ScalarF4;
using simd::ScalarU16x8;
using simd::SimdF4;
using simd::SimdU16x8;

// ---- Fixed-point kernels ----

// Exact unpremultiply without division. For premultiplied c ≤ a, with x = 255·c + ⌊a/2⌋ (< 2¹⁶):
//   round(c·255/a) = ⌊x / a⌋ = ⌊⌊(x + ⌊x·m/2¹⁶⌋ + 1) / 2⌋ · p / 2⁷⌋,
// a 17-bit reciprocal (2¹⁶ + m)/2¹⁷ followed by a power-of-two scale p. The quotient has only
// eight bits, so for every a some (m, p) is exact over all c ≤ a; the table holds the first found
// searching outwards from 2²⁴/(a·p) − 2¹⁶ with the smallest p. a = 0 has p = 0, giving 0.
struct UnpremulTable {
  std::uint32_t mp[256];  // m | p << 16
};

unsigned unpremulStep(unsigned c, unsigned a, unsigned m, unsigned p) {
  const unsigned x = 255 * c + (a >> 1);
  const unsigned y = (x + ((x * m) >> 16) + 1) >> 1;
  return ((y * p) & 0xffff) >> 7;
}

UnpremulTable buildUnpremulTable() {
  UnpremulTable t{};
  for (unsigned a = 1; a < 256; ++a) {
    auto exact = [a](unsigned m, unsigned p) {
      for (unsigned c = 0; c <= a; ++c) {
        const unsigned x = 255 * c + (a >> 1);
        const unsigned y = (x + ((x * m) >> 16) + 1) >> 1;
        if (y * p > 0xffff || unpremulStep(c, a, m, p) != (510 * c + a) / (2 * a)) return false;
      }
      return true;
    };
    bool found = false;
    for (unsigned p = 1; p <= 256 && !found; p *= 2) {
      const long centre = long(16777216.0 / (double(a) * p)) - 65536;
      for (long d = 0; d <= 400 && !found; ++d)
        for (long m : {centre - d, centre + d})
          if (!found && m >= 0 && m <= 65535 && exact(unsigned(m), p)) {
            t.mp[a] = std::uint32_t(m) | std::uint32_t(p) << 16;
            found = true;
          }
    }
  }
  return t;
}

const UnpremulTable& unpremulTable() {
  static const UnpremulTable table = buildUnpremulTable();
  return table;
}

// Division by 255 as (v + 255) >> 8: exact at 0 and 255·255, otherwise at most one unit above
// v/255 rounded down. Chromium's 8-bit pipeline divides this way for most operations.
template <class V>
inline V div255(V v) {
  return (v + V::splat(255)) >> 8;
}
// round(v/255), exact for v ≤ 255·255: with t = v + 128, (t + (t >> 8)) >> 8, which equals
// (t·257) >> 16 for every 16-bit t.
template <class V>
inline V div255Round(V v) {
  return mulhi(v + V::splat(128), V::splat(257));
}

template <class V>
[[gnu::always_inline]] inline V unpremul(V c, V a, V m, V p) {
  const V x = (c << 8) - c + (a >> 1);
  return (avg(x, mulhi(x, m)) * p) >> 7;
}

// Operations whose products Chromium divides by 255 with exact rounding rather than (v+255)>>8;
// measured against its output.
constexpr bool roundsExactly(CompositeOp op) {
  using O = CompositeOp;
  return op == O::SourceIn || op == O::SourceOut || op == O::DestinationOver || op == O::DestinationIn ||
         op == O::DestinationOut || op == O::Screen;
}

// Composites eight premultiplied source pixels onto the eight straight pixels at `d`. `scale`
// (1…256, global alpha + 1) is applied by source-over itself; other operations get a source
// already scaled.
template <class V, CompositeOp op>
[[gnu::always_inline]] inline void composite8(V sr, V sg, V sb, V sa, V scale, std::uint8_t* d,
                                              const UnpremulTable& table) {
  V dr, dg, db, da;
  V::loadPixels(d, dr, dg, db, da);
  const V c255 = V::splat(255);
  V pr = dr, pg = dg, pb = db;  // premultiplied destination; opaque needs no work
  if (!V::all(da == c255)) pr = div255Round(dr * da), pg = div255Round(dg * da), pb = div255Round(db * da);
  const V isa = c255 - sa, ida = c255 - da;
  auto D = [](V v) { return roundsExactly(op) ? div255Round(v) : div255(v); };
  using O = CompositeOp;
  V rr, rg, rb, ra;
  if constexpr (op == O::SourceOver) {
    // Chromium's row blend in 1/256 steps: (S·k + D·(256 − αs·k/255)) / 256 with k = alpha + 1,
    // which at alpha 1 is S + D·(256 − αs)/256. The sum stays below 2¹⁶.
    const V prod = V::splat(0xffff) - sa * scale;
    const V ds = (prod + (prod >> 8)) >> 8;
    auto f = [&](V s, V p) { return (s * scale + p * ds) >> 8; };
    rr = f(sr, pr), rg = f(sg, pg), rb = f(sb, pb), ra = f(sa, da);
  } else if constexpr (op < O::Multiply) {
    // Porter-Duff and lighter: one formula for colour and alpha alike.
    auto f = [&](V s, V p) -> V {
      if constexpr (op == O::SourceIn) return D(s * da);
      else if constexpr (op == O::SourceOut) return D(s * ida);
      else if constexpr (op == O::SourceAtop) return D(s * da + p * isa);
      else if constexpr (op == O::DestinationOver) return p + D(s * ida);
      else if constexpr (op == O::DestinationIn) return D(p * sa);
      else if constexpr (op == O::DestinationOut) return D(p * isa);
      else if constexpr (op == O::DestinationAtop) return D(p * sa + s * ida);
      else if constexpr (op == O::Lighter) return min(s + p, c255);
      else if constexpr (op == O::Copy) return s;
      else return D(s * ida + p * isa);  // Xor
    };
    rr = f(sr, pr), rg = f(sg, pg), rb = f(sb, pb), ra = f(sa, da);
  } else {
    // Separable blends composited source-over: S·(1 − αb) + D·(1 − αs) + αs·αb·B(Cb, Cs), here in
    // premultiplied 8-bit terms. Every sum below stays within 255·255 for valid premultiplied
    // inputs; products in branches a select discards may wrap harmlessly.
    auto f = [&](V s, V p) -> V {
      if constexpr (op == O::Multiply) return D(s * ida + p * isa + s * p);
      else if constexpr (op == O::Screen) return s + p - D(s * p);
      else if constexpr (op == O::Darken) return s + p - D(max(s * da, p * sa));
      else if constexpr (op == O::Lighten) return s + p - D(min(s * da, p * sa));
      else if constexpr (op == O::Difference) return s + p - (D(min(s * da, p * sa)) << 1);
      else if constexpr (op == O::Exclusion) return s + p - (D(s * p) << 1);
      else {  // HardLight; Overlay is hard-light with the layers swapped
        const V low = (op == O::HardLight ? (s << 1) <= sa : (p << 1) <= da);
        const V both = V::select(low, (s * p) << 1, sa * da - (((sa - s) * (da - p)) << 1));
        return D(s * ida + p * isa + both);
      }
    };
    rr = f(sr, pr), rg = f(sg, pg), rb = f(sb, pb), ra = sa + D(da * isa);
  }
  rr = min(rr, ra), rg = min(rg, ra), rb = min(rb, ra);
  if (!V::all(ra == c255)) {
    V m, p;
    V::gather(table.mp, ra, m, p);
    rr = unpremul(rr, ra, m, p), rg = unpremul(rg, ra, m, p), rb = unpremul(rb, ra, m, p);
  }
  if constexpr (!affectsWholeCanvas(op)) {
    const V untouched = sa == V::splat(0);
    if (!V::none(untouched)) {
      rr = V::select(untouched, dr, rr), rg = V::select(untouched, dg, rg);
      rb = V::select(untouched, db, rb), ra = V::select(untouched, da, ra);
    }
  }
  V::storePixels(d, rr, rg, rb, ra);
}

// Alpha bytes of eight RGBA8 pixels: none set / all 255.
inline bool allTransparent8(const std::uint8_t* p) {
  std::uint64_t w[4];
  std::memcpy(w, p, 32);
  return ((w[0] | w[1] | w[2] | w[3]) & 0xff000000ff000000ull) == 0;
}
inline bool allOpaque8(const std::uint8_t* p) {
  std::uint64_t w[4];
  std::memcpy(w, p, 32);
  return (w[0] & w[1] & w[2] & w[3] & 0xff000000ff000000ull) == 0xff000000ff000000ull;
}

// Runs `step(src, dst)` over whole groups of eight, then once over a zero-padded copy of the rest.
template <class Step>
inline void groupsOf8(const std::uint8_t* src, std::uint8_t* dst, int n, Step step) {
  int i = 0;
  for (; i + 8 <= n; i += 8) step(src + std::size_t(i) * 4, dst + std::size_t(i) * 4);
  if (i < n) {
    std::uint8_t s[32] = {}, d[32] = {};
    const std::size_t bytes = std::size_t(n - i) * 4;
    std::memcpy(s, src + std::size_t(i) * 4, bytes);
    std::memcpy(d, dst + std::size_t(i) * 4, bytes);
    step(s, d);
    std::memcpy(dst + std::size_t(i) * 4, d, bytes);
  }
}

// Global alpha is quantised to 8 bits. Source-over applies it inside its blend; source-in,
// source-out, destination-in and destination-atop scale the source as Chromium's intermediate
// layer for them does, (v·(alpha+1)) >> 8; the rest as (v·alpha + 255) >> 8.
template <class V, CompositeOp op>
void straightSpan8(const std::uint8_t* src, unsigned alpha, std::uint8_t* dst, int n) {
  if (alpha == 0 && !affectsWholeCanvas(op)) return;
  const UnpremulTable& table = unpremulTable();
  const V c255 = V::splat(255), ga = V::splat(alpha), scale = V::splat(op == CompositeOp::SourceOver ? alpha + 1 : 256);
  const bool opaqueCopy = op == CompositeOp::SourceOver && alpha == 255;
  groupsOf8(src, dst, n, [&](const std::uint8_t* sp, std::uint8_t* dp) __attribute__((always_inline)) {
    if constexpr (!affectsWholeCanvas(op)) {
      // Skips and copies give the bytes the full formula would.
      if (allTransparent8(sp)) return;
      if (opaqueCopy && allOpaque8(sp)) return (void)std::memcpy(dp, sp, 32);
    }
    V r, g, b, a;
    V::loadPixels(sp, r, g, b, a);
    if (!V::all(a == c255)) r = div255Round(r * a), g = div255Round(g * a), b = div255Round(b * a);
    if (op != CompositeOp::SourceOver && alpha != 255) {
      if constexpr (affectsWholeCanvas(op) && op != CompositeOp::Copy) {
        const V k = V::splat(alpha + 1);
        r = (r * k) >> 8, g = (g * k) >> 8, b = (b * k) >> 8, a = (a * k) >> 8;
      } else {
        r = div255(r * ga), g = div255(g * ga), b = div255(b * ga), a = div255(a * ga);
      }
    }
    composite8<V, op>(r, g, b, a, scale, dp, table);
  });
}

template <class V, CompositeOp op>
void premulSpan8(const std::uint8_t* src, std::uint8_t* dst, int n) {
  const UnpremulTable& table = unpremulTable();
  const V scale = V::splat(256);
  groupsOf8(src, dst, n, [&](const std::uint8_t* sp, std::uint8_t* dp) __attribute__((always_inline)) {
    if constexpr (!affectsWholeCanvas(op)) {
      if (allTransparent8(sp)) return;
    }
    V r, g, b, a;
    V::loadPixels(sp, r, g, b, a);
    composite8<V, op>(r, g, b, a, scale, dp, table);
  });
}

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
  switch (op) {
#define KINDRA_OP(NAME) \
  case O::NAME: return premulSpan8<U8, O::NAME>(s, d, n);
    KINDRA_OP(SourceOver) KINDRA_OP(SourceIn) KINDRA_OP(SourceOut) KINDRA_OP(SourceAtop)
    KINDRA_OP(DestinationOver) KINDRA_OP(DestinationIn) KINDRA_OP(DestinationOut) KINDRA_OP(DestinationAtop)
    KINDRA_OP(Lighter) KINDRA_OP(Copy) KINDRA_OP(Xor)
    KINDRA_OP(Multiply) KINDRA_OP(Screen) KINDRA_OP(Overlay) KINDRA_OP(Darken) KINDRA_OP(Lighten)
    KINDRA_OP(HardLight) KINDRA_OP(Difference) KINDRA_OP(Exclusion)
#undef KINDRA_OP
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

template <class F4, class U8>
void dispatchStraight(CompositeOp op, const std::uint8_t* s, float alpha, std::uint8_t* d, int n) {
  using O = CompositeOp;
  const unsigned alpha8 = unsigned(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
  switch (op) {
#define KINDRA_OP(NAME) \
  case O::NAME: return straightSpan8<U8, O::NAME>(s, alpha8, d, n);
    KINDRA_OP(SourceOver) KINDRA_OP(SourceIn) KINDRA_OP(SourceOut) KINDRA_OP(SourceAtop)
    KINDRA_OP(DestinationOver) KINDRA_OP(DestinationIn) KINDRA_OP(DestinationOut) KINDRA_OP(DestinationAtop)
    KINDRA_OP(Lighter) KINDRA_OP(Copy) KINDRA_OP(Xor)
    KINDRA_OP(Multiply) KINDRA_OP(Screen) KINDRA_OP(Overlay) KINDRA_OP(Darken) KINDRA_OP(Lighten)
    KINDRA_OP(HardLight) KINDRA_OP(Difference) KINDRA_OP(Exclusion)
#undef KINDRA_OP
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

}  // namespace

void compositePremul(CompositeOp op, const std::uint8_t* src, std::uint8_t* dst, int count, KernelPath path) {
  if (count <= 0) return;
  if (path == KernelPath::Simd)
    dispatchPremul<SimdF4, SimdU16x8>(op, src, dst, count);
  else
    dispatchPremul<ScalarF4, ScalarU16x8>(op, src, dst, count);
}

void compositeStraight(CompositeOp op, const std::uint8_t* src, float alpha, std::uint8_t* dst, int count,
                       KernelPath path) {
  if (count <= 0) return;
  if (path == KernelPath::Simd)
    dispatchStraight<SimdF4, SimdU16x8>(op, src, alpha, dst, count);
  else
    dispatchStraight<ScalarF4, ScalarU16x8>(op, src, alpha, dst, count);
}

std::uint8_t unpremultiply(unsigned c, unsigned a) {
  const UnpremulTable& t = unpremulTable();
  return std::uint8_t(unpremulStep(c, a, t.mp[a] & 0xffff, t.mp[a] >> 16));
}

}  // namespace kindra
