#pragma once
// The fixed-point compositing kernels as templates over a 16-bit lane type (simd.h's
// ScalarU16x8 / SimdU16x8, simd_avx2.h's AvxU16x16), shared by composite.cpp and
// composite_avx2.cpp. Everything here has internal linkage: each file gets its own copy,
// compiled for its own instruction set, and no copy built for AVX2 can stand in for another.
//
// Include only from those two files, after composite.h.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/composite_op.h"

namespace kindra {
namespace {

// Division by 255 as (v + 255) >> 8: exact at 0 and 255·255, otherwise at most one unit above
// v/255 rounded down. Chromium's 8-bit pipeline divides this way for most operations.
template <class V>
inline V div255(V v) {
  return (v + V::splat(255)) >> 8;
}
// round(v/255), exact for v ≤ 255·255: with t = v + 128, (t + (t >> 8)) >> 8, which equals
// (t·257) >> 16 for every 16-bit t; the high multiply where it is one instruction.
template <class V>
inline V div255Round(V v) {
  const V t = v + V::splat(128);
  if constexpr (V::kCheapMulhi) return mulhi(t, V::splat(257));
  else return (t + (t >> 8)) >> 8;
}

// Operations whose products Chromium divides by 255 with exact rounding rather than (v+255)>>8;
// measured against its output.
constexpr bool roundsExactly(CompositeOp op) {
  using O = CompositeOp;
  return op == O::SourceIn || op == O::SourceOut || op == O::DestinationOver || op == O::DestinationIn ||
         op == O::DestinationOut || op == O::Screen;
}

// Composites V::kPixels premultiplied source pixels onto the straight pixels at `d`. Source-over
// applies `scale` (1…256, global alpha + 1) itself, and with `unitScale` knows it is 256; other
// operations get a source already scaled. `validSource`: every colour is known to be ≤ its alpha
// (premultiplied here from the straight pixels at `straight`), not merely promised by a caller.
template <class V, CompositeOp op, bool unitScale, bool validSource>
[[gnu::always_inline]] inline void compositeGroup(V sr, V sg, V sb, V sa, V scale, const std::uint8_t* straight,
                                                  std::uint8_t* d) {
  V dr, dg, db, da;
  V::loadPixels(d, dr, dg, db, da);
  const V c255 = V::splat(255);
  V pr = dr, pg = dg, pb = db;  // premultiplied destination; opaque needs no work
  constexpr bool keepsBareSource = op == CompositeOp::SourceOver && validSource;
  if (!V::allEqual(da, 255)) pr = div255Round(dr * da), pg = div255Round(dg * da), pb = div255Round(db * da);
  const V isa = c255 - sa, ida = c255 - da;
  auto D = [](V v) { return roundsExactly(op) ? div255Round(v) : div255(v); };
  using O = CompositeOp;
  V rr, rg, rb, ra;
  if constexpr (op == O::SourceOver) {
    // Chromium's row blend in 1/256 steps: (S·k + D·(256 − αs·k/255)) / 256 with k = alpha + 1,
    // which at alpha 1 is S + D·(256 − αs)/256. The sum stays below 2¹⁶. With k = 256 the
    // source term has no low bits, so S + (D·ds >> 8) is the same number, and the destination
    // factor ⌊(65535 − 256·αs)/255⌋ is 256 − αs for 0 < αs < 255. At αs = 255 that gives 1 where the
    // factor is 0, the same sum since D >> 8 is 0; at αs = 0 the pixel is left untouched anyway.
    V ds;
    if constexpr (unitScale) {
      ds = V::splat(256) - sa;
    } else {
      const V prod = V::splat(0xffff) - sa * scale;
      ds = (prod + (prod >> 8)) >> 8;
    }
    auto f = [&](V s, V p) {
      if constexpr (unitScale) return s + ((p * ds) >> 8);
      else return (s * scale + p * ds) >> 8;
    };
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
  // A source straight from straight pixels has colour ≤ alpha, and source-over keeps that order
  // (both sides scale by the same factors); otherwise clamp, as the unpremultiply needs c ≤ a.
  if constexpr (!(op == O::SourceOver && validSource)) rr = min(rr, ra), rg = min(rg, ra), rb = min(rb, ra);
  if (!V::allEqual(ra, 255)) {
    // Back to straight alpha, round(c·255/a) exactly (simd.h).
    const typename V::Unpremul u = V::unpremulSetup(ra);
    rr = V::unpremul(rr, u), rg = V::unpremul(rg, u), rb = V::unpremul(rb, u);
  }
  if constexpr (keepsBareSource) {
    // One test per group for both rare cases, a transparent source or destination pixel. (The
    // test adds about 1 % to the kernel's instructions; the work below, inline, 2–3 % more.)
    if (V::anyZero(min(sa, da))) [[unlikely]] {
      if (V::anyZero(da)) {
        // Over a transparent pixel the result is the source itself, its alpha scaled: keep its
        // straight colour rather than the round trip through premultiplied bytes, which at low
        // alpha loses most of it (alpha 1 leaves every channel 0 or 255), so a pasted or
        // flattened layer keeps its exact pixels. A result whose alpha rounds to 0 stays
        // (0,0,0,0). The straight colour is read again rather than kept in registers through
        // the blend, which would cost every group.
        V cr, cg, cb, ca;
        V::loadPixels(straight, cr, cg, cb, ca);
        const V zero = V::splat(0);
        const V fresh = V::select(ra == zero, zero, da == zero);
        rr = V::select(fresh, cr, rr), rg = V::select(fresh, cg, rg), rb = V::select(fresh, cb, rb);
      }
      const V untouched = sa == V::splat(0);
      rr = V::select(untouched, dr, rr), rg = V::select(untouched, dg, rg);
      rb = V::select(untouched, db, rb), ra = V::select(untouched, da, ra);
    }
  } else if constexpr (!affectsWholeCanvas(op)) {
    if (V::anyZero(sa)) {
      const V untouched = sa == V::splat(0);
      rr = V::select(untouched, dr, rr), rg = V::select(untouched, dg, rg);
      rb = V::select(untouched, db, rb), ra = V::select(untouched, da, ra);
    }
  }
  V::storePixels(d, rr, rg, rb, ra);
}

// Runs `step(src, dst)` over whole groups of V::kPixels, then once over a zero-padded copy of
// the rest.
// Types that set kGroupsPerIteration get that many groups per loop iteration (WebAssembly: V8
// checks the stack on every iteration).
template <class V, class Step>
[[gnu::always_inline]] inline void forEachGroup(const std::uint8_t* src, std::uint8_t* dst, int n, Step step) {
  constexpr int k = V::kPixels;
  int i = 0;
  if constexpr (requires { V::kGroupsPerIteration; }) {
    static_assert(V::kGroupsPerIteration == 2);
    for (; i + 2 * k <= n; i += 2 * k) {
      step(src + std::size_t(i) * 4, dst + std::size_t(i) * 4);
      step(src + std::size_t(i + k) * 4, dst + std::size_t(i + k) * 4);
    }
  }
  for (; i + k <= n; i += k) step(src + std::size_t(i) * 4, dst + std::size_t(i) * 4);
  if (i < n) {
    std::uint8_t s[k * 4] = {}, d[k * 4] = {};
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
template <class V, CompositeOp op, bool unitScale>
void straightSpan(const std::uint8_t* src, unsigned alpha, std::uint8_t* dst, int n) {
  const V ga = V::splat(alpha), scale = V::splat(op == CompositeOp::SourceOver ? alpha + 1 : 256);
  // Source-over at alpha 1 copies opaque groups, so any group it composites has a translucent pixel.
  constexpr bool opaqueCopy = op == CompositeOp::SourceOver && unitScale;
  forEachGroup<V>(src, dst, n, [&](const std::uint8_t* sp, std::uint8_t* dp) __attribute__((always_inline)) {
    if constexpr (!affectsWholeCanvas(op)) {
      // Skips and copies give the bytes the full formula would.
      if (V::noneVisible(sp)) return;
      if (opaqueCopy && V::allOpaque(sp)) return (void)std::memcpy(dp, sp, V::kPixels * 4);
    }
    V r, g, b, a;
    V::loadPixels(sp, r, g, b, a);
    if (opaqueCopy || !V::allEqual(a, 255)) r = div255Round(r * a), g = div255Round(g * a), b = div255Round(b * a);
    if (op != CompositeOp::SourceOver && alpha != 255) {
      if constexpr (affectsWholeCanvas(op) && op != CompositeOp::Copy) {
        const V k = V::splat(alpha + 1);
        r = (r * k) >> 8, g = (g * k) >> 8, b = (b * k) >> 8, a = (a * k) >> 8;
      } else {
        r = div255(r * ga), g = div255(g * ga), b = div255(b * ga), a = div255(a * ga);
      }
    }
    compositeGroup<V, op, unitScale, true>(r, g, b, a, scale, sp, dp);
  });
}

template <class V, CompositeOp op>
void premulSpan(const std::uint8_t* src, std::uint8_t* dst, int n) {
  const V scale = V::splat(256);
  forEachGroup<V>(src, dst, n, [&](const std::uint8_t* sp, std::uint8_t* dp) __attribute__((always_inline)) {
    if constexpr (!affectsWholeCanvas(op)) {
      if (V::noneVisible(sp)) return;
    }
    V r, g, b, a;
    V::loadPixels(sp, r, g, b, a);
    compositeGroup<V, op, true, false>(r, g, b, a, scale, nullptr, dp);
  });
}

// Whether the fixed-point kernels handle `op` (the others run in float).
constexpr bool isFixedPoint(CompositeOp op) {
  using O = CompositeOp;
  return op <= O::Lighten || op == O::HardLight || op == O::Difference || op == O::Exclusion;
}

// The operations with fixed-point kernels besides source-over, which each
// dispatcher below treats on its own; the rest run in floating point.
#define KINDRA_FIXED_OPS_BUT_SOURCE_OVER(X)                                          \
  X(SourceIn) X(SourceOut) X(SourceAtop)                                             \
  X(DestinationOver) X(DestinationIn) X(DestinationOut) X(DestinationAtop)           \
  X(Lighter) X(Copy) X(Xor)                                                          \
  X(Multiply) X(Screen) X(Overlay) X(Darken) X(Lighten) X(HardLight) X(Difference) X(Exclusion)

template <class V>
void fixedStraight(CompositeOp op, const std::uint8_t* s, unsigned alpha, std::uint8_t* d, int n) {
  using O = CompositeOp;
  if (alpha == 0 && !affectsWholeCanvas(op)) return;
  switch (op) {
    case O::SourceOver:
      if (alpha == 255) return straightSpan<V, O::SourceOver, true>(s, alpha, d, n);
      return straightSpan<V, O::SourceOver, false>(s, alpha, d, n);
#define KINDRA_OP(NAME) \
  case O::NAME: return straightSpan<V, O::NAME, true>(s, alpha, d, n);
    KINDRA_FIXED_OPS_BUT_SOURCE_OVER(KINDRA_OP)
#undef KINDRA_OP
    default: return;
  }
}

template <class V>
void fixedPremul(CompositeOp op, const std::uint8_t* s, std::uint8_t* d, int n) {
  using O = CompositeOp;
  switch (op) {
#define KINDRA_OP(NAME) \
  case O::NAME: return premulSpan<V, O::NAME>(s, d, n);
    KINDRA_OP(SourceOver)
    KINDRA_FIXED_OPS_BUT_SOURCE_OVER(KINDRA_OP)
#undef KINDRA_OP
    default: return;
  }
}

}  // namespace
}  // namespace kindra
