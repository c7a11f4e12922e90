// How much paint a stroke leaves: overlapping dabs build up to the exact composition of their
// coverages (also for low-flow brushes, whose dabs add only a few 255ths each), the paper grain
// shapes it, and every built-in brush's preview shows ink.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "draw/kstroke.h"
#include "files/png.h"
#include "support/brushes.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::builtin;

int alphaAt(const Surface& s, int x, int y) { return s.row(y)[x * 4 + 3]; }

// A straight, full-pressure stroke along y = 40.5 from x = 20 to x0 + length, on a standalone
// canvas. Yields the canvas alpha at the probe pixel and the exact composition of the stroke's
// dabs there: 1 − Π(1 − aᵢ·cᵢ), each dab's coverage cᵢ measured by stamping it alone at full
// strength.
struct Centre {
  int painted = 0;
  double exact = 0;
};

Centre strokeCentre(const Brush& b, int probeX, int length = 200) {
  const int w = 40 + length, h = 81 + static_cast<int>(b.size);
  const double y = h / 2 + 0.5;
  BrushLibrary lib;
  KStroke k(lib);
  LiveStroke live = k.standalone(Surface::make(w, h).value(), b, {.color = std::array<int, 3>{0, 0, 0}}).value();
  for (int i = 0; i <= 20; ++i) live.state.path(20 + length * i / 20.0, y, 1);
  live.state.drain(true);
  const std::vector<Dab> dabs = live.state.takeDabs();

  LiveStroke probe = k.standalone(Surface::make(w, h).value(), b).value();
  double keep = 1;
  for (Dab d : dabs) {
    EXPECT_TRUE(k.stamp(live, d).ok());
    const double a = d.alpha;
    d.alpha = 1;
    probe.ink.buf.clear();
    EXPECT_TRUE(k.stamp(probe, d).ok());
    keep *= 1 - a * probe.ink.buf.coverageAt(probeX, h / 2) / double(kFullCoverage);
  }
  EXPECT_TRUE(k.withState(live, [&] {
                 k.markAllDirty();
                 return k.flush();
               }).ok());
  return {alphaAt(*live.pad, probeX, h / 2), 255 * (1 - keep) * b.opacity / 100};
}

TEST(StrokeCoverage, OverlappingDabsReachTheExactCompositionOfTheirCoverage) {
  for (double hard : {100.0, 0.0})
    for (double flow : {100.0, 50.0, 20.0, 5.0})
      for (double spacing : {6.0, 10.0, 25.0}) {
        Brush b = BRUSH_BASE;
        b.hard = hard, b.flow = flow, b.spacing = spacing, b.size = 30, b.pSize = 0;
        const Centre c = strokeCentre(b, 120);
        EXPECT_NEAR(c.painted, c.exact, 2) << "hard " << hard << ", flow " << flow << ", spacing " << spacing;
      }
}

TEST(StrokeCoverage, LowFlowBuiltInsReachTheirDesignedCoverage) {
  // The faint brushes: each dab adds 1.6–5 / 255 at the middle of the stroke. Where a figure is
  // given, it is the coverage the brush was designed to reach (0 when only the composition of
  // its dabs is checked).
  const struct {
    const char* id;
    double designed;
  } cases[] = {{"shade-deep", 10.8}, {"shade-soft", 22.2}, {"air-soft", 34.6}, {"air-hard", 48.7},
               {"shade-glow", 0},    {"shade-glaze", 0},   {"eraser-kneaded", 0}};
  for (const auto& c : cases) {
    const Centre got = strokeCentre(builtin(c.id), 160, 240);
    EXPECT_GT(got.exact, 9) << c.id;
    EXPECT_NEAR(got.painted, got.exact, 2) << c.id;
    if (c.designed > 0) EXPECT_NEAR(got.painted, c.designed, 1) << c.id;
  }
}

// Jittered colours are kept per pixel at 16 bits: with a jitter too small to change a colour the
// paint is the same as without one where it shows, and value jitter on grey stays grey across many levels.
TEST(StrokeCoverage, JitteredColoursAreMixedWithoutDrift) {
  auto paint = [](double hueJ, double valJ, std::array<int, 3> colour) {
    Brush b = BRUSH_BASE;
    b.hard = 50, b.flow = 30, b.spacing = 8, b.size = 24, b.pSize = 0, b.hueJ = hueJ, b.valJ = valJ;
    BrushLibrary lib;
    KStroke k(lib);
    LiveStroke live = k.standalone(Surface::make(160, 60).value(), b, {.color = colour}).value();
    EXPECT_EQ(live.ink.buf.hasColours(), hueJ > 0 || valJ > 0);
    EXPECT_TRUE(k.withState(live, [&] {
                   for (int x = 20; x <= 140; x += 4)
                     if (Status st = k.path(x, 30 + (x % 12) / 3.0, 1); !st.ok()) return st;
                   if (Status st = k.drain(true); !st.ok()) return st;
                   k.markAllDirty();
                   return k.flush();
                 }).ok());
    return test::readAll(*live.pad);
  };
  const std::array<int, 3> brown{160, 82, 45};
  const auto plain = paint(0, 0, brown), barely = paint(0.001, 0, brown);
  ASSERT_EQ(plain.size(), barely.size());
  int worst = 0;
  // Alpha everywhere; colour where it shows (at alpha 1 a colour has only a few levels anyway).
  for (std::size_t i = 0; i < plain.size(); ++i)
    if (i % 4 == 3 || plain[i / 4 * 4 + 3] >= 8) worst = std::max(worst, std::abs(int(plain[i]) - int(barely[i])));
  EXPECT_LE(worst, 1);

  const auto grey = paint(0, 100, {128, 128, 128});
  int lo = 255, hi = 0;
  for (std::size_t i = 0; i < grey.size(); i += 4) {
    if (grey[i + 3] < 8) continue;
    ASSERT_LE(std::abs(int(grey[i]) - int(grey[i + 1])), 1) << i / 4;
    ASSERT_LE(std::abs(int(grey[i]) - int(grey[i + 2])), 1) << i / 4;
    lo = std::min(lo, int(grey[i])), hi = std::max(hi, int(grey[i]));
  }
  EXPECT_GT(hi - lo, 60);
}

// A solid stroke (a hard tip at full flow covers its middle wholly) through a grain: the canvas
// alpha, left to right over columns [x0, x1) of row y.
std::vector<int> grainedRow(const Brush& grained, int w, int y, int x0, int x1) {
  BrushLibrary lib;
  KStroke k(lib);
  LiveStroke live = k.standalone(Surface::make(w, 80).value(), grained, {.size = 60}).value();
  EXPECT_TRUE(k.withState(live, [&] {
                 for (int x = 10; x <= w - 10; x += 5)
                   if (Status st = k.path(x, 40, 1); !st.ok()) return st;
                 if (Status st = k.drain(true); !st.ok()) return st;
                 k.markAllDirty();
                 return k.flush();
               }).ok());
  std::vector<int> out;
  for (int x = x0; x < x1; ++x) out.push_back(alphaAt(*live.pad, x, y));
  return out;
}

Brush solidGrained(double depth, double scale) {
  Brush b = BRUSH_BASE;
  b.hard = 100, b.flow = 100, b.spacing = 5, b.pSize = 0;
  b.grain = "rough", b.grainDepth = depth, b.grainScale = scale;
  return b;
}

TEST(StrokeCoverage, ThePaperGrainCutsByItsDepthAtItsScale) {
  // Depth 0: no grain at all.
  for (int a : grainedRow(solidGrained(0, 100), 300, 40, 40, 260)) ASSERT_EQ(a, 255);

  // Depth 100 at scale 100: the stroke is the grain itself, texel for texel; its valleys empty.
  BrushLibrary lib;
  const Surface grain = *lib.grainFor(solidGrained(100, 100));
  const std::vector<int> full = grainedRow(solidGrained(100, 100), 300, 40, 40, 260);
  int valleys = 0;
  for (int i = 0; i < int(full.size()); ++i) {
    const int g = alphaAt(grain, (40 + i) % 256, 40);
    ASSERT_NEAR(full[std::size_t(i)], g, 1) << 40 + i;
    valleys += g == 0 && full[std::size_t(i)] == 0;
  }
  EXPECT_GT(valleys, 5);

  // Scale 200 doubles the period: the pattern repeats after 512 px, not after 256.
  const std::vector<int> wide = grainedRow(solidGrained(100, 200), 700, 40, 20, 660);
  int same512 = 0, same256 = 0;
  for (int i = 0; i < 128; ++i) {
    same512 += wide[std::size_t(i)] == wide[std::size_t(i + 512)];
    same256 += std::abs(wide[std::size_t(i)] - wide[std::size_t(i + 256)]) <= 2;
  }
  EXPECT_EQ(same512, 128);
  EXPECT_LT(same256, 100);
}

TEST(BrushPreview, EveryBuiltInShowsInkAlongItsCurve) {
  BrushLibrary lib;
  KStroke k(lib);
  const int w = 150, h = 38;
  for (const Brush& b : KBRUSHES) {
    // Clear water carries no pigment: it only wets the paper.
    if (b.flow == 0) continue;
    auto png = k.brushPreview(b, w, h, "#e7e5e4");
    ASSERT_TRUE(png.ok()) << b.id;
    auto pic = decodePng(std::span<const std::uint8_t>(png.value().data(), png.value().size()));
    ASSERT_TRUE(pic.ok()) << b.id;
    if (isBlender(b)) {
      EXPECT_EQ(alphaAt(pic.value(), w / 8, h / 2), 255) << b.id;  // the bands it would move
      continue;
    }
    // Along the middle of the curve, ink within a few pixels of every point.
    int inked = 0, points = 0;
    for (int i = 6; i <= 34; ++i, ++points) {
      const double t = i / 40.0;
      const int cx = static_cast<int>(10 + t * (w - 20)), cy = static_cast<int>(h / 2.0 + 0.18 * h * std::sin(2 * M_PI * t));
      int best = 0;
      for (int y = std::max(0, cy - 5); y <= std::min(h - 1, cy + 5); ++y)
        for (int x = cx - 5; x <= cx + 5; ++x) best = std::max(best, alphaAt(pic.value(), x, y));
      inked += best >= 8;
    }
    EXPECT_GE(inked, points * 9 / 10) << b.id << ": " << inked << " of " << points;
  }
}

}  // namespace
}  // namespace kindra
