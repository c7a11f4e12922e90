#include "model/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/blur.h"
#include "raster/blur_canvas.h"
#include "raster/buffer.h"
#include "raster/simd.h"

namespace kindra {

namespace {

Status noMemory(const Surface& s) {
  return Status::failure("There is not enough memory to sharpen a picture of " + std::to_string(s.width()) + " × " +
                         std::to_string(s.height()) + " pixels.");
}

// One pixel's four channels as a vector, and back to bytes rounded half up and clamped. The
// rounding compares the fraction instead of adding ½: in float, 0.49999997 + 0.5 rounds up to 1.
#if KINDRA_SIMD_SSE2
using F4 = simd::SimdF4;
inline F4 pixelToF4(const std::uint8_t* p) {
  std::int32_t bits;
  std::memcpy(&bits, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return {_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero))};
}
inline void storeRounded(std::uint8_t* p, F4 v) {
  const __m128 c = _mm_min_ps(_mm_max_ps(v.v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i whole = _mm_cvttps_epi32(c);
  const __m128 up = _mm_cmpge_ps(_mm_sub_ps(c, _mm_cvtepi32_ps(whole)), _mm_set1_ps(0.5f));
  const __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(up));
  const __m128i words = _mm_packs_epi32(rounded, rounded);
  const std::int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(p, &bits, 4);
}
#elif KINDRA_SIMD_WASM
using F4 = simd::SimdF4;
inline F4 pixelToF4(const std::uint8_t* p) {
  return {wasm_f32x4_convert_i32x4(wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(p))))};
}
inline void storeRounded(std::uint8_t* p, F4 v) {
  const v128_t c = wasm_f32x4_pmin(wasm_f32x4_splat(255.0f), wasm_f32x4_pmax(wasm_f32x4_splat(0.0f), v.v));
  const v128_t whole = wasm_i32x4_trunc_sat_f32x4(c);
  const v128_t up = wasm_f32x4_ge(wasm_f32x4_sub(c, wasm_f32x4_convert_i32x4(whole)), wasm_f32x4_splat(0.5f));
  const v128_t rounded = wasm_i32x4_sub(whole, up);
  const v128_t words = wasm_i16x8_narrow_i32x4(rounded, rounded);
  const std::int32_t bits = wasm_i32x4_extract_lane(wasm_u8x16_narrow_i16x8(words, words), 0);
  std::memcpy(p, &bits, 4);
}
#else
using F4 = simd::ScalarF4;
inline F4 pixelToF4(const std::uint8_t* p) { return {{float(p[0]), float(p[1]), float(p[2]), float(p[3])}}; }
inline void storeRounded(std::uint8_t* p, F4 v) {
  for (int i = 0; i < 4; ++i) {
    const float c = std::min(std::max(v.v[i], 0.0f), 255.0f);
    const int whole = int(c);
    p[i] = std::uint8_t(whole + int(c - float(whole) >= 0.5f));
  }
}
#endif

bool allOpaque(const Surface& s) {
  for (int y = 0; y < s.height(); ++y) {
    const std::uint8_t* p = s.row(y);
    for (int x = 0; x < s.width(); ++x)
      if (p[x * 4 + 3] != 255) return false;
  }
  return true;
}

// The unsharp mask streams: each source row is fetched as premultiplied floats (straight ones on
// an opaque picture, where the two agree and dividing by a blurred alpha of 255·(1 ± ε) would
// only add rounding), blurred, and emitted onto the same row. Rows are fetched ahead of their
// emission, so a fetched row is always still unsharpened; the guard's row above is kept aside
// before it is overwritten.
struct Sharpening {
  Surface* block;
  int w, h;
  float amount;
  bool guard, opaque;
  std::uint8_t* above;  // the unsharpened row y − 1
  std::uint8_t* out;    // the row being made
  std::uint8_t* lo;     // per channel, the least of the 3 × 3 neighbourhood
  std::uint8_t* hi;     // and the greatest
  std::uint8_t* column; // scratch: the least or greatest of rows y − 1 … y + 1
  float* straight;      // the blurred row with its colour divided by its alpha
};

void fetchForSharpen(void* ctx, int y, float* row) {
  const auto* s = static_cast<const Sharpening*>(ctx);
  const std::uint8_t* p = s->block->row(y);
  if (s->opaque) {
    for (int i = 0; i < s->w * 4; ++i) row[i] = p[i];
    return;
  }
  for (int x = 0; x < s->w; ++x, p += 4, row += 4) {
    const float a = p[3];
    row[0] = p[0] * a, row[1] = p[1] * a, row[2] = p[2] * a, row[3] = a;
  }
}

// The 3 × 3 range of every channel, edges repeating: a vertical pass over the three rows, then a
// horizontal one (the neighbours of a channel are 4 bytes away).
struct Least {
  std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return std::min(a, b); }
};
struct Most {
  std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return std::max(a, b); }
};

template <class Pick>
void neighbourhood(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, std::size_t bytes,
                   std::uint8_t* column, std::uint8_t* out, Pick pick) {
  for (std::size_t i = 0; i < bytes; ++i) column[i] = pick(pick(up[i], mid[i]), down[i]);
  if (bytes == 4) {
    std::memcpy(out, column, 4);
    return;
  }
  for (std::size_t i = 0; i < 4; ++i) out[i] = pick(column[i], column[i + 4]);
  for (std::size_t i = 4; i + 4 < bytes; ++i) out[i] = pick(pick(column[i - 4], column[i]), column[i + 4]);
  for (std::size_t i = bytes - 4; i < bytes; ++i) out[i] = pick(column[i - 4], column[i]);
}

void emitSharpened(void* ctx, int y, const float* blurred) {
  auto* s = static_cast<Sharpening*>(ctx);
  const int w = s->w;
  const std::size_t bytes = std::size_t(w) * 4;
  const std::uint8_t* cur = s->block->row(y);
  const float* soft = blurred;
  if (!s->opaque) {
    for (int x = 0; x < w; ++x) {
      const float* b = blurred + std::size_t(x) * 4;
      float* o = s->straight + std::size_t(x) * 4;
      const float inv = b[3] > 0.01f ? 1.0f / b[3] : 0.0f;
      o[0] = b[0] * inv, o[1] = b[1] * inv, o[2] = b[2] * inv, o[3] = b[3];
    }
    soft = s->straight;
  }
  // Whole pixels at once, alpha included; alpha and the pixels left alone are put back after.
  const F4 amount = F4::splat(s->amount);
  std::uint8_t* out = s->out;
  if (s->guard) {
    const std::uint8_t* up = y > 0 ? s->above : cur;
    const std::uint8_t* down = y + 1 < s->h ? s->block->row(y + 1) : cur;
    neighbourhood(up, cur, down, bytes, s->column, s->lo, Least{});
    neighbourhood(up, cur, down, bytes, s->column, s->hi, Most{});
    for (std::size_t i = 0; i < bytes; i += 4) {
      const F4 v = pixelToF4(cur + i);
      const F4 sharp = v + amount * (v - F4::load(soft + i));
      storeRounded(out + i, min(max(sharp, pixelToF4(s->lo + i)), pixelToF4(s->hi + i)));
    }
  } else {
    for (std::size_t i = 0; i < bytes; i += 4) {
      const F4 v = pixelToF4(cur + i);
      storeRounded(out + i, v + amount * (v - F4::load(soft + i)));
    }
  }
  for (int x = 0; x < w; ++x) {
    const std::size_t i = std::size_t(x) * 4;
    out[i + 3] = cur[i + 3];
    // A transparent pixel's colour is hidden, and where the blurred alpha is next to nothing the
    // blurred colour is noise: both stay as they are.
    if (!s->opaque && (cur[i + 3] == 0 || blurred[i + 3] <= 0.01f)) std::memcpy(out + i, cur + i, 3);
  }
  std::memcpy(s->above, cur, bytes);
  std::memcpy(s->block->writableRow(y), out, bytes);
}

// SplitMix64: small, fast and plenty for grain; the same seed gives the same noise.
class SplitMix {
 public:
  explicit SplitMix(std::uint64_t seed) : state_(seed) {}
  // Uniform in [0, 1).
  double next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) * 0x1p-53;
  }

 private:
  std::uint64_t state_;
};

inline std::uint8_t addRounded(std::uint8_t v, double n) {
  return std::uint8_t(std::clamp(std::floor(v + n + 0.5), 0.0, 255.0));
}

// Slider `key` of `hex` from the dialog's record: its default when missing or unusable, else
// clamped to the slider's range.
double sliderValue(const PixelDialog& hex, const Value& params, std::string_view key) {
  for (const SliderSpec& s : hex.sliders) {
    if (s.key != key) continue;
    const Value* v = params.get(key);
    if (v == nullptr || !v->isNumber() || !std::isfinite(v->asNumber())) return s.start;
    return std::clamp(v->asNumber(), s.min, s.max);
  }
  return 0;
}

}  // namespace

std::span<const PixelDialog> hexes() {
  static const PixelDialog table[] = {
      {"blur", "Mist", "Gaussian blur", {{"r", "Radius", 0.5, 150, 0.5, 6}}},
      {"sharpen",
       "Crisp Sight",
       "Sharpen (unsharp mask)",
       {{"amt", "Amount", 0, 300, 1, 80},
        {"r", "Radius", 0.3, 20, 0.1, 1.2},
        {"clean", "Halo guard (0 = off, 1 = on)", 0, 1, 1, 1}}},
      {"noise",
       "Grave Dust",
       "Add noise",
       {{"amt", "Amount", 0, 100, 1, 12}, {"mono", "Monochrome (0 = color, 1 = gray)", 0, 1, 1, 1}}},
  };
  return table;
}

const PixelDialog* findHex(std::string_view key) {
  for (const PixelDialog& h : hexes())
    if (h.key == key) return &h;
  return nullptr;
}

Status sharpenID(Surface& block, double amount, double sigma, bool haloGuard) {
  // Below sigma 0.5 the Gaussian leaves a plane as it is, so nothing would sharpen either.
  if (!(amount > 0) || !std::isfinite(amount) || !(sigma >= 0.5)) return {};
  const int w = block.width(), h = block.height();
  const std::size_t bytes = std::size_t(w) * 4;
  auto rows = tryAlloc<std::uint8_t>(bytes * 5);
  auto straight = tryAlloc<float>(bytes);
  if (!rows || !straight) return noMemory(block);
  std::uint8_t* r = rows.get();
  Sharpening s{&block,    w,         h,         float(amount), haloGuard,     allOpaque(block),
               r,         r + bytes, r + 2 * bytes, r + 3 * bytes, r + 4 * bytes, straight.get()};
  // Every row is rewritten, so make them all writable up front: a refusal then changes nothing.
  if (Status st = block.beginWrite(0, h); !st.ok()) return st;
  const Status blurred = boxBlurRows(w, h, 4, gaussRadius(sigma), 3, fetchForSharpen, &s, emitSharpened, &s);
  if (!blurred.ok()) return noMemory(block);
  return {};
}

Status addNoise(Surface& block, double amount, bool mono, std::uint32_t seed) {
  if (!(amount > 0) || !std::isfinite(amount)) return {};
  const double scale = amount * 2.55;
  SplitMix random(seed);
  if (Status st = block.beginWrite(0, block.height()); !st.ok()) return st;
  for (int y = 0; y < block.height(); ++y) {
    std::uint8_t* p = block.writableRow(y);
    for (int x = 0; x < block.width(); ++x, p += 4) {
      if (p[3] == 0) continue;
      const double n = (random.next() - 0.5) * scale;
      p[0] = addRounded(p[0], n);
      p[1] = addRounded(p[1], mono ? n : (random.next() - 0.5) * scale);
      p[2] = addRounded(p[2], mono ? n : (random.next() - 0.5) * scale);
    }
  }
  return {};
}

Result<Surface> runHex(const Surface& source, std::string_view key, const Value& params, std::uint32_t seed) {
  const PixelDialog* hex = findHex(key);
  if (hex == nullptr) return Status::failure("There is no filter called “" + std::string(key) + "”.");
  auto param = [&](std::string_view name) { return sliderValue(*hex, params, name); };
  if (key == "blur") return blurCanvas(source, param("r"));
  Surface out = source;
  const Status done = key == "sharpen" ? sharpenID(out, param("amt") / 100, param("r"), param("clean") == 1)
                                       : addNoise(out, param("amt"), param("mono") == 1, seed);
  if (!done.ok()) return done;
  return out;
}

}  // namespace kindra
