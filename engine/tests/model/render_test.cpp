#include "model/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "raster/bounds.h"
#include "support/pixels.h"

namespace kindra {
namespace {

// The surface a text rendered to; fails the test when it has none.
Surface drawn(Result<RenderedText> r) {
  if (!r.ok() || !r.value().surface) {
    ADD_FAILURE() << "no surface: " << (r.ok() ? r.value().unavailable : r.error());
    return Surface::make(1, 1).value();
  }
  return std::move(*r.value().surface);
}


struct LineCase {
  const char* what;
  std::optional<double> angle;
  double x0, y0, x1, y1;
};

class LinearLine : public ::testing::TestWithParam<LineCase> {};

// 200 × 100: the line passes through the centre (100, 50) and reaches the far corners.
TEST_P(LinearLine, RunsThroughTheCentreInTheAnglesDirection) {
  const LineCase& c = GetParam();
  const GradientLine g = linearGradientLine(c.angle, 200, 100);
  EXPECT_NEAR(g.x0, c.x0, 1e-9);
  EXPECT_NEAR(g.y0, c.y0, 1e-9);
  EXPECT_NEAR(g.x1, c.x1, 1e-9);
  EXPECT_NEAR(g.y1, c.y1, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Angles, LinearLine,
    ::testing::Values(LineCase{"zero_runs_left_to_right", 0.0, 0, 50, 200, 50},
                      LineCase{"none_runs_bottom_to_top", std::nullopt, 100, 100, 100, 0},
                      LineCase{"ninety_runs_bottom_to_top", 90.0, 100, 100, 100, 0},
                      LineCase{"half_turn_runs_right_to_left", 180.0, 200, 50, 0, 50},
                      LineCase{"not_a_number_counts_as_none", std::numeric_limits<double>::quiet_NaN(), 100,
                               100, 100, 0},
                      // cos = sin = √½: half-length (200 + 100)·√½ / 2, so each end moves 75 each way.
                      LineCase{"diagonal_up_right", 45.0, 25, 125, 175, -25}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RadialFill, IsCentredAndReachesTheCorners) {
  const GradientCircle c = radialGradientCircle(300, 400);
  EXPECT_EQ(c.cx, 150);
  EXPECT_EQ(c.cy, 200);
  EXPECT_EQ(c.r0, 0);
  EXPECT_EQ(c.r1, 250);
}

TEST(RenderFill, SolidCoversTheSurfaceAndIsCachedByContent) {
  SourceCache cache;
  const FillSpec spec{.color = "#336699"};
  const Surface a = renderFill(cache, spec, 5, 3).value();
  ASSERT_EQ(a.width(), 5);
  const auto px = test::readAll(a);
  for (std::size_t i = 0; i < px.size(); i += 4)
    ASSERT_EQ((std::array<int, 4>{px[i], px[i + 1], px[i + 2], px[i + 3]}), (std::array<int, 4>{0x33, 0x66, 0x99, 255}));
  EXPECT_TRUE(renderFill(cache, FillSpec{.color = "#336699"}, 5, 3).value().sharesStorageWith(a));
  EXPECT_FALSE(renderFill(cache, spec, 5, 4).value().sharesStorageWith(a));
  EXPECT_FALSE(renderFill(cache, FillSpec{.color = "#336698"}, 5, 3).value().sharesStorageWith(a));
  // Sixteen other fills push it out.
  for (int i = 0; i < 16; ++i) (void)renderFill(cache, spec, 6 + i, 3);
  EXPECT_EQ(cache.fills.size(), SourceCache::kFillEntries);
  EXPECT_FALSE(renderFill(cache, spec, 5, 3).value().sharesStorageWith(a));
}

// Where c1 (black) and c2 (white) land: at the start of the line or the circle's centre the
// pixel is near black, at its end or the corners near white.
struct GradientPixelCase {
  const char* what;
  FillSpec spec;
  int darkX, darkY, lightX, lightY;
};

TEST(RenderFill, GradientsRunFromFirstToSecondColour) {
  const GradientPixelCase cases[] = {
      {"angle 0: left to right", {.kind = "gradient", .c1 = "#000000", .c2 = "#ffffff", .angle = 0.0}, 0, 20, 39, 20},
      {"no angle: bottom to top", {.kind = "gradient", .c1 = "#000000", .c2 = "#ffffff"}, 20, 39, 20, 0},
      {"radial: centre outwards",
       {.kind = "gradient", .c1 = "#000000", .c2 = "#ffffff", .style = "radial"}, 20, 20, 0, 0},
  };
  for (const GradientPixelCase& c : cases) {
    SourceCache cache;
    const Surface s = renderFill(cache, c.spec, 40, 40).value();
    std::uint8_t dark[4], light[4];
    s.readPixels({c.darkX, c.darkY, 1, 1}, dark);
    s.readPixels({c.lightX, c.lightY, 1, 1}, light);
    EXPECT_LT(dark[0], 20) << c.what;
    EXPECT_GT(light[0], 235) << c.what;
    EXPECT_EQ(dark[3], 255) << c.what;
    EXPECT_EQ(light[3], 255) << c.what;
    EXPECT_TRUE(renderFill(cache, c.spec, 40, 40).value().sharesStorageWith(s)) << c.what << ": cached";
  }
}

TEST(TextFont, NamesStyleWeightSizeAndFamily) {
  EXPECT_EQ(textFont(TextSpec{.family = "Karla", .size = 30}), "400 30px \"Karla\", serif");
  EXPECT_EQ(textFont(TextSpec{.family = "Cinzel", .size = 12.5, .bold = true, .italic = true}, 2),
            "italic 700 25px \"Cinzel\", serif");
}

struct MetricsCase {
  const char* what;
  TextSpec spec;
  double pad, lh;
  int w, h;
};

class Metrics : public ::testing::TestWithParam<MetricsCase> {};

// Fixed metrics: each character advances 0.6 × size + letter.
TEST_P(Metrics, PadLinePitchAndSize) {
  const MetricsCase& c = GetParam();
  FixedMetricText raster;
  const TextMetrics m = textMetrics(c.spec, raster);
  EXPECT_EQ(m.pad, c.pad);
  EXPECT_DOUBLE_EQ(m.lh, c.lh);
  EXPECT_EQ(m.w, c.w);
  EXPECT_EQ(m.h, c.h);
}

INSTANTIATE_TEST_SUITE_P(
    Records, Metrics,
    ::testing::Values(
        // pad ceil(3.5) = 4; widest "abc" 18; 2 lines of 12.
        MetricsCase{"two_lines", TextSpec{.str = "ab\nabc", .size = 10}, 4, 12, 26, 32},
        // The empty last line still counts in the height.
        MetricsCase{"empty_last_line", TextSpec{.str = "ab\n", .size = 10}, 4, 12, 20, 32},
        // An empty text measures one space.
        MetricsCase{"empty", TextSpec{.str = "", .size = 10}, 4, 12, 14, 20},
        MetricsCase{"line_height_and_letter",
                    TextSpec{.str = "ab", .size = 10, .lineHeight = 2.0, .letter = 3.0}, 4, 20, 26, 28},
        // Values from a file are clamped: size 0 is 4 px; a pitch of NaN is the default 1.2.
        MetricsCase{"size_zero", TextSpec{.str = "a", .size = 0}, 2, 4.8, 7, 9},
        MetricsCase{"pitch_nan", TextSpec{.str = "a", .size = 10, .lineHeight = std::nan("")}, 4, 12, 14, 20},
        MetricsCase{"huge_size", TextSpec{.str = "a", .size = 1e12}, 700, 2400, 2600, 3800}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RenderText, AlignsLinesInsideThePadding) {
  SourceCache cache;
  FixedMetricText raster;
  // Line widths 24 and 12 (size 20); surface 38 wide with pad 7.
  struct Case {
    const char* align;
    int secondLeft;
  };
  for (const Case& c : {Case{"left", 7}, Case{"center", 13}, Case{"right", 19}}) {
    const Surface s = drawn(renderText(cache, &raster, TextSpec{.str = "ab\nc", .size = 20, .align = c.align}));
    ASSERT_EQ(s.width(), 38);
    // The second line's middle is at 7 + 24 + 12 = 43.
    Surface second = Surface::make(38, 1).value();
    std::vector<std::uint8_t> row(38 * 4);
    s.readPixels({0, 43, 38, 1}, row.data());
    ASSERT_TRUE(second.writePixels({0, 0, 38, 1}, row.data()).ok());
    const auto b = alphaBounds(second);
    ASSERT_TRUE(b) << c.align;
    EXPECT_EQ(b->x, c.secondLeft) << c.align;
    EXPECT_EQ(b->width, 12) << c.align;
  }
}

TEST(RenderText, CachesByContentAndNeedsARasteriser) {
  SourceCache cache;
  FixedMetricText raster;
  const TextSpec t{.str = "hi", .size = 12};
  const Result<RenderedText> early = renderText(cache, nullptr, t);
  ASSERT_TRUE(early.ok());  // not a failure: the text cannot be drawn yet
  EXPECT_FALSE(early.value().surface);
  EXPECT_EQ(early.value().unavailable, "Text cannot be drawn until the fonts are ready.");
  const Surface a = drawn(renderText(cache, &raster, t));
  EXPECT_TRUE(drawn(renderText(cache, nullptr, t)).sharesStorageWith(a));
  const TextSpec other{.str = "hi", .size = 12, .color = "#000001"};
  EXPECT_FALSE(drawn(renderText(cache, &raster, other)).sharesStorageWith(a));
  cache.dropTexts();
  EXPECT_FALSE(renderText(cache, nullptr, t).value().surface);
}

// Text no picture could hold is unavailable, told apart from running out of memory, and
// refused before its lines are split or measured.
TEST(RenderText, TextLargerThanAPictureIsUnavailable) {
  struct Case {
    const char* what;
    TextSpec spec;
  };
  const Case cases[] = {
      {"too wide", TextSpec{.str = std::string(40, 'w'), .size = 2000}},
      {"too tall", TextSpec{.str = std::string(200000, '\n'), .size = 10}},
      {"too many pixels", TextSpec{.str = std::string(24, 'w') + std::string(15, '\n'), .size = 1000}},
  };
  for (const Case& c : cases) {
    SourceCache cache;
    FixedMetricText raster;
    const Result<RenderedText> r = renderText(cache, &raster, c.spec);
    ASSERT_TRUE(r.ok()) << c.what;
    EXPECT_FALSE(r.value().surface) << c.what;
    EXPECT_EQ(r.value().unavailable, "This text is too large to draw.") << c.what;
    EXPECT_TRUE(cache.texts.empty()) << c.what;
  }
}

// Entries are kept in order of use, within an entry count and a byte budget, and remember which
// documents drew them.
TEST(SourceCache, KeepsRecentlyUsedEntriesWithinItsBudget) {
  SourceCache cache;
  // 2048 × 2048 fills are 16 MiB each: four fit the 64 MiB budget.
  const FillSpec first{.color = "#010101"};
  const Surface kept = renderFill(cache, first, 2048, 2048, "A").value();
  for (int i = 2; i <= 6; ++i) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "#0101%02x", i);
    (void)renderFill(cache, FillSpec{.color = colour}, 2048, 2048, "B").value();
    // Used again between the others, the first stays the most recent but one.
    EXPECT_TRUE(renderFill(cache, first, 2048, 2048, "B").value().sharesStorageWith(kept)) << i;
  }
  EXPECT_EQ(cache.fills.size(), 4u);
  EXPECT_LE(cache.fillBytes(), SourceCache::kFillBytes);
  // One rendering larger than the whole budget is still kept, alone.
  (void)renderFill(cache, first, 5000, 4000, "C").value();
  EXPECT_EQ(cache.fills.size(), 1u);

  // A closing document lets go of what only it drew.
  FixedMetricText raster;
  const Surface shared = drawn(renderText(cache, &raster, TextSpec{.str = "both"}, "A"));
  (void)drawn(renderText(cache, &raster, TextSpec{.str = "both"}, "B"));
  (void)drawn(renderText(cache, &raster, TextSpec{.str = "only A"}, "A"));
  cache.forgetOwner("A");
  ASSERT_EQ(cache.texts.size(), 1u);
  EXPECT_TRUE(cache.texts.front().surface.sharesStorageWith(shared));
  cache.forgetOwner("B");
  cache.forgetOwner("C");
  EXPECT_TRUE(cache.texts.empty());
  EXPECT_TRUE(cache.fills.empty());
}

}  // namespace
}  // namespace kindra
