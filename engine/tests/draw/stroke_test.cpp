/*
 * Checks how a `StrokeState` turns pen samples into dabs: where dabs fall, their size and angle,
 * how they are steadied, curved, mirrored and guided, and how bad input is handled. Each test
 * builds a state with `standaloneStroke` or from a `StrokeSetup`, then feeds it samples. `path`
 * takes a position and pressure, while `input` takes a full sample whose first flag starts a new
 * stroke. The test then ends the stroke with `drain(true)` or `finish()` and inspects `dabs()` or
 * the steadied and anchored positions. Dabs still queued are only emitted at that final call, so
 * assertions on the complete stroke come after it.
 */
#include "draw/stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>
#include "support/brushes.h"

namespace kindra {
namespace {

using test::builtin;

// Copies `BRUSH_BASE` and overrides only size and spacing, so every other field keeps its base
// value.
Brush plain(double size, double spacing) {
  Brush b = BRUSH_BASE;
  b.size = size;
  b.spacing = spacing;
  return b;
}

// Spacing 10 on size 10 gives a 1 px step. Positions 0…100 yield 101 dabs, and the doubled dab at
// x = 0 makes 102.
TEST(Stroke, PlacesDabsAtSpacingWithDoubledFirstDab) {
  // Fed in one step and in uneven steps: the leftover distance carries across steps.
  for (int steps : {1, 7, 100}) {
    StrokeState s = standaloneStroke(plain(10, 10));
    // `i` runs up to `steps` inclusive, so the last sample lands exactly on x = 100 whatever the
    // step count.
    for (int i = 0; i <= steps; ++i) s.path(100.0 * i / steps, 20, 1);
    s.drain(true);
    const auto& d = s.dabs();
    ASSERT_EQ(d.size(), 102u) << steps;
    EXPECT_EQ(d[0].x, 0);
    EXPECT_EQ(d[1].x, 0);
    for (std::size_t i = 2; i < d.size(); ++i) EXPECT_NEAR(d[i].x - d[i - 1].x, 1, 1e-9) << steps << " " << i;
    EXPECT_NEAR(d.back().x, 100, 1e-9);
    for (const Dab& dab : d) EXPECT_EQ(dab.size, 10);
  }
}

// Two samples at the same point form a click. No dab appears while the pen is down, and exactly
// one appears at the release point on `finish`.
TEST(Stroke, ClickLeavesOneDabAtRelease) {
  StrokeState s = standaloneStroke(plain(10, 10));
  s.input({5, 6, 5, 6, 1, 0, 0}, true);
  s.input({5, 6, 5, 6, 1, 0, 16});
  EXPECT_TRUE(s.dabs().empty());
  s.finish();
  ASSERT_EQ(s.dabs().size(), 1u);
  EXPECT_EQ(s.dabs()[0].x, 5);
  EXPECT_EQ(s.dabs()[0].y, 6);
}

// A single tap at pressure 0.6 on a tapering brush must still give one dab of `sizeAt(0.6)`,
// larger than 1 px, rather than tapering to nothing.
TEST(Stroke, TapWithTaperedBrushLeavesVisibleDot) {
  const Brush& gpen = builtin("gpen");
  StrokeState s = standaloneStroke(gpen);
  s.input({5, 5, 5, 5, 0.6, 0, 0}, true);
  s.finish();
  ASSERT_EQ(s.dabs().size(), 1u);
  EXPECT_DOUBLE_EQ(s.dabs()[0].size, s.sizeAt(0.6));
  EXPECT_GT(s.dabs()[0].size, 1);
}

TEST(Stroke, TaperEndDabsWaitForReleaseAndArriveTapered) {
  Brush b = plain(10, 10);
  b.taperEnd = 1;  // the last 10 px
  StrokeState s = standaloneStroke(b);
  for (int x = 0; x <= 100; x += 5) s.path(x, 0, 1);
  double reached = 0;
  for (const Dab& d : s.dabs()) reached = std::max(reached, d.x);
  // Dabs inside the last 10 px wait in the queue, because the end of the stroke is unknown until
  // release.
  EXPECT_LE(reached, 90);
  const std::size_t before = s.dabs().size();
  EXPECT_GT(s.queued(), 0u);
  s.drain(true);
  const auto& d = s.dabs();
  ASSERT_GT(d.size(), before);
  for (std::size_t i = before; i < d.size(); ++i) {
    EXPECT_GT(d[i].x, 90);
    // For example, a dab at x = 95 has size 10 × 0.5 = 5. At x = 100 the ratio 0 is clamped to
    // 0.08, giving the 0.8 checked below.
    EXPECT_NEAR(d[i].size, 10 * std::clamp((100 - d[i].x) / 10, 0.08, 1.0), 1e-9);
  }
  EXPECT_NEAR(d.back().size, 0.8, 1e-9);
}

// With y pointing down, a first step from (10, 10) to (10, 60) has angle π/2. Even the first dab
// must take that angle for each of these brushes.
TEST(Stroke, FirstDabFollowsTheFirstStep) {
  for (std::string_view id : {"oil", "gouache", "shade-graphite"}) {
    StrokeState s = standaloneStroke(builtin(id));
    s.path(10, 10, 1);
    s.path(10, 60, 1);  // straight down
    s.drain(true);
    ASSERT_GE(s.dabs().size(), 2u);
    for (const Dab& d : s.dabs()) EXPECT_NEAR(d.angle, M_PI / 2, 1e-12) << id;
  }
}

StrokeSetup steadied(Steady mode) {
  StrokeSetup setup;
  setup.size = 4;
  setup.stab = mode;
  setup.stabAmt = 30;
  setup.zoom = 1;
  return setup;
}

// A rope of 0.7 × 30 = 21 px ignores every sample within it. The distance 21 in the third sample
// shows the bound is inclusive, and (−14, −15) is about 20.5 px away.
TEST(Stroke, RopeIgnoresMovesWithinItsLengthAndTrailsBehind) {
  StrokeState s(plain(4, 10), steadied(Steady::Rope));
  s.input({0, 0, 0, 0, 1, 0, 0}, true);
  for (auto [x, y] : {std::pair{10.0, 0.0}, {20.9, 0.0}, {0.0, 21.0}, {-14.0, -15.0}}) {
    s.input({x, y, x, y, 1, 0, 1});
    EXPECT_EQ(s.length(), 0) << x << "," << y;
    EXPECT_EQ(s.steadied()->x, 0);
    EXPECT_EQ(s.steadied()->y, 0);
  }
  s.input({50, 0, 50, 0, 1, 0, 2});
  s.input({80, 0, 80, 0, 1, 0, 3});
  s.finish();
  EXPECT_NEAR(s.last()->x, 59, 1e-9);  // one rope length (0.7 × 30) behind the pen
  EXPECT_NEAR(s.last()->y, 0, 1e-9);

  // At zoom 2 the rope is measured on screen: half as long in the document.
  StrokeSetup zoomed = steadied(Steady::Rope);
  zoomed.zoom = 2;
  StrokeState z(plain(4, 10), zoomed);
  z.input({0, 0, 0, 0, 1, 0, 0}, true);
  z.input({40, 0, 80, 0, 1, 0, 1});
  z.finish();
  // A screen x of 80 maps to document x 40. The 21 px rope is 10.5 px in the document, so the
  // point ends at 40 − 10.5 = 29.5.
  EXPECT_NEAR(z.last()->x, 29.5, 1e-9);
}

// While samples arrive the smoothed point trails the pen by more than 5 px. `finish` must land it
// exactly on the last sample.
TEST(Stroke, SmoothSteadyingEndsOnTheLastSample) {
  StrokeState s(plain(4, 10), steadied(Steady::Smooth));
  double x = 0, y = 0;
  for (int i = 0; i <= 20; ++i) {
    x = 10.0 * i + 0.3;
    y = 40 * std::sin(i * 0.3) + 0.7;
    s.input({x, y, x, y, 1, 0, 8.0 * i}, i == 0);
  }
  ASSERT_TRUE(s.last());
  EXPECT_GT(std::hypot(s.last()->x - x, s.last()->y - y), 5);  // lagging while drawing
  s.finish();
  EXPECT_EQ(s.last()->x, x);
  EXPECT_EQ(s.last()->y, y);
}

// The 17 samples run from angle 0 to 2π, so the first and last meet at (150, 100) and the ends lie
// near angle 0.
TEST(Stroke, CurveRunsThroughTheSamples) {
  // Catmull–Rom passes through its control points; a circle stays round, not a polygon.
  StrokeSetup setup;
  setup.size = 4;
  StrokeState s(plain(4, 10), setup);
  for (int i = 0; i <= 16; ++i) {
    const double a = i * M_PI / 8;
    s.input({100 + 50 * std::cos(a), 100 + 50 * std::sin(a), 0, 0, 1, 0, 0}, i == 0);
  }
  s.finish();
  ASSERT_GT(s.dabs().size(), 100u);
  // Away from the open ends, whose outer tangents are unknown.
  for (const Dab& d : s.dabs()) {
    const double a = std::atan2(d.y - 100, d.x - 100);
    // Dabs within π/6 of angle 0 are skipped. Elsewhere each must sit within 0.25 px of radius 50.
    if (std::abs(a) > M_PI / 6) EXPECT_NEAR(std::hypot(d.x - 100, d.y - 100), 50, 0.25) << a;
  }
}

// Dabs come in pairs: the original, then its copy mirrored about document x = 100. Dab x is in
// target coordinates, so `ox` is added back before comparing.
TEST(Stroke, SymmetryCopiesMirrorTheirDirection) {
  Brush b = plain(10, 50);
  b.follow = true;
  StrokeSetup setup;
  setup.size = 10;
  setup.curve = false;
  setup.maps = symmetryMaps("v", 0, false);
  setup.cx = 100;
  setup.ox = 10;  // the target starts 10 px into the document
  StrokeState s(b, setup);
  s.path(40, 30, 1);
  s.path(60, 30, 1);
  s.drain(true);
  const auto& d = s.dabs();
  ASSERT_EQ(d.size() % 2, 0u);
  for (std::size_t i = 0; i < d.size(); i += 2) {
    EXPECT_FALSE(d[i].flipped);
    EXPECT_TRUE(d[i + 1].flipped);
    // For example, target x 30 (document 40) pairs with target x 150 (document 160), since both
    // lie 60 px from the axis.
    EXPECT_NEAR(d[i].x + 10 - 100, 100 - (d[i + 1].x + 10), 1e-9);
    EXPECT_NEAR(d[i].angle, 0, 1e-12);
    EXPECT_NEAR(std::abs(d[i + 1].angle), M_PI, 1e-12);
  }
}

// NaN size and amount, zero zoom, NaN fields, reversed time and huge jumps must all still give
// finite dabs with alpha in 0…1. The output must also stay under two million dabs.
TEST(Stroke, BadSamplesAreHandled) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  StrokeSetup setup;
  setup.size = nan;
  setup.stab = Steady::Smooth;
  setup.stabAmt = nan;
  setup.zoom = 0;
  StrokeState s(plain(10, 10), setup);
  s.input({nan, 0, 0, 0, 1, 0, 0}, true);  // no position: ignored
  s.input({0, 0, nan, nan, nan, nan, nan}, true);
  s.input({10, 0, 10, 0, 5, -3, -100});    // time runs backwards, pressure and tilt out of range
  s.input({inf, 0, 0, 0, 1, 0, 5});
  s.input({1e12, 1e12, 1e12, 1e12, 1, 0, 6});  // far away: held to a bounded step
  s.finish();
  ASSERT_FALSE(s.dabs().empty());
  EXPECT_LT(s.dabs().size(), 2'000'000u);
  for (const Dab& d : s.dabs()) {
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.size) && std::isfinite(d.angle));
    EXPECT_TRUE(d.alpha >= 0 && d.alpha <= 1);
  }
  EXPECT_TRUE(std::isfinite(s.speed()));
}

}  // namespace
}  // namespace kindra

namespace kindra {
namespace {

// A stroke over a guide offering horizontal and vertical lines, curve off so dabs sit on the
// snapped points.
StrokeState guidedStroke(std::vector<double> directions) {
  StrokeSetup setup;
  setup.size = 4;
  setup.curve = false;
  // The lambda ignores the position and offers the same directions everywhere.
  setup.guideDirections = [directions](double, double) { return directions; };
  return StrokeState(plain(4, 10), setup);
}

// (15, 12) is about 5.4 px from the start, so no direction is chosen yet. The step to (12, 40) is
// mostly vertical and picks π/2.
TEST(GuideSnap, HoldsTheStartThenFollowsTheClosestDirection) {
  StrokeState s = guidedStroke({0.0, std::numbers::pi / 2});
  s.input({10, 10, 10, 10, 1, 0, 0}, true);
  s.input({15, 12, 15, 12, 1, 0, 8});  // within 10 screen px: held at the start
  EXPECT_FALSE(s.guideDirection());
  s.input({12, 40, 12, 40, 1, 0, 16});  // mostly downwards: the vertical line
  ASSERT_TRUE(s.guideDirection());
  EXPECT_DOUBLE_EQ(*s.guideDirection(), std::numbers::pi / 2);
  s.input({20, 80, 20, 80, 1, 0, 24});
  s.finish();
  // Snapping keeps dabs on the vertical line through x = 10, even though the pen drifts to x = 20.
  // The end is the projection of (20, 80).
  for (const Dab& d : s.dabs()) EXPECT_NEAR(d.x, 10, 1e-9) << d.y;
  EXPECT_NEAR(s.dabs().back().y, 80, 1e-9);
}

// A move of (−30, 2) matches direction 0 because a direction is a line, not a ray.
TEST(GuideSnap, DirectionsAreLinesEitherWayAlong) {
  StrokeState s = guidedStroke({0.0, std::numbers::pi / 2});
  s.input({50, 50, 50, 50, 1, 0, 0}, true);
  s.input({20, 52, 20, 52, 1, 0, 8});  // leftwards is along the horizontal line
  ASSERT_TRUE(s.guideDirection());
  EXPECT_DOUBLE_EQ(*s.guideDirection(), 0.0);
}

TEST(GuideSnap, WithoutCandidatesTheStrokeStaysFree) {
  StrokeState s = guidedStroke({});
  s.input({0, 0, 0, 0, 1, 0, 0}, true);
  s.input({30, 20, 30, 20, 1, 0, 8});
  EXPECT_FALSE(s.guideDirection());
  s.finish();
  // Free: the dabs run along the pen's own line towards (30, 20).
  ASSERT_GT(s.dabs().size(), 2u);
  // With no candidates the dabs follow the pen's straight line from (0, 0) to (30, 20), where y =
  // 2x/3.
  for (const Dab& d : s.dabs()) EXPECT_NEAR(d.y, d.x * 2 / 3, 1e-9);
  EXPECT_GT(s.dabs().back().x, 29);
}

// The anchor is measured in screen coordinates. (104, 104) is 5.66 px from (100, 100) and keeps
// the rest, while (105, 105) at 7.07 px starts a new one and clears `shapeTried`.
TEST(HoldAnchor, MovesOnlyBeyondSixScreenPixels) {
  StrokeState s = standaloneStroke(plain(10, 10));
  s.input({0, 0, 100, 100, 1, 0, 0}, true);
  s.setShapeTried();
  s.input({4, 4, 104, 104, 1, 0, 50});  // 5.7 px: still resting
  EXPECT_EQ(s.holdAnchor()->since, 0);
  EXPECT_TRUE(s.shapeTried());
  s.input({5, 5, 105, 105, 1, 0, 80});  // 7.1 px from the anchor: a new rest
  EXPECT_EQ(s.holdAnchor()->since, 80);
  EXPECT_EQ(s.holdAnchor()->sx, 105);
  EXPECT_FALSE(s.shapeTried());
}

}  // namespace
}  // namespace kindra
