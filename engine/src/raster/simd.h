#pragma once
// Four floats processed together, with two interchangeable implementations:
//   ScalarF4 — plain C++ over an array, one lane at a time;
//   SimdF4   — SSE2 natively on x86-64, wasm_simd128.h under WebAssembly (ScalarF4 elsewhere).
// The compositing kernels are templates over these types, so both paths run the same IEEE
// operations in the same order and give bit-identical pixels. Only exactly rounded operations
// appear here (+ − × ÷ √, comparisons, selects, truncation), and the library is compiled with
// -ffp-contract=off so nothing fuses a multiply into an add.
//
// Pixels move in groups of four: four RGBA8 pixels (16 bytes) load as one vector per channel.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define KINDRA_SIMD_WASM 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#define KINDRA_SIMD_SSE2 1
#endif

namespace kindra::simd {

struct ScalarF4 {
  float v[4];

  static ScalarF4 splat(float x) { return {{x, x, x, x}}; }
  static ScalarF4 load(const float* p) {
    ScalarF4 r;
    std::memcpy(r.v, p, 16);
    return r;
  }
  void store(float* p) const { std::memcpy(p, v, 16); }

  template <class F>
  static ScalarF4 map(const ScalarF4& a, const ScalarF4& b, F f) {
    return {{f(a.v[0], b.v[0]), f(a.v[1], b.v[1]), f(a.v[2], b.v[2]), f(a.v[3], b.v[3])}};
  }
  friend ScalarF4 operator+(ScalarF4 a, ScalarF4 b) { return map(a, b, [](float x, float y) { return x + y; }); }
  friend ScalarF4 operator-(ScalarF4 a, ScalarF4 b) { return map(a, b, [](float x, float y) { return x - y; }); }
  friend ScalarF4 operator*(ScalarF4 a, ScalarF4 b) { return map(a, b, [](float x, float y) { return x * y; }); }
  friend ScalarF4 operator/(ScalarF4 a, ScalarF4 b) { return map(a, b, [](float x, float y) { return x / y; }); }
  // Same operand order as SSE minps/maxps: the second operand wins ties and NaNs.
  friend ScalarF4 min(ScalarF4 a, ScalarF4 b) { return map(a, b, [](float x, float y) { return x < y ? x : y; }); }
  friend ScalarF4 max(ScalarF4 a, ScalarF4 b) { return map(a, b, [](float x, float y) { return x > y ? x : y; }); }
  friend ScalarF4 sqrt(ScalarF4 a) { return {{std::sqrt(a.v[0]), std::sqrt(a.v[1]), std::sqrt(a.v[2]), std::sqrt(a.v[3])}}; }
  friend ScalarF4 abs(ScalarF4 a) { return {{std::fabs(a.v[0]), std::fabs(a.v[1]), std::fabs(a.v[2]), std::fabs(a.v[3])}}; }

  // Masks are ScalarF4 whose lanes are all-ones or zero bit patterns.
  static float bits(bool b) {
    const std::uint32_t u = b ? 0xffffffffu : 0u;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  static bool isSet(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u != 0;
  }
  friend ScalarF4 operator<(ScalarF4 a, ScalarF4 b) { return map(a, b, [](float x, float y) { return bits(x < y); }); }
  friend ScalarF4 operator<=(ScalarF4 a, ScalarF4 b) { return map(a, b, [](float x, float y) { return bits(x <= y); }); }
  friend ScalarF4 operator==(ScalarF4 a, ScalarF4 b) { return map(a, b, [](float x, float y) { return bits(x == y); }); }
  friend ScalarF4 operator|(ScalarF4 a, ScalarF4 b) { return map(a, b, [](float x, float y) { return bits(isSet(x) || isSet(y)); }); }
  // mask ? a : b, lane by lane.
  static ScalarF4 select(ScalarF4 mask, ScalarF4 a, ScalarF4 b) {
    return {{isSet(mask.v[0]) ? a.v[0] : b.v[0], isSet(mask.v[1]) ? a.v[1] : b.v[1],
             isSet(mask.v[2]) ? a.v[2] : b.v[2], isSet(mask.v[3]) ? a.v[3] : b.v[3]}};
  }
  static bool none(ScalarF4 mask) { return !isSet(mask.v[0]) && !isSet(mask.v[1]) && !isSet(mask.v[2]) && !isSet(mask.v[3]); }
  static bool all(ScalarF4 mask) { return isSet(mask.v[0]) && isSet(mask.v[1]) && isSet(mask.v[2]) && isSet(mask.v[3]); }

  // Four RGBA8 pixels → one vector per channel.
  static void loadPixels(const std::uint8_t* p, ScalarF4& r, ScalarF4& g, ScalarF4& b, ScalarF4& a) {
    for (int i = 0; i < 4; ++i) {
      r.v[i] = float(p[i * 4]);
      g.v[i] = float(p[i * 4 + 1]);
      b.v[i] = float(p[i * 4 + 2]);
      a.v[i] = float(p[i * 4 + 3]);
    }
  }
  // Clamps to 0…255 and rounds half up (add ½, truncate).
  static std::uint8_t toByte(float x) {
    x = x > 0.0f ? x : 0.0f;
    x = x < 255.0f ? x : 255.0f;
    return std::uint8_t(std::int32_t(x + 0.5f));
  }
  static void storePixels(std::uint8_t* p, ScalarF4 r, ScalarF4 g, ScalarF4 b, ScalarF4 a) {
    for (int i = 0; i < 4; ++i) {
      p[i * 4] = toByte(r.v[i]);
      p[i * 4 + 1] = toByte(g.v[i]);
      p[i * 4 + 2] = toByte(b.v[i]);
      p[i * 4 + 3] = toByte(a.v[i]);
    }
  }
};

#if KINDRA_SIMD_SSE2

struct SimdF4 {
  __m128 v;

  static SimdF4 splat(float x) { return {_mm_set1_ps(x)}; }
  static SimdF4 load(const float* p) { return {_mm_loadu_ps(p)}; }
  void store(float* p) const { _mm_storeu_ps(p, v); }
  friend SimdF4 operator+(SimdF4 a, SimdF4 b) { return {_mm_add_ps(a.v, b.v)}; }
  friend SimdF4 operator-(SimdF4 a, SimdF4 b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend SimdF4 operator*(SimdF4 a, SimdF4 b) { return {_mm_mul_ps(a.v, b.v)}; }
  friend SimdF4 operator/(SimdF4 a, SimdF4 b) { return {_mm_div_ps(a.v, b.v)}; }
  friend SimdF4 min(SimdF4 a, SimdF4 b) { return {_mm_min_ps(a.v, b.v)}; }
  friend SimdF4 max(SimdF4 a, SimdF4 b) { return {_mm_max_ps(a.v, b.v)}; }
  friend SimdF4 sqrt(SimdF4 a) { return {_mm_sqrt_ps(a.v)}; }
  friend SimdF4 abs(SimdF4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
  friend SimdF4 operator<(SimdF4 a, SimdF4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
  friend SimdF4 operator<=(SimdF4 a, SimdF4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
  friend SimdF4 operator==(SimdF4 a, SimdF4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
  friend SimdF4 operator|(SimdF4 a, SimdF4 b) { return {_mm_or_ps(a.v, b.v)}; }
  static SimdF4 select(SimdF4 m, SimdF4 a, SimdF4 b) {
    return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
  }
  static bool none(SimdF4 m) { return _mm_movemask_ps(m.v) == 0; }
  static bool all(SimdF4 m) { return _mm_movemask_ps(m.v) == 0xf; }

  static void loadPixels(const std::uint8_t* p, SimdF4& r, SimdF4& g, SimdF4& b, SimdF4& a) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ff = _mm_set1_epi32(0xff);
    r.v = _mm_cvtepi32_ps(_mm_and_si128(px, ff));
    g.v = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), ff));
    b.v = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), ff));
    a.v = _mm_cvtepi32_ps(_mm_srli_epi32(px, 24));
  }
  static __m128i toBytes(SimdF4 x) {
    const __m128 c = _mm_min_ps(_mm_max_ps(x.v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_add_ps(c, _mm_set1_ps(0.5f)));
  }
  static void storePixels(std::uint8_t* p, SimdF4 r, SimdF4 g, SimdF4 b, SimdF4 a) {
    const __m128i px = _mm_or_si128(_mm_or_si128(toBytes(r), _mm_slli_epi32(toBytes(g), 8)),
                                    _mm_or_si128(_mm_slli_epi32(toBytes(b), 16), _mm_slli_epi32(toBytes(a), 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), px);
  }
};

#elif KINDRA_SIMD_WASM

struct SimdF4 {
  v128_t v;

  static SimdF4 splat(float x) { return {wasm_f32x4_splat(x)}; }
  static SimdF4 load(const float* p) { return {wasm_v128_load(p)}; }
  void store(float* p) const { wasm_v128_store(p, v); }
  friend SimdF4 operator+(SimdF4 a, SimdF4 b) { return {wasm_f32x4_add(a.v, b.v)}; }
  friend SimdF4 operator-(SimdF4 a, SimdF4 b) { return {wasm_f32x4_sub(a.v, b.v)}; }
  friend SimdF4 operator*(SimdF4 a, SimdF4 b) { return {wasm_f32x4_mul(a.v, b.v)}; }
  friend SimdF4 operator/(SimdF4 a, SimdF4 b) { return {wasm_f32x4_div(a.v, b.v)}; }
  // pmin(b, a) = a < b ? a : b, the SSE and ScalarF4 rule.
  friend SimdF4 min(SimdF4 a, SimdF4 b) { return {wasm_f32x4_pmin(b.v, a.v)}; }
  friend SimdF4 max(SimdF4 a, SimdF4 b) { return {wasm_f32x4_pmax(b.v, a.v)}; }
  friend SimdF4 sqrt(SimdF4 a) { return {wasm_f32x4_sqrt(a.v)}; }
  friend SimdF4 abs(SimdF4 a) { return {wasm_f32x4_abs(a.v)}; }
  friend SimdF4 operator<(SimdF4 a, SimdF4 b) { return {wasm_f32x4_lt(a.v, b.v)}; }
  friend SimdF4 operator<=(SimdF4 a, SimdF4 b) { return {wasm_f32x4_le(a.v, b.v)}; }
  friend SimdF4 operator==(SimdF4 a, SimdF4 b) { return {wasm_f32x4_eq(a.v, b.v)}; }
  friend SimdF4 operator|(SimdF4 a, SimdF4 b) { return {wasm_v128_or(a.v, b.v)}; }
  static SimdF4 select(SimdF4 m, SimdF4 a, SimdF4 b) { return {wasm_v128_bitselect(a.v, b.v, m.v)}; }
  static bool none(SimdF4 m) { return !wasm_v128_any_true(m.v); }
  static bool all(SimdF4 m) { return wasm_i32x4_all_true(m.v); }

  static void loadPixels(const std::uint8_t* p, SimdF4& r, SimdF4& g, SimdF4& b, SimdF4& a) {
    const v128_t px = wasm_v128_load(p);
    const v128_t ff = wasm_i32x4_splat(0xff);
    r.v = wasm_f32x4_convert_i32x4(wasm_v128_and(px, ff));
    g.v = wasm_f32x4_convert_i32x4(wasm_v128_and(wasm_u32x4_shr(px, 8), ff));
    b.v = wasm_f32x4_convert_i32x4(wasm_v128_and(wasm_u32x4_shr(px, 16), ff));
    a.v = wasm_f32x4_convert_i32x4(wasm_u32x4_shr(px, 24));
  }
  static v128_t toBytes(SimdF4 x) {
    const v128_t c = wasm_f32x4_pmin(wasm_f32x4_splat(255.0f), wasm_f32x4_pmax(wasm_f32x4_splat(0.0f), x.v));
    return wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_add(c, wasm_f32x4_splat(0.5f)));
  }
  static void storePixels(std::uint8_t* p, SimdF4 r, SimdF4 g, SimdF4 b, SimdF4 a) {
    const v128_t px = wasm_v128_or(wasm_v128_or(toBytes(r), wasm_i32x4_shl(toBytes(g), 8)),
                                   wasm_v128_or(wasm_i32x4_shl(toBytes(b), 16), wasm_i32x4_shl(toBytes(a), 24)));
    wasm_v128_store(p, px);
  }
};

#else
using SimdF4 = ScalarF4;
#endif

}  // namespace kindra::simd
