#include "model/tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/composite.h"
#include "support/pixels.h"

namespace kindra {
namespace {

Surface filled(int w, int h, std::array<std::uint8_t, 4> rgba) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) std::copy(rgba.begin(), rgba.end(), px.begin() + i);
  EXPECT_TRUE(s.writePixels({0, 0, w, h}, px.data()).ok());
  return s;
}

Layer raster(App& app, std::string name, Surface s, double x = 0, double y = 0) {
  Layer l = newLayer(app, LayerKind::Raster, std::move(name));
  l.canvas = std::move(s);
  l.x = x, l.y = y;
  return l;
}

// root: [A, G: [B, C: [D]], E], bottom first.
std::unique_ptr<Document> sampleDoc(App& app) {
  NewDocOptions o;
  o.w = 100, o.h = 80;
  auto doc = newDoc(app, o).value();
  doc->root.children.clear();
  Layer g = newLayer(app, LayerKind::Group, "G");
  Layer c = newLayer(app, LayerKind::Group, "C");
  c.children.push_back(raster(app, "D", filled(4, 4, {1, 2, 3, 255}), 50, 50));
  g.children.push_back(raster(app, "B", filled(10, 10, {9, 9, 9, 255}), 5, 5));
  g.children.push_back(std::move(c));
  doc->root.children.push_back(raster(app, "A", Surface::make(100, 80).value()));
  doc->root.children.push_back(std::move(g));
  doc->root.children.push_back(raster(app, "E", Surface::make(3, 3).value()));
  for (Layer& l : doc->root.children) l.id = l.name;
  doc->root.children[1].children[0].id = "B";
  doc->root.children[1].children[1].id = "C";
  doc->root.children[1].children[1].children[0].id = "D";
  doc->active = "E";
  doc->selected = {"E"};
  return doc;
}

TEST(Walk, VisitsBottomFirstParentsBeforeDescendantsAndStopsOnFalse) {
  App app;
  auto doc = sampleDoc(app);
  std::vector<std::string> seen;
  EXPECT_TRUE(walk(doc->root, [&](Layer& l, Layer& parent, int index, int depth) {
    seen.push_back(l.name + "/" + parent.name + "/" + std::to_string(index) + "/" + std::to_string(depth));
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"A/root/0/0", "G/root/1/0", "B/G/0/1", "C/G/1/1", "D/C/0/2",
                                            "E/root/2/0"}));
  seen.clear();
  EXPECT_FALSE(walk(doc->root, [&](Layer& l, Layer&, int, int) {
    seen.push_back(l.name);
    return l.name != "B";
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "G", "B"}));
}

TEST(TreeQueries, FindActiveAllAndSelected) {
  App app;
  auto doc = sampleDoc(app);
  const auto d = findL(*doc, "D");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->parent->name, "C");
  EXPECT_EQ(d->index, 0);
  EXPECT_FALSE(findL(*doc, "root"));
  EXPECT_FALSE(findL(*doc, "gone"));
  EXPECT_EQ(activeL(*doc)->name, "E");
  const auto all = allLayers(*doc);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[4].layer->name, "D");
  EXPECT_EQ(all[4].depth, 2);

  // In walk order, whatever order they were selected in.
  doc->selected = {"E", "B", "A"};
  std::vector<std::string> names;
  for (Layer* l : selectedLayers(*doc)) names.push_back(l->name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "E"}));
  // Only deleted layers selected: the active layer alone; no active layer either: nothing.
  doc->selected = {"gone", "also gone"};
  ASSERT_EQ(selectedLayers(*doc).size(), 1u);
  EXPECT_EQ(selectedLayers(*doc)[0]->name, "E");
  doc->active = "gone";
  EXPECT_TRUE(selectedLayers(*doc).empty());
  EXPECT_EQ(activeL(*doc), nullptr);
}

TEST(TreeQueries, LocksCombineWithAll) {
  Layer l;
  EXPECT_FALSE(isLocked(l, LockKind::Pixels));
  l.locks.position = true;
  EXPECT_FALSE(isLocked(l, LockKind::Pixels));
  EXPECT_TRUE(isLocked(l, LockKind::Position));
  l.locks = Locks{false, false, true};
  EXPECT_TRUE(isLocked(l, LockKind::Pixels));
  EXPECT_TRUE(isLocked(l, LockKind::Position));
}

TEST(Bounds, AGroupOfHiddenLayersHasARectangleButNoContent) {
  App app;
  auto doc = sampleDoc(app);
  Layer& g = *findL(*doc, "G")->layer;
  EXPECT_EQ(contentBounds(app, g, *doc), (Rect{5, 5, 49, 49}));
  findL(*doc, "B")->layer->visible = false;
  findL(*doc, "D")->layer->visible = false;
  EXPECT_EQ(contentBounds(app, g, *doc), std::nullopt);
  EXPECT_EQ(layerRect(app, g, *doc), (Rect{5, 5, 49, 49}));
  // An empty surface has a rectangle and no content.
  Layer& e = *findL(*doc, "E")->layer;
  EXPECT_EQ(layerRect(app, e, *doc), (Rect{0, 0, 3, 3}));
  EXPECT_EQ(contentBounds(app, e, *doc), std::nullopt);
}

TEST(Bounds, ARepaintedSurfaceIsMeasuredAgain) {
  App app;
  auto doc = sampleDoc(app);
  Layer& a = *findL(*doc, "A")->layer;
  const std::uint8_t dot[4] = {1, 1, 1, 200};
  ASSERT_TRUE(a.canvas->writePixels({7, 3, 1, 1}, dot).ok());
  EXPECT_EQ(contentBounds(app, a, *doc), (Rect{7, 3, 1, 1}));
  // Written in place after being measured: the cached answer must not be reused.
  ASSERT_TRUE(a.canvas->writePixels({90, 70, 1, 1}, dot).ok());
  EXPECT_EQ(contentBounds(app, a, *doc), (Rect{7, 3, 84, 68}));
  a.x = -7;
  EXPECT_EQ(contentBounds(app, a, *doc), (Rect{0, 3, 84, 68}));
}

// Every surface a layer of the document holds, and the composite.
std::vector<const Surface*> documentSurfaces(Document& doc) {
  std::vector<const Surface*> out;
  walk(doc.root, [&](Layer& l, Layer&, int, int) {
    if (l.canvas) out.push_back(&*l.canvas);
    return true;
  });
  if (doc.comp) out.push_back(&*doc.comp);
  return out;
}

// The bounds memo holds the surfaces it describes (so their identities cannot be reused), but
// never past the next composite once the layer shows other pixels: it keeps nothing alive that
// the document has let go of.
TEST(Bounds, RememberedBoundsKeepNoPixelsTheDocumentLetGo) {
  App app;
  auto doc = sampleDoc(app);
  Layer& a = *findL(*doc, "A")->layer;
  const std::uint8_t dot[4] = {1, 1, 1, 200};
  ASSERT_TRUE(a.canvas->writePixels({7, 3, 1, 1}, dot).ok());
  EXPECT_EQ(contentBounds(app, a, *doc), (Rect{7, 3, 1, 1}));
  ASSERT_TRUE(renderDoc(app, *doc).ok());
  ASSERT_TRUE(doc->compositor->bounds.contains("A"));  // the layer still shows those pixels

  // New pixels in a copy: only the memo still holds the band the copy replaced.
  Surface repainted = *a.canvas;
  ASSERT_TRUE(repainted.writePixels({90, 70, 1, 1}, dot).ok());
  a.canvas = repainted;
  EXPECT_EQ(contentBounds(app, *findL(*doc, "E")->layer, *doc), std::nullopt);
  auto heldWithMemo = [&] {
    std::vector<const Surface*> all = documentSurfaces(*doc);
    for (const auto& [id, entry] : doc->compositor->bounds) all.push_back(&entry.pixels);
    return uniqueBandBytes(all);
  };
  const std::vector<const Surface*> own = documentSurfaces(*doc);
  EXPECT_GT(heldWithMemo(), uniqueBandBytes(own));
  EventQueue events;
  invalidate(*doc, events);
  ASSERT_TRUE(renderDoc(app, *doc).ok());
  EXPECT_EQ(heldWithMemo(), uniqueBandBytes(documentSurfaces(*doc)));
  EXPECT_TRUE(doc->compositor->bounds.contains("E"));
  EXPECT_EQ(contentBounds(app, a, *doc), (Rect{7, 3, 84, 68}));
}

TEST(Bounds, FillAndTextLayersHaveSources) {
  App app;
  app.text = std::make_shared<FixedMetricText>();
  auto doc = sampleDoc(app);
  Layer fill = newLayer(app, LayerKind::Fill);
  fill.fillSpec = FillSpec{};
  fill.x = 30;  // a fill always covers the document from (0, 0)
  EXPECT_EQ(layerRect(app, fill, *doc), (Rect{0, 0, 100, 80}));
  Layer text = newLayer(app, LayerKind::Text);
  text.text = TextSpec{.str = "ab", .size = 20};
  text.x = 20, text.y = 30;
  // pad 7, two advances of 12, line pitch 24; glyph boxes 14 px tall around the line's middle.
  EXPECT_EQ(layerRect(app, text, *doc), (Rect{20, 30, 38, 38}));
  EXPECT_EQ(contentBounds(app, text, *doc), (Rect{27, 42, 24, 14}));
  // A preview wins over the layer's own pixels.
  text.preview = PlacedSurface{Surface::make(2, 2).value(), 1, 1};
  EXPECT_EQ(layerRect(app, text, *doc), (Rect{1, 1, 2, 2}));
}

TEST(Rasterize, TurnsRenderedLayersIntoPixelsAndLeavesOthersAlone) {
  App app;
  auto doc = sampleDoc(app);
  Layer fill = newLayer(app, LayerKind::Fill);
  fill.fillSpec = FillSpec{.color = "#102030"};
  ASSERT_TRUE(rasterize(app, *doc, fill).ok());
  EXPECT_EQ(fill.type, LayerKind::Raster);
  EXPECT_FALSE(fill.fillSpec);
  ASSERT_TRUE(fill.canvas);
  EXPECT_EQ(test::readAll(*fill.canvas)[1], 0x20);

  Layer filter = newLayer(app, LayerKind::Filter);
  filter.filter = Value::object();
  ASSERT_TRUE(rasterize(app, *doc, filter).ok());
  EXPECT_EQ(filter.type, LayerKind::Filter);
  EXPECT_FALSE(filter.canvas);

  // Vector paths cannot be drawn by this build: refused, and the paths are kept.
  Layer vector = newLayer(app, LayerKind::Vector);
  vector.vector = Value::array();
  const Status s = rasterize(app, *doc, vector);
  EXPECT_EQ(s.message(), "This layer cannot be turned into pixels yet.");
  EXPECT_EQ(vector.type, LayerKind::Vector);
  EXPECT_TRUE(vector.vector);
}

TEST(CoverDoc, GrowsToTheDocumentKeepingPixelsInPlace) {
  App app;
  NewDocOptions o;
  o.w = o.h = 100;
  auto doc = newDoc(app, o).value();
  Layer& layer = doc->root.children[0];
  Surface small = Surface::make(50, 50).value();
  std::vector<std::uint8_t> px(50 * 50 * 4);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 7 + 1);
  ASSERT_TRUE(small.writePixels({0, 0, 50, 50}, px.data()).ok());
  layer.canvas = small;
  layer.x = layer.y = -10;

  ASSERT_TRUE(coverDoc(*doc, layer).value());
  EXPECT_EQ(layer.x, -10);
  EXPECT_EQ(layer.y, -10);
  ASSERT_EQ(layer.canvas->width(), 110);
  ASSERT_EQ(layer.canvas->height(), 110);
  std::vector<std::uint8_t> back(50 * 50 * 4);
  layer.canvas->readPixels({0, 0, 50, 50}, back.data());
  EXPECT_EQ(back, px);
  std::vector<std::uint8_t> rest(60 * 110 * 4);
  layer.canvas->readPixels({50, 0, 60, 110}, rest.data());
  EXPECT_EQ(rest, std::vector<std::uint8_t>(rest.size(), 0));

  const Surface before = *layer.canvas;
  EXPECT_FALSE(coverDoc(*doc, layer).value());
  EXPECT_TRUE(layer.canvas->sharesStorageWith(before));
  EXPECT_EQ(layer.canvas->generation(), before.generation());
}

// A layer at a fractional position (from a file) shows at the whole pixel wholePixel gives, so
// growing it to cover the document keeps every byte of the composite: with a mask lined up with
// it, and when it already covers the document and only its position changes.
TEST(CoverDoc, FractionalPositionsKeepTheComposite) {
  struct Case {
    const char* what;
    int w, h;
    double x, y;
    bool masked;
  };
  const Case cases[] = {
      {"half a pixel right", 30, 20, 10.5, 3, false},
      {"a quarter down", 30, 20, 4, 7.25, false},
      {"negative halves", 30, 20, -3.5, -2.5, false},
      {"below a half either side of zero", 30, 20, -0.4, 0.6, false},
      {"masked", 30, 20, 10.5, -6.5, true},
      {"covering already", 60, 40, 0.3, -0.2, false},
  };
  for (const Case& c : cases) {
    App app;
    NewDocOptions o;
    o.w = 60, o.h = 40, o.bg = "#204060";
    auto doc = newDoc(app, o).value();
    Surface pixels = Surface::make(c.w, c.h).value();
    std::vector<std::uint8_t> px(std::size_t(c.w) * c.h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 37 + 11);
    ASSERT_TRUE(pixels.writePixels({0, 0, c.w, c.h}, px.data()).ok());
    Layer layer = raster(app, "L", pixels, c.x, c.y);
    if (c.masked) {
      Mask mask;
      mask.canvas = filled(c.w, c.h - 4, {255, 255, 255, 140});
      mask.x = c.x, mask.y = c.y + 2.5;
      layer.mask = mask;
    }
    doc->root.children.push_back(std::move(layer));
    EventQueue events;
    ASSERT_TRUE(renderDoc(app, *doc).ok());
    const std::vector<std::uint8_t> before = test::readAll(*doc->comp);

    Layer& grown = doc->root.children.back();
    const Surface old = *grown.canvas;
    ASSERT_TRUE(coverDoc(*doc, grown).value()) << c.what;
    EXPECT_EQ(grown.x, std::round(grown.x)) << c.what;
    EXPECT_EQ(grown.y, std::round(grown.y)) << c.what;
    EXPECT_GE(grown.canvas->width(), 60) << c.what;
    if (c.w == 60) EXPECT_TRUE(grown.canvas->sharesStorageWith(old)) << c.what;
    if (c.masked) EXPECT_EQ(grown.mask->canvas->width(), grown.canvas->width()) << c.what;
    invalidate(*doc, events);
    ASSERT_TRUE(renderDoc(app, *doc).ok());
    EXPECT_EQ(test::readAll(*doc->comp), before) << c.what;
  }
}

// How much of the layer shows at document point (x, y): its alpha times the mask's value, the
// mask's outside value beyond its surface.
int shown(const Layer& l, int x, int y) {
  auto at = [](const Surface& s, int sx, int sy) {
    return sx >= 0 && sy >= 0 && sx < s.width() && sy < s.height() ? int(s.row(sy)[sx * 4 + 3]) : -1;
  };
  const int a = at(*l.canvas, x - int(l.x), y - int(l.y));
  if (a <= 0) return 0;
  const int m = at(*l.mask->canvas, x - int(l.mask->x), y - int(l.mask->y));
  return a * (m >= 0 ? m : l.mask->revealsOutside() ? 255 : 0);
}

TEST(CoverDoc, AGrowingMaskNeverRevealsHiddenPaint) {
  for (std::optional<int> bg : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{255}}) {
    App app;
    NewDocOptions o;
    o.w = o.h = 40;
    auto doc = newDoc(app, o).value();
    Layer& layer = doc->root.children[0];
    // Paint over a 20 × 20 layer at (5, 5); the mask lines up horizontally but covers only its
    // top half, half opaque, so the bottom half is governed by the outside value.
    layer.canvas = filled(20, 20, {200, 0, 0, 255});
    layer.x = layer.y = 5;
    Mask mask;
    mask.canvas = filled(20, 10, {255, 255, 255, 128});
    mask.x = mask.y = 5;
    mask.bg = bg;
    layer.mask = mask;
    std::vector<int> before;
    for (int y = -5; y < 45; ++y)
      for (int x = -5; x < 45; ++x) before.push_back(shown(layer, x, y));

    ASSERT_TRUE(coverDoc(*doc, layer).value());
    ASSERT_EQ(layer.mask->canvas->width(), 40);
    EXPECT_EQ(layer.mask->x, 0);
    std::vector<int> after;
    for (int y = -5; y < 45; ++y)
      for (int x = -5; x < 45; ++x) after.push_back(shown(layer, x, y));
    EXPECT_EQ(after, before) << "bg " << bg.value_or(-1);
  }
}

TEST(Masks, NewMasksRecordWhatLiesOutsideThem) {
  App app;
  NewDocOptions o;
  o.w = 6, o.h = 4;
  auto doc = newDoc(app, o).value();
  const Mask reveal = newMask(*doc, MaskStart::RevealAll).value();
  EXPECT_EQ(reveal.bg, kMaskRevealOutside);
  EXPECT_EQ(test::readAll(*reveal.canvas), std::vector<std::uint8_t>(6 * 4 * 4, 255));
  const Mask hide = newMask(*doc, MaskStart::HideAll).value();
  EXPECT_EQ(hide.bg, kMaskHideOutside);
  EXPECT_EQ(test::readAll(*hide.canvas)[3], 0);

  Selection sel;
  sel.mask = Surface::make(6, 4).value();
  const std::uint8_t in[4] = {0, 0, 0, 255};
  ASSERT_TRUE(sel.mask->writePixels({2, 1, 1, 1}, in).ok());
  const Mask fromSel = maskFromSelection(*doc, sel).value();
  EXPECT_EQ(fromSel.bg, kMaskHideOutside);
  const auto px = test::readAll(*fromSel.canvas);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(px[i * 4 + 3], i == 1 * 6 + 2 ? 255 : 0) << i;
}

}  // namespace
}  // namespace kindra
