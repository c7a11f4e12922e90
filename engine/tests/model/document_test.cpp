/*
 * Tests how documents and layers are created and duplicated. It checks newDoc's defaults, its
 * names and its background fill under the "mortal" preference, its refusal of bad sizes and
 * colours, and how it clamps the resolution. It also checks the naming counters behind newLayer
 * and how dupDoc copies the tree while sharing pixel storage. Each test builds its own App, so the
 * counters start fresh in each test. Within one App, newLayer and newDoc draw numbers from the
 * same counters, so the order of calls decides every expected name.
 */
#include "model/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "model/history.h"
#include "support/pixels.h"

namespace kindra {
namespace {

// One row of the background table: the case name used as the test suffix, the requested background
// (nullopt for none), the value stored in the "mortal" preference, the expected document and
// first-layer names, and the RGBA every pixel must hold.
struct NewDocCase {
  const char* what;
  std::optional<std::string> bg;
  bool plain;
  const char* docName;
  const char* layerName;
  std::uint8_t pixel[4];
};

class NewDocTest : public ::testing::TestWithParam<NewDocCase> {};

TEST_P(NewDocTest, MakesOneActiveDocumentSizedLayer) {
  const NewDocCase& c = GetParam();
  App app;
  // The preference must be set before newDoc, because the names depend on it: true gives the plain
  // names in the table.
  app.prefs.set("mortal", c.plain);
  NewDocOptions o;
  // The size is not square, so the width and height checks below would catch a swapped pair.
  o.w = 30, o.h = 20, o.bg = c.bg;
  auto doc = newDoc(app, o).value();
  EXPECT_EQ(doc->name, c.docName);
  EXPECT_EQ(doc->dpi, 300);
  EXPECT_EQ(doc->root.id, "root");
  EXPECT_EQ(doc->root.name, "root");
  ASSERT_EQ(doc->root.children.size(), 1u);
  const Layer& layer = doc->root.children[0];
  EXPECT_EQ(layer.name, c.layerName);
  EXPECT_EQ(doc->active, layer.id);
  EXPECT_EQ(doc->selected, std::set<std::string>{layer.id});
  ASSERT_TRUE(layer.canvas);
  EXPECT_EQ(layer.canvas->width(), 30);
  EXPECT_EQ(layer.canvas->height(), 20);
  // readAll returns RGBA bytes row by row, so each step of four bytes is one pixel, and every
  // pixel must equal the case's colour.
  const auto px = test::readAll(*layer.canvas);
  for (std::size_t i = 0; i < px.size(); i += 4)
    ASSERT_EQ(std::vector<std::uint8_t>(px.begin() + i, px.begin() + i + 4),
              std::vector<std::uint8_t>(c.pixel, c.pixel + 4));
  // A fresh document has no steps yet; hIndex -1 means there is no current step.
  EXPECT_EQ(doc->history.size(), 0u);
  EXPECT_EQ(doc->hIndex, -1);
  EXPECT_FALSE(doc->dirty);
}

// Both an absent and a "transparent" background give transparent black with the raster name, while
// white gives opaque white with the background name; the short "#fff" is read the same as
// "#ffffff". The last argument names each instance after its what field.
INSTANTIATE_TEST_SUITE_P(
    Backgrounds, NewDocTest,
    ::testing::Values(NewDocCase{"none", std::nullopt, false, "Untitled scroll", "Veil 1", {0, 0, 0, 0}},
                      NewDocCase{"transparent", "transparent", false, "Untitled scroll", "Veil 1", {0, 0, 0, 0}},
                      NewDocCase{"transparent_plain", "transparent", true, "Untitled", "Layer 1", {0, 0, 0, 0}},
                      NewDocCase{"white", "#ffffff", false, "Untitled scroll", "Hearthstone", {255, 255, 255, 255}},
                      NewDocCase{"white_plain", "#fff", true, "Untitled", "Background", {255, 255, 255, 255}}),
    [](const auto& info) { return std::string(info.param.what); });

// A surface passed in the options becomes the single layer, named "Hearthstone" here even without
// a background colour, unless layerName overrides it.
TEST(NewDoc, AGivenSurfaceBecomesTheLayerNamedAsAsked) {
  App app;
  NewDocOptions o;
  o.w = 8, o.h = 8, o.canvas = Surface::make(8, 8).value();
  EXPECT_EQ(newDoc(app, o).value()->root.children[0].name, "Hearthstone");
  o.layerName = "Scan";
  EXPECT_EQ(newDoc(app, o).value()->root.children[0].name, "Scan");
}

// Raster, text and fill layers share one counter: Veil 1, then Title uses 2, Fill takes 3. Groups
// count apart: the named "Trees" uses Coven 1, so the next group is Coven 2.
TEST(NewLayer, CountersAdvanceOnEveryCallEvenWithAName) {
  App app;
  EXPECT_EQ(newLayer(app, LayerKind::Raster).name, "Veil 1");
  EXPECT_EQ(newLayer(app, LayerKind::Text, "Title").name, "Title");
  EXPECT_EQ(newLayer(app, LayerKind::Fill).name, "Veil 3");
  EXPECT_EQ(newLayer(app, LayerKind::Group, "Trees").name, "Trees");
  const Layer group = newLayer(app, LayerKind::Group);
  EXPECT_EQ(group.name, "Coven 2");
  // Only groups start expanded and pass-through.
  EXPECT_EQ(group.expanded, true);
  EXPECT_EQ(group.passThrough, true);
  EXPECT_FALSE(newLayer(app, LayerKind::Raster).expanded);  // takes "Veil 4"
  // A document takes one number of each counter: its root group and its first layer.
  NewDocOptions o;
  o.w = o.h = 4;
  (void)newDoc(app, o).value();
  app.prefs.set("mortal", true);
  EXPECT_EQ(newLayer(app, LayerKind::Raster).name, "Layer 6");
  EXPECT_EQ(newLayer(app, LayerKind::Group).name, "Group 4");
}

TEST(NewLayer, IdsAreUnique) {
  App app;
  std::set<std::string> ids;
  // A hundred raster layers from one App must all get distinct ids.
  for (int i = 0; i < 100; ++i) ids.insert(newLayer(app, LayerKind::Raster).id);
  EXPECT_EQ(ids.size(), 100u);
}

TEST(NewDoc, RefusesImpossibleSizesAndColoursAndClampsTheResolution) {
  App app;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero, NaN, negative and over-limit sizes all fail with the same message; 30001 marks 30000 as
  // the largest accepted side.
  for (auto [w, h] : {std::pair{0.0, 10.0}, {10.0, 30001.0}, {nan, 5.0}, {-4.0, 5.0}}) {
    NewDocOptions o;
    o.w = w, o.h = h;
    auto made = newDoc(app, o);
    ASSERT_FALSE(made.ok()) << w << "×" << h;
    EXPECT_EQ(made.error(), "A document must be 1 to 30000 pixels each way.");
  }
  NewDocOptions bad;
  bad.w = bad.h = 4, bad.bg = "sky";
  // An unparseable colour is quoted back in the error.
  EXPECT_EQ(newDoc(app, bad).error(), "\"sky\" is not a colour.");

  // Resolution is clamped to 1..4800 rather than refused, and NaN falls back to 300; for example,
  // -72 becomes 1 and 1e9 becomes 4800. clampDpi must agree with what newDoc stores.
  for (auto [given, used] : {std::pair{0.0, 1.0}, {-72.0, 1.0}, {1e9, 4800.0}, {nan, 300.0}, {72.0, 72.0}}) {
    NewDocOptions o;
    o.w = o.h = 4, o.dpi = given;
    EXPECT_EQ(newDoc(app, o).value()->dpi, used) << given;
    EXPECT_EQ(clampDpi(given), used);
  }
}

TEST(DupDoc, TwinSharesSurfacesUntilOneSideWritesAndCopiesNoTransientState) {
  App app;
  NewDocOptions o;
  o.w = 16, o.h = 8, o.dpi = 150, o.bg = "#ffffff", o.name = "Moth";
  // The source gets a nested group with its own raster, plus guides, a comp, a selection,
  // animation data and a composite. needsRender is set false so that the twin's true value shows
  // it was reset rather than copied.
  auto src = newDoc(app, o).value();
  Layer group = newLayer(app, LayerKind::Group);
  Layer inner = newLayer(app, LayerKind::Raster);
  inner.canvas = Surface::make(16, 8).value();
  group.children.push_back(inner);
  src->root.children.push_back(group);
  src->selected.insert(group.id);
  src->guides.h = {4};
  src->comps.push_back(LayerComp{"Look", {}});
  src->sel = std::make_shared<Selection>();
  src->anim = Value::object();
  src->comp = Surface::make(16, 8).value();
  src->needsRender = false;

  // 42 is the creation stamp, passed in so the test can check it exactly.
  auto twin = dupDoc(app, *src, 42);
  EXPECT_NE(twin->id, src->id);
  EXPECT_EQ(twin->name, "Moth twin");
  // Size, resolution and colour mode are compared as one tuple.
  EXPECT_EQ(std::tie(twin->w, twin->h, twin->dpi, twin->mode), std::tie(src->w, src->h, src->dpi, src->mode));
  EXPECT_EQ(twin->active, src->active);
  EXPECT_EQ(twin->selected, src->selected);
  EXPECT_EQ(twin->guides, src->guides);
  EXPECT_EQ(twin->comps, src->comps);
  EXPECT_EQ(twin->created, 42);
  // Two children: the layer newDoc made, then the added group, in the same order as in the source.
  ASSERT_EQ(twin->root.children.size(), 2u);
  // Layer ids are kept as they are, not renewed, in the twin.
  EXPECT_EQ(twin->root.children[1].children[0].id, inner.id);
  // Right after duplication, both documents' first layers point at the same pixel storage.
  EXPECT_TRUE(twin->root.children[0].canvas->sharesStorageWith(*src->root.children[0].canvas));
  // The selection, animation, history and the composite belong to the source alone.
  EXPECT_FALSE(twin->sel);
  EXPECT_FALSE(twin->anim);
  EXPECT_TRUE(twin->history.empty());
  EXPECT_FALSE(twin->comp);
  EXPECT_TRUE(twin->needsRender);
  EXPECT_FALSE(twin->dirty);

  // Painting the twin leaves the source's pixels as they were.
  Surface* s = cow(twin->root.children[0]);
  const std::uint8_t red[4] = {255, 0, 0, 255};
  ASSERT_TRUE(s->writePixels({2, 2, 1, 1}, red).ok());
  // (2 * 16 + 2) * 4 + 1 is the green byte of pixel (2, 2) in a 16-wide surface: 0 after the red
  // write on the twin, still 255 in the white source.
  EXPECT_EQ(test::readAll(*twin->root.children[0].canvas)[(2 * 16 + 2) * 4 + 1], 0);
  EXPECT_EQ(test::readAll(*src->root.children[0].canvas)[(2 * 16 + 2) * 4 + 1], 255);
}

}  // namespace
}  // namespace kindra
