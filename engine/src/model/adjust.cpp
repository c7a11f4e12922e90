/*
 * Turns a set of adjustment values into a plan worked out once, then applies it in place to the
 * rows of an RGBA surface. planFor builds a 256-entry float tone curve, its byte rounding, and the
 * flags and constants of each per-pixel step. applyAdjust then either looks each channel up in the
 * byte table, when no per-pixel step is on, or runs adjustFour over groups of four pixels through
 * a scalar or vector lane type. The field tables drive adjValuesFrom, adjRecord and lookAt, so
 * reading, writing and scaling a look all cover the same fields.
 */
#include "model/adjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "raster/buffer.h"
#include "raster/simd.h"

namespace kindra {

namespace {

// Every field of AdjValues once: its record key, range and kind. Reading a record, scaling a look
// and clamping all walk these tables, so a new field is declared in one place.
struct NumberField {
  std::string_view key;
  // A pointer to member, so one loop reads or writes any double field through `out.*f.member`.
  double AdjValues::*member;
  // The bounds that adjValuesFrom and lookAt clamp to.
  double min, max;
};
// inB stops at 254 and inW starts at 1, but the two may still cross; toneCurve keeps their span at
// least 1 for that case.
constexpr NumberField kNumberFields[] = {
    {"bright", &AdjValues::bright, -100, 100},      {"contrast", &AdjValues::contrast, -100, 100},
    {"sat", &AdjValues::sat, -100, 100},            {"vibrance", &AdjValues::vibrance, -100, 100},
    {"hue", &AdjValues::hue, -180, 180},            {"warmth", &AdjValues::warmth, -100, 100},
    {"tint", &AdjValues::tint, -100, 100},          {"shadows", &AdjValues::shadows, -100, 100},
    {"highlights", &AdjValues::highlights, -100, 100}, {"vignette", &AdjValues::vignette, 0, 100},
    {"inB", &AdjValues::inB, 0, 254},               {"inW", &AdjValues::inW, 1, 255},
    {"gamma", &AdjValues::gamma, 0.1, 3},           {"outB", &AdjValues::outB, 0, 255},
    {"outW", &AdjValues::outW, 0, 255},
};

struct WholeField {
  std::string_view key;
  int AdjValues::*member;
  int min, max;
};
// Records may carry any posterize up to 256 and any threshold up to 255; only the dialog sliders
// are narrower.
constexpr WholeField kWholeFields[] = {
    {"posterize", &AdjValues::posterize, 0, 256},
    {"threshold", &AdjValues::threshold, 0, 255},
};

struct FlagField {
  std::string_view key;
  bool AdjValues::*member;
};
// Flags have no range; adjValuesFrom takes a flag only from a boolean.
constexpr FlagField kFlagFields[] = {{"invert", &AdjValues::invert}, {"gray", &AdjValues::gray}};

// Halves up, as Math.round rounds.
int roundWhole(double v) { return int(std::floor(v + 0.5)); }

// The 256-entry tone curve: levels, brightness, contrast, shadows, highlights.
void toneCurve(const AdjValues& v, float* curve) {
  const double b = v.bright / 100, c = v.contrast / 100, sh = v.shadows / 100, hl = v.highlights / 100;
  // Positive contrast scales up to 2.5 at c = 1. Negative contrast scales down to 0 at c = −1,
  // which flattens every level to 128.
  const double cf = c >= 0 ? 1 + 1.5 * c : 1 + c;
  // power is 1/gamma, with gamma floored at 0.05, so power never exceeds 20. Gamma above 1 gives a
  // power below 1, which lifts the midtones.
  const double span = std::max(1.0, v.inW - v.inB), power = 1 / std::max(0.05, v.gamma);
  for (int level = 0; level < 256; ++level) {
    // With inB 0 and inW 255, level 128 gives t = 128/255 ≈ 0.502.
    double t = std::clamp((level - v.inB) / span, 0.0, 1.0);
    t = std::pow(t, power);
    double x = v.outB + t * (v.outW - v.outB);
    // b = 1 moves x halfway to 255; b = −1 scales x by 0.4.
    x = b >= 0 ? x + (255 - x) * b * 0.5 : x * (1 + 0.6 * b);
    x = (x - 128) * cf + 128;
    const double dark = std::clamp(1 - x / 255, 0.0, 1.0);
    // The dark² weight keeps the lift mostly near black. With sh = 1, x = 0 gains 90, while x =
    // 128 (dark ≈ 0.498) gains only about 22.
    x += sh * dark * dark * 90;
    const double light = std::clamp(x / 255, 0.0, 1.0);
    x -= hl * light * light * 90;
    // Left unclamped, so the per-pixel steps that follow see the full value.
    curve[level] = float(x);
  }
}

// The store's rounding (half up, clamped), shared by the byte table and the vector path.
std::uint8_t toByte(float x) { return simd::ScalarF4::toByte(x); }

// Everything applyAdjust needs, worked out once per call.
struct Plan {
  float curve[256];
  std::uint8_t bytes[256];  // the curve rounded, for pixels nothing else touches
  bool hue = false, sat = false, vibrance = false, warm = false, vignette = false;
  bool gray = false, invert = false, posterize = false, threshold = false;
  float m[9] = {};  // hue rotation, row-major
  // k is the saturation factor; vib13 is vibrance/100 × 1.3.
  float k = 1, vib13 = 0;
  float dr = 0, dg = 0, db = 0;
  float vigStrength = 0;  // vig · 0.85
  float q = 0;            // posterize step
  // Compared against 299·r + 587·g + 114·b, whose weights add to 1000.
  float cut = 0;          // 1000 × threshold
  // Vibrance is not listed because planFor turns on `sat` whenever vibrance is set.
  bool perPixel() const { return hue || sat || warm || vignette || gray || invert || posterize || threshold; }
};

Plan planFor(const AdjValues& v) {
  Plan p;
  toneCurve(v, p.curve);
  for (int i = 0; i < 256; ++i) p.bytes[i] = toByte(p.curve[i]);
  if (v.hue != 0) {
    // feColorMatrix type="hueRotate" (W3C Filter Effects): keeps 0.213 r + 0.715 g + 0.072 b.
    const double a = v.hue * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    // At hue 0, c = 1 and s = 0, which gives the identity matrix (for example 0.213 + 0.787 = 1
    // and 0.715 − 0.715 = 0).
    const double m[9] = {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
                         0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283,
                         0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072};
    for (int i = 0; i < 9; ++i) p.m[i] = float(m[i]);
    p.hue = true;
  }
  // sat 100 gives k = 2.2; sat −100 gives k = 0, which leaves only luma.
  const double k = v.sat >= 0 ? 1 + 1.2 * (v.sat / 100) : 1 + v.sat / 100;
  p.k = float(k);
  p.vib13 = float(v.vibrance / 100 * 1.3);
  p.vibrance = v.vibrance != 0;
  // Vibrance scales kk inside the saturation step, so that step must run even when k is 1.
  p.sat = k != 1 || p.vibrance;
  const double wm = v.warmth / 100, tn = v.tint / 100;
  p.warm = wm != 0 || tn != 0;
  // warmth 100 with tint 0 gives dr 30, dg 7 and db −30.
  p.dr = float(30 * wm + 10 * tn), p.dg = float(7 * wm - 22 * tn), p.db = float(-30 * wm + 10 * tn);
  p.vignette = v.vignette > 0;
  // Vignette 100 darkens the farthest corners by at most 85%.
  p.vigStrength = float(v.vignette / 100 * 0.85);
  p.gray = v.gray;
  p.invert = v.invert;
  p.posterize = v.posterize > 1;
  // posterize 6 gives q = 51, so the levels are 0, 51, …, 255.
  if (p.posterize) p.q = float(255.0 / (v.posterize - 1));
  p.threshold = v.threshold != 0;
  // threshold 128 gives cut 128000.
  p.cut = float(1000 * v.threshold);
  return p;
}

// The test compares rounded bytes, so a curve that moves values by less than the rounding still
// counts as identity.
bool curveIsIdentity(const Plan& p) {
  for (int i = 0; i < 256; ++i)
    if (p.bytes[i] != i) return false;
  return true;
}

// floor() lane by lane. Exact for |x| < 2³¹; callers keep values far inside that.
inline simd::ScalarF4 floor4(simd::ScalarF4 x) {
  for (float& l : x.v) l = std::floor(l);
  return x;
}
#if KINDRA_SIMD_SSE2
inline simd::SimdF4 floor4(simd::SimdF4 x) {
  // The conversion truncates toward zero; lanes where truncation rose above x (negative
  // non-integers) then lose 1. For example −1.5 truncates to −1 and ends at −2.
  const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x.v));
  return {_mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x.v), _mm_set1_ps(1.0f)))};
}
#elif KINDRA_SIMD_WASM
inline simd::SimdF4 floor4(simd::SimdF4 x) { return {wasm_f32x4_floor(x.v)}; }
#endif

// Channels beyond this are white or black whatever follows, and keeping to it holds
// 299·r + 587·g + 114·b below 2²⁴, where float sums of whole numbers are exact.
constexpr float kWideLimit = 8192;

template <class F4>
F4 luma(F4 r, F4 g, F4 b) {
  // The weights add to 1, so grey stays grey.
  return F4::splat(0.299f) * r + F4::splat(0.587f) * g + F4::splat(0.114f) * b;
}

// The per-pixel steps on four pixels (16 bytes) in place. With the vignette, `nx2` holds
// ((x + 0.5)/w·2 − 1)² for the four columns and `ny2` the row's.
template <class F4>
void adjustFour(const Plan& p, std::uint8_t* px, const float* nx2, float ny2) {
  // The values are gathered by channel, so each F4 holds one channel of four pixels.
  float lanes[12];
  for (int i = 0; i < 4; ++i) {
    lanes[i] = p.curve[px[i * 4]];
    lanes[4 + i] = p.curve[px[i * 4 + 1]];
    lanes[8 + i] = p.curve[px[i * 4 + 2]];
  }
  F4 r = F4::load(lanes), g = F4::load(lanes + 4), b = F4::load(lanes + 8);
  F4 r0, g0, b0, a;
  // The original pixels supply alpha and the colour that transparent lanes get back.
  F4::loadPixels(px, r0, g0, b0, a);
  const F4 zero = F4::splat(0.0f), one = F4::splat(1.0f), full = F4::splat(255.0f);

  if (p.hue) {
    const F4 nr = F4::splat(p.m[0]) * r + F4::splat(p.m[1]) * g + F4::splat(p.m[2]) * b;
    const F4 ng = F4::splat(p.m[3]) * r + F4::splat(p.m[4]) * g + F4::splat(p.m[5]) * b;
    const F4 nb = F4::splat(p.m[6]) * r + F4::splat(p.m[7]) * g + F4::splat(p.m[8]) * b;
    r = nr, g = ng, b = nb;
  }
  if (p.sat) {
    const F4 l = luma(r, g, b);
    F4 kk = F4::splat(p.k);
    if (p.vibrance) {
      const F4 hi = max(max(r, g), b), lo = min(min(r, g), b);
      const F4 lit = zero < hi;
      // s = (hi − lo)/hi. The select keeps black pixels from dividing by zero and gives them s =
      // 0.
      const F4 s = F4::select(lit, (hi - lo) / F4::select(lit, hi, one), zero);
      // Duller pixels get more boost. At s = 0 with vib13 = 1.3, kk is multiplied by 2.3.
      kk = kk * (one + F4::splat(p.vib13) * (one - s));
    }
    // Mixing around luma keeps each pixel's luma, since the weights add to 1.
    r = l + (r - l) * kk, g = l + (g - l) * kk, b = l + (b - l) * kk;
  }
  if (p.warm) r = r + F4::splat(p.dr), g = g + F4::splat(p.dg), b = b + F4::splat(p.db);
  if (p.vignette) {
    // Dividing by 1.414 puts a frame corner at a radius of about 1.
    const F4 rr = sqrt(F4::load(nx2) + F4::splat(ny2)) / F4::splat(1.414f);
    // A smoothstep from radius 0.35 to 1: nothing inside 0.35 darkens.
    const F4 t = min(max((rr - F4::splat(0.35f)) / F4::splat(0.65f), zero), one);
    const F4 f = one - F4::splat(p.vigStrength) * (t * t * (F4::splat(3.0f) - F4::splat(2.0f) * t));
    r = r * f, g = g * f, b = b * f;
  }
  if (p.gray) r = g = b = luma(r, g, b);
  if (p.invert) r = full - r, g = full - g, b = full - b;
  if (p.posterize || p.threshold) {
    const F4 lo = F4::splat(-kWideLimit), hi = F4::splat(kWideLimit);
    // The clamp keeps floor4 within int range and keeps the threshold's luma sum exact.
    r = min(max(r, lo), hi), g = min(max(g, lo), hi), b = min(max(b, lo), hi);
  }
  if (p.posterize) {
    const F4 q = F4::splat(p.q), half = F4::splat(0.5f);
    // Rounds to the nearest multiple of q. With q = 51, 100/51 + 0.5 ≈ 2.46 floors to 2, which
    // gives 102.
    r = floor4(r / q + half) * q, g = floor4(g / q + half) * q, b = floor4(b / q + half) * q;
  }
  if (p.threshold) {
    // In whole numbers: in floating point 0.299·128 + 0.587·128 + 0.114·128 falls just short of
    // 128, and mid-grey would turn black at cut-off 128.
    const F4 half = F4::splat(0.5f);
    const F4 lum = F4::splat(299.0f) * floor4(r + half) + F4::splat(587.0f) * floor4(g + half) +
                   F4::splat(114.0f) * floor4(b + half);
    r = g = b = F4::select(F4::splat(p.cut) <= lum, full, zero);
  }
  // Fully transparent lanes, the padded tail included, keep their original colour bytes; alpha is
  // stored unchanged.
  const F4 clear = a == zero;
  if (!F4::none(clear)) r = F4::select(clear, r0, r), g = F4::select(clear, g0, g), b = F4::select(clear, b0, b);
  F4::storePixels(px, r, g, b, a);
}

template <class F4>
void adjustRow(const Plan& p, std::uint8_t* row, int w, const float* nx2, float ny2) {
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    std::uint8_t* px = row + std::size_t(x) * 4;
    // A group whose four alphas are all zero is skipped whole.
    if ((px[3] | px[7] | px[11] | px[15]) == 0) continue;
    // nx2 is filled only with the vignette, so otherwise nothing is passed.
    adjustFour<F4>(p, px, p.vignette ? nx2 + x : nullptr, ny2);
  }
  if (x < w) {
    // The last one to three pixels through a padded group; the padding is transparent.
    std::uint8_t tail[16] = {};
    const std::size_t bytes = std::size_t(w - x) * 4;
    std::memcpy(tail, row + std::size_t(x) * 4, bytes);
    // nx2 holds w + 4 entries, so reading four from x stays within it.
    adjustFour<F4>(p, tail, p.vignette ? nx2 + x : nullptr, ny2);
    std::memcpy(row + std::size_t(x) * 4, tail, bytes);
  }
}

void lookUpRow(const std::uint8_t* table, std::uint8_t* row, int w) {
  for (int x = 0; x < w; ++x, row += 4) {
    // Transparent pixels keep their colour bytes, matching the per-pixel path.
    if (row[3] == 0) continue;
    row[0] = table[row[0]];
    row[1] = table[row[1]];
    row[2] = table[row[2]];
  }
}

}  // namespace

AdjValues adjValuesFrom(const Value& record) {
  AdjValues out;
  // A missing or non-number field, or NaN or infinity, leaves the default in place.
  auto number = [&](std::string_view key) -> const Value* {
    const Value* f = record.get(key);
    return f != nullptr && f->isNumber() && std::isfinite(f->asNumber()) ? f : nullptr;
  };
  for (const NumberField& f : kNumberFields)
    if (const Value* v = number(f.key)) out.*f.member = std::clamp(v->asNumber(), f.min, f.max);
  for (const WholeField& f : kWholeFields)
    if (const Value* v = number(f.key))
      out.*f.member = roundWhole(std::clamp(v->asNumber(), double(f.min), double(f.max)));
  for (const FlagField& f : kFlagFields)
    if (const Value* v = record.get(f.key); v != nullptr && v->isBool()) out.*f.member = v->asBool();
  return out;
}

Value adjRecord(const AdjValues& v, bool changedOnly) {
  Value out = Value::object();
  for (const NumberField& f : kNumberFields)
    if (!changedOnly || v.*f.member != ADJ0.*f.member) out.set(f.key, v.*f.member);
  for (const WholeField& f : kWholeFields)
    if (!changedOnly || v.*f.member != ADJ0.*f.member) out.set(f.key, v.*f.member);
  for (const FlagField& f : kFlagFields)
    if (!changedOnly || v.*f.member != ADJ0.*f.member) out.set(f.key, v.*f.member);
  return out;
}

bool isNeutral(const AdjValues& v) {
  // The same test as applyAdjust's early return, so the two agree.
  const Plan p = planFor(v);
  return !p.perPixel() && curveIsIdentity(p);
}

Status applyAdjust(Surface& block, const AdjValues& v, std::optional<Rect> picture) {
  return applyAdjust(block, v, KernelPath::Simd, picture);
}

Status applyAdjust(Surface& block, const AdjValues& v, KernelPath path, std::optional<Rect> picture) {
  const Plan p = planFor(v);
  const bool perPixel = p.perPixel();
  if (!perPixel && curveIsIdentity(p)) return {};
  const int w = block.width(), h = block.height();
  // A picture smaller than 1 × 1 falls back to the block's own rectangle.
  const Rect frame = picture && picture->w >= 1 && picture->h >= 1 ? *picture : Rect{0, 0, double(w), double(h)};
  Buffer<float> nx2;
  if (p.vignette) {
    // Padded to whole groups of four for the last pixels of a row.
    if (!nx2.resize(std::size_t(w) + 4))
      return Status::failure("There is not enough memory to adjust a picture of " + std::to_string(w) + " × " +
                             std::to_string(h) + " pixels.");
    for (int x = 0; x < w; ++x) {
      // With w = 100 and frame x 0 and width 100, column 0 gives nx = 0.005·2 − 1 = −0.99.
      const float nx = float((x + 0.5 - frame.x) / frame.w * 2 - 1);
      nx2[std::size_t(x)] = nx * nx;
    }
  }
  // Must come before writableRow is used on any row.
  if (Status st = block.beginWrite(0, h); !st.ok()) return st;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = block.writableRow(y);
    if (!perPixel) {
      lookUpRow(p.bytes, row, w);
      continue;
    }
    // ny is worked out per row; only its square is passed on.
    const float ny = float((y + 0.5 - frame.y) / frame.h * 2 - 1);
    if (path == KernelPath::Scalar) adjustRow<simd::ScalarF4>(p, row, w, nx2.data(), ny * ny);
    else adjustRow<simd::SimdF4>(p, row, w, nx2.data(), ny * ny);
  }
  return {};
}

std::span<const PixelDialog> elixirs() {
  static const PixelDialog table[] = {
      {"light",
       "Dawn & Dusk",
       "Brightness / contrast",
       {{"bright", "Brightness", -100, 100},
        {"contrast", "Contrast", -100, 100},
        {"shadows", "Lift shadows", -100, 100},
        {"highlights", "Tame highlights", -100, 100}}},
      {"hue",
       "Chromatic Brew",
       "Hue / saturation",
       {{"hue", "Hue", -180, 180}, {"sat", "Saturation", -100, 100}, {"vibrance", "Vibrance", -100, 100}}},
      {"warm",
       "Hearth Warmth",
       "Color balance",
       {{"warmth", "Warm ← → cool (negative is cooler)", -100, 100}, {"tint", "Green ← → magenta", -100, 100}}},
      {"levels",
       "Tide Levels",
       "Levels",
       {{"inB", "Dark point", 0, 254, 1, 0},
        {"gamma", "Midtones", 0.1, 3, 0.01, 1},
        {"inW", "Light point", 1, 255, 1, 255},
        {"outB", "Output dark", 0, 255, 1, 0},
        {"outW", "Output light", 0, 255, 1, 255}}},
      {"vignette", "Shadowed Corners", "Vignette", {{"vignette", "Darkness", 0, 100}}},
      {"posterize", "Stained Glass", "Posterize", {{"posterize", "Levels per color", 2, 32, 1, 6}}},
      {"threshold", "Bone & Ink", "Threshold", {{"threshold", "Cut-off", 1, 255, 1, 128}}},
      {"looks", "Moods of the Moon", "Looks", {{"strength", "Strength", 0, 150, 1, 100}}},
  };
  // The span refers to static storage, so it stays valid for the program's lifetime.
  return table;
}

const PixelDialog* findElixir(std::string_view key) {
  // A linear search that returns the first match, or nullptr for an unknown key.
  for (const PixelDialog& e : elixirs())
    if (e.key == key) return &e;
  return nullptr;
}

std::span<const Look> looks() {
  static const Look table[] = {
      {"ember", "Ember", {.bright = 4, .contrast = 20, .sat = 15, .warmth = 40, .vignette = 30}},
      {"moonlit",
       "Moonlit",
       {.bright = -4, .contrast = 25, .sat = -100, .warmth = -30, .shadows = 15, .vignette = 35}},
      {"oldtome",
       "Old Tome",
       {.bright = 5, .contrast = -10, .sat = -70, .warmth = 55, .shadows = 20, .vignette = 45}},
      {"verdant",
       "Verdant",
       {.bright = 5, .contrast = 12, .sat = 30, .warmth = -8, .tint = -12, .shadows = 10, .vignette = 10}},
      {"twilight",
       "Twilight",
       {.bright = -10, .contrast = 15, .sat = -15, .warmth = -45, .tint = 10, .shadows = 25, .vignette = 25}},
      {"bloodmoon",
       "Blood Moon",
       {.bright = -8, .contrast = 30, .sat = 10, .warmth = 30, .tint = 25, .vignette = 50}},
  };
  return table;
}

const Look* findLook(std::string_view key) {
  for (const Look& l : looks())
    if (l.key == key) return &l;
  return nullptr;
}

AdjValues lookAt(const Look& look, double strength) {
  // Strength is clamped to 0…150 then divided by 100; NaN or infinity gives 0, which is neutral.
  const double s = std::isfinite(strength) ? std::clamp(strength, 0.0, 150.0) / 100 : 0;
  AdjValues out;
  for (const NumberField& f : kNumberFields) {
    const double neutral = ADJ0.*f.member;
    // Ember's contrast 20 at strength 150 gives 0 + 20 × 1.5 = 30, clamped to ±100.
    out.*f.member = std::clamp(neutral + (look.values.*f.member - neutral) * s, f.min, f.max);
  }
  for (const WholeField& f : kWholeFields) {
    const int neutral = ADJ0.*f.member;
    // Whole fields are rounded first, then clamped to their range.
    out.*f.member = std::clamp(roundWhole(neutral + (look.values.*f.member - neutral) * s), f.min, f.max);
  }
  // Flags are all or nothing: any positive strength takes the look's flag.
  for (const FlagField& f : kFlagFields) out.*f.member = s > 0 ? look.values.*f.member : ADJ0.*f.member;
  return out;
}

}  // namespace kindra
