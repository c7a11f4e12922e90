#include "model/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/pixels.h"

namespace kindra {
namespace {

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
  app.prefs.set("mortal", c.plain);
  NewDocOptions o;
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
  const auto px = test::readAll(*layer.canvas);
  for (std::size_t i = 0; i < px.size(); i += 4)
    ASSERT_EQ(std::vector<std::uint8_t>(px.begin() + i, px.begin() + i + 4),
              std::vector<std::uint8_t>(c.pixel, c.pixel + 4));
  EXPECT_EQ(doc->history.size(), 0u);
  EXPECT_EQ(doc->hIndex, -1);
  EXPECT_FALSE(doc->dirty);
}

INSTANTIATE_TEST_SUITE_P(
    Backgrounds, NewDocTest,
    ::testing::Values(NewDocCase{"none", std::nullopt, false, "Untitled scroll", "Veil 1", {0, 0, 0, 0}},
                      NewDocCase{"transparent", "transparent", false, "Untitled scroll", "Veil 1", {0, 0, 0, 0}},
                      NewDocCase{"transparent_plain", "transparent", true, "Untitled", "Layer 1", {0, 0, 0, 0}},
                      NewDocCase{"white", "#ffffff", false, "Untitled scroll", "Hearthstone", {255, 255, 255, 255}},
                      NewDocCase{"white_plain", "#fff", true, "Untitled", "Background", {255, 255, 255, 255}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(NewDoc, AGivenSurfaceBecomesTheLayerNamedAsAsked) {
  App app;
  NewDocOptions o;
  o.w = 8, o.h = 8, o.canvas = Surface::make(8, 8).value();
  EXPECT_EQ(newDoc(app, o).value()->root.children[0].name, "Hearthstone");
  o.layerName = "Scan";
  EXPECT_EQ(newDoc(app, o).value()->root.children[0].name, "Scan");
}

TEST(NewLayer, CountersAdvanceOnEveryCallEvenWithAName) {
  App app;
  EXPECT_EQ(newLayer(app, LayerKind::Raster).name, "Veil 1");
  EXPECT_EQ(newLayer(app, LayerKind::Text, "Title").name, "Title");
  EXPECT_EQ(newLayer(app, LayerKind::Fill).name, "Veil 3");
  EXPECT_EQ(newLayer(app, LayerKind::Group, "Trees").name, "Trees");
  const Layer group = newLayer(app, LayerKind::Group);
  EXPECT_EQ(group.name, "Coven 2");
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
  for (int i = 0; i < 100; ++i) ids.insert(newLayer(app, LayerKind::Raster).id);
  EXPECT_EQ(ids.size(), 100u);
}

TEST(NewDoc, RefusesImpossibleSizesAndColoursAndClampsTheResolution) {
  App app;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [w, h] : {std::pair{0.0, 10.0}, {10.0, 30001.0}, {nan, 5.0}, {-4.0, 5.0}}) {
    NewDocOptions o;
    o.w = w, o.h = h;
    auto made = newDoc(app, o);
    ASSERT_FALSE(made.ok()) << w << "×" << h;
    EXPECT_EQ(made.error(), "A document must be 1 to 30000 pixels each way.");
  }
  NewDocOptions bad;
  bad.w = bad.h = 4, bad.bg = "sky";
  EXPECT_EQ(newDoc(app, bad).error(), "\"sky\" is not a colour.");

  for (auto [given, used] : {std::pair{0.0, 1.0}, {-72.0, 1.0}, {1e9, 4800.0}, {nan, 300.0}, {72.0, 72.0}}) {
    NewDocOptions o;
    o.w = o.h = 4, o.dpi = given;
    EXPECT_EQ(newDoc(app, o).value()->dpi, used) << given;
    EXPECT_EQ(clampDpi(given), used);
  }
}

}  // namespace
}  // namespace kindra
