#pragma once
// AvxU16x16: the U16x8 interface of simd.h over AVX2, sixteen 16-bit lanes, sixteen RGBA8
// pixels (64 bytes) per step. Only composite_avx2.cpp includes this; that file alone is compiled
// with -mavx2 and runs only after a CPU check, so the rest of the binary stays baseline x86-64.
//
// AVX2 packs, unpacks and byte shuffles work within each 128-bit half. loadPixels() therefore
// leaves the pixels in lanes in the order 0–3, 8–11, 4–7, 12–15 and storePixels() undoes exactly
// that; every operation in between is per lane, so the order never shows.
#include <immintrin.h>

#include <cstdint>

#include "raster/simd.h"

namespace kindra::simd {

struct AvxU16x16 {
  static constexpr int kPixels = 16;
  static constexpr bool kCheapMulhi = true;
  __m256i v;

  static AvxU16x16 splat(unsigned x) { return {_mm256_set1_epi16(short(x))}; }
  friend AvxU16x16 operator+(AvxU16x16 a, AvxU16x16 b) { return {_mm256_add_epi16(a.v, b.v)}; }
  friend AvxU16x16 operator-(AvxU16x16 a, AvxU16x16 b) { return {_mm256_sub_epi16(a.v, b.v)}; }
  friend AvxU16x16 operator*(AvxU16x16 a, AvxU16x16 b) { return {_mm256_mullo_epi16(a.v, b.v)}; }
  friend AvxU16x16 operator&(AvxU16x16 a, AvxU16x16 b) { return {_mm256_and_si256(a.v, b.v)}; }
  friend AvxU16x16 operator|(AvxU16x16 a, AvxU16x16 b) { return {_mm256_or_si256(a.v, b.v)}; }
  friend AvxU16x16 mulhi(AvxU16x16 a, AvxU16x16 b) { return {_mm256_mulhi_epu16(a.v, b.v)}; }
  friend AvxU16x16 avg(AvxU16x16 a, AvxU16x16 b) { return {_mm256_avg_epu16(a.v, b.v)}; }
  friend AvxU16x16 min(AvxU16x16 a, AvxU16x16 b) { return {_mm256_min_epu16(a.v, b.v)}; }
  friend AvxU16x16 max(AvxU16x16 a, AvxU16x16 b) { return {_mm256_max_epu16(a.v, b.v)}; }
  AvxU16x16 operator>>(int n) const { return {_mm256_srli_epi16(v, n)}; }
  AvxU16x16 operator<<(int n) const { return {_mm256_slli_epi16(v, n)}; }
  friend AvxU16x16 operator==(AvxU16x16 a, AvxU16x16 b) { return {_mm256_cmpeq_epi16(a.v, b.v)}; }
  friend AvxU16x16 operator<=(AvxU16x16 a, AvxU16x16 b) {
    return {_mm256_cmpeq_epi16(_mm256_max_epu16(a.v, b.v), b.v)};
  }
  static AvxU16x16 select(AvxU16x16 m, AvxU16x16 a, AvxU16x16 b) { return {_mm256_blendv_epi8(b.v, a.v, m.v)}; }
  static bool none(AvxU16x16 m) { return _mm256_testz_si256(m.v, m.v); }
  static bool all(AvxU16x16 m) { return _mm256_movemask_epi8(m.v) == -1; }
  static bool allEqual(AvxU16x16 x, unsigned k) { return all(x == splat(k)); }
  static bool anyZero(AvxU16x16 x) { return !none(x == splat(0)); }

  struct Unpremul {
    __m256 lo, hi;
  };
  static Unpremul unpremulSetup(AvxU16x16 a) {
    const __m256i a1 = _mm256_max_epu16(a.v, _mm256_set1_epi16(1)), z = _mm256_setzero_si256();
    const __m256 n = _mm256_set1_ps(kUnpremulNumerator);
    return {_mm256_div_ps(n, _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(a1, z))),
            _mm256_div_ps(n, _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(a1, z)))};
  }
  // Rounds to nearest (the default rounding mode); the unpack/pack pair keeps lanes in place.
  static AvxU16x16 unpremul(AvxU16x16 c, const Unpremul& u) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i lo = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(c.v, z)), u.lo));
    const __m256i hi = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(c.v, z)), u.hi));
    return {_mm256_packs_epi32(lo, hi)};
  }

  static __m256i load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static bool noneVisible(const std::uint8_t* p) {
    return _mm256_testz_si256(_mm256_or_si256(load(p), load(p + 32)), _mm256_set1_epi32(int(0xff000000u)));
  }
  static bool allOpaque(const std::uint8_t* p) {
    return _mm256_testc_si256(_mm256_and_si256(load(p), load(p + 32)), _mm256_set1_epi32(int(0xff000000u)));
  }

  static void loadPixels(const std::uint8_t* p, AvxU16x16& r, AvxU16x16& g, AvxU16x16& b, AvxU16x16& a) {
    // Per 128-bit half: bytes grouped r r r r g g g g b b b b a a a a.
    const __m256i group = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i x0 = _mm256_shuffle_epi8(load(p), group), x1 = _mm256_shuffle_epi8(load(p + 32), group);
    const __m256i rg = _mm256_unpacklo_epi32(x0, x1), ba = _mm256_unpackhi_epi32(x0, x1), z = _mm256_setzero_si256();
    r.v = _mm256_unpacklo_epi8(rg, z), g.v = _mm256_unpackhi_epi8(rg, z);
    b.v = _mm256_unpacklo_epi8(ba, z), a.v = _mm256_unpackhi_epi8(ba, z);
  }
  static void storePixels(std::uint8_t* p, AvxU16x16 r, AvxU16x16 g, AvxU16x16 b, AvxU16x16 a) {
    const __m256i rg = _mm256_or_si256(r.v, _mm256_slli_epi16(g.v, 8));
    const __m256i ba = _mm256_or_si256(b.v, _mm256_slli_epi16(a.v, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_unpacklo_epi16(rg, ba));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), _mm256_unpackhi_epi16(rg, ba));
  }
};

}  // namespace kindra::simd
