/*
 * Tests layer effects. It covers switching effects on and off with setFx, and how their stored
 * parameters survive. It checks the pixel helpers dilateAlpha, tintedAlpha, tintedBlur, edgeEffect
 * and cleanEdgeColor, and how readFx fills defaults. Two local helpers build and probe the inputs:
 * square paints a centred block inside a transparent surface, and alphaAt reads one pixel's alpha.
 */
#include "model/effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

// Builds a size × size transparent surface with a block of one colour from inset to size − inset
// on each side; for example, size 21 with inset 10 leaves a single pixel at (10, 10). A failed
// write is reported with EXPECT, so the surface is still returned.
Surface square(int size, int inset, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  Surface s = Surface::make(size, size).value();
  std::vector<std::uint8_t> px(std::size_t(size - 2 * inset) * (size - 2 * inset) * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
  EXPECT_TRUE(s.writePixels({inset, inset, size - 2 * inset, size - 2 * inset}, px.data()).ok());
  return s;
}

std::uint8_t alphaAt(const Surface& s, int x, int y) {
  std::uint8_t p[4];
  s.readPixels({x, y, 1, 1}, p);
  return p[3];
}

TEST(Effects, SwitchingOnCopiesDefaultsOnceAndOffKeepsParameters) {
  App app;
  Layer l = newLayer(app, LayerKind::Raster);
  EXPECT_FALSE(hasFx(l));
  ASSERT_TRUE(setFx(l, "shadow", true).ok());
  EXPECT_TRUE(hasFx(l));
  // The first time an effect is switched on, its defaults are copied in, so dist is 14.
  EXPECT_EQ(l.fx.get("shadow")->get("dist")->asNumber(), 14);
  Value changed = *l.fx.get("shadow");
  changed.set("dist", 40);
  // Edited parameters must survive switching off and on again; the second setFx(true) must not
  // copy the defaults over them.
  l.fx.set("shadow", changed);
  ASSERT_TRUE(setFx(l, "shadow", false).ok());
  EXPECT_FALSE(hasFx(l));
  ASSERT_TRUE(setFx(l, "shadow", true).ok());
  EXPECT_EQ(l.fx.get("shadow")->get("dist")->asNumber(), 40);
  // An unknown effect name is refused.
  EXPECT_FALSE(setFx(l, "sparkle", true).ok());
  Layer g = newLayer(app, LayerKind::Group);
  // Groups refuse effects, and nothing at all is written to their fx.
  EXPECT_FALSE(setFx(g, "glow", true).ok());
  EXPECT_TRUE(g.fx.fields().empty());
}

TEST(Effects, DilateGrowsTheShapeByItsRadius) {
  const Surface dot = square(21, 10, 9, 9, 9);  // one opaque pixel at (10, 10)
  struct Case {
    double r;
    int x;
    std::uint8_t alpha;
  } cases[] = {{0.4, 11, 0}, {3, 13, 255}, {3, 14, 0}, {2.5, 13, 128}};
  for (const Case& c : cases) {
    const Surface out = dilateAlpha(dot, c.r).value();
    EXPECT_EQ(alphaAt(out, c.x, 10), c.alpha) << "r " << c.r << " x " << c.x;
  }
  std::uint8_t p[4];
  dilateAlpha(dot, 2).value().readPixels({10, 10, 1, 1}, p);
  // The dilated shape is white, whatever colour the source pixel had.
  EXPECT_EQ(p[0], 255);  // white
}

TEST(Effects, TintKeepsAlpha) {
  // A 2 × 2 block at alpha 100 takes the tint colour but keeps its alpha, and the transparent
  // border stays transparent.
  const Surface out = tintedAlpha(square(4, 1, 9, 9, 9, 100), {10, 20, 30}).value();
  std::uint8_t p[4];
  out.readPixels({1, 1, 1, 1}, p);
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{10, 20, 30, 100}));
  EXPECT_EQ(alphaAt(out, 0, 0), 0);
}

TEST(Effects, TintedBlurSpreadsAlphaAndKeepsItsAmount) {
  // Size 61 with inset 26 leaves a 9 × 9 block centred on (30, 30).
  const Surface sq = square(61, 26, 9, 9, 9);  // 9 × 9 in the middle
  const Surface out = tintedBlur(sq, {10, 20, 30}, 4).value();
  double mass = 0;
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 61; ++x) {
      std::uint8_t p[4];
      out.readPixels({x, y, 1, 1}, p);
      mass += p[3];
      if (p[3] != 0) ASSERT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{10, 20, 30}));
    }
  // The total alpha stays 81 · 255 to within 1%, so the blur spreads alpha without losing or
  // adding any. Every visible pixel carries the tint colour.
  EXPECT_NEAR(mass, 81 * 255, 81 * 255 * 0.01);
  EXPECT_LT(alphaAt(out, 30, 30), 255);
  EXPECT_GT(alphaAt(out, 20, 30), 0);
  // Pixels 10 left and 10 right of the centre must match, so the spread is symmetric.
  EXPECT_EQ(alphaAt(out, 20, 30), alphaAt(out, 40, 30));
  // A radius of 0.3 gives exactly the plain tint, with no blur.
  EXPECT_EQ(readAll(tintedBlur(sq, {10, 20, 30}, 0.3).value()), readAll(tintedAlpha(sq, {10, 20, 30}).value()));
}

TEST(Effects, EdgeEffects) {
  const Surface sq = square(120, 10, 200, 180, 160);
  EdgeFx fx{6, 55, 7, 45, 50, {243, 234, 214}};
  // Depth under one pixel: unchanged.
  EXPECT_EQ(readAll(edgeEffect(square(12, 1, 200, 180, 160), EdgeKind::Burnt, fx).value()),
            readAll(square(12, 1, 200, 180, 160)));
  // For both edge kinds, the outermost column (x = 10) keeps under 90% of its full alpha. The
  // pixel at (60, 60), 50 pixels inside the block, keeps its colour and alpha.
  for (EdgeKind kind : {EdgeKind::Burnt, EdgeKind::Torn}) {
    const Surface out = edgeEffect(sq, kind, fx).value();
    EXPECT_NE(readAll(out), readAll(sq));
    int edge = 0;  // the outermost column loses much of its alpha
    for (int y = 10; y < 110; ++y) edge += alphaAt(out, 10, y);
    EXPECT_LT(edge, 100 * 255 * 9 / 10);
    std::uint8_t p[4];
    out.readPixels({60, 60, 1, 1}, p);   // the middle is untouched
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{200, 180, 160, 255}));
  }
  // Scorch 0 is a value of its own, not the default.
  EdgeFx none = fx;
  none.scorch = 0;
  EXPECT_NE(readAll(edgeEffect(sq, EdgeKind::Burnt, none).value()),
            readAll(edgeEffect(sq, EdgeKind::Burnt, fx).value()));
  Value rec = Value::Object{{"on", true}, {"depth", 6}, {"scorch", 0}};
  // readFx keeps an explicit scorch of 0 and fills in 50 only when the field is absent.
  EXPECT_EQ(readFx(Value::Object{{"burnt", rec}}).burnt->scorch, 0);
  rec.erase("scorch");
  EXPECT_EQ(readFx(Value::Object{{"burnt", rec}}).burnt->scorch, 50);
}

TEST(Effects, CleanEdgeColorPullsEdgesTowardsTheInterior) {
  // A green interior with a semi-transparent rim that still carries a white background.
  Surface s = square(40, 5, 0, 200, 0);
  // The rim row is row 4, just above the green block (rows and columns 5..34), white at alpha 60.
  std::vector<std::uint8_t> rim(30 * 4);
  for (std::size_t i = 0; i < rim.size(); i += 4) rim[i] = rim[i + 1] = rim[i + 2] = 255, rim[i + 3] = 60;
  ASSERT_TRUE(s.writePixels({5, 4, 30, 1}, rim.data()).ok());
  ASSERT_TRUE(cleanEdgeColor(s).ok());
  std::uint8_t p[4];
  s.readPixels({20, 4, 1, 1}, p);
  // After cleaning, the rim's red drops below 100 and its green rises above 150, pulling it toward
  // the interior's (0, 200, 0). Its alpha of 60 is unchanged.
  EXPECT_LT(p[0], 100);
  EXPECT_GT(p[1], 150);
  EXPECT_EQ(p[3], 60);
  // Nothing semi-transparent: nothing changes.
  Surface opaque = square(20, 2, 0, 200, 0);
  const auto before = readAll(opaque);
  ASSERT_TRUE(cleanEdgeColor(opaque).ok());
  EXPECT_EQ(readAll(opaque), before);
}

}  // namespace
}  // namespace kindra
