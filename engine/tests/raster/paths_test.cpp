// Paths, the exact-area rasterizer, strokes, clipping, paints and shadows on Context2D.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "raster/context.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

std::uint8_t alphaAt(const std::vector<std::uint8_t>& px, int w, int x, int y) { return px[(std::size_t(y) * w + x) * 4 + 3]; }

double totalAlpha(const Surface& s) {
  double sum = 0;
  for (std::uint8_t a : readAll(s)) sum += a;
  return sum;
}

// Every pixel's alpha / 255, summed: the covered area when drawing opaque.
double coveredArea(const Surface& s) {
  double sum = 0;
  const auto px = readAll(s);
  for (std::size_t i = 3; i < px.size(); i += 4) sum += px[i];
  return sum / 255;
}

class CoverageGrid final : public CoverageSink {
 public:
  CoverageGrid(int w, int h) : w_(w), cov(std::size_t(w) * h, 0) {}
  void row(int y, int x0, int n, const std::uint8_t* c) override {
    for (int i = 0; i < n; ++i) cov[std::size_t(y) * w_ + x0 + i] = c[i];
  }
  int w_;
  std::vector<int> cov;
};

TEST(Paths, OnePixelStrokeOnAHalfPixelLineCoversExactlyOneColumn) {
  Surface s = Surface::make(12, 10).value();
  Context2D ctx(s);
  ctx.beginPath();
  ctx.moveTo(4.5, -2);
  ctx.lineTo(4.5, 12);
  ASSERT_TRUE(ctx.stroke().ok());
  const auto px = readAll(s);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(alphaAt(px, 12, x, y), x == 4 ? 255 : 0) << x << "," << y;
  // The same across, and under a translation by whole pixels.
  Surface t = Surface::make(10, 10).value();
  Context2D c2(t);
  c2.translate(0, 3);
  c2.beginPath();
  c2.moveTo(1, 2.5);
  c2.lineTo(9, 2.5);
  ASSERT_TRUE(c2.stroke().ok());
  const auto tx = readAll(t);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(alphaAt(tx, 10, x, y), y == 5 && x >= 1 && x < 9 ? 255 : 0) << x << "," << y;
}

TEST(Paths, AbuttingFillsOfASharedEdgeSumToFullCoverage) {
  // Two triangles splitting a rectangle along a slanted diagonal, and a fan of wedges around a
  // point, each drawn with "lighter": wherever the union covers a pixel fully, the sum is full.
  for (const Vec2 d : {Vec2{1.3, 2.7}, Vec2{37.9, 29.1}}) {
    Surface s = Surface::make(40, 32).value();
    Context2D ctx(s);
    ctx.setGlobalCompositeOperation("lighter");
    ctx.setFillStyle("#ffffff");
    ctx.beginPath();
    ctx.moveTo(0, 0), ctx.lineTo(40, 0), ctx.lineTo(d.x, d.y), ctx.lineTo(0, 32);
    ASSERT_TRUE(ctx.fill().ok());
    ctx.beginPath();
    ctx.moveTo(40, 0), ctx.lineTo(40, 32), ctx.lineTo(0, 32), ctx.lineTo(d.x, d.y);
    ASSERT_TRUE(ctx.fill().ok());
    const auto px = readAll(s);
    for (std::size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 255) << "pixel " << i / 4;
  }
  // The coverage of the two sides of one edge, straight from the rasterizer: 255 or 256 summed.
  Rasterizer r;
  CoverageGrid a(30, 30), b(30, 30);
  const Vec2 left[] = {{-5, -5}, {7.31, -5}, {21.77, 35}, {-5, 35}};
  const Vec2 right[] = {{7.31, -5}, {35, -5}, {35, 35}, {21.77, 35}};
  r.reset({0, 0, 30, 30});
  r.addPolygon(left, 4);
  ASSERT_TRUE(r.render(FillRule::NonZero, a).ok());
  r.reset({0, 0, 30, 30});
  r.addPolygon(right, 4);
  ASSERT_TRUE(r.render(FillRule::EvenOdd, b).ok());
  int partial = 0;
  for (std::size_t i = 0; i < a.cov.size(); ++i) {
    EXPECT_GE(a.cov[i] + b.cov[i], 255) << i;
    EXPECT_LE(a.cov[i] + b.cov[i], 256) << i;
    partial += a.cov[i] != 0 && a.cov[i] != 255;
  }
  EXPECT_GT(partial, 30);
}

TEST(Paths, CoverageIsTheExactArea) {
  // A slanted band and a triangle: every row's coverage adds up to the row's exact area (within
  // the 8-bit rounding of each pixel).
  Surface s = Surface::make(60, 40).value();
  Context2D ctx(s);
  ctx.beginPath();
  ctx.moveTo(3.2, 1.7), ctx.lineTo(55.9, 6.1), ctx.lineTo(20.4, 37.3);
  ASSERT_TRUE(ctx.fill().ok());
  const double area = 0.5 * std::fabs((55.9 - 3.2) * (37.3 - 1.7) - (20.4 - 3.2) * (6.1 - 1.7));
  EXPECT_NEAR(coveredArea(s), area, 0.2);
  // A circle: curves are flattened within 1/32 px (chords inside the curve), so the area is
  // πr² to within 0.1%.
  Surface c = Surface::make(100, 100).value();
  Context2D cc(c);
  cc.beginPath();
  ASSERT_TRUE(cc.arc(50.3, 49.6, 40, 0, 2 * std::numbers::pi).ok());
  ASSERT_TRUE(cc.fill().ok());
  EXPECT_NEAR(coveredArea(c), std::numbers::pi * 1600, std::numbers::pi * 1600 * 1e-3);
  // A stroke is filled once: a thick closed square outline has the area of the ring exactly,
  // even though its corners are joined (miter) and pieces of the outline overlap nothing.
  Surface q = Surface::make(40, 40).value();
  Context2D qc(q);
  qc.setLineWidth(4);
  ASSERT_TRUE(qc.strokeRect(10.3, 8.6, 20, 15).ok());
  EXPECT_NEAR(coveredArea(q), 24.0 * 19.0 - 16.0 * 11.0, 0.2);
}

TEST(Paths, FillRules) {
  // Two squares wound the same way, one inside the other: a hole only with even-odd.
  for (FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
    Surface s = Surface::make(20, 20).value();
    Context2D ctx(s);
    ctx.rect(2, 2, 16, 16);
    ctx.rect(6, 6, 8, 8);
    ASSERT_TRUE(ctx.fill(rule).ok());
    const auto px = readAll(s);
    EXPECT_EQ(alphaAt(px, 20, 3, 3), 255);
    EXPECT_EQ(alphaAt(px, 20, 10, 10), rule == FillRule::NonZero ? 255 : 0);
    EXPECT_TRUE(ctx.isPointInPath(10, 10, FillRule::NonZero));
    EXPECT_FALSE(ctx.isPointInPath(10, 10, FillRule::EvenOdd));
  }
}

TEST(Paths, IsPointInPath) {
  Surface s = Surface::make(10, 10).value();
  Context2D ctx(s);
  ctx.scale(2, 2);  // the path is recorded in device space; the point is not transformed
  ctx.rect(1, 1, 3, 3);
  EXPECT_TRUE(ctx.isPointInPath(5, 5));
  EXPECT_TRUE(ctx.isPointInPath(2, 2));   // on the outline
  EXPECT_TRUE(ctx.isPointInPath(8, 5));   // on the outline
  EXPECT_FALSE(ctx.isPointInPath(8.01, 5));
  EXPECT_FALSE(ctx.isPointInPath(1.5, 1.5));
  EXPECT_FALSE(ctx.isPointInPath(NAN, 5));
  Path p;
  ASSERT_TRUE(p.arc(0, 0, 1, 0, 2 * std::numbers::pi).ok());
  EXPECT_TRUE(ctx.isPointInPath(p, 1.9, 0));  // the Path2D form applies the transform
  EXPECT_FALSE(ctx.isPointInPath(p, 2.1, 0));
}

TEST(Paths, CapsJoinsAndMiterLimit) {
  auto draw = [](const char* cap, const char* join, double limit, auto&& path) {
    Surface s = Surface::make(30, 30).value();
    Context2D ctx(s);
    ctx.setLineWidth(4);
    ctx.setLineCap(cap);
    ctx.setLineJoin(join);
    ctx.setMiterLimit(limit);
    ctx.beginPath();
    path(ctx);
    EXPECT_TRUE(ctx.stroke().ok());
    return s;
  };
  auto line = [](Context2D& c) { c.moveTo(10, 15), c.lineTo(20, 15); };
  EXPECT_NEAR(coveredArea(draw("butt", "miter", 10, line)), 40, 0.05);
  EXPECT_NEAR(coveredArea(draw("square", "miter", 10, line)), 56, 0.05);
  EXPECT_NEAR(coveredArea(draw("round", "miter", 10, line)), 40 + 4 * std::numbers::pi, 0.1);
  // A right angle: the miter adds the corner square, bevel half of it, round a quarter circle.
  auto corner = [](Context2D& c) { c.moveTo(5, 15), c.lineTo(15, 15), c.lineTo(15, 25); };
  const double base = 2 * 10 * 4 - 4;  // two 10×4 arms overlapping in a 2×2 square
  EXPECT_NEAR(coveredArea(draw("butt", "miter", 10, corner)), base + 4, 0.05);
  EXPECT_NEAR(coveredArea(draw("butt", "bevel", 10, corner)), base + 2, 0.05);
  EXPECT_NEAR(coveredArea(draw("butt", "round", 10, corner)), base + std::numbers::pi, 0.05);
  // The miter ratio at a right angle is √2: a limit below it bevels.
  EXPECT_NEAR(coveredArea(draw("butt", "miter", 1.4, corner)), base + 2, 0.05);
  EXPECT_NEAR(coveredArea(draw("butt", "miter", 1.42, corner)), base + 4, 0.05);
  // A subpath with no length draws nothing, whatever the cap (as Chromium does).
  EXPECT_EQ(totalAlpha(draw("round", "round", 10, [](Context2D& c) { c.moveTo(15, 15), c.lineTo(15, 15); })), 0);
}

std::vector<double> dashOf(const Context2D& ctx) { return {ctx.getLineDash().begin(), ctx.getLineDash().end()}; }

TEST(Paths, Dashes) {
  Surface s = Surface::make(20, 4).value();
  Context2D ctx(s);
  ctx.setLineWidth(2);
  ASSERT_TRUE(ctx.setLineDash(std::vector<double>{2, 2}).ok());
  EXPECT_EQ(dashOf(ctx), (std::vector<double>{2, 2}));
  ctx.setLineDashOffset(1);
  ctx.beginPath();
  ctx.moveTo(0, 2), ctx.lineTo(20, 2);
  ASSERT_TRUE(ctx.stroke().ok());
  const auto px = readAll(s);
  // Offset 1: on for [0,1), off [1,3), on [3,5), …
  const int want[20] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  for (int x = 0; x < 20; ++x) EXPECT_EQ(alphaAt(px, 20, x, 1), want[x]) << x;
  // Odd lists repeat; a negative or non-finite entry leaves the list as it was.
  ASSERT_TRUE(ctx.setLineDash(std::vector<double>{3, 1, 2}).ok());
  EXPECT_EQ(dashOf(ctx), (std::vector<double>{3, 1, 2, 3, 1, 2}));
  ASSERT_TRUE(ctx.setLineDash(std::vector<double>{1, -1}).ok());
  ASSERT_TRUE(ctx.setLineDash(std::vector<double>{1, INFINITY}).ok());
  EXPECT_EQ(ctx.getLineDash().size(), 6u);
}

TEST(Paths, ClipIntersectsAndIsSavedWithTheState) {
  Surface s = Surface::make(20, 20).value();
  Context2D ctx(s);
  ctx.setFillStyle("#ff0000");
  ctx.rect(0, 0, 10, 20);
  ASSERT_TRUE(ctx.clip().ok());
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 5, 20, 5);
  ASSERT_TRUE(ctx.clip().ok());
  ASSERT_TRUE(ctx.fillRect(0, 0, 20, 20).ok());
  auto px = readAll(s);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(alphaAt(px, 20, x, y), x < 10 && y >= 5 && y < 10 ? 255 : 0);
  ctx.restore();
  ctx.setFillStyle("#0000ff");
  ASSERT_TRUE(ctx.fillRect(0, 0, 20, 20).ok());
  px = readAll(s);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(alphaAt(px, 20, x, y), x < 10 ? 255 : 0);
  // Clips apply to images and to the whole-canvas operations too.
  const Surface img = [] {
    Surface i = Surface::make(20, 20).value();
    Context2D c(i);
    c.setFillStyle("#00ff00");
    (void)c.fillRect(0, 0, 20, 20);
    return i;
  }();
  ASSERT_TRUE(ctx.drawImage(img, 5, 0).ok());
  px = readAll(s);
  EXPECT_EQ(px[(3 * 20 + 7) * 4 + 1], 255);   // inside the clip: green
  EXPECT_EQ(alphaAt(px, 20, 15, 3), 0);        // outside: untouched
  ctx.setGlobalCompositeOperation("copy");
  ASSERT_TRUE(ctx.drawImage(img, 5, 0, 2, 2).ok());
  px = readAll(s);
  EXPECT_EQ(alphaAt(px, 20, 8, 8), 0);   // cleared inside the clip
  EXPECT_EQ(alphaAt(px, 20, 15, 3), 0);  // still untouched outside
  EXPECT_EQ(px[(1 * 20 + 5) * 4 + 1], 255);
}

TEST(Paths, RectanglesAndClearRect) {
  Surface s = Surface::make(10, 10).value();
  Context2D ctx(s);
  ASSERT_TRUE(ctx.fillRect(1, 1, 8, 8).ok());
  ctx.setGlobalAlpha(0.5);
  ctx.setGlobalCompositeOperation("xor");
  ctx.setShadowColor("#ff0000");
  ctx.setShadowOffsetX(2);
  ASSERT_TRUE(ctx.clearRect(2.5, 2, 3, 3).ok());  // alpha, operation and shadow do not apply
  const auto px = readAll(s);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(alphaAt(px, 10, x, 3), x == 0 || x == 9 || (x >= 3 && x < 6) ? 0 : 255) << x;
  EXPECT_TRUE(ctx.fillRect(NAN, 0, 1, 1).ok());
  EXPECT_TRUE(ctx.strokeRect(0, 0, 0, 0).ok());
}

TEST(Paths, StylesParseAndIgnoreWhatACanvasIgnores) {
  Surface s = Surface::make(4, 4).value();
  Context2D ctx(s);
  EXPECT_FALSE(ctx.setFillStyle("not a colour"));
  EXPECT_EQ(ctx.fillStyle().colour, (Rgba{0, 0, 0, 255}));
  EXPECT_TRUE(ctx.setFillStyle("  RGBA(10, 20, 30, 0.5) "));
  EXPECT_EQ(ctx.fillStyle().colour, (Rgba{10, 20, 30, 128}));
  ctx.setLineWidth(0), ctx.setLineWidth(-1), ctx.setLineWidth(NAN);
  EXPECT_EQ(ctx.lineWidth(), 1);
  ctx.setLineCap("round"), ctx.setLineCap("pointy");
  EXPECT_EQ(ctx.lineCap(), "round");
  ctx.setLineJoin("bevel"), ctx.setLineJoin("");
  EXPECT_EQ(ctx.lineJoin(), "bevel");
  ctx.setMiterLimit(0);
  EXPECT_EQ(ctx.miterLimit(), 10);
  ctx.setShadowBlur(-1);
  EXPECT_EQ(ctx.shadowBlur(), 0);
  EXPECT_EQ(ctx.shadowColor(), "rgba(0, 0, 0, 0)");
  ctx.setShadowColor("#336699");
  EXPECT_EQ(ctx.shadowColor(), "#336699");
  ctx.save();
  ctx.setLineWidth(5);
  ctx.setFillStyle("red");
  ctx.restore();
  EXPECT_EQ(ctx.lineWidth(), 1);
  EXPECT_EQ(ctx.fillStyle().colour, (Rgba{10, 20, 30, 128}));
  // Errors are values with the canvas's wording.
  const Status neg = ctx.arc(0, 0, -1, 0, 1);
  EXPECT_FALSE(neg.ok());
  EXPECT_EQ(neg.message(), "The radius provided (-1) is negative.");
  EXPECT_FALSE(ctx.ellipse(0, 0, 1, -2, 0, 0, 1).ok());
  EXPECT_FALSE(Gradient::radial(0, 0, -1, 0, 0, 1).ok());
  Gradient g = Gradient::linear(0, 0, 1, 0);
  EXPECT_FALSE(g.addColorStop(1.5, "red").ok());
  EXPECT_FALSE(g.addColorStop(0.5, "bogus").ok());
  EXPECT_TRUE(g.stops().empty());
  EXPECT_FALSE(Pattern::make(s, "diagonal").ok());
}

TEST(Paths, ColourTexts) {
  struct Case {
    const char* text;
    Rgba want;
  };
  const Case cases[] = {
      {"#abc", {0xaa, 0xbb, 0xcc, 255}},       {"#abcd", {0xaa, 0xbb, 0xcc, 0xdd}},
      {"#A0B1C2", {0xa0, 0xb1, 0xc2, 255}},    {"#a0b1c280", {0xa0, 0xb1, 0xc2, 0x80}},
      {"rgb(255,0,128)", {255, 0, 128, 255}},  {"rgb(300 -5 12.6)", {255, 0, 13, 255}},
      {"rgb(100% 50% 0% / 25%)", {255, 128, 0, 64}}, {"rgba(1,2,3,0)", {1, 2, 3, 0}},
      {"hsl(120, 100%, 50%)", {0, 255, 0, 255}}, {"hsla(240deg 100% 25% / 0.5)", {0, 0, 128, 128}},
      {"transparent", {0, 0, 0, 0}},             {"RebeccaPurple", {0x66, 0x33, 0x99, 255}},
      {"white", {255, 255, 255, 255}},           {"cornflowerblue", {0x64, 0x95, 0xed, 255}},
  };
  for (const Case& c : cases) {
    const auto got = parseColour(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
  for (const char* bad : {"", "#12", "#12345", "rgb(1,2)", "rgb(1,2,3,4,5)", "blurple", "rgb(1 2, 3)", "#ggg"})
    EXPECT_FALSE(parseColour(bad).has_value()) << bad;
  EXPECT_EQ(colourText({1, 2, 3, 255}), "#010203");
  EXPECT_EQ(colourText({1, 2, 3, 128}), "rgba(1, 2, 3, 0.5)");
}

TEST(Paths, Gradients) {
  // Two stops, unpremultiplied interpolation, colour at pixel centres (dither is below half a
  // unit, so exact values survive).
  Surface s = Surface::make(256, 1).value();
  Context2D ctx(s);
  auto g = std::make_shared<Gradient>(Gradient::linear(0, 0, 256, 0));
  g->addColorStop(0, Rgba{0, 0, 0, 255});
  g->addColorStop(1, Rgba{255, 255, 255, 255});
  ctx.setFillStyle(std::shared_ptr<const Gradient>(g));
  ASSERT_TRUE(ctx.fillRect(0, 0, 256, 1).ok());
  const auto px = readAll(s);
  for (int x = 0; x < 256; ++x) EXPECT_NEAR(px[x * 4], (x + 0.5) * 255 / 256, 1.0) << x;
  // Degenerate gradients paint nothing; a gradient without stops paints nothing.
  Surface t = Surface::make(4, 4).value();
  Context2D tc(t);
  tc.setFillStyle(std::shared_ptr<const Gradient>(std::make_shared<Gradient>(Gradient::linear(1, 1, 1, 1))));
  ASSERT_TRUE(tc.fillRect(0, 0, 4, 4).ok());
  EXPECT_EQ(totalAlpha(t), 0);
  // The gradient lives in user space at the fill: a translated fill moves it.
  Surface u = Surface::make(4, 1).value();
  Context2D uc(u);
  auto h = std::make_shared<Gradient>(Gradient::linear(0, 0, 2, 0));
  h->addColorStop(0.5, Rgba{255, 0, 0, 255});
  h->addColorStop(0.5, Rgba{0, 0, 255, 255});  // a hard stop: later colour from its offset on
  uc.setFillStyle(std::shared_ptr<const Gradient>(h));
  uc.translate(2, 0);
  ASSERT_TRUE(uc.fillRect(-2, 0, 4, 1).ok());
  const auto up = readAll(u);
  EXPECT_EQ(up[0], 255);  // device 0 = user −2: padded with the first colour
  EXPECT_EQ(up[2 * 4], 255);  // user 0 … 1: red
  EXPECT_EQ(up[3 * 4 + 2], 255);  // user 1 … 2: blue
  // Radial: outside the cone of two disjoint circles stays transparent.
  Surface r = Surface::make(40, 20).value();
  Context2D rc(r);
  auto rg = std::make_shared<Gradient>(Gradient::radial(10, 10, 4, 30, 10, 2).value());
  rg->addColorStop(0, Rgba{255, 0, 0, 255});
  rg->addColorStop(1, Rgba{0, 0, 255, 255});
  rc.setFillStyle(std::shared_ptr<const Gradient>(rg));
  ASSERT_TRUE(rc.fillRect(0, 0, 40, 20).ok());
  const auto rp = readAll(r);
  EXPECT_EQ(alphaAt(rp, 40, 20, 10), 255);  // on the axis between the circles
  EXPECT_EQ(alphaAt(rp, 40, 20, 0), 0);     // above the cone
}

TEST(Paths, PatternsRepeatUnderTheirOwnTransform) {
  Surface tile = Surface::make(2, 1).value();
  const std::uint8_t texels[] = {255, 0, 0, 255, 0, 0, 255, 255};
  ASSERT_TRUE(tile.writePixels({0, 0, 2, 1}, texels).ok());
  for (const char* rep : {"repeat", "no-repeat"}) {
    Surface s = Surface::make(8, 2).value();
    Context2D ctx(s);
    ctx.setImageSmoothingEnabled(false);
    auto p = std::make_shared<Pattern>(Pattern::make(tile, rep).value());
    p->setTransform({2, 0, 0, 1, 1, 0});  // texels two pixels wide, starting at x = 1
    ctx.setFillStyle(std::shared_ptr<const Pattern>(p));
    ASSERT_TRUE(ctx.fillRect(0, 0, 8, 2).ok());
    const auto px = readAll(s);
    const bool repeat = std::string_view(rep) == "repeat";
    // x: 0 → texel 1 (repeat) or nothing; 1,2 → red; 3,4 → blue; 5,6 → red (repeat); 7 → blue.
    const int red[8] = {0, 255, 255, 0, 0, repeat ? 255 : 0, repeat ? 255 : 0, 0};
    const int blue[8] = {repeat ? 255 : 0, 0, 0, 255, 255, 0, 0, repeat ? 255 : 0};
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(px[x * 4], red[x]) << rep << " " << x;
      EXPECT_EQ(px[x * 4 + 2], blue[x]) << rep << " " << x;
    }
  }
}

TEST(Paths, ShadowsIgnoreTheTransform) {
  Surface s = Surface::make(40, 20).value();
  Context2D ctx(s);
  ctx.scale(2, 2);
  ctx.setShadowColor("#0000ff");
  ctx.setShadowOffsetX(10);  // canvas pixels, not scaled
  ASSERT_TRUE(ctx.fillRect(1, 1, 4, 4).ok());  // device 2…10
  const auto px = readAll(s);
  EXPECT_EQ(px[(5 * 40 + 5) * 4 + 0], 0);      // the shape, black, drawn over its shadow
  EXPECT_EQ(alphaAt(px, 40, 5, 5), 255);
  EXPECT_EQ(px[(5 * 40 + 15) * 4 + 2], 255);   // the shadow: 12…20
  EXPECT_EQ(alphaAt(px, 40, 21, 5), 0);
  // A blurred shadow spreads symmetrically and keeps its total (within the Gaussian tails).
  Surface b = Surface::make(60, 60).value();
  Context2D bc(b);
  bc.setShadowColor("#000000");
  bc.setShadowBlur(8);
  bc.setShadowOffsetX(100);  // shadow only: the shape itself is off the canvas
  bc.setFillStyle("#ffffff");
  ASSERT_TRUE(bc.fillRect(-80, 20, 20, 20).ok());
  const auto bp = readAll(b);
  EXPECT_NEAR(coveredArea(b), 400, 4);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(alphaAt(bp, 60, 30 - 1 - i, 30), alphaAt(bp, 60, 30 + i, 30)) << i;
  // Images cast shadows too.
  Surface img = Surface::make(4, 4).value();
  Context2D ic(img);
  ASSERT_TRUE(ic.fillRect(0, 0, 4, 4).ok());
  Surface d = Surface::make(20, 20).value();
  Context2D dc(d);
  dc.setShadowColor("#ff0000");
  dc.setShadowOffsetY(8);
  ASSERT_TRUE(dc.drawImage(img, 2, 2).ok());
  const auto dp = readAll(d);
  EXPECT_EQ(dp[(11 * 20 + 3) * 4], 255);
  EXPECT_EQ(alphaAt(dp, 20, 3, 11), 255);
}

TEST(Paths, AlphaAndOperationsApplyToFillsAndStrokes) {
  Surface s = Surface::make(4, 4).value();
  Context2D ctx(s);
  ctx.setFillStyle("#ffffff");
  ASSERT_TRUE(ctx.fillRect(0, 0, 4, 4).ok());
  ctx.setGlobalCompositeOperation("multiply");
  ctx.setGlobalAlpha(0.5);
  ctx.setFillStyle("#000000");
  ASSERT_TRUE(ctx.fillRect(0, 0, 2, 4).ok());
  const auto px = readAll(s);
  EXPECT_NEAR(px[0], 128, 1);
  EXPECT_EQ(px[3 * 4], 255);
  // A whole-canvas operation clears outside the shape.
  ctx.setGlobalAlpha(1);
  ctx.setGlobalCompositeOperation("destination-in");
  ctx.beginPath();
  ctx.rect(0, 0, 1, 1);
  ASSERT_TRUE(ctx.fill().ok());
  EXPECT_EQ(coveredArea(s), 1);
}

TEST(Paths, NonInvertibleTransformsDrawNothing) {
  Surface s = Surface::make(10, 10).value();
  Context2D ctx(s);
  ctx.scale(0, 1);
  ctx.rect(0, 0, 5, 5);  // ignored
  EXPECT_TRUE(ctx.currentPath().empty());
  ASSERT_TRUE(ctx.fillRect(0, 0, 5, 5).ok());
  ctx.resetTransform();
  ctx.rect(0, 0, 5, 5);
  ctx.scale(1, 0);
  ASSERT_TRUE(ctx.fill().ok());
  ASSERT_TRUE(ctx.stroke().ok());
  EXPECT_EQ(totalAlpha(s), 0);
}

TEST(Paths, HugeAndOffCanvasGeometry) {
  // Coordinates far outside the canvas are clipped, not overflowed; what lies to the left still
  // counts.
  Surface s = Surface::make(10, 10).value();
  Context2D ctx(s);
  ctx.beginPath();
  ctx.moveTo(-1e12, -1e12), ctx.lineTo(1e12, -1e12), ctx.lineTo(1e12, 5), ctx.lineTo(-1e12, 5);
  ASSERT_TRUE(ctx.fill().ok());
  EXPECT_NEAR(coveredArea(s), 50, 1e-9);
  ctx.beginPath();
  ctx.moveTo(0, 0);
  ctx.bezierCurveTo(1e9, 1e9, -1e9, 1e9, 5, 5);
  ASSERT_TRUE(ctx.stroke().ok());
}

}  // namespace
}  // namespace kindra
