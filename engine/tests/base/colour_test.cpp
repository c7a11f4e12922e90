/*
 * Pins the colour helpers. hexRgb parses three- or six-digit hex with an optional leading hash,
 * and rgbHex formats with rounding and clamping. rgbHsv and hsvRgb are checked both ways on known
 * colours, and hue wrapping and the lum weights are checked too.
 */
#include "base/colour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kindra {
namespace {

TEST(HexRgb, ParsesSixAndThreeDigitFormsAndRejectsTheRest) {
  using Rgb = std::array<int, 3>;
  // Three digits are each doubled, so f80 → ff 88 00 → 255, 136, 0. Surrounding spaces, a doubled
  // hash, four or seven digits or non-hex letters all give nullopt.
  const std::pair<const char*, std::optional<Rgb>> cases[] = {
      {"#ff8000", Rgb{255, 128, 0}}, {"FF8000", Rgb{255, 128, 0}}, {"#0a0B0c", Rgb{10, 11, 12}},
      {"#f80", Rgb{255, 136, 0}},    {"abc", Rgb{170, 187, 204}},  {"", std::nullopt},
      {"#", std::nullopt},           {"#ff80", std::nullopt},      {"#ff80000", std::nullopt},
      {"#gg0000", std::nullopt},     {"##f80", std::nullopt},      {" #f80", std::nullopt},
      {"#f8 ", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(hexRgb(text), want) << '"' << text << '"';
}

TEST(RgbHex, RoundsAndClamps) {
  EXPECT_EQ(rgbHex(255, 128, 0), "#ff8000");
  // Halves round up (10.5 → 0b), 10.4 → 0a, and negatives clamp to 00.
  EXPECT_EQ(rgbHex(10.4, 10.5, -3), "#0a0b00");
  EXPECT_EQ(rgbHex(300, 254.6, 0.49), "#ffff00");
  // A NaN channel is written as 00.
  EXPECT_EQ(rgbHex(std::nan(""), 1, 2), "#000102");
}

TEST(Hsv, KnownColoursBothWays) {
  struct Case {
    double r, g, b, h, s, v;
  } cases[] = {
      {255, 0, 0, 0, 1, 1},     {0, 255, 0, 120, 1, 1},   {0, 0, 255, 240, 1, 1},
      {255, 255, 0, 60, 1, 1},  {255, 0, 255, 300, 1, 1}, {128, 128, 128, 0, 0, 128 / 255.0},
      {0, 0, 0, 0, 0, 0},       {255, 0, 64, 360 - 64 / 255.0 * 60, 1, 1},
      {51, 102, 153, 210, 2 / 3.0, 0.6},
  };
  for (const Case& c : cases) {
    const auto hsv = rgbHsv(c.r, c.g, c.b);
    EXPECT_NEAR(hsv[0], c.h, 1e-9) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(hsv[1], c.s, 1e-12);
    EXPECT_NEAR(hsv[2], c.v, 1e-12);
    const auto rgb = hsvRgb(c.h, c.s, c.v);
    EXPECT_NEAR(rgb[0], c.r, 1e-9);
    EXPECT_NEAR(rgb[1], c.g, 1e-9);
    EXPECT_NEAR(rgb[2], c.b, 1e-9);
  }
}

TEST(Hsv, HueWrapsAt360) {
  // Adding or subtracting whole turns must give the same RGB, including for negative hues.
  for (double h : {0.0, 30.0, 120.0, 299.5}) {
    const auto base = hsvRgb(h, 0.7, 0.9);
    for (double turn : {360.0, 720.0, -360.0}) {
      const auto wrapped = hsvRgb(h + turn, 0.7, 0.9);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(wrapped[c], base[c], 1e-9) << h << " + " << turn;
    }
  }
  // Hue 360 is the same as 0, which is pure red.
  const auto red = hsvRgb(360, 1, 1);
  EXPECT_NEAR(red[0], 255, 1e-9);
  EXPECT_NEAR(red[1], 0, 1e-9);
}

TEST(Lum, Weights) {
  EXPECT_DOUBLE_EQ(lum(255, 255, 255), 255);
  EXPECT_DOUBLE_EQ(lum(100, 0, 0), 29.9);
  EXPECT_DOUBLE_EQ(lum(0, 100, 0), 58.7);
  // The weights are 0.299, 0.587 and 0.114, and together give 255 for white.
  EXPECT_DOUBLE_EQ(lum(0, 0, 100), 11.4);
}

}  // namespace
}  // namespace kindra
