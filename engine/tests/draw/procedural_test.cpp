#include "draw/procedural.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kindra {
namespace {

// Reference values computed with JavaScript numbers, the arithmetic the formulas are written in:
// `|0` and `>>>` for the 32-bit steps and a double-precision multiply before the wrap.
TEST(Procedural, RndMatchesJavaScriptIntegerSemantics) {
  Rnd seven(7);
  EXPECT_EQ(seven.next(), 0.00044065131805837154);
  EXPECT_EQ(seven.next(), 0.10946762724779546);
  EXPECT_EQ(seven.next(), 0.088298418559134007);
  // Seed 0 would stick at 0; it starts as 1.
  EXPECT_EQ(Rnd(0).next(), 0.000062950188294053078);
  // A state with the sign bit set: the middle shift brings sign bits in.
  Rnd high(0x80000000u);
  EXPECT_EQ(high.next(), 0.50011825561523438);
  EXPECT_EQ(high.next(), 0.47254159371368587);
}

TEST(Procedural, TnoiseAndTfbmMatchJavaScript) {
  EXPECT_EQ(tnoise(3.3, 7.9, 64, 3), 0.51548623127783100);
  EXPECT_EQ(tnoise(100.25, -5.5, 11, 13), 0.38954465394272120);
  EXPECT_EQ(tnoise(63.9, 0.1, 64, -7), 0.11982990719939428);
  EXPECT_EQ(tfbm(12.7, 3.1, 85, 1, 3), 0.55876325290236972);
  EXPECT_EQ(tfbm(0.5, 200.3, 11, 13), 0.41532667703491677);
  // A lattice value whose mixing product needs more than 53 bits: the low bits come from the
  // rounded double, not from exact integer multiplication.
  EXPECT_EQ(tnoiseLattice(679, 0, 44), tnoise(679, 680, 680, 44));
  EXPECT_EQ(tnoiseLattice(679, 0, 44), 0.79466820112429559);
}

TEST(Procedural, TnoiseRepeatsEveryPeriod) {
  for (double x : {0.0, 0.375, 5.5, 10.875})
    for (double y : {0.0, 2.25, 7.75}) {
      EXPECT_EQ(tnoise(x, y, 11, 13), tnoise(x + 11, y, 11, 13));
      EXPECT_EQ(tnoise(x, y, 11, 13), tnoise(x - 22, y + 11, 11, 13));
      EXPECT_EQ(tfbm(x, y, 11, 13), tfbm(x + 11, y - 11, 11, 13));
    }
}

TEST(Procedural, DeterministicMathAgreesWithLibm) {
  for (double y = -3; y <= 3; y += 0.37)
    for (double x = -3; x <= 3; x += 0.41) EXPECT_NEAR(detAtan2(y, x), std::atan2(y, x), 4e-16 * 8) << y << "," << x;
  EXPECT_EQ(detAtan2(0, -1), std::atan2(0.0, -1.0));
  for (double t = 0; t < 1; t += 0.0173) {
    double s = 0, c = 0;
    detSinCosTurns(t, s, c);
    EXPECT_NEAR(s, std::sin(2 * M_PI * t), 2e-15);
    EXPECT_NEAR(c, std::cos(2 * M_PI * t), 2e-15);
  }
  for (double b : {0.0, 1e-9, 0.01, 0.3, 0.5, 0.999, 1.0})
    EXPECT_NEAR(detPow(b, 0.7), std::pow(b, 0.7), 1e-15) << b;
}

TEST(Procedural, SmoothClampsAndEases) {
  EXPECT_EQ(smooth(0.2, 0.6, 0.1), 0.0);
  EXPECT_EQ(smooth(0.2, 0.6, 0.9), 1.0);
  EXPECT_EQ(smooth(0, 1, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(smooth(0, 1, 0.25), 0.15625);
}

}  // namespace
}  // namespace kindra
