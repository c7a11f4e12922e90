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
//
// U16x8 is the integer counterpart for the fixed-point kernels: eight unsigned 16-bit lanes with
// wrapping arithmetic, eight RGBA8 pixels (32 bytes) loading as one vector per channel. Its
// operations are exact integer ones, so ScalarU16x8 and SimdU16x8 agree to the bit by
// construction. The unpremultiply (unpremulSetup()/unpremul()) takes a correctly rounded float
// division per alpha; each type turns that into the exact quotient its own cheapest way (below),
// so the bytes agree because every way is exact, not because the steps match.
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

// The single-channel unpremultiply() (composite.h) divides through a float reciprocal. For
// 0 ≤ c ≤ a ≤ 255 and x = 255·c + ⌊a/2⌋,
//   round(c·255/a) (halves up) = ⌊x/a⌋ = trunc(x · fl((1 + 2⁻²⁰)/a)).
// The numerator's bias lifts the product above x/a despite two roundings of 2⁻²⁴ each, so a
// quotient that is a whole number never lands just below it; and since x/a < 256 lies at least
// 1/a ≥ 1/255 below the next whole number, the bias of 2⁻²⁰ (≤ 2⁻¹² absolute) never reaches it.
// Checked for every pair by the unpremultiply test.
inline constexpr float kRecipNumerator = 1.0f + 1.0f / 1048576.0f;

// The kernels' unpremultiply: for 0 ≤ c ≤ a ≤ 255,
//   round(c·255/a), halves up = the whole number nearest to y = fl(c · fl(kUnpremulNumerator/a)).
// The numerator 255 + 2⁻¹² lifts y above c·255/a by more than the two roundings of 2⁻²⁴ each can
// take back, so an exact half rounds up (ties to even never come into play), and by at most
// 255·1.1·2⁻²⁰ < 1/510, the least distance from any other c·255/a to a half. So rounding y to
// nearest, whichever way each type does it, is exact. Checked for every pair by the unpremultiply
// test. a = 0 divides by 1 instead (c is 0 there).
inline constexpr float kUnpremulNumerator = 255.0f + 1.0f / 4096.0f;
// fl(y + 1.5·2²³) is y rounded to nearest, for 0 ≤ y < 2²², in the low bits of its encoding.
inline constexpr float kRoundingBias = 12582912.0f;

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

struct ScalarU16x8 {
  static constexpr int kPixels = 8;
  // Whether mulhi() is one instruction; WebAssembly has no 16-bit high multiply.
  static constexpr bool kCheapMulhi = true;
  std::uint16_t v[8];

  static ScalarU16x8 splat(unsigned x) {
    ScalarU16x8 r;
    for (auto& l : r.v) l = std::uint16_t(x);
    return r;
  }
  template <class F>
  static ScalarU16x8 map(const ScalarU16x8& a, const ScalarU16x8& b, F f) {
    ScalarU16x8 r;
    for (int i = 0; i < 8; ++i) r.v[i] = std::uint16_t(f(unsigned(a.v[i]), unsigned(b.v[i])));
    return r;
  }
  friend ScalarU16x8 operator+(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return x + y; }); }
  friend ScalarU16x8 operator-(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return x - y; }); }
  friend ScalarU16x8 operator*(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return x * y; }); }
  friend ScalarU16x8 operator&(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return x & y; }); }
  friend ScalarU16x8 operator|(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return x | y; }); }
  // High half of the 32-bit product.
  friend ScalarU16x8 mulhi(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return (x * y) >> 16; }); }
  // (a + b + 1) >> 1 without overflow.
  friend ScalarU16x8 avg(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return (x + y + 1) >> 1; }); }
  friend ScalarU16x8 min(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return x < y ? x : y; }); }
  friend ScalarU16x8 max(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return x > y ? x : y; }); }
  ScalarU16x8 operator>>(int n) const { return map(*this, *this, [n](unsigned x, unsigned) { return x >> n; }); }
  ScalarU16x8 operator<<(int n) const { return map(*this, *this, [n](unsigned x, unsigned) { return x << n; }); }
  // Masks: lanes all ones or zero.
  friend ScalarU16x8 operator==(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return x == y ? 0xffffu : 0u; }); }
  friend ScalarU16x8 operator<=(ScalarU16x8 a, ScalarU16x8 b) { return map(a, b, [](unsigned x, unsigned y) { return x <= y ? 0xffffu : 0u; }); }
  static ScalarU16x8 select(ScalarU16x8 m, ScalarU16x8 a, ScalarU16x8 b) { return (m & a) | map(m, b, [](unsigned x, unsigned y) { return ~x & y; }); }
  static bool none(ScalarU16x8 m) {
    for (auto l : m.v)
      if (l) return false;
    return true;
  }
  static bool all(ScalarU16x8 m) {
    for (auto l : m.v)
      if (!l) return false;
    return true;
  }
  // Every lane k / some lane 0.
  static bool allEqual(ScalarU16x8 x, unsigned k) { return all(x == splat(k)); }
  static bool anyZero(ScalarU16x8 x) { return !none(x == splat(0)); }
  // fl(kUnpremulNumerator / max(a, 1)) per lane, for unpremul().
  struct Unpremul {
    float r[8];
  };
  static Unpremul unpremulSetup(ScalarU16x8 a) {
    Unpremul u;
    for (int i = 0; i < 8; ++i) u.r[i] = kUnpremulNumerator / float(a.v[i] > 1 ? a.v[i] : 1);
    return u;
  }
  // round(c·255/a) per lane, c ≤ a.
  static ScalarU16x8 unpremul(ScalarU16x8 c, const Unpremul& u) {
    ScalarU16x8 q;
    for (int i = 0; i < 8; ++i) {
      const float y = float(c.v[i]) * u.r[i] + kRoundingBias;
      std::uint32_t bits;
      std::memcpy(&bits, &y, 4);
      q.v[i] = std::uint16_t(bits);
    }
    return q;
  }
  // Alpha bytes of kPixels RGBA8 pixels: all zero / all 255.
  static bool noneVisible(const std::uint8_t* p) {
    for (int i = 0; i < 8; ++i)
      if (p[i * 4 + 3]) return false;
    return true;
  }
  static bool allOpaque(const std::uint8_t* p) {
    for (int i = 0; i < 8; ++i)
      if (p[i * 4 + 3] != 255) return false;
    return true;
  }
  // Single-pixel helpers for the image samplers, where lanes 0…3 and 4…7 each hold one RGBA pixel.
  static ScalarU16x8 halves(unsigned lo, unsigned hi) {
    ScalarU16x8 r;
    for (int i = 0; i < 8; ++i) r.v[i] = std::uint16_t(i < 4 ? lo : hi);
    return r;
  }
  static ScalarU16x8 texelPair(const std::uint8_t* p, const std::uint8_t* q) {
    ScalarU16x8 r;
    for (int i = 0; i < 4; ++i) r.v[i] = p[i], r.v[i + 4] = q[i];
    return r;
  }
  // Two neighbouring texels, p[0…3] and p[4…7]: texelPair(p, p + 4) in one load.
  static ScalarU16x8 texelRun(const std::uint8_t* p) { return texelPair(p, p + 4); }
  ScalarU16x8 alphas() const { return {{v[3], v[3], v[3], v[3], v[7], v[7], v[7], v[7]}}; }
  ScalarU16x8 swapHalves() const { return {{v[4], v[5], v[6], v[7], v[0], v[1], v[2], v[3]}}; }
  // Lanes 0…3 (each ≤ 255) as four bytes.
  void storeLow4(std::uint8_t* p) const {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v[i]);
  }
  // Eight RGBA8 pixels ↔ one vector per channel; stored lanes must hold 0…255.
  static void loadPixels(const std::uint8_t* p, ScalarU16x8& r, ScalarU16x8& g, ScalarU16x8& b, ScalarU16x8& a) {
    for (int i = 0; i < 8; ++i) r.v[i] = p[i * 4], g.v[i] = p[i * 4 + 1], b.v[i] = p[i * 4 + 2], a.v[i] = p[i * 4 + 3];
  }
  static void storePixels(std::uint8_t* p, ScalarU16x8 r, ScalarU16x8 g, ScalarU16x8 b, ScalarU16x8 a) {
    for (int i = 0; i < 8; ++i)
      p[i * 4] = std::uint8_t(r.v[i]), p[i * 4 + 1] = std::uint8_t(g.v[i]), p[i * 4 + 2] = std::uint8_t(b.v[i]),
      p[i * 4 + 3] = std::uint8_t(a.v[i]);
  }
};

#if KINDRA_SIMD_SSE2

struct SimdU16x8 {
  static constexpr int kPixels = 8;
  static constexpr bool kCheapMulhi = true;
  __m128i v;

  static SimdU16x8 splat(unsigned x) { return {_mm_set1_epi16(short(x))}; }
  friend SimdU16x8 operator+(SimdU16x8 a, SimdU16x8 b) { return {_mm_add_epi16(a.v, b.v)}; }
  friend SimdU16x8 operator-(SimdU16x8 a, SimdU16x8 b) { return {_mm_sub_epi16(a.v, b.v)}; }
  friend SimdU16x8 operator*(SimdU16x8 a, SimdU16x8 b) { return {_mm_mullo_epi16(a.v, b.v)}; }
  friend SimdU16x8 operator&(SimdU16x8 a, SimdU16x8 b) { return {_mm_and_si128(a.v, b.v)}; }
  friend SimdU16x8 operator|(SimdU16x8 a, SimdU16x8 b) { return {_mm_or_si128(a.v, b.v)}; }
  friend SimdU16x8 mulhi(SimdU16x8 a, SimdU16x8 b) { return {_mm_mulhi_epu16(a.v, b.v)}; }
  friend SimdU16x8 avg(SimdU16x8 a, SimdU16x8 b) { return {_mm_avg_epu16(a.v, b.v)}; }
  // SSE2 has no unsigned 16-bit min/max; a saturating subtract gives them.
  friend SimdU16x8 min(SimdU16x8 a, SimdU16x8 b) { return {_mm_sub_epi16(a.v, _mm_subs_epu16(a.v, b.v))}; }
  friend SimdU16x8 max(SimdU16x8 a, SimdU16x8 b) { return {_mm_add_epi16(b.v, _mm_subs_epu16(a.v, b.v))}; }
  SimdU16x8 operator>>(int n) const { return {_mm_srli_epi16(v, n)}; }
  SimdU16x8 operator<<(int n) const { return {_mm_slli_epi16(v, n)}; }
  friend SimdU16x8 operator==(SimdU16x8 a, SimdU16x8 b) { return {_mm_cmpeq_epi16(a.v, b.v)}; }
  friend SimdU16x8 operator<=(SimdU16x8 a, SimdU16x8 b) {
    return {_mm_cmpeq_epi16(_mm_subs_epu16(a.v, b.v), _mm_setzero_si128())};
  }
  static SimdU16x8 select(SimdU16x8 m, SimdU16x8 a, SimdU16x8 b) {
    return {_mm_or_si128(_mm_and_si128(m.v, a.v), _mm_andnot_si128(m.v, b.v))};
  }
  static bool none(SimdU16x8 m) { return _mm_movemask_epi8(m.v) == 0; }
  static bool all(SimdU16x8 m) { return _mm_movemask_epi8(m.v) == 0xffff; }
  static bool allEqual(SimdU16x8 x, unsigned k) { return all(x == splat(k)); }
  static bool anyZero(SimdU16x8 x) { return !none(x == splat(0)); }
  // Lanes hold at most 255, so the signed 16-bit max and the 32-bit widenings are exact; the
  // float-to-integer conversion rounds to nearest (the default rounding mode).
  struct Unpremul {
    __m128 lo, hi;
  };
  static Unpremul unpremulSetup(SimdU16x8 a) {
    const __m128i a1 = _mm_max_epi16(a.v, _mm_set1_epi16(1)), z = _mm_setzero_si128();
    const __m128 n = _mm_set1_ps(kUnpremulNumerator);
    return {_mm_div_ps(n, _mm_cvtepi32_ps(_mm_unpacklo_epi16(a1, z))),
            _mm_div_ps(n, _mm_cvtepi32_ps(_mm_unpackhi_epi16(a1, z)))};
  }
  static SimdU16x8 unpremul(SimdU16x8 c, const Unpremul& u) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(c.v, z)), u.lo));
    const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(c.v, z)), u.hi));
    return {_mm_packs_epi32(lo, hi)};
  }
  static bool noneVisible(const std::uint8_t* p) {
    const __m128i o = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(o, 24), _mm_setzero_si128())) == 0xffff;
  }
  static bool allOpaque(const std::uint8_t* p) {
    const __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srai_epi32(x, 24), _mm_set1_epi32(-1))) == 0xffff;
  }
  static SimdU16x8 halves(unsigned lo, unsigned hi) {
    return {_mm_unpacklo_epi64(_mm_set1_epi16(short(lo)), _mm_set1_epi16(short(hi)))};
  }
  static SimdU16x8 texelPair(const std::uint8_t* p, const std::uint8_t* q) {
    std::int32_t a, b;
    std::memcpy(&a, p, 4), std::memcpy(&b, q, 4);
    return {_mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)), _mm_setzero_si128())};
  }
  static SimdU16x8 texelRun(const std::uint8_t* p) {
    return {_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128())};
  }
  SimdU16x8 alphas() const { return {_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff)}; }
  SimdU16x8 swapHalves() const { return {_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))}; }
  void storeLow4(std::uint8_t* p) const {
    const std::int32_t w = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    std::memcpy(p, &w, 4);
  }
  static void loadPixels(const std::uint8_t* p, SimdU16x8& r, SimdU16x8& g, SimdU16x8& b, SimdU16x8& a) {
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i ff = _mm_set1_epi32(0xff);
    r.v = _mm_packs_epi32(_mm_and_si128(p0, ff), _mm_and_si128(p1, ff));
    g.v = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), ff), _mm_and_si128(_mm_srli_epi32(p1, 8), ff));
    b.v = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), ff), _mm_and_si128(_mm_srli_epi32(p1, 16), ff));
    a.v = _mm_packs_epi32(_mm_srli_epi32(p0, 24), _mm_srli_epi32(p1, 24));
  }
  static void storePixels(std::uint8_t* p, SimdU16x8 r, SimdU16x8 g, SimdU16x8 b, SimdU16x8 a) {
    const __m128i rg = _mm_or_si128(r.v, _mm_slli_epi16(g.v, 8));
    const __m128i ba = _mm_or_si128(b.v, _mm_slli_epi16(a.v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_unpackhi_epi16(rg, ba));
  }
};

#elif KINDRA_SIMD_WASM

// WebAssembly has no constant pool: V8 rebuilds every v128.const where it is used, inside the
// loop, three or four instructions each time (a byte shuffle's mask likewise), and the toolchain
// folds any splat of a known number back into such a constant. Constants are therefore loads from
// a table the compiler cannot see into (simd_wasm.cpp; not const), one instruction each.
// keepV() stops the compiler merging a chain of shuffles into one that V8 can only do with two
// byte shuffles and their masks.
struct alignas(16) WasmConstants {
  std::uint16_t i16[512][8];  // splats of 0…511
  std::uint32_t exp23[4];     // 0x4B000000, 2²³ as a float
  std::uint32_t unpremulNumerator[4], roundingBias[4], alphaMask[4];
};
extern WasmConstants wasmConstants;
inline v128_t splatI16(unsigned x) {
  if (__builtin_constant_p(x) && x < 512) return wasm_v128_load(wasmConstants.i16[x]);
  return wasm_i16x8_splat(short(x));
}
inline v128_t constant(const std::uint32_t (&c)[4]) { return wasm_v128_load(c); }
inline v128_t keepV(v128_t x) {
  __asm__("" : "+r"(x));
  return x;
}

struct SimdU16x8 {
  static constexpr int kPixels = 8;
  static constexpr int kGroupsPerIteration = 2;
  static constexpr bool kCheapMulhi = false;
  v128_t v;

  static SimdU16x8 splat(unsigned x) { return {splatI16(x)}; }
  friend SimdU16x8 operator+(SimdU16x8 a, SimdU16x8 b) { return {wasm_i16x8_add(a.v, b.v)}; }
  friend SimdU16x8 operator-(SimdU16x8 a, SimdU16x8 b) { return {wasm_i16x8_sub(a.v, b.v)}; }
  friend SimdU16x8 operator*(SimdU16x8 a, SimdU16x8 b) { return {wasm_i16x8_mul(a.v, b.v)}; }
  friend SimdU16x8 operator&(SimdU16x8 a, SimdU16x8 b) { return {wasm_v128_and(a.v, b.v)}; }
  friend SimdU16x8 operator|(SimdU16x8 a, SimdU16x8 b) { return {wasm_v128_or(a.v, b.v)}; }
  friend SimdU16x8 mulhi(SimdU16x8 a, SimdU16x8 b) {
    const v128_t lo = wasm_u32x4_extmul_low_u16x8(a.v, b.v), hi = wasm_u32x4_extmul_high_u16x8(a.v, b.v);
    return {wasm_i16x8_shuffle(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15)};
  }
  friend SimdU16x8 avg(SimdU16x8 a, SimdU16x8 b) { return {wasm_u16x8_avgr(a.v, b.v)}; }
  friend SimdU16x8 min(SimdU16x8 a, SimdU16x8 b) { return {wasm_u16x8_min(a.v, b.v)}; }
  friend SimdU16x8 max(SimdU16x8 a, SimdU16x8 b) { return {wasm_u16x8_max(a.v, b.v)}; }
  SimdU16x8 operator>>(int n) const { return {wasm_u16x8_shr(v, n)}; }
  SimdU16x8 operator<<(int n) const { return {wasm_i16x8_shl(v, n)}; }
  friend SimdU16x8 operator==(SimdU16x8 a, SimdU16x8 b) { return {wasm_i16x8_eq(a.v, b.v)}; }
  friend SimdU16x8 operator<=(SimdU16x8 a, SimdU16x8 b) { return {wasm_u16x8_le(a.v, b.v)}; }
  static SimdU16x8 select(SimdU16x8 m, SimdU16x8 a, SimdU16x8 b) { return {wasm_v128_bitselect(a.v, b.v, m.v)}; }
  static bool none(SimdU16x8 m) { return !wasm_v128_any_true(m.v); }
  static bool all(SimdU16x8 m) { return wasm_i16x8_all_true(m.v); }
  // Not all(x == splat(k)): the compiler narrows such a comparison of zero-extended bytes to
  // bytes and widens the mask back, five instructions where these take one or two.
  static bool allEqual(SimdU16x8 x, unsigned k) { return !wasm_v128_any_true(wasm_v128_xor(x.v, splatI16(k))); }
  static bool anyZero(SimdU16x8 x) { return !wasm_i16x8_all_true(x.v); }
  // WebAssembly's float-to-integer conversion saturates, several instructions on x86, so the
  // rounding is the addition of kRoundingBias. Floats are built from 16-bit lanes without
  // widening: the even lanes blended under the high half 0x4B00 and the odd lanes shifted down
  // under it are 2²³ + c as floats, and subtracting 2²³ is exact. The results come back the same
  // way round: even lanes from the low halves of one sum, odd lanes from the other's shifted up.
  static v128_t evenAsFloat(v128_t x) {
    return wasm_f32x4_sub(wasm_i16x8_shuffle(x, constant(wasmConstants.exp23), 0, 9, 2, 11, 4, 13, 6, 15),
                          constant(wasmConstants.exp23));
  }
  static v128_t oddAsFloat(v128_t x) {
    return wasm_f32x4_sub(wasm_v128_or(wasm_u32x4_shr(x, 16), constant(wasmConstants.exp23)),
                          constant(wasmConstants.exp23));
  }
  struct Unpremul {
    v128_t even, odd;  // fl(kUnpremulNumerator / max(a, 1)) for the even and the odd lanes
  };
  static Unpremul unpremulSetup(SimdU16x8 a) {
    const v128_t a1 = wasm_u16x8_max(a.v, splatI16(1)), n = constant(wasmConstants.unpremulNumerator);
    return {wasm_f32x4_div(n, evenAsFloat(a1)), wasm_f32x4_div(n, oddAsFloat(a1))};
  }
  static SimdU16x8 unpremul(SimdU16x8 c, const Unpremul& r) {
    const v128_t round = constant(wasmConstants.roundingBias);
    const v128_t even = wasm_f32x4_add(wasm_f32x4_mul(evenAsFloat(c.v), r.even), round);
    const v128_t odd = wasm_f32x4_add(wasm_f32x4_mul(oddAsFloat(c.v), r.odd), round);
    return {wasm_i16x8_shuffle(even, wasm_i32x4_shl(odd, 16), 0, 9, 2, 11, 4, 13, 6, 15)};
  }
  static bool noneVisible(const std::uint8_t* p) {
    const v128_t o = wasm_v128_or(wasm_v128_load(p), wasm_v128_load(p + 16));
    return !wasm_v128_any_true(wasm_v128_and(o, constant(wasmConstants.alphaMask)));
  }
  static bool allOpaque(const std::uint8_t* p) {
    // No alpha bit clear in either half: an and-not and one test (an unsigned compare is two
    // instructions on x86, and all_true three more).
    const v128_t x = wasm_v128_and(wasm_v128_load(p), wasm_v128_load(p + 16));
    return !wasm_v128_any_true(wasm_v128_andnot(constant(wasmConstants.alphaMask), x));
  }
  static SimdU16x8 halves(unsigned lo, unsigned hi) {
    return {wasm_i64x2_shuffle(wasm_i16x8_splat(short(lo)), wasm_i16x8_splat(short(hi)), 0, 2)};
  }
  static SimdU16x8 texelPair(const std::uint8_t* p, const std::uint8_t* q) {
    std::int32_t a, b;
    std::memcpy(&a, p, 4), std::memcpy(&b, q, 4);
    return {wasm_u16x8_extend_low_u8x16(wasm_i32x4_make(a, b, 0, 0))};
  }
  static SimdU16x8 texelRun(const std::uint8_t* p) { return {wasm_u16x8_load8x8(p)}; }
  SimdU16x8 alphas() const { return {wasm_i16x8_shuffle(v, v, 3, 3, 3, 3, 7, 7, 7, 7)}; }
  SimdU16x8 swapHalves() const { return {wasm_i64x2_shuffle(v, v, 1, 0)}; }
  void storeLow4(std::uint8_t* p) const {
    const std::int32_t w = wasm_i32x4_extract_lane(wasm_u8x16_narrow_i16x8(v, v), 0);
    std::memcpy(p, &w, 4);
  }
  // Three rounds of byte interleaving (each one instruction, no mask) sort eight pixels' bytes
  // into r…r g…g and b…b a…a, then widen.
  static void loadPixels(const std::uint8_t* p, SimdU16x8& r, SimdU16x8& g, SimdU16x8& b, SimdU16x8& a) {
    const v128_t p0 = wasm_v128_load(p), p1 = wasm_v128_load(p + 16);
    const v128_t t0 = keepV(wasm_i8x16_shuffle(p0, p1, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const v128_t t1 = keepV(wasm_i8x16_shuffle(p0, p1, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    const v128_t u0 = keepV(wasm_i8x16_shuffle(t0, t1, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const v128_t u1 = keepV(wasm_i8x16_shuffle(t0, t1, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    const v128_t rg = keepV(wasm_i8x16_shuffle(u0, u1, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const v128_t ba = keepV(wasm_i8x16_shuffle(u0, u1, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    r.v = wasm_u16x8_extend_low_u8x16(rg), g.v = wasm_u16x8_extend_high_u8x16(rg);
    b.v = wasm_u16x8_extend_low_u8x16(ba), a.v = wasm_u16x8_extend_high_u8x16(ba);
  }
  static void storePixels(std::uint8_t* p, SimdU16x8 r, SimdU16x8 g, SimdU16x8 b, SimdU16x8 a) {
    const v128_t rg = wasm_v128_or(r.v, wasm_i16x8_shl(g.v, 8)), ba = wasm_v128_or(b.v, wasm_i16x8_shl(a.v, 8));
    wasm_v128_store(p, wasm_i16x8_shuffle(rg, ba, 0, 8, 1, 9, 2, 10, 3, 11));
    wasm_v128_store(p + 16, wasm_i16x8_shuffle(rg, ba, 4, 12, 5, 13, 6, 14, 7, 15));
  }
};

#else
using SimdU16x8 = ScalarU16x8;
#endif

}  // namespace kindra::simd
