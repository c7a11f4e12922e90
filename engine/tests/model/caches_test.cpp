// What compositing and rendering keep between calls (the text and fill caches, the compositor's
// processed layers, memos and scratch) is let go with its document and held within a budget.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/composite.h"
#include "model/effects.h"
#include "model/history.h"
#include "model/tree.h"

namespace kindra {
namespace {

Surface patch(int w, int h, std::uint8_t shade) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, shade);
  EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
  return s;
}

Layer textLayer(App& app, std::string str, double size) {
  Layer l = newLayer(app, LayerKind::Text);
  l.text = TextSpec{.str = std::move(str), .size = size};
  return l;
}

Layer fillLayer(App& app, std::string colour) {
  Layer l = newLayer(app, LayerKind::Fill);
  l.fillSpec = FillSpec{.color = std::move(colour)};
  l.opacity = 0.5;
  return l;
}

Layer glowingLayer(App& app, int side, std::uint8_t shade) {
  Layer l = newLayer(app, LayerKind::Raster);
  l.canvas = patch(side, side, shade);
  l.x = l.y = 20;
  EXPECT_TRUE(setFx(l, "glow", true).ok());
  return l;
}

// Every surface the document's composite and compositor hold.
std::vector<const Surface*> compositorSurfaces(const Document& doc) {
  std::vector<const Surface*> out;
  if (doc.comp) out.push_back(&*doc.comp);
  if (const Compositor* c = doc.compositor.get()) {
    for (const auto& [id, e] : c->processed) {
      out.push_back(&e.source);
      if (e.mask) out.push_back(&*e.mask);
      out.push_back(&e.result.canvas);
    }
    for (const auto& [id, e] : c->bounds) out.push_back(&e.pixels);
    for (const Compositor::Level& level : c->levels)
      for (const auto* slot : {&level.group, &level.work, &level.shape, &level.layer})
        if (*slot) out.push_back(&**slot);
    if (c->tile) out.push_back(&*c->tile);
  }
  return out;
}

// The text and fill renderings the cache holds, all of them or those `keep` picks by record.
std::vector<const Surface*> renderings(const App& app, const std::function<bool(const std::string&)>& keep) {
  std::vector<const Surface*> out;
  for (const auto& e : app.cache.texts)
    if (keep(e.spec.str)) out.push_back(&e.surface);
  for (const auto& e : app.cache.fills)
    if (keep(e.spec.color)) out.push_back(&e.surface);
  return out;
}

// Every surface the caches and the document's compositor hold.
std::vector<const Surface*> cachedSurfaces(const App& app, const Document& doc) {
  std::vector<const Surface*> out = compositorSurfaces(doc);
  const std::vector<const Surface*> rendered = renderings(app, [](const std::string&) { return true; });
  out.insert(out.end(), rendered.begin(), rendered.end());
  return out;
}

std::set<const void*> bandsOf(const std::vector<const Surface*>& surfaces) {
  std::set<const void*> bands;
  for (const Surface* s : surfaces)
    for (int b = 0; b < s->bandCount(); ++b) bands.insert(s->bandIdentity(b));
  return bands;
}

// A document holding two texts (one of them also in another document), a fill and a layer with
// effects, composited and with every layer's bounds asked for.
std::unique_ptr<Document> drawnDocument(App& app, const std::string& own, const std::string& colour) {
  NewDocOptions o;
  o.w = 200, o.h = 150;
  auto doc = newDoc(app, o).value();
  doc->root.children.push_back(textLayer(app, own, 30));
  doc->root.children.push_back(textLayer(app, "in both", 30));
  doc->root.children.push_back(fillLayer(app, colour));
  doc->root.children.push_back(glowingLayer(app, 40, 200));
  EXPECT_TRUE(renderDoc(app, *doc).ok());
  for (const Layer& l : doc->root.children) (void)contentBounds(app, l, *doc);
  return doc;
}

TEST(Caches, AClosedDocumentLeavesNoPixelsBehind) {
  App app;
  app.text = std::make_shared<FixedMetricText>();
  auto a = drawnDocument(app, "only in A", "#102030");
  auto b = drawnDocument(app, "only in B", "#302010");
  ASSERT_EQ(app.cache.texts.size(), 3u);
  ASSERT_EQ(app.cache.fills.size(), 2u);
  auto mine = [](const char* text, const char* colour) {
    return [=](const std::string& record) { return record == text || record == colour; };
  };
  std::vector<const Surface*> ofA = compositorSurfaces(*a), ofB = compositorSurfaces(*b);
  for (const Surface* s : renderings(app, mine("only in A", "#102030"))) ofA.push_back(s);
  for (const Surface* s : renderings(app, mine("only in B", "#302010"))) ofB.push_back(s);
  for (const Surface* s : renderings(app, mine("in both", "-"))) ofB.push_back(s);
  const std::set<const void*> bandsOfA = bandsOf(ofA);
  const std::size_t heldForB = uniqueBandBytes(ofB);

  forgetDocument(app, *a);
  a.reset();
  for (const void* band : bandsOf(cachedSurfaces(app, *b))) EXPECT_FALSE(bandsOfA.contains(band));
  EXPECT_EQ(uniqueBandBytes(cachedSurfaces(app, *b)), heldForB);
  ASSERT_EQ(app.cache.texts.size(), 2u);  // the text both documents drew stays for B
  EXPECT_EQ(app.cache.fills.size(), 1u);

  forgetDocument(app, *b);
  EXPECT_TRUE(app.cache.texts.empty());
  EXPECT_TRUE(app.cache.fills.empty());
  EXPECT_FALSE(b->compositor);
}

// Band bytes of the surfaces the history's steps hold (layers and masks).
std::vector<const Surface*> historySurfaces(Document& doc) {
  std::vector<const Surface*> out;
  for (Step& step : doc.history)
    walk(step.state.root, [&](Layer& l, Layer&, int, int) {
      if (l.canvas) out.push_back(&*l.canvas);
      if (l.mask && l.mask->canvas) out.push_back(&*l.mask->canvas);
      return true;
    });
  return out;
}

// Many different texts, fills and layers with effects drawn one after another, with the history
// budget at its smallest: what is kept outside the history stays within the caches' budgets
// plus the composite and the live layers' processed pixels.
TEST(Caches, BytesHeldOutsideHistoryStayBounded) {
  App app;
  app.text = std::make_shared<FixedMetricText>();
  app.prefs.set("memoryMB", 200.0);
  NewDocOptions o;
  o.w = 1600, o.h = 1200;
  auto doc = newDoc(app, o).value();
  EventQueue events;
  const std::size_t docBytes = std::size_t(o.w * o.h) * 4;
  std::size_t most = 0;
  for (int round = 0; round < 16; ++round) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "#40%02x80", round);
    doc->root.children.resize(1);
    // Each text renders to 5610 × 570 (12.8 MB); each fill is 7.7 MB.
    doc->root.children.push_back(textLayer(app, "round " + std::to_string(round) + std::string(22, 'w'), 300));
    doc->root.children.push_back(fillLayer(app, colour));
    doc->root.children.push_back(glowingLayer(app, 300, std::uint8_t(round)));
    invalidate(*doc, events);
    ASSERT_TRUE(renderDoc(app, *doc).ok());
    pushHistory(*doc, app.prefs, events, "Round", "layer", round);

    std::vector<const Surface*> all = historySurfaces(*doc);
    const std::size_t history = uniqueBandBytes(all);
    const std::vector<const Surface*> cached = cachedSurfaces(app, *doc);
    all.insert(all.end(), cached.begin(), cached.end());
    most = std::max(most, uniqueBandBytes(all) - history);
    EXPECT_LE(history, std::size_t{200} << 20);
  }
  EXPECT_LE(app.cache.textBytes(), SourceCache::kTextBytes);
  EXPECT_LE(app.cache.fillBytes(), SourceCache::kFillBytes);
  EXPECT_LE(most, SourceCache::kTextBytes + SourceCache::kFillBytes + 2 * docBytes);
}

}  // namespace
}  // namespace kindra

namespace kindra {
namespace {

// Two document-sized fills that together pass the fill budget (2 × 48 MB against 64 MB) are both
// kept while the composite that draws them runs: otherwise each pushes the other out and every
// frame renders both again. Once no composite needs them, the budget holds again.
TEST(Caches, TheFillsOneCompositeDrawsAreKeptTogether) {
  App app;
  NewDocOptions o;
  o.w = 4000, o.h = 3000;
  auto doc = newDoc(app, o).value();
  doc->root.children.push_back(fillLayer(app, "#203040"));
  doc->root.children.push_back(fillLayer(app, "#405060"));
  ASSERT_TRUE(renderDoc(app, *doc).ok());
  ASSERT_EQ(app.cache.fills.size(), 2u);
  std::vector<const void*> first;
  for (const auto& e : app.cache.fills) first.push_back(e.surface.bandIdentity(0));
  markForRedraw(*doc, Rect{10, 10, 40, 40});
  ASSERT_TRUE(renderDoc(app, *doc).ok());
  ASSERT_EQ(app.cache.fills.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(app.cache.fills[i].surface.bandIdentity(0), first[i]) << i;
  // Outside a composite a third fill is over budget: the least recently used go.
  ASSERT_TRUE(renderFill(app.cache, FillSpec{.color = "#ffffff"}, 4000, 3000).ok());
  EXPECT_LE(app.cache.fillBytes(), SourceCache::kFillBytes);
}

}  // namespace
}  // namespace kindra
