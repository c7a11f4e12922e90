/*
 * Tests applyAdjust, the colour adjustment for a Surface, together with its values, records, looks
 * and dialog tables. Single colours are run through both KernelPath choices and compared with
 * hand-worked levels, the threshold at every cut-off, and a double-precision hue rotation. Random
 * pictures and values are checked against a plain step-by-step reference, the SIMD path against
 * the scalar path, and the tone-curve table against the per-pixel path. Alpha is left untouched
 * and clear pixels are skipped. The rest checks that isNeutral matches "changes no pixel", how
 * adjValuesFrom clamps and round-trips a record, how lookAt scales a look, and the slider tables
 * behind each dialog.
 */
#include "model/adjust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "support/pixels.h"

namespace kindra {
namespace {

using test::randomPixels;
using test::readAll;
using test::surfaceFrom;
using RGB = std::array<int, 3>;

// Five opaque copies of one colour: a group of four and a tail, so both kernel paths see it.
RGB adjustColour(RGB in, const AdjValues& v, KernelPath path = KernelPath::Simd) {
  // Five pixels of four bytes each, with alpha pre-set to 255.
  std::vector<std::uint8_t> px(5 * 4, 255);
  for (std::size_t i = 0; i < px.size(); i += 4)
    for (int c = 0; c < 3; ++c) px[i + c] = std::uint8_t(in[c]);
  Surface s = surfaceFrom(5, 1, px);
  EXPECT_TRUE(applyAdjust(s, v, path).ok());
  const auto out = readAll(s);
  // Every pixel must equal the first, so the four-pixel group and the one-pixel tail gave the same
  // answer.
  for (int i = 1; i < 5; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[i * 4 + c], out[c]);
  return {out[0], out[1], out[2]};
}

// A 256 × 1 row of opaque pixels holding every level in each channel.
std::vector<std::uint8_t> everyLevel() {
  // Red takes each level v, green 255 − v and blue v XOR a constant; each of these visits all 256
  // levels once.
  std::vector<std::uint8_t> px(256 * 4, 255);
  for (int v = 0; v < 256; ++v)
    px[v * 4] = std::uint8_t(v), px[v * 4 + 1] = std::uint8_t(255 - v), px[v * 4 + 2] = std::uint8_t(v ^ 0x5a);
  return px;
}

TEST(ApplyAdjust, NeutralValuesChangeNoLevelAndNoPixel) {
  ASSERT_TRUE(isNeutral(ADJ0));
  for (const auto& [w, h, px] : {std::tuple{256, 1, everyLevel()}, std::tuple{61, 17, randomPixels(61, 17, 3, false)}}) {
    Surface s = surfaceFrom(w, h, px);
    // An unchanged generation shows that a neutral adjustment skipped the write altogether, not
    // just that it wrote back the same bytes.
    const std::uint64_t generation = s.generation();
    ASSERT_TRUE(applyAdjust(s, ADJ0).ok());
    EXPECT_EQ(readAll(s), px);
    EXPECT_EQ(s.generation(), generation);  // nothing was written
  }
}

TEST(ApplyAdjust, LevelCases) {
  struct Case {
    const char* name;
    AdjValues v;
    RGB in, out;
  };
  // Worked against the reference steps: contrast +100 scales by 1 + 1.5 = 2.5 about 128, so 150
  // gives 22·2.5 + 128 = 183, 200 clips to 255 and 100 gives 58. Brightness +100 gives 0 + 255·0.5
  // = 127.5 → 128 and 100 + 155·0.5 = 177.5 → 178, and −100 keeps 0.4 of each level. Warmth +100
  // adds 30, 7, −30 and tint +100 adds 10, −22, 10. Grey takes 0.299·255 = 76.2 → 76. Output
  // points 50 to 150 map 128 to 50 + 100·128/255 ≈ 100.
  const Case cases[] = {
      {"contrast +100 stretches from 128 by 2.5", {.contrast = 100}, {150, 200, 128}, {183, 255, 128}},
      {"contrast +100 below mid-grey", {.contrast = 100}, {100, 60, 0}, {58, 0, 0}},
      {"contrast -100 is flat grey", {.contrast = -100}, {0, 77, 255}, {128, 128, 128}},
      {"dark point 254, light point 255", {.inB = 254, .inW = 255}, {253, 254, 255}, {0, 0, 255}},
      {"posterize 2", {.posterize = 2}, {127, 128, 30}, {0, 255, 0}},
      {"posterize 3", {.posterize = 3}, {63, 64, 200}, {0, 128, 255}},
      {"posterize 1 is off", {.posterize = 1}, {77, 128, 200}, {77, 128, 200}},
      {"posterize 0 is off", {.posterize = 0}, {77, 128, 200}, {77, 128, 200}},
      {"threshold 128, mid-grey is white", {.threshold = 128}, {128, 128, 128}, {255, 255, 255}},
      {"threshold 128, 127 is black", {.threshold = 128}, {127, 127, 127}, {0, 0, 0}},
      {"threshold 128, pure red is dark", {.threshold = 128}, {255, 0, 0}, {0, 0, 0}},
      {"invert", {.invert = true}, {0, 200, 255}, {255, 55, 0}},
      {"grey uses 0.299 / 0.587 / 0.114", {.gray = true}, {255, 0, 0}, {76, 76, 76}},
      {"brightness +100 halves the way to white", {.bright = 100}, {0, 100, 255}, {128, 178, 255}},
      {"brightness -100 keeps 40 %", {.bright = -100}, {0, 100, 255}, {0, 40, 102}},
      {"warmth +100", {.warmth = 100}, {100, 100, 100}, {130, 107, 70}},
      {"tint +100", {.tint = 100}, {100, 100, 100}, {110, 78, 110}},
      {"saturation -100 is grey", {.sat = -100}, {255, 0, 0}, {76, 76, 76}},
      {"output points", {.outB = 50, .outW = 150}, {0, 255, 128}, {50, 150, 100}},
      // The curve is applied first: inverting a levelled picture inverts the levels.
      {"levels then invert", {.inB = 254, .inW = 255, .invert = true}, {253, 255, 0}, {255, 0, 255}},
  };
  // Each case must give the same levels on the vector and the scalar kernel.
  for (const Case& c : cases)
    for (KernelPath path : {KernelPath::Simd, KernelPath::Scalar})
      EXPECT_EQ(adjustColour(c.in, c.v, path), c.out) << c.name;
}

// Grey at the cut-off is white and one level below is black, at every cut-off: 0.299·g + 0.587·g
// + 0.114·g falls just short of g for many greys in double (128 among them) and in float (37).
TEST(ApplyAdjust, ThresholdComparesWholeLuminance) {
  // Starting at 1 keeps cut − 1 a valid level.
  for (int cut = 1; cut < 256; ++cut) {
    const AdjValues v{.threshold = cut};
    ASSERT_EQ(adjustColour({cut, cut, cut}, v), (RGB{255, 255, 255})) << cut;
    ASSERT_EQ(adjustColour({cut - 1, cut - 1, cut - 1}, v), (RGB{0, 0, 0})) << cut;
  }
}

// The luminance-preserving rotation of W3C Filter Effects (feColorMatrix type="hueRotate").
std::array<double, 3> w3cHueRotate(std::array<double, 3> in, double degrees) {
  // Degrees are turned into radians before the matrix is built.
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double m[3][3] = {
      {0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s, 0.072 - 0.072 * c + 0.928 * s},
      {0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.140 * s, 0.072 - 0.072 * c - 0.283 * s},
      {0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s, 0.072 + 0.928 * c + 0.072 * s}};
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
  return out;
}

TEST(ApplyAdjust, HueRotationIsTheW3CMatrix) {
  // A 180° turn of pure red: the first row gives 255·(0.213 − 0.787) < 0, clipped to 0, and the
  // others 255·0.426 ≈ 109.
  EXPECT_EQ(adjustColour({255, 0, 0}, {.hue = 180}), (RGB{0, 109, 109}));
  for (double hue : {180.0, 90.0, -60.0, 33.0})
    for (RGB in : {RGB{255, 0, 0}, RGB{20, 200, 90}, RGB{240, 230, 10}, RGB{90, 90, 90}}) {
      const auto want = w3cHueRotate({double(in[0]), double(in[1]), double(in[2])}, hue);
      const RGB got = adjustColour(in, {.hue = hue});
      // The reference is clipped to the level range, and half a level of tolerance covers rounding
      // plus float error.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], std::clamp(want[c], 0.0, 255.0), 0.501) << hue;
    }
}

// The adjustment written out plainly in double precision from its definition, without posterize
// and threshold (whose steps would turn float-versus-double differences into whole levels).
std::array<double, 3> referenceAdjust(RGB in, const AdjValues& v, int x, int y, int w, int h) {
  auto curve = [&](double level) {
    // The input points are normalised with a divisor of at least 1, so inB equal to inW cannot
    // divide by zero, and the result is held in 0..1 before gamma.
    double t = std::clamp((level - v.inB) / std::max(1.0, v.inW - v.inB), 0.0, 1.0);
    t = std::pow(t, 1 / std::max(0.05, v.gamma));
    double c = v.outB + t * (v.outW - v.outB);
    const double b = v.bright / 100;
    // Positive brightness moves b/2 of the way to white and negative brightness scales down, by at
    // most 60 % at −100.
    c = b >= 0 ? c + (255 - c) * b * 0.5 : c * (1 + 0.6 * b);
    const double k = v.contrast / 100;
    c = (c - 128) * (k >= 0 ? 1 + 1.5 * k : 1 + k) + 128;
    const double lift = std::clamp(1 - c / 255, 0.0, 1.0);
    // Shadows lift dark levels by up to 90 levels, weighted by the square of the distance from
    // white; highlights below pull light levels down by the square of their nearness to white.
    c += v.shadows / 100 * lift * lift * 90;
    const double u = std::clamp(c / 255, 0.0, 1.0);
    return c - v.highlights / 100 * u * u * 90;
  };
  std::array<double, 3> p = {curve(in[0]), curve(in[1]), curve(in[2])};
  // Hue turns the three curved levels together, after the per-channel curve.
  if (v.hue != 0) p = w3cHueRotate(p, v.hue);
  // Saturation multiplies the distance from luminance by up to 2.2 at +100, or by 0 at −100, which
  // gives grey.
  const double k = v.sat >= 0 ? 1 + 1.2 * v.sat / 100 : 1 + v.sat / 100;
  if (k != 1 || v.vibrance != 0) {
    const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    double kk = k;
    if (v.vibrance != 0) {
      const double hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
      // Saturation here is (max − min)/max, taken as 0 for black, so vibrance changes dull colours
      // more than vivid ones, by up to 1.3 times its fraction.
      const double s = hi > 0 ? (hi - lo) / hi : 0;
      kk *= 1 + v.vibrance / 100 * (1 - s) * 1.3;
    }
    for (double& c : p) c = l + (c - l) * kk;
  }
  const double wm = v.warmth / 100, tn = v.tint / 100;
  p[0] += 30 * wm + 10 * tn, p[1] += 7 * wm - 22 * tn, p[2] += -30 * wm + 10 * tn;
  if (v.vignette > 0) {
    // Pixel centres mapped to −1..1 on both axes; dividing the radius by 1.414 puts the corners
    // near 1.
    const double nx = (x + 0.5) / w * 2 - 1, ny = (y + 0.5) / h * 2 - 1;
    const double rr = std::sqrt(nx * nx + ny * ny) / 1.414;
    // A smoothstep from radius 0.35 to 1, so the middle stays untouched and the corners darken by
    // up to 85 % at vignette 100.
    const double t = std::clamp((rr - 0.35) / 0.65, 0.0, 1.0);
    const double f = 1 - v.vignette / 100 * 0.85 * t * t * (3 - 2 * t);
    for (double& c : p) c *= f;
  }
  // Grey and invert come last, after warmth, tint and the vignette.
  if (v.gray) p[0] = p[1] = p[2] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  if (v.invert)
    for (double& c : p) c = 255 - c;
  return p;
}

TEST(ApplyAdjust, FollowsTheStepsInOrderOnRandomPicturesAndValues) {
  // A fixed seed makes any failure reproducible with the same values and pictures.
  std::mt19937 rng(11);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const int w = 23, h = 19;
  for (int round = 0; round < 40; ++round) {
    AdjValues v;
    v.bright = uniform(-100, 100), v.contrast = uniform(-100, 100), v.sat = uniform(-100, 100);
    v.vibrance = uniform(-100, 100), v.hue = uniform(-180, 180), v.warmth = uniform(-100, 100);
    v.tint = uniform(-100, 100), v.shadows = uniform(-100, 100), v.highlights = uniform(-100, 100);
    // The vignette is on only in odd rounds, so position-independent rounds are covered too.
    v.vignette = round % 2 ? uniform(0, 100) : 0;
    v.inB = uniform(0, 100), v.inW = uniform(150, 255), v.gamma = uniform(0.1, 3);
    v.outB = uniform(0, 60), v.outW = uniform(190, 255);
    v.gray = round % 5 == 0, v.invert = round % 3 == 0;
    const auto px = randomPixels(w, h, round, false);
    Surface s = surfaceFrom(w, h, px);
    ASSERT_TRUE(applyAdjust(s, v).ok());
    const auto out = readAll(s);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t i = (std::size_t(y) * w + x) * 4;
        // Fully clear pixels are left as they were, so the reference is not compared there.
        if (px[i + 3] == 0) continue;
        const auto want = referenceAdjust({px[i], px[i + 1], px[i + 2]}, v, x, y, w, h);
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(out[i + c], std::clamp(want[c], 0.0, 255.0), 0.502)
              << "round " << round << " at " << x << "," << y;
      }
  }
}

// Every step switched on, plus each alone; odd sizes leave a tail after the groups of four.
TEST(ApplyAdjust, VectorPathEqualsScalarReference) {
  // The first set turns every step on at once; the others each stress one step or pair.
  const AdjValues sets[] = {
      {.bright = 12, .contrast = 35, .sat = 40, .vibrance = 60, .hue = 75, .warmth = -30, .tint = 45,
       .shadows = 20, .highlights = 30, .vignette = 80, .inB = 10, .inW = 240, .gamma = 1.3, .outB = 5,
       .outW = 250, .invert = true, .posterize = 5, .threshold = 0, .gray = false},
      {.contrast = 80, .sat = -60, .hue = -120, .vignette = 100, .threshold = 100},
      {.sat = 100, .vibrance = -100},
      {.vibrance = 100},
      {.hue = 179},
      {.warmth = 100, .tint = -100},
      {.vignette = 55},
      {.gray = true},
      {.posterize = 7},
      {.threshold = 200},
      {.contrast = 100, .posterize = 4, .threshold = 90},
  };
  for (const AdjValues& v : sets)
    for (auto [w, h] : {std::pair{37, 23}, std::pair{4, 4}, std::pair{3, 5}}) {
      const auto px = randomPixels(w, h, unsigned(w * h), false);
      Surface simd = surfaceFrom(w, h, px), scalar = surfaceFrom(w, h, px);
      ASSERT_TRUE(applyAdjust(simd, v, KernelPath::Simd).ok());
      ASSERT_TRUE(applyAdjust(scalar, v, KernelPath::Scalar).ok());
      EXPECT_EQ(readAll(simd), readAll(scalar));
      // Every set must really change the picture, so the equality is never just two untouched
      // copies.
      EXPECT_NE(readAll(simd), px);
    }
}

TEST(ApplyAdjust, AlphaNeverChangesAndClearPixelsAreSkipped) {
  const AdjValues sets[] = {{.bright = 50, .invert = true},
                            {.contrast = 90, .hue = 90, .vignette = 70, .gray = true},
                            {.threshold = 60},
                            {.invert = true, .posterize = 3}};
  for (const AdjValues& v : sets) {
    const auto px = randomPixels(29, 13, 7, false);
    Surface s = surfaceFrom(29, 13, px);
    ASSERT_TRUE(applyAdjust(s, v).ok());
    const auto out = readAll(s);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      // Alpha must come out unchanged for every pixel, whatever the adjustment.
      ASSERT_EQ(out[i + 3], px[i + 3]);
      if (px[i + 3] == 0) {
        // The colour stored under zero alpha is kept exactly, even by invert and threshold.
        for (int c = 0; c < 3; ++c) ASSERT_EQ(out[i + c], px[i + c]);  // the hidden colour survives
      }
    }
  }
}

// A curve-only adjustment takes the byte table; a warmth too small to move any float level sends
// the same values down the per-pixel path, which must agree byte for byte.
TEST(ApplyAdjust, ToneCurveTableMatchesThePerPixelPath) {
  const AdjValues sets[] = {{.bright = 37, .contrast = -20}, {.shadows = 80, .highlights = 60},
                            {.inB = 30, .inW = 200, .gamma = 0.45, .outB = 20, .outW = 230}, {.contrast = 100},
                            {.bright = -70, .gamma = 2.7}};
  for (AdjValues v : sets) {
    const auto px = randomPixels(40, 9, 5, false);
    Surface table = surfaceFrom(40, 9, px), general = surfaceFrom(40, 9, px);
    ASSERT_TRUE(applyAdjust(table, v).ok());
    // This warmth is far below anything a level can show, so the output must match while the
    // values no longer count as curve-only.
    v.warmth = 1e-9;
    ASSERT_TRUE(applyAdjust(general, v).ok());
    EXPECT_EQ(readAll(table), readAll(general));
    // The table must actually change pixels, or the comparison would prove nothing.
    EXPECT_NE(readAll(table), px);
  }
}

// isNeutral is exactly "changes no pixel": a brightness too small to move a level is neutral.
TEST(AdjValues, NeutralMeansNoLevelMoves) {
  struct Case {
    AdjValues v;
    bool neutral;
  } cases[] = {{ADJ0, true},       {{.bright = 0.1}, true},  {{.bright = 1}, false},   {{.posterize = 1}, true},
               {{.posterize = 2}, false}, {{.vignette = 0}, true}, {{.vignette = 1}, false}, {{.hue = 1}, false},
               {{.gamma = 1.001}, true}, {{.inW = 254}, false},  {{.gray = true}, false}, {{.threshold = 1}, false}};
  const std::vector<std::uint8_t> levels = everyLevel();
  for (const Case& c : cases) {
    EXPECT_EQ(isNeutral(c.v), c.neutral);
    Surface s = surfaceFrom(256, 1, levels);
    ASSERT_TRUE(applyAdjust(s, c.v).ok());
    // Each case is checked both ways: by isNeutral and by whether any of the 256 levels moved.
    EXPECT_EQ(readAll(s) == levels, c.neutral);
  }
}

TEST(AdjValues, FromARecord) {
  Value r = Value::object();
  r.set("bright", 20.0);
  r.set("contrast", 500.0);                 // clamped
  r.set("gamma", 0.0);                      // clamped to 0.1
  r.set("sat", "abc");                      // wrong kind: neutral
  r.set("hue", std::nan(""));               // not finite: neutral
  r.set("posterize", 6.6);                  // rounded
  r.set("threshold", 300.0);                // clamped
  r.set("invert", true);
  r.set("gray", 1.0);                       // a number is not a flag
  r.set("inW", 0.0);                        // at least 1
  // Each field is read on its own: out-of-range numbers are clamped, non-numbers and non-finite
  // numbers fall back to neutral, and missing fields stay neutral.
  const AdjValues v = adjValuesFrom(r);
  EXPECT_EQ(v.bright, 20);
  EXPECT_EQ(v.contrast, 100);
  EXPECT_DOUBLE_EQ(v.gamma, 0.1);
  EXPECT_EQ(v.sat, 0);
  EXPECT_EQ(v.hue, 0);
  EXPECT_EQ(v.posterize, 7);
  EXPECT_EQ(v.threshold, 255);
  EXPECT_TRUE(v.invert);
  EXPECT_FALSE(v.gray);
  EXPECT_EQ(v.inW, 1);
  EXPECT_EQ(v.vignette, 0);  // missing
  // A value that is not a record yields neutral values, not an error.
  EXPECT_TRUE(isNeutral(adjValuesFrom(Value("not a record"))));
}

TEST(AdjValues, ARecordReadsBackAsTheSameValues) {
  const Look* ember = findLook("ember");
  ASSERT_NE(ember, nullptr);
  AdjValues v = ember->values;
  v.gamma = 1.7, v.inW = 200, v.posterize = 5, v.invert = true;
  // Serialising the parsed record again must give the same fields as serialising v.
  const AdjValues back = adjValuesFrom(adjRecord(v));
  EXPECT_EQ(adjRecord(back).fields(), adjRecord(v).fields());
  // A look lists only its own values; neutral lists every field.
  std::vector<std::string> keys;
  // The second argument lists only fields that differ from neutral, in field order.
  const Value own = adjRecord(ember->values, true);
  for (const auto& [key, value] : own.fields()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"bright", "contrast", "sat", "warmth", "vignette"}));
  // The full record lists all 19 AdjValues fields.
  EXPECT_EQ(adjRecord(ADJ0).fields().size(), 19u);
  EXPECT_TRUE(adjRecord(ADJ0, true).fields().empty());
}

TEST(Looks, StrengthScalesEveryValue) {
  // Exactly six looks are built in.
  ASSERT_EQ(looks().size(), 6u);
  const Look* moonlit = findLook("moonlit");
  ASSERT_NE(moonlit, nullptr);
  EXPECT_EQ(moonlit->name, "Moonlit");
  EXPECT_EQ(moonlit->values.sat, -100);
  EXPECT_EQ(findLook("bloodmoon")->values.tint, 25);
  EXPECT_EQ(findLook("nope"), nullptr);
  for (const Look& look : looks()) {
    // Strength is a percentage, applied linearly to each value.
    const AdjValues half = lookAt(look, 50), full = lookAt(look, 100);
    for (double AdjValues::*f : {&AdjValues::bright, &AdjValues::contrast, &AdjValues::sat, &AdjValues::warmth,
                                 &AdjValues::tint, &AdjValues::shadows, &AdjValues::vignette}) {
      EXPECT_DOUBLE_EQ(half.*f, look.values.*f / 2) << look.key;
      EXPECT_DOUBLE_EQ(full.*f, look.values.*f) << look.key;
    }
    // Gamma and the light point stay at their neutral 1 and 255 at half strength.
    EXPECT_EQ(half.gamma, 1);
    EXPECT_EQ(half.inW, 255);
    // At 0 % strength every look must be neutral.
    EXPECT_TRUE(isNeutral(lookAt(look, 0))) << look.key;
  }
  // Past 100 % a value stops at the end of its range.
  EXPECT_EQ(lookAt(*moonlit, 150).sat, -100);
  // A vignette of 52.5, 1.5 times the look's full value, is still within range and kept.
  EXPECT_DOUBLE_EQ(lookAt(*moonlit, 150).vignette, 52.5);
}

TEST(Elixirs, DialogTables) {
  std::vector<std::string_view> keys;
  for (const PixelDialog& e : elixirs()) keys.push_back(e.key);
  // Exactly these eight dialogs, in this order.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"light", "hue", "warm", "levels", "vignette", "posterize", "threshold",
                                                 "looks"}));
  const PixelDialog* levels = findElixir("levels");
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(levels->name, "Tide Levels");
  ASSERT_EQ(levels->sliders.size(), 5u);
  EXPECT_EQ(levels->sliders[1].key, "gamma");
  EXPECT_EQ(levels->sliders[1].step, 0.01);
  EXPECT_EQ(levels->sliders[1].start, 1);
  EXPECT_EQ(levels->sliders[2].start, 255);
  EXPECT_EQ(levels->sliders[0].max, 254);
  EXPECT_EQ(findElixir("posterize")->sliders[0].start, 6);
  EXPECT_EQ(findElixir("posterize")->sliders[0].min, 2);
  EXPECT_EQ(findElixir("threshold")->sliders[0].start, 128);
  EXPECT_EQ(findElixir("warm")->sliders[0].label, "Warm ← → cool (negative is cooler)");
  EXPECT_EQ(findElixir("hue")->plain, "Hue / saturation");
  ASSERT_EQ(findElixir("looks")->sliders.size(), 1u);
  EXPECT_EQ(findElixir("looks")->sliders[0].label, "Strength");
  EXPECT_EQ(findElixir("looks")->sliders[0].max, 150);
  EXPECT_EQ(findElixir("blur"), nullptr);
  // Every slider opens on a value in its range and, but for the looks' strength, names a field
  // a record can set.
  for (const PixelDialog& e : elixirs())
    for (const SliderSpec& s : e.sliders) {
      EXPECT_LE(s.min, s.start) << s.key;
      EXPECT_LE(s.start, s.max) << s.key;
      // Sliders whose maximum is their start are skipped, and the looks' strength slider is not an
      // AdjValues field.
      if (s.max == s.start || e.key == "looks") continue;
      Value r = Value::object();
      r.set(s.key, s.max);
      // Setting a slider to its maximum must give a non-neutral adjustment, which proves its key
      // is read by adjValuesFrom.
      EXPECT_FALSE(isNeutral(adjValuesFrom(r))) << s.key;
    }
}

}  // namespace
}  // namespace kindra
