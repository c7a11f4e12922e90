// A document of one visible normal layer at full opacity composites to exactly that layer's pixels,
// at every alpha: the composite starts transparent, and source-over onto transparent pixels keeps
// the straight colour instead of rounding it through premultiplied bytes (which at alpha 1 leaves
// each channel 0 or 255). Exporting or flattening such a document must not change the painting.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "base/geometry.h"
#include "model/composite.h"
#include "support/pixels.h"

namespace kindra {
namespace {

constexpr int kDocW = 264, kDocH = 260;
constexpr int kX = 4, kY = 3;  // where the 256 × 254 layer sits

// Every alpha 1…254 (one row each) with all 256 values in the first channel and others besides.
std::vector<std::uint8_t> alphaTable() {
  std::vector<std::uint8_t> px;
  for (int a = 1; a < 255; ++a)
    for (int c = 0; c < 256; ++c)
      px.insert(px.end(), {std::uint8_t(c), std::uint8_t(255 - c), std::uint8_t((c * 29 + a) & 255), std::uint8_t(a)});
  return px;
}

std::vector<std::uint8_t> region(const Surface& s, int x, int y, int w, int h) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  s.readPixels({x, y, w, h}, px.data());
  return px;
}

struct Setting {
  const char* name;
  bool inGroup;  // inside a pass-through group, which draws its children straight onto the composite
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

class StraightAlpha : public ::testing::TestWithParam<Setting> {};

TEST_P(StraightAlpha, OneNormalLayerFlattensToItsOwnPixels) {
  App app;
  EventQueue events;
  NewDocOptions o;
  o.w = kDocW, o.h = kDocH;
  std::unique_ptr<Document> doc = newDoc(app, o).value();
  doc->root.children.clear();

  const std::vector<std::uint8_t> table = alphaTable();
  Surface pixels = Surface::make(256, 254).value();
  ASSERT_TRUE(pixels.writePixels({0, 0, 256, 254}, table.data()).ok());
  Layer layer = newLayer(app, LayerKind::Raster);
  layer.canvas = pixels;
  layer.x = kX, layer.y = kY;
  ASSERT_EQ(layer.opacity, 1);
  ASSERT_EQ(layer.blend, "normal");
  if (GetParam().inGroup) {
    Layer group = newLayer(app, LayerKind::Group);
    group.children.push_back(std::move(layer));
    doc->root.children.push_back(std::move(group));
  } else {
    doc->root.children.push_back(std::move(layer));
  }

  // The whole composite, then an incremental one over part of the layer.
  invalidate(*doc, events);
  ASSERT_TRUE(renderDoc(app, *doc).ok());
  EXPECT_EQ(region(*doc->comp, kX, kY, 256, 254), table);
  invalidate(*doc, events, Rect{50.5, 60, 37, 41});
  const Result<IntRect> redone = renderDoc(app, *doc);
  ASSERT_TRUE(redone.ok());
  ASSERT_LT(redone.value().width, kDocW);  // really the incremental path
  EXPECT_EQ(region(*doc->comp, kX, kY, 256, 254), table);

  // Nothing around the layer.
  const std::vector<std::uint8_t> all = test::readAll(*doc->comp);
  for (int y = 0; y < kDocH; ++y)
    for (int x = 0; x < kDocW; ++x)
      if (x < kX || y < kY || x >= kX + 256 || y >= kY + 254)
        ASSERT_EQ(all[(std::size_t(y) * kDocW + x) * 4 + 3], 0) << x << "," << y;

  // Flattening the layer gives the same bytes.
  const Layer* top = &doc->root.children[0];
  const Result<Surface> flat = flattenLayers(app, *doc, std::span<const Layer* const>(&top, 1));
  ASSERT_TRUE(flat.ok()) << flat.error();
  EXPECT_EQ(region(flat.value(), kX, kY, 256, 254), table);
}

INSTANTIATE_TEST_SUITE_P(Documents, StraightAlpha,
                         ::testing::Values(Setting{"layer", false}, Setting{"pass_through_group", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kindra
