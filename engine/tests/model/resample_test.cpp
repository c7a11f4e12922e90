/*
 * Tests resamplePlan, which turns source size, target size and style into a list of halve, epx,
 * nearest and smooth steps plus sharpening settings. It also tests resampleCanvas, which runs that
 * plan on a surface. The plan is checked as text, then the rounded output sizes, the refusals, and
 * row preservation when narrowing while growing taller. Further tests check hard pixels for
 * "pixel", that canvas output equals running the steps by hand, and the EPX doubling rule.
 */
#include "model/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/filters.h"
#include "raster/scale.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::randomPixels;
using test::readAll;
using test::surfaceFrom;

// Steps written as "epx 200x200, smooth 380x380".
std::string describe(const ResamplePlan& plan) {
  // Indexed by int(s.op), so this order must match the step enum: halve, epx, nearest, smooth.
  static const char* const names[] = {"halve", "epx", "nearest", "smooth"};
  std::string out;
  for (const ResampleStep& s : plan.list()) {
    if (!out.empty()) out += ", ";
    out += std::string(names[int(s.op)]) + " " + std::to_string(s.w) + "x" + std::to_string(s.h);
  }
  return out;
}

TEST(ResamplePlan, StepsPerStyleAndAxis) {
  struct Case {
    int sw, sh;
    double w, h;
    const char* style;
    const char* steps;
  } cases[] = {
      {100, 100, 400, 400, "pixelsmooth", "epx 200x200, epx 400x400"},
      // A second doubling would give 400, more than 1.05 × 380.
      {100, 100, 380, 380, "pixelsmooth", "epx 200x200, smooth 380x380"},
      {100, 100, 205, 205, "pixelsmooth", "epx 200x200, smooth 205x205"},
      {100, 100, 400, 150, "pixelsmooth", "smooth 400x150"},  // both sides must double
      {100, 100, 400, 400, "pixel", "nearest 400x400"},
      {100, 100, 400, 100, "pixel", "nearest 400x100"},  // stretched one way only
      {1000, 1000, 500, 1100, "pixel", "smooth 500x1100"},  // narrower and taller: no column dropped
      {100, 100, 400, 400, "photo", "smooth 400x400"},
      {1000, 1000, 100, 100, "smooth", "halve 500x500, halve 250x250, halve 125x125, smooth 100x100"},
      {1000, 1000, 100, 100, "pixel", "halve 500x500, halve 250x250, halve 125x125, smooth 100x100"},
      {1000, 1000, 100, 100, "pixelsmooth", "halve 500x500, halve 250x250, halve 125x125, smooth 100x100"},
      // Narrower and taller: only the width halves, the height keeps its rows.
      {1000, 100, 100, 400, "photo", "halve 500x100, halve 250x100, halve 125x100, smooth 100x400"},
      {1001, 999, 200, 400, "art", "halve 501x500, halve 251x500, smooth 200x400"},
      // Each side halves for as long as it is more than twice its target.
      {2000, 300, 100, 100, "smooth", "halve 1000x150, halve 500x150, halve 250x150, halve 125x150, smooth 100x100"},
      // Wider but much shorter: no doubling, and the height still halves.
      {100, 100, 400, 40, "pixelsmooth", "halve 100x50, smooth 400x40"},
      {800, 600, 500, 400, "photo", "smooth 500x400"},
      {640, 480, 640, 480, "photo", ""},
      {10, 10, 100.4, 99.5, "smooth", "smooth 100x100"},   // rounded, halves up
      {10, 10, 0.2, -5, "smooth", "halve 5x5, halve 3x3, halve 2x2, smooth 1x1"},
      {10, 10, std::nan(""), 10, "smooth", "halve 5x10, halve 3x10, halve 2x10, smooth 1x10"},
  };
  for (const Case& c : cases) {
    const Result<ResamplePlan> plan = resamplePlan(c.sw, c.sh, c.w, c.h, c.style);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // The message shows the source size, target and style, so a failing row of the table can be
    // identified.
    EXPECT_EQ(describe(plan.value()), c.steps) << c.sw << "x" << c.sh << " → " << c.w << "x" << c.h << " " << c.style;
  }
}

// amount = sharpness / 100 × style factor (photo 1.3, art 2.4), and sigma = 0.45 × enlargement,
// kept within 0.8..6. For 2.5× that gives 1.125; 1.5× gives 0.675, raised to 0.8; 15× gives 6.75,
// cut to 6. Only art sets the halo guard.
TEST(ResamplePlan, SharpensEnlargedPhotosAndArt) {
  struct Case {
    int sw;
    double w;
    const char* style;
    double sharpness, amount, sigma;
    bool guard;
  } cases[] = {
      {100, 250, "photo", 35, 0.35 * 1.3, 0.45 * 2.5, false},
      {100, 250, "art", 35, 0.35 * 2.4, 0.45 * 2.5, true},
      {100, 150, "photo", 100, 1.3, 0.8, false},  // sigma at least 0.8
      {100, 1500, "art", 50, 1.2, 6, true},       // and at most 6
      {100, 250, "smooth", 35, 0, 0, false},
      {100, 250, "pixel", 35, 0, 0, false},
      {100, 250, "pixelsmooth", 35, 0, 0, false},
      {100, 101, "photo", 35, 0, 0, false},  // within 1 %: not enlarging
      {100, 50, "photo", 35, 0, 0, false},
      {100, 250, "photo", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const ResamplePlan plan = resamplePlan(c.sw, c.sw, c.w, c.w, c.style, c.sharpness).value();
    EXPECT_DOUBLE_EQ(plan.sharpenAmount, c.amount) << c.style << " " << c.w;
    if (c.amount > 0) {
      EXPECT_DOUBLE_EQ(plan.sharpenSigma, c.sigma) << c.style << " " << c.w;
    }
    EXPECT_EQ(plan.haloGuard, c.guard) << c.style;
  }
  // The larger enlargement counts: widened 1.2×, heightened 3×.
  EXPECT_DOUBLE_EQ(resamplePlan(100, 100, 120, 300, "photo").value().sharpenSigma, 1.35);
  // Narrower and taller is no enlargement: nothing that shrank is sharpened.
  EXPECT_EQ(resamplePlan(1000, 100, 100, 400, "photo").value().sharpenAmount, 0);
}

TEST(ResampleCanvas, SizesAreTheRoundedTargets) {
  const Surface src = surfaceFrom(30, 20, randomPixels(30, 20, 1, true));
  struct Size {
    double w, h;
    int rw, rh;
  } sizes[] = {{45.5, 19.4, 46, 19}, {0.3, 0.6, 1, 1}, {300, 3, 300, 3}, {7, 70.5, 7, 71}, {30, 20, 30, 20}};
  // Every style must give the same output size; only how the pixels get there differs.
  for (const char* style : {"photo", "art", "smooth", "pixelsmooth", "pixel"})
    for (const Size& s : sizes) {
      const Result<Surface> out = resampleCanvas(src, s.w, s.h, style);
      ASSERT_TRUE(out.ok()) << out.error();
      EXPECT_EQ(out.value().width(), s.rw) << style;
      EXPECT_EQ(out.value().height(), s.rh) << style;
    }
}

TEST(ResampleCanvas, RefusesUnknownStylesAndOversizedTargets) {
  const Surface src = surfaceFrom(4, 4, randomPixels(4, 4, 2, true));
  // A zero-width source is refused when planning.
  EXPECT_FALSE(resamplePlan(0, 10, 5, 5).ok());
  const Result<Surface> style = resampleCanvas(src, 8, 8, "oil");
  ASSERT_FALSE(style.ok());
  // The error must quote the unknown style name.
  EXPECT_NE(style.error().find("oil"), std::string::npos);
  const double endless = std::numeric_limits<double>::infinity();
  // A width of 40000, an area of 20000 squared and an infinite width are all refused with "too
  // large" rather than attempted.
  for (auto [w, h] : {std::pair{40000.0, 10.0}, std::pair{20000.0, 20000.0}, std::pair{endless, 4.0}}) {
    const Result<Surface> big = resampleCanvas(src, w, h, "photo");
    ASSERT_FALSE(big.ok());
    EXPECT_NE(big.error().find("too large"), std::string::npos) << big.error();
  }
}

// One-pixel stripes, 1000 × 100, to 100 × 400: halving the height along with the width (125 × 13)
// would average the stripes into grey before stretching.
TEST(ResampleCanvas, NarrowerAndTallerKeepsDistinctRows) {
  // One-pixel rows alternating black and white, 1000 wide and 100 tall.
  std::vector<std::uint8_t> px(1000 * 100 * 4);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 1000; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * 1000 + x) * 4];
      p[0] = p[1] = p[2] = y % 2 ? 255 : 0, p[3] = 255;
    }
  const Surface out = resampleCanvas(surfaceFrom(1000, 100, px), 100, 400, "smooth").value();
  ASSERT_EQ(out.height(), 400);
  int changes = 0;
  bool wasLight = false;
  // Counts light/dark switches down column 50, skipping mid-greys (65..191). With about 99 edges
  // in 100 source rows, 95 or more means nearly every row survived.
  for (int y = 0; y < 400; ++y) {
    const int v = out.row(y)[50 * 4];
    if (v > 64 && v < 192) continue;
    if (y > 0 && (v >= 192) != wasLight) ++changes;
    wasLight = v >= 192;
  }
  EXPECT_GE(changes, 95);
}

// At 3× each output pixel must equal source pixel (x / 3, y / 3) byte for byte, so no blending
// happens.
TEST(ResampleCanvas, PixelKeepsHardPixels) {
  const auto px = randomPixels(5, 4, 3, true);
  const Surface out = resampleCanvas(surfaceFrom(5, 4, px), 15, 12, "pixel").value();
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 15; ++x)
      for (int c = 0; c < 4; ++c) ASSERT_EQ(out.row(y)[x * 4 + c], px[(std::size_t(y / 3) * 5 + x / 3) * 4 + c]);
}

TEST(ResampleCanvas, RunsItsPlan) {
  const auto px = randomPixels(25, 20, 4, true);
  const Surface src = surfaceFrom(25, 20, px);
  // pixelsmooth ×4 is two EPX doublings and nothing else.
  const Surface doubled = epx(epx(src).value()).value();
  EXPECT_EQ(readAll(resampleCanvas(src, 100, 80, "pixelsmooth").value()), readAll(doubled));
  // photo = smooth, then the planned unsharp mask.
  Surface smooth = resampleCanvas(src, 60, 48, "smooth").value();
  const ResamplePlan plan = resamplePlan(25, 20, 60, 48, "photo", 35).value();
  ASSERT_TRUE(sharpenID(smooth, plan.sharpenAmount, plan.sharpenSigma, plan.haloGuard).ok());
  const auto photo = readAll(resampleCanvas(src, 60, 48, "photo", 35).value());
  EXPECT_EQ(photo, readAll(smooth));
  EXPECT_NE(photo, readAll(resampleCanvas(src, 60, 48, "smooth").value()));
  // Reducing with a halving step: both are high-quality draws.
  const Surface big = surfaceFrom(24, 20, randomPixels(24, 20, 5, true));
  // 24 × 20 to 6 × 5 plans one halving to 12 × 10, then a smooth draw, and both are high-quality
  // scaledCanvas calls.
  const Surface half = scaledCanvas(big, 12, 10, "high").value();
  EXPECT_EQ(readAll(resampleCanvas(big, 6, 5, "smooth").value()), readAll(scaledCanvas(half, 6, 5, "high").value()));
}

// Grids of letters, one colour each; 'w' is 'W' at another alpha, a different pixel.
TEST(Epx, DoublesByTheScale2xRule) {
  struct Case {
    const char* name;
    std::vector<std::string> in, out;
  } cases[] = {
      {"flat", {"KK", "KK"}, {"KKKK", "KKKK", "KKKK", "KKKK"}},
      {"a lone pixel stays square",
       {"WWW", "WKW", "WWW"},
       {"WWWWWW", "WWWWWW", "WWKKWW", "WWKKWW", "WWWWWW", "WWWWWW"}},
      {"a corner is rounded", {"WWW", "WKK", "WKK"}, {"WWWWWW", "WWWWWW", "WWWKKK", "WWKKKK", "WWKKKK", "WWKKKK"}},
      {"a diagonal", {"KW", "WK"}, {"KKWW", "KWKW", "WKWK", "WWKK"}},
      // As "a corner is rounded", but above and left now differ in alpha alone: no rounding.
      {"alpha counts", {"WwW", "WKK", "WKK"}, {"WWwwWW", "WWwwWW", "WWKKKK", "WWKKKK", "WWKKKK", "WWKKKK"}},
  };
  // Each letter maps to one RGBA value; 'w' differs from 'W' only in alpha.
  const std::map<char, std::array<std::uint8_t, 4>> colours = {
      {'K', {0, 0, 0, 255}}, {'W', {255, 255, 255, 255}}, {'w', {255, 255, 255, 128}}};
  auto paint = [&](const std::vector<std::string>& rows) {
    std::vector<std::uint8_t> px;
    for (const std::string& r : rows)
      for (char ch : r) px.insert(px.end(), colours.at(ch).begin(), colours.at(ch).end());
    return px;
  };
  for (const Case& c : cases) {
    // Width comes from the first row, so every row of a case must be the same length.
    const int w = int(c.in[0].size()), h = int(c.in.size());
    // EPX must exactly double both sides, and the whole pixel grid must equal the expected
    // letters.
    const Result<Surface> out = epx(surfaceFrom(w, h, paint(c.in)));
    ASSERT_TRUE(out.ok());
    ASSERT_EQ(out.value().width(), 2 * w);
    ASSERT_EQ(out.value().height(), 2 * h);
    EXPECT_EQ(readAll(out.value()), paint(c.out)) << c.name;
  }
}

}  // namespace
}  // namespace kindra
