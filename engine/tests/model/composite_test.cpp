#include "model/composite.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/effects.h"
#include "model/layer_flags.h"
#include "model/tree.h"
#include "raster/fixtures.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

using Px = std::array<std::uint8_t, 4>;

Surface solid(int w, int h, Px c) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) std::copy(c.begin(), c.end(), px.begin() + std::ptrdiff_t(i));
  EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
  return s;
}

Px pixel(const Surface& s, int x, int y) {
  Px p{};
  s.readPixels({x, y, 1, 1}, p.data());
  return p;
}

struct Fixture {
  App app;
  EventQueue events;
  std::unique_ptr<Document> doc;

  explicit Fixture(int w = 40, int h = 30) {
    NewDocOptions o;
    o.w = w, o.h = h;
    doc = newDoc(app, o).value();
    doc->root.children.clear();
  }
  Layer raster(Surface s, double x = 0, double y = 0) {
    Layer l = newLayer(app, LayerKind::Raster);
    l.canvas = std::move(s);
    l.x = x, l.y = y;
    return l;
  }
  Layer group(std::vector<Layer> children, bool passThrough = true) {
    Layer g = newLayer(app, LayerKind::Group);
    g.children = std::move(children);
    g.passThrough = passThrough;
    return g;
  }
  const Surface& render() {
    invalidate(*doc, events);
    EXPECT_TRUE(renderDoc(app, *doc).ok());
    return *doc->comp;
  }
  Px at(int x, int y) { return pixel(render(), x, y); }
};

// Blend keys drawn as layers give what Chromium's canvas gives for the same operation, within one
// unit of premultiplied colour, for opaque and semi-transparent pixels at opacity 1 and 0.6.
TEST(Composite, EveryBlendKeyMatchesChromium) {
  const auto fx = testing::loadFixtures("composite.bin");
  ASSERT_FALSE(fx.empty()) << "composite.bin missing";
  auto surfaceFrom = [](const testing::FixtureRecord& r) {
    Surface s = Surface::make(r.width, r.height).value();
    EXPECT_TRUE(s.writePixels({0, 0, r.width, r.height}, r.bytes.data()).ok());
    return s;
  };
  for (const BlendEntry& b : BLENDS)
    for (const char* alpha : {"1", "0.6"}) {
      const auto want = fx.find(std::string(b.operation) + "@" + alpha);
      ASSERT_NE(want, fx.end()) << b.key;
      Fixture f(8, 8);
      f.doc->root.children.push_back(f.raster(surfaceFrom(fx.at("dst"))));
      Layer top = f.raster(surfaceFrom(fx.at("src")), 1, 1);
      top.blend = std::string(b.key);
      top.opacity = std::stod(alpha);
      f.doc->root.children.push_back(std::move(top));
      const std::vector<std::uint8_t> got = readAll(f.render());
      for (std::size_t i = 0; i < got.size(); i += 4) {
        const std::uint8_t* g = &got[i];
        const std::uint8_t* w = &want->second.bytes[i];
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(g[c] * g[3] / 255.0, w[c] * w[3] / 255.0, 1.0) << b.key << "@" << alpha << " px " << i / 4;
        EXPECT_NEAR(g[3], w[3], 1) << b.key << "@" << alpha << " px " << i / 4;
      }
    }
  EXPECT_EQ(GCO("no-such-blend"), "source-over");
}

TEST(Composite, InvalidateMergesRectanglesUnlessWhollyOutOfDate) {
  Fixture f;
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  EXPECT_FALSE(f.doc->needsRender);
  f.events.drain();

  invalidate(*f.doc, f.events, Rect{1.5, 2.2, 3, 3});
  EXPECT_EQ(f.doc->dirtyRect, (Rect{1, 2, 4, 4}));
  invalidate(*f.doc, f.events, Rect{10, 10, 2, 2});
  EXPECT_EQ(f.doc->dirtyRect, (Rect{1, 2, 11, 10}));
  EXPECT_EQ(f.events.drain(), (std::vector<EngineEvent>{{"render", f.doc->id}, {"render", f.doc->id}}));
  const int ver = f.doc->compVer.value();
  const Result<IntRect> redone = renderDoc(f.app, *f.doc);
  ASSERT_TRUE(redone.ok());
  EXPECT_EQ(redone.value().x, 1);
  EXPECT_EQ(redone.value().width, 11);
  EXPECT_EQ(f.doc->compVer, ver + 1);
  EXPECT_FALSE(f.doc->dirtyRect);

  // Wholly out of date stays so.
  invalidate(*f.doc, f.events);
  invalidate(*f.doc, f.events, Rect{1, 1, 2, 2});
  EXPECT_FALSE(f.doc->dirtyRect);
  EXPECT_EQ(renderDoc(f.app, *f.doc).value().width, 40);
}

// Only the part of a rectangle on the document is marked. A rectangle wholly outside it (a dab on
// the part of a layer beyond the canvas) used to composite everything, on every frame of such a
// stroke; it changes nothing that shows, so it marks and redoes nothing.
TEST(Composite, DirtyRectanglesAreClippedToTheDocument) {
  Fixture f;
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  f.events.drain();
  const int ver = f.doc->compVer.value();
  const void* band = f.doc->comp->bandIdentity(0);
  const std::uint64_t generation = f.doc->comp->generation();

  for (const Rect outside : {Rect{500, 500, 4, 4}, Rect{-30, 5, 29.5, 4}, Rect{5, 30, 4, 4}}) {
    invalidate(*f.doc, f.events, outside);
    EXPECT_FALSE(f.doc->needsRender);
    EXPECT_TRUE(f.events.empty());
    const Result<IntRect> redone = renderDoc(f.app, *f.doc);
    ASSERT_TRUE(redone.ok());
    EXPECT_EQ(redone.value().width * redone.value().height, 0);
  }
  EXPECT_EQ(f.doc->compVer, ver);
  EXPECT_EQ(f.doc->comp->bandIdentity(0), band);
  EXPECT_EQ(f.doc->comp->generation(), generation);

  // Partly outside: the part inside, merged with what is already marked.
  invalidate(*f.doc, f.events, Rect{-10.5, 25, 12, 100});
  EXPECT_EQ(f.doc->dirtyRect, (Rect{0, 25, 2, 5}));
  invalidate(*f.doc, f.events, Rect{600, 0, 1, 1});
  EXPECT_EQ(f.doc->dirtyRect, (Rect{0, 25, 2, 5}));
  const Result<IntRect> redone = renderDoc(f.app, *f.doc);
  ASSERT_TRUE(redone.ok());
  EXPECT_EQ(redone.value().x, 0);
  EXPECT_EQ(redone.value().y, 25);
  EXPECT_EQ(redone.value().width, 2);
  EXPECT_EQ(redone.value().height, 5);
  EXPECT_EQ(f.doc->compVer, ver + 1);
}

// A random tree with every compositing feature. Layers take blends, opacities, fill, clipping,
// masks with either outside value, effects and visibility at random; groups are pass-through or
// isolated, some masked.
struct RandomTree {
  Fixture& f;
  std::mt19937 rng;

  int pick(int n) { return int(rng() % unsigned(n)); }
  bool chance(int percent) { return pick(100) < percent; }

  Surface noise(int w, int h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    const int a = chance(50) ? 255 : 40 + pick(200);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      for (int c = 0; c < 3; ++c) px[i + c] = std::uint8_t(pick(256));
      px[i + 3] = std::uint8_t(chance(15) ? 0 : chance(50) ? a : pick(256));
    }
    Surface s = Surface::make(w, h).value();
    EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
    return s;
  }
  Mask mask() {
    Mask m;
    m.canvas = noise(10 + pick(40), 10 + pick(40));
    m.x = pick(60) - 10, m.y = pick(50) - 10;
    m.bg = chance(50) ? 255 : 0;
    return m;
  }
  void decorate(Layer& l) {
    l.blend = std::string(BLENDS[std::size_t(pick(16))].key);
    l.opacity = chance(60) ? 1 : 0.3 + pick(7) / 10.0;
    l.visible = !chance(12);
    l.clip = chance(30);
    if (chance(30)) l.mask = mask();
  }
  Layer layer(int depth) {
    if (depth < 2 && chance(25)) {
      std::vector<Layer> kids;
      for (int n = 2 + pick(3); n > 0; --n) kids.push_back(layer(depth + 1));
      Layer g = f.group(std::move(kids), chance(50));
      decorate(g);
      if (chance(40)) g.blend = "normal", g.opacity = 1;  // pass-through when unmasked
      return g;
    }
    Layer l = f.raster(noise(10 + pick(70), 10 + pick(60)), pick(70) - 15, pick(60) - 15);
    decorate(l);
    if (chance(25)) l.fill = 0.5;
    if (chance(20)) {
      const char* names[] = {"shadow", "glow", "stroke", "burnt", "torn", "clean"};
      EXPECT_TRUE(setFx(l, names[pick(6)], true).ok());
      if (const Value* shadow = l.fx.get("shadow")) {
        Value r = *shadow;
        r.set("size", 4), r.set("dist", 5);
        l.fx.set("shadow", r);
      }
    }
    return l;
  }
  // A raster layer without effects (its pixels act only where they are).
  Layer* plainRaster(Layer& under) {
    for (Layer& l : under.children) {
      if (l.type == LayerKind::Raster && !hasFx(l)) return &l;
      if (Layer* deeper = l.isGroup() ? plainRaster(l) : nullptr) return deeper;
    }
    return nullptr;
  }
};

// A change inside a rectangle, invalidated with that rectangle and composited incrementally,
// gives exactly the bytes a full composite gives.
TEST(Composite, IncrementalEqualsFull) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    Fixture f(64, 48);
    RandomTree t{f, std::mt19937(seed)};
    for (int n = 3 + t.pick(4); n > 0; --n) f.doc->root.children.push_back(t.layer(0));
    f.render();
    for (int round = 0; round < 3; ++round) {
      const Rect r{double(t.pick(70) - 10), double(t.pick(50) - 10), double(1 + t.pick(30)), double(1 + t.pick(30))};
      if (Layer* l = t.plainRaster(f.doc->root)) {
        Surface* s = &*l->canvas;
        const std::vector<std::uint8_t> px(std::size_t(r.w * r.h * 4), std::uint8_t(t.pick(256)));
        ASSERT_TRUE(s->writePixels({int(r.x - l->x), int(r.y - l->y), int(r.w), int(r.h)}, px.data()).ok());
      }
      // Whatever the composite held inside the rectangle must be redrawn.
      std::vector<std::uint8_t> junk(std::size_t(r.w * r.h * 4), 77);
      ASSERT_TRUE(f.doc->comp->writePixels({int(r.x), int(r.y), int(r.w), int(r.h)}, junk.data()).ok());
      invalidate(*f.doc, f.events, r);
      ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
      const std::vector<std::uint8_t> incremental = readAll(*f.doc->comp);
      ASSERT_EQ(readAll(f.render()), incremental) << "seed " << seed << " round " << round;
    }
  }
}

TEST(Composite, PassThroughGroups) {
  const Px below{200, 40, 40, 255}, child{40, 90, 200, 255};
  auto build = [&](Fixture& f, bool passThrough, double opacity, std::string blend, bool nested) {
    Layer c = f.raster(solid(20, 20, child), 5, 5);
    c.blend = std::move(blend);
    f.doc->root.children.push_back(f.raster(solid(40, 30, below)));
    if (!nested) {
      f.doc->root.children.push_back(std::move(c));
      return;
    }
    Layer g = f.group({std::move(c)}, passThrough);
    g.opacity = opacity;
    f.doc->root.children.push_back(std::move(g));
  };
  // At opacity 0.5 a pass-through group is composited as an isolated one.
  Fixture a, b;
  build(a, true, 0.5, "normal", true);
  build(b, false, 0.5, "normal", true);
  EXPECT_EQ(readAll(a.render()), readAll(b.render()));
  // At opacity 1 a multiply child blends with the layers below the group, as if ungrouped; in an
  // isolated group it has nothing to blend with.
  Fixture pass, flat, isolated;
  build(pass, true, 1, "multiply", true);
  build(flat, true, 1, "multiply", false);
  build(isolated, false, 1, "multiply", true);
  EXPECT_EQ(readAll(pass.render()), readAll(flat.render()));
  EXPECT_EQ(pass.at(10, 10), (Px{32, 15, 32, 255}));  // multiply, in the canvas's 8-bit arithmetic
  EXPECT_EQ(isolated.at(10, 10), child);
}

TEST(Composite, GroupMaskHidesOutsideWhileLayerMaskWithBgKeepsIt) {
  const Px red{255, 0, 0, 255};
  Mask m;
  m.canvas = solid(10, 10, {255, 255, 255, 255});
  m.x = 0, m.y = 0;
  m.bg = 255;
  Fixture f;
  Layer inGroup = f.raster(solid(40, 30, red));
  Layer g = f.group({std::move(inGroup)}, true);
  g.mask = m;
  f.doc->root.children.push_back(std::move(g));
  EXPECT_EQ(f.at(5, 5), red);
  EXPECT_EQ(f.at(20, 20)[3], 0);

  Fixture l;
  Layer masked = l.raster(solid(40, 30, red));
  m.canvas = solid(10, 10, {255, 255, 255, 0});  // hides what it covers
  masked.mask = m;
  l.doc->root.children.push_back(std::move(masked));
  EXPECT_EQ(l.at(5, 5)[3], 0);
  EXPECT_EQ(l.at(20, 20), red);
  l.doc->root.children[0].mask->bg = 0;
  EXPECT_EQ(l.at(20, 20)[3], 0);
}

TEST(Composite, ClippingRuns) {
  const Px base{0, 0, 255, 255}, c1{255, 0, 0, 255}, c2{0, 255, 0, 255};
  Fixture f;
  f.doc->root.children.push_back(f.raster(solid(10, 10, base), 5, 5));
  Layer one = f.raster(solid(40, 30, c1));
  one.clip = true;
  Layer two = f.raster(solid(20, 30, c2));
  two.clip = true;
  f.doc->root.children.push_back(std::move(one));
  f.doc->root.children.push_back(std::move(two));
  EXPECT_EQ(f.at(7, 7), c2);
  EXPECT_EQ(f.at(25, 7), (Px{}));  // outside the base
  EXPECT_EQ(f.at(14, 14), c2);
  f.doc->root.children[2].visible = false;  // one clipped layer hidden: the others stay
  EXPECT_EQ(f.at(7, 7), c1);
  f.doc->root.children[0].visible = false;  // the base hidden: its whole run goes
  EXPECT_EQ(f.at(7, 7), (Px{}));
  EXPECT_EQ(f.at(25, 7), (Px{}));

  // A clipped layer at the bottom of its list has no base and draws as an ordinary layer.
  Fixture bottom;
  Layer lone = bottom.raster(solid(40, 30, c1));
  lone.clip = true;
  bottom.doc->root.children.push_back(std::move(lone));
  EXPECT_EQ(bottom.at(30, 20), c1);
}

// Flattening draws the listed layers in the order given, each on its own: they need not be
// siblings, so a clipped layer is not clipped here.
TEST(Composite, FlattenDrawsTheListedLayersInOrder) {
  const Px red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  Fixture f;
  f.doc->root.children.push_back(f.raster(solid(10, 10, red)));
  Layer top = f.raster(solid(40, 30, blue));
  top.clip = true;
  f.doc->root.children.push_back(std::move(top));
  const Layer* order[] = {&f.doc->root.children[1], &f.doc->root.children[0]};
  const Surface flat = flattenLayers(f.app, *f.doc, order).value();
  EXPECT_EQ(flat.width(), 40);
  EXPECT_EQ(pixel(flat, 5, 5), red);
  EXPECT_EQ(pixel(flat, 20, 20), blue);
}

TEST(Composite, ShadowFallsAtItsAngleAndDistance) {
  Fixture f(100, 100);
  Layer dot = f.raster(solid(1, 1, {255, 255, 255, 255}), 50, 50);
  ASSERT_TRUE(setFx(dot, "shadow", true).ok());
  Value s = *dot.fx.get("shadow");
  s.set("size", 0), s.set("opacity", 100);
  dot.fx.set("shadow", s);
  f.doc->root.children.push_back(std::move(dot));
  const Surface& c = f.render();
  // The darkest-covered pixel other than the dot itself.
  int bx = -1, by = -1, best = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (Px p = pixel(c, x, y); p[0] == 0 && p[3] > best) best = p[3], bx = x, by = y;
  EXPECT_NEAR(bx, 57, 1);
  EXPECT_NEAR(by, 62, 1);
}

TEST(Composite, FillZeroWithAStrokeShowsOnlyTheRing) {
  Fixture f;
  Layer l = f.raster(solid(10, 10, {255, 0, 0, 255}), 15, 10);
  l.fill = 0;
  ASSERT_TRUE(setFx(l, "stroke", true).ok());
  f.doc->root.children.push_back(std::move(l));
  // The stroke is the shape grown by its size; with fill 0 none of the layer's own colour shows.
  const Px stroke{226, 197, 138, 255};
  EXPECT_EQ(f.at(20, 15), stroke);
  EXPECT_EQ(f.at(11, 15), stroke);
  EXPECT_EQ(f.at(10, 15)[3], 0);
}

TEST(Composite, ProcessedLayersAreCachedUntilAnInputChanges) {
  Fixture f;
  Layer l = f.raster(solid(10, 10, {255, 0, 0, 255}), 5, 5);
  ASSERT_TRUE(setFx(l, "glow", true).ok());
  f.doc->root.children.push_back(std::move(l));
  Layer& live = f.doc->root.children[0];
  const auto first = processedLayer(f.app, *f.doc, live).value().value();
  EXPECT_TRUE(processedLayer(f.app, *f.doc, live).value()->canvas.sharesStorageWith(first.canvas));
  // Pixels written in place, a moved layer and a changed record each make it again.
  const std::uint8_t px[4] = {0, 0, 255, 255};
  ASSERT_TRUE(live.canvas->writePixels({0, 0, 1, 1}, px).ok());
  const auto second = processedLayer(f.app, *f.doc, live).value().value();
  EXPECT_FALSE(second.canvas.sharesStorageWith(first.canvas));
  live.x += 1;
  EXPECT_EQ(processedLayer(f.app, *f.doc, live).value()->x, second.x + 1);
  // With its effects off the layer draws as its own pixels: the entry would only pin old ones.
  ASSERT_TRUE(setFx(live, "glow", false).ok());
  EXPECT_TRUE(processedLayer(f.app, *f.doc, live).value()->canvas.sharesStorageWith(*live.canvas));
  EXPECT_FALSE(f.doc->compositor->processed.contains(live.id));
  ASSERT_TRUE(setFx(live, "glow", true).ok());
  // A deleted layer's entry goes with the next composite.
  f.render();
  EXPECT_EQ(f.doc->compositor->processed.size(), 1u);
  f.doc->root.children.clear();
  f.render();
  EXPECT_TRUE(f.doc->compositor->processed.empty());
}

// A layer whose pixels cannot be made (text before the page's fonts are ready, effects reaching
// beyond the largest picture) draws as nothing instead of failing the composite, and the page is
// told once: not on every frame, again only when the reason or the layer's record changes.
TEST(Composite, ALayerThatCannotBeDrawnShowsNothingAndIsToldOnce) {
  const Px blue{0, 0, 255, 255}, red{255, 0, 0, 255};
  Fixture f;
  f.doc->root.children.push_back(f.raster(solid(40, 30, blue)));
  Layer text = newLayer(f.app, LayerKind::Text, "Title");
  // Fixed metrics at size 10: the first letter's box covers (6…11, 9…15) at this position.
  text.text = TextSpec{.str = "ab", .size = 10, .color = "#ff0000"};
  text.x = 2, text.y = 2;
  f.doc->root.children.push_back(std::move(text));
  // A one-pixel-high line nearly as wide as the largest picture: a stroke makes it wider still.
  Layer wide = f.raster(solid(29990, 1, red), -20000, 20);
  wide.name = "Line";
  ASSERT_TRUE(setFx(wide, "stroke", true).ok());
  f.doc->root.children.push_back(std::move(wide));
  Layer& title = f.doc->root.children[1];

  EventQueue page;
  auto told = [&] {
    passNotices(*f.doc, page);
    return page.drain();
  };
  EXPECT_EQ(f.at(7, 10), blue);
  EXPECT_EQ(f.at(7, 20), blue);
  EXPECT_EQ(told(), (std::vector<EngineEvent>{
                        {"notice", "“Title” is not shown. Text cannot be drawn until the fonts are ready."},
                        {"notice", "“Line” is not shown. Its effects reach further than the largest picture the "
                                   "studio can make."}}));
  f.render();
  f.render();
  EXPECT_TRUE(told().empty());
  // Operations that hand out a layer's pixels still refuse.
  EXPECT_EQ(processedLayer(f.app, *f.doc, title).error(), "Text cannot be drawn until the fonts are ready.");

  title.text->str = "abc";
  f.render();
  EXPECT_EQ(told().size(), 1u);
  // Once the fonts are ready the text shows; failing again later is news again.
  f.app.text = std::make_shared<FixedMetricText>();
  EXPECT_EQ(f.at(7, 10), red);
  EXPECT_TRUE(told().empty());
  f.app.text.reset();
  f.app.cache.dropTexts();
  EXPECT_EQ(f.at(7, 10), blue);
  EXPECT_EQ(told().size(), 1u);
  // A layer that leaves the tree is forgotten with it.
  f.doc->root.children.erase(f.doc->root.children.begin() + 1, f.doc->root.children.end());
  f.render();
  EXPECT_TRUE(f.doc->compositor->undrawn.empty());
}

// Caps this process's address space at what it maps now plus `headroom` bytes, or lifts the cap
// (headroom 0). Large allocations then fail as they do when memory runs out.
bool capAddressSpace(std::size_t headroom) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  if (headroom == 0) {
    limit.rlim_cur = limit.rlim_max;
  } else {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages)) return false;
    limit.rlim_cur = pages * std::size_t(sysconf(_SC_PAGESIZE)) + headroom;
  }
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Runs in a child process (the death test below), so the cap cannot touch other tests. Yields 0
// when every check holds, else the number of the first that failed. Nothing here allocates
// pixels while the cap is on except the code under test.
int refusedCompositeScenario() {
  Fixture f(400, 300);
  f.doc->root.children.push_back(f.raster(solid(400, 300, {20, 40, 60, 255})));
  // The glow needs surfaces of 1688 × 1288 (8.7 MB each) that a 2 MB allowance cannot hold.
  Layer glowing = f.raster(solid(1600, 1200, {200, 0, 0, 255}), -600, -450);
  if (!setFx(glowing, "glow", true).ok()) return 1;
  f.doc->root.children.push_back(std::move(glowing));
  if (!renderDoc(f.app, *f.doc).ok()) return 2;
  const std::vector<std::uint8_t> before = readAll(*f.doc->comp);
  Layer& live = f.doc->root.children[1];
  const std::uint64_t cachedGen = f.doc->compositor->processed.at(live.id).sourceGen;
  const std::uint8_t dot[4] = {0, 255, 0, 255};
  if (!live.canvas->writePixels({610, 460, 1, 1}, dot).ok()) return 3;
  auto refused = [](const Result<IntRect>& r) {
    return !r.ok() && r.error().find("not enough memory") != std::string::npos;
  };

  EventQueue events;
  invalidate(*f.doc, events, Rect{5, 5, 20, 20});
  if (!capAddressSpace(std::size_t{2} << 20)) return 4;
  // A refused partial composite leaves the composite and the marks as they were.
  const bool partialRefused = refused(renderDoc(f.app, *f.doc));
  bool untouched = true;
  for (int y = 0; y < 300; ++y)
    untouched = untouched && std::memcmp(f.doc->comp->row(y), before.data() + std::size_t(y) * 1600, 1600) == 0;
  const bool stillMarked = f.doc->needsRender && f.doc->dirtyRect == Rect{5, 5, 20, 20};
  // The document grew, so the composite surface is made anew: refused after that, none of the new
  // surface holds the picture, and all of it must stay marked, not just the old rectangle.
  f.doc->w = 401;
  const bool freshRefused = refused(renderDoc(f.app, *f.doc));
  const bool whollyMarked = f.doc->needsRender && !f.doc->dirtyRect;
  if (!capAddressSpace(0)) return 5;
  if (!partialRefused) return 6;
  if (!untouched) return 7;
  if (!stillMarked) return 8;
  if (!freshRefused) return 9;
  if (!whollyMarked) return 10;
  // No half-made entry: what the cache holds still describes the pixels it was made from.
  const auto entry = f.doc->compositor->processed.find(live.id);
  if (entry != f.doc->compositor->processed.end() && entry->second.sourceGen != cachedGen) return 11;
  // With memory back, the next composite redoes all of it, as a full composite does.
  const Result<IntRect> again = renderDoc(f.app, *f.doc);
  if (!again.ok() || again.value().width != 401) return 12;
  const std::vector<std::uint8_t> after = readAll(*f.doc->comp);
  if (readAll(f.render()) != after) return 13;
  return 0;
}

TEST(CompositeDeathTest, RunningOutOfMemoryIsARefusalThatLeavesTheAreaMarked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(refusedCompositeScenario()), ::testing::ExitedWithCode(0), "");
}

// Sizes and distances in a record read from a file are held to their ranges before any surface
// is sized from them.
TEST(Composite, EffectSizesFromFilesAreClamped) {
  Fixture f;
  Layer l = f.raster(solid(10, 10, {255, 0, 0, 255}));
  l.fx = Value::Object{{"shadow", Value::Object{{"on", true}, {"dist", 1e12}, {"size", -40}}},
                       {"stroke", Value::Object{{"on", true}, {"size", 1e300}}}};
  const Effects fx = readFx(l.fx);
  EXPECT_EQ(fx.shadow->dist, 300);
  EXPECT_EQ(fx.shadow->size, 0);
  EXPECT_EQ(fx.stroke->size, 100);
  const auto out = processedLayer(f.app, *f.doc, l);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value()->canvas.width(), 10 + 2 * 300);
}

TEST(LayerFlags, ClipTogglesTheSelectionAndNeverTheBottomLayer) {
  Fixture f;
  for (int i = 0; i < 3; ++i) f.doc->root.children.push_back(f.raster(solid(4, 4, {1, 2, 3, 255})));
  auto& kids = f.doc->root.children;
  f.doc->selected = {kids[0].id, kids[1].id};
  ASSERT_TRUE(toggleClip(f.app, *f.doc, f.events, 1).ok());
  EXPECT_FALSE(kids[0].clip.value_or(false));
  EXPECT_TRUE(kids[1].clip.value_or(false));
  EXPECT_EQ(f.doc->history.back().label, "Bound to the veil below");
  f.doc->selected = {kids[1].id, kids[2].id};  // not all clipped: all become clipped
  ASSERT_TRUE(toggleClip(f.app, *f.doc, f.events, 2).ok());
  EXPECT_TRUE(kids[2].clip.value_or(false));
  f.app.prefs.set("mortal", true);
  ASSERT_TRUE(toggleClip(f.app, *f.doc, f.events, 3).ok());
  EXPECT_FALSE(kids[1].clip.value_or(false) || kids[2].clip.value_or(false));
  EXPECT_EQ(f.doc->history.back().label, "Released clipping mask");
  EXPECT_EQ(f.doc->history.back().icon, "layer");
  f.doc->selected = {kids[0].id};
  const std::size_t steps = f.doc->history.size();
  EXPECT_FALSE(toggleClip(f.app, *f.doc, f.events, 4).ok());
  EXPECT_EQ(f.doc->history.size(), steps);
}

TEST(LayerFlags, AlphaLockTogglesTheActiveLayerButNotGroups) {
  Fixture f;
  f.doc->root.children.push_back(f.raster(solid(4, 4, {1, 2, 3, 255})));
  f.doc->active = f.doc->root.children[0].id;
  ASSERT_TRUE(toggleAlphaLock(f.app, *f.doc, f.events, 1).ok());
  EXPECT_TRUE(f.doc->root.children[0].alphaLock.value_or(false));
  EXPECT_EQ(f.doc->history.back().label, "See-through sealed");
  EXPECT_EQ(f.doc->history.back().icon, "lock");
  ASSERT_TRUE(toggleAlphaLock(f.app, *f.doc, f.events, 2).ok());
  EXPECT_EQ(f.doc->history.back().label, "See-through unsealed");
  f.doc->root.children.push_back(f.group({}));
  f.doc->active = f.doc->root.children[1].id;
  EXPECT_FALSE(toggleAlphaLock(f.app, *f.doc, f.events, 3).ok());
}

}  // namespace
}  // namespace kindra
