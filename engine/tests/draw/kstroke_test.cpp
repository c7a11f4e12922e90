/*
 * Tests KStroke's paint path on standalone canvases. standalone builds a LiveStroke holding a
 * target pad and ink buffers, withState makes that stroke current for the length of one action,
 * and path, input, stamp, drain and flush carry dabs into the ink buffer and then onto the pad.
 * The tests check that overlapping dabs stop at the brush opacity, that each dab marks a dirty
 * square, that a second tip masks the paint, that withState brings back the previous stroke, and
 * that mirrored dabs turn their tip.
 */
#include "draw/kstroke.h"

#include <gtest/gtest.h>

#include <string_view>
#include "support/brushes.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::builtin;
using test::coverage255;

Surface canvas(int w, int h) { return Surface::make(w, h).value(); }

// Reads the alpha byte of an RGBA pixel, four bytes per pixel in each row.
int alphaAt(const Surface& s, int x, int y) { return s.row(y)[x * 4 + 3]; }

int maxAlpha(const Surface& s) {
  int m = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) m = std::max(m, alphaAt(s, x, y));
  return m;
}

int maxCoverage(const StrokeBuffer& b) {
  int m = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) m = std::max(m, coverage255(b, x, y));
  return m;
}

TEST(StrokePaint, OverlappingDabsNeverExceedTheOpacity) {
  BrushLibrary lib;
  KStroke k(lib);
  Brush b = BRUSH_BASE;
  b.hard = 100;
  b.flow = 100;
  b.opacity = 60;
  b.spacing = 10;
  auto made = k.standalone(canvas(100, 60), b, {.size = 20});
  ASSERT_TRUE(made.ok());
  LiveStroke st = std::move(made).value();
  ASSERT_TRUE(k.withState(st, [&] {
                 // Back and forth three times over the same line, flushing on the way.
                 for (int pass = 0; pass < 3; ++pass)
                   for (int i = 0; i <= 8; ++i)
                     if (Status s = k.path(pass % 2 ? 90 - 10 * i : 10 + 10 * i, 30, 1); !s.ok()) return s;
                 if (Status s = k.flush(); !s.ok()) return s;
                 if (Status s = k.drain(true); !s.ok()) return s;
                 k.markAllDirty();
                 return k.flush();
               }).ok());
  // Opacity 60 % of 255 is 153: three passes over the same line must not build past it, and (50,
  // 5) lies 25 px from the line, outside the 20 px brush.
  EXPECT_NEAR(alphaAt(*st.pad, 50, 30), 153, 1);
  EXPECT_LE(maxAlpha(*st.pad), 154);
  EXPECT_EQ(alphaAt(*st.pad, 50, 5), 0);
}

TEST(StrokePaint, DirtySquareAroundEachDab) {
  BrushLibrary lib;
  KStroke k(lib);
  auto made = k.standalone(canvas(100, 60), BRUSH_BASE, {.size = 10});
  ASSERT_TRUE(made.ok());
  LiveStroke st = std::move(made).value();
  ASSERT_TRUE(k.stamp(st, Dab{50, 30, 10, 0, 1, 1, false}).ok());
  EXPECT_DOUBLE_EQ(st.ink.dirty.x0, 50 - 9.5);  // 0.75 × 10 + 2
  EXPECT_DOUBLE_EQ(st.ink.dirty.y1, 30 + 9.5);
  EXPECT_GT(coverage255(st.ink.buf, 50, 30), 200);
  EXPECT_EQ(alphaAt(*st.pad, 50, 30), 0);  // the target changes only when flushed
  const auto px = st.ink.dirty.pixels(45, 35);
  ASSERT_TRUE(px);
  EXPECT_EQ(px->x, 40);
  // The dirty square spans x 40.5 to 59.5 and y 20.5 to 39.5; clipped to a 45 × 35 target it
  // starts at pixel 40, so width is 45 − 40 = 5 and height 35 − 20 = 15.
  EXPECT_EQ(px->width, 5);   // clipped to the target
  EXPECT_EQ(px->height, 35 - 20);
  // An empty DirtyRect yields no pixel rectangle.
  EXPECT_FALSE(DirtyRect{}.pixels(45, 35));
}

TEST(StrokePaint, SecondTipMasksThePaint) {
  BrushLibrary lib;
  KStroke k(lib);
  auto made = k.standalone(canvas(160, 100), builtin("oil"), {.size = 40});
  ASSERT_TRUE(made.ok());
  LiveStroke st = std::move(made).value();
  ASSERT_TRUE(st.ink.dual);
  ASSERT_TRUE(k.withState(st, [&] {
                 for (int x = 30; x <= 130; x += 10)
                   if (Status s = k.path(x, 50, 1); !s.ok()) return s;
                 if (Status s = k.drain(true); !s.ok()) return s;
                 k.markAllDirty();
                 return k.flush();
               }).ok());
  EXPECT_GT(maxCoverage(*st.ink.dual), 0);
  int painted = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) {
      // Wherever the second tip has no coverage the pad must stay clear, while more than 500
      // painted pixels show the mask does not block everything.
      if (st.ink.dual->coverageAt(x, y) == 0) EXPECT_EQ(alphaAt(*st.pad, x, y), 0) << x << "," << y;
      painted += alphaAt(*st.pad, x, y) > 0;
    }
  EXPECT_GT(painted, 500);
}

TEST(StrokePaint, WithStateRestoresThePreviousStrokeEvenOnFailure) {
  BrushLibrary lib;
  KStroke k(lib);
  auto live = k.standalone(canvas(30, 30), BRUSH_BASE);
  auto pad = k.standalone(canvas(80, 40), BRUSH_BASE, {.size = 8});
  ASSERT_TRUE(live.ok() && pad.ok());
  k.s = std::move(live).value();
  LiveStroke st = std::move(pad).value();
  const Status result = k.withState(st, [&] {
    // Inside the action the current stroke is the 80 px pad's, not the 30 px live one set just
    // before.
    EXPECT_EQ(k.s->pad->width(), 80);
    (void)k.path(10, 20, 1);
    (void)k.path(40, 20, 1);
    return Status::failure("stopped");
  });
  EXPECT_FALSE(result.ok());
  ASSERT_TRUE(k.s);
  EXPECT_EQ(k.s->pad->width(), 30);
  EXPECT_FALSE(st.ink.dirty.empty);  // the pad kept what the action drew
  EXPECT_GT(st.state.length(), 0);

  // Without a live stroke before, there is none after; raw samples stamp like curve points.
  k.s.reset();
  EXPECT_TRUE(k.input({5, 5, 5, 5, 1, 0, 0}, true).ok());  // no live stroke: nothing happens
  auto fresh = k.standalone(canvas(80, 40), BRUSH_BASE, {.size = 8});
  ASSERT_TRUE(fresh.ok());
  LiveStroke sampled = std::move(fresh).value();
  EXPECT_TRUE(k.withState(sampled, [&] {
                 (void)k.input({10, 10, 10, 10, 1, 0, 0}, true);
                 return k.input({30, 10, 30, 10, 1, 0, 8});
               }).ok());
  // Raw samples at x 10 and x 30 stamp dabs between them, so x 20 gets coverage.
  EXPECT_GT(sampled.ink.buf.coverageAt(20, 10), 0u);
  EXPECT_TRUE(k.withState(st, [] { return Status{}; }).ok());
  EXPECT_FALSE(k.s);
}

}  // namespace
}  // namespace kindra

namespace kindra {
namespace {

// A mirrored symmetry copy draws the tip as the mirror image of the original: a slanted chisel
// stamped flipped at x = 30 matches the unflipped one reflected about x = 30.
TEST(StrokePaint, MirroredCopiesTurnTheirTipTheOtherWay) {
  BrushLibrary lib;
  KStroke k(lib);
  Brush b = BRUSH_BASE;
  b.tip = "chisel";
  b.angle = 30;
  auto stamped = [&](bool flipped) {
    LiveStroke st = k.standalone(canvas(60, 60), b, {.size = 24}).value();
    EXPECT_TRUE(k.stamp(st, Dab{30, 30, 24, 0, 1, 1, flipped}).ok());
    return std::move(st.ink.buf);
  };
  // stamped builds a fresh 60 × 60 stroke each time and takes its ink buffer, so the two buffers
  // differ only in the flipped flag of the one dab at (30, 30).
  const StrokeBuffer plain = stamped(false), mirrored = stamped(true);
  int worst = 0, unlike = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      // Column 59 − x is column x mirrored across the 60 px width; worst keeps the largest gap
      // from the mirrored plain stamp, and unlike counts pixels where the unmirrored stamps differ
      // by more than 32.
      worst = std::max(worst, std::abs(coverage255(mirrored, 59 - x, y) - coverage255(plain, x, y)));
      unlike += std::abs(coverage255(mirrored, x, y) - coverage255(plain, x, y)) > 32;
    }
  EXPECT_LE(worst, 2);
  EXPECT_GT(unlike, 20);  // the slant really shows: unmirrored, the two differ
}

}  // namespace
}  // namespace kindra
