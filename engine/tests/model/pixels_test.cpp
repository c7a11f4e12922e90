/*
 * Checks needPixels: a group is refused with a message that names the requested action, a raster
 * layer comes back as itself with no notice and its storage still shared, and a fully locked layer
 * is refused.
 */
#include "model/pixels.h"

#include <gtest/gtest.h>

#include "model/tree.h"

namespace kindra {
namespace {

TEST(NeedPixels, NamesTheActionAndLeavesRasterLayersAlone) {
  App app;
  NewDocOptions o;
  o.w = 40, o.h = 30, o.bg = "#ffffff";
  auto doc = newDoc(app, o).value();
  Layer group = newLayer(app, LayerKind::Group);
  EXPECT_EQ(needPixels(app, *doc, &group, "fill").error(), "You can't fill a coven (group) — pick a veil inside it.");

  Layer& raster = doc->root.children[0];
  const Surface before = *raster.canvas;
  auto ok = needPixels(app, *doc, &raster);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().layer, &raster);
  EXPECT_FALSE(ok.value().notice);
  EXPECT_TRUE(raster.canvas->sharesStorageWith(before));

  raster.locks.all = true;
  EXPECT_EQ(needPixels(app, *doc, &raster).error(), "That veil is locked.");
}

}  // namespace
}  // namespace kindra
