/*
 * Checks how stroke dynamics shape single dabs: alpha from flow and spacing, size and opacity from
 * pressure and tilt, thinning with pen speed, and the start taper. firstDab feeds two samples 30
 * px apart at one pressure and tilt through a standalone StrokeState, finishes the stroke and
 * returns its first dab.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "draw/stroke.h"
#include "support/brushes.h"

namespace kindra {
namespace {

using test::builtin;

// The first dab of a short straight stroke drawn at one pressure and tilt.
Dab firstDab(const Brush& b, double pressure, double tilt = 0) {
  StrokeState s = standaloneStroke(b);
  s.input({0, 0, 0, 0, pressure, tilt, 0}, true);
  s.input({30, 0, 30, 0, pressure, tilt, 1});
  s.finish();
  return s.dabs().at(0);
}

TEST(StrokeDynamics, HbPencilPerDabAlpha) {
  // Flow 75 over about 12 overlapping dabs (spacing 8 %): each adds 1 − 0.25^0.08.
  EXPECT_NEAR(firstDab(builtin("pencil-hb"), 1).alpha, 0.105, 0.0005);
  EXPECT_NEAR(firstDab(builtin("pencil-hb"), 1).alpha, 1 - std::pow(0.25, 0.08), 1e-12);
}

TEST(StrokeDynamics, PressureTiltAndOpacity) {
  Brush b = BRUSH_BASE;
  b.size = 20;
  b.min = 30;
  b.pSize = 70;
  b.pOpac = 60;
  b.flow = 80;
  b.spacing = 25;
  struct Case {
    double tiltSize, tiltOpac, pressure, tilt, size, pOp;
  };
  // pf is the expected size factor at pressure 0.5 with pSize 70; at pressure 0 the same form
  // gives 1 − 0.7 × 0.7 = 0.51, matching the second case.
  const double pf = 1 - 0.7 * (1 - std::pow(0.5, 1.15)) * 0.7;
  for (const Case& c : {Case{0, 0, 1, 0, 20, 1}, Case{0, 0, 0, 0, 20 * 0.51, 0.4}, Case{0, 0, 0.5, 0, 20 * pf, 0.7},
                        Case{80, 40, 1, 1, 60, 0.7}, Case{80, 40, 0.5, 0.5, 20 * pf * 2, 0.7 * 0.85}}) {
    b.tiltSize = c.tiltSize;
    b.tiltOpac = c.tiltOpac;
    const Dab d = firstDab(b, c.pressure, c.tilt);
    EXPECT_NEAR(d.size, c.size, 1e-9) << c.pressure << " " << c.tilt;
    EXPECT_NEAR(d.pOp, c.pOp, 1e-9) << c.pressure << " " << c.tilt;
    // Alpha is 1 − (1 − flow × pOp) raised to the spacing fraction: flow 0.8 and spacing 25 % give
    // the exponent 0.25, as spacing 8 % gave 0.08 for the pencil.
    EXPECT_NEAR(d.alpha, 1 - std::pow(1 - 0.8 * c.pOp, 0.25), 1e-9);
  }
}

TEST(StrokeDynamics, FastStrokesThinWithSpeedSize) {
  Brush b = BRUSH_BASE;
  b.size = 10;
  b.pSize = 0;
  b.speedSize = 50;
  StrokeSetup setup;
  setup.size = 10;
  setup.curve = false;
  StrokeState s(b, setup);
  EXPECT_EQ(s.sizeAt(1), 10);
  // 6 screen px per ms, well past the 3 px/ms of full effect: 1 − 0.5 × 0.8.
  for (int i = 0; i < 60; ++i) s.input({i * 6.0, 0, i * 6.0, 0, 1, 0, i * 1.0}, i == 0);
  EXPECT_NEAR(s.speed(), 6, 0.01);
  EXPECT_NEAR(s.sizeAt(1), 6, 1e-9);
}

TEST(StrokeDynamics, TaperStartGrowsFromTwelvePercent) {
  Brush b = BRUSH_BASE;
  b.size = 10;
  b.spacing = 10;
  b.taperStart = 2;  // over the first 20 px
  StrokeState s = standaloneStroke(b);
  s.path(0, 0, 1);
  s.path(40, 0, 1);
  s.drain(true);
  // Each dab's size rises linearly from 12 % at x 0 to full size at x 20, which is taperStart 2
  // times the 10 px size.
  for (const Dab& d : s.dabs()) EXPECT_NEAR(d.size, 10 * std::clamp(d.x / 20, 0.12, 1.0), 1e-9) << d.x;
}

}  // namespace
}  // namespace kindra
