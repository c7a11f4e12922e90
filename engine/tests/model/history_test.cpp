/*
 * Tests the undo history. pushHistory records snapshots with a label, an icon and a time; undo,
 * redo and jumpHistory restore them and queue events. The "historyStates" and "memoryMB"
 * preferences trim old steps, and historyBytes counts pixel storage shared across steps. Fixture
 * makes a white document and pushes "Opened", so each test starts with one step at hIndex 0.
 * Pixels are written through cow, so a step's surfaces stay shared until a layer is painted.
 */
#include "model/history.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/tree.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

struct Fixture {
  App app;
  EventQueue events;
  std::unique_ptr<Document> doc;
  // The time for each push; it is incremented before use, so the first step is stamped 10.
  double clock = 0;

  explicit Fixture(int w = 64, int h = 64) {
    NewDocOptions o;
    o.w = w, o.h = h, o.bg = "#ffffff";
    doc = newDoc(app, o).value();
    push("Opened");
  }
  void push(std::string label, std::string icon = "brush") {
    pushHistory(*doc, app.prefs, events, std::move(label), std::move(icon), clock += 10);
  }
  // Index 0 is the single layer newDoc made.
  Layer& layer(int i = 0) { return doc->root.children[std::size_t(i)]; }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const Step& s : doc->history) out.push_back(s.label);
    return out;
  }
};

// Paints a w × h square of one colour at (x, y) the way every pixel operation does.
void paint(Layer& layer, int x, int y, int w, int h, std::uint8_t shade) {
  Surface* s = cow(layer);
  ASSERT_NE(s, nullptr);
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, shade);
  ASSERT_TRUE(s->writePixels({x, y, w, h}, px.data()).ok());
}

TEST(History, OpeningGivesOneCleanStepAndTheFirstChangeMakesItDirty) {
  Fixture f;
  EXPECT_EQ(f.doc->history.size(), 1u);
  EXPECT_EQ(f.doc->hIndex, 0);
  EXPECT_FALSE(f.doc->dirty);
  // The first push queues render, history and layers, in that order.
  EXPECT_EQ(f.events.drain(), (std::vector<EngineEvent>{
                                  {"render", f.doc->id}, {"history", f.doc->id}, {"layers", f.doc->id}}));
  // Clear the flag as a save would, then check that a push after a change sets it again.
  f.doc->dirty = false;
  paint(f.layer(), 0, 0, 4, 4, 10);
  f.push("Brush");
  EXPECT_TRUE(f.doc->dirty);
  EXPECT_TRUE(f.doc->needsRender);
  // Undoing back to the opened state does not make the document match its file again.
  ASSERT_TRUE(undo(*f.doc, f.events));
  EXPECT_TRUE(f.doc->dirty);
  f.events.drain();
  // At index 0 there is nothing to undo, so undo returns false and queues no events.
  EXPECT_FALSE(undo(*f.doc, f.events));
  EXPECT_TRUE(f.events.empty());
}

TEST(History, KeepsAtLeastTwoStepsAndAtMostTheLimit) {
  // Limits of 1 and 0 still keep 2 steps, and 3.7 truncates to 3. Trimming drops the oldest steps,
  // so the newest remains current.
  for (auto [limit, kept] : {std::pair{1.0, 2u}, {0.0, 2u}, {3.7, 3u}, {6.0, 6u}}) {
    Fixture f;
    f.app.prefs.set("historyStates", limit);
    for (int i = 1; i <= 8; ++i) f.push("Step " + std::to_string(i));
    EXPECT_EQ(f.doc->history.size(), kept) << limit;
    EXPECT_EQ(f.doc->history.back().label, "Step 8");
    EXPECT_EQ(f.doc->hIndex, int(kept) - 1);
  }
}

TEST(History, APushAfterUndoDropsTheRedoBranch) {
  Fixture f;
  for (const char* l : {"A", "B", "C"}) f.push(l);
  ASSERT_TRUE(undo(*f.doc, f.events));
  ASSERT_TRUE(undo(*f.doc, f.events));
  // After A, B and C, hIndex is 3; two undos leave A at index 1.
  EXPECT_EQ(f.doc->hIndex, 1);
  f.push("D");
  EXPECT_EQ(f.labels(), (std::vector<std::string>{"Opened", "A", "D"}));
  EXPECT_EQ(f.doc->hIndex, 2);
  EXPECT_FALSE(redo(*f.doc, f.events));
}

TEST(History, UndoBringsBackExactPixelsAndLeavesTheStepsSurfaceAlone) {
  Fixture f(100, 150);  // three bands
  paint(f.layer(), 10, 10, 20, 20, 77);
  f.push("First");
  const std::vector<std::uint8_t> before = readAll(*f.layer().canvas);
  // kept refers to the surface stored in step 1. Its generation must not move, which shows no
  // later write reached it.
  const Surface& kept = *f.doc->history[1].state.root.children[0].canvas;
  const std::uint64_t keptGeneration = kept.generation();

  // Rows 70..74 fall in the second 64-row band, so only that band differs from step 1.
  paint(f.layer(), 0, 70, 100, 5, 200);  // second band only
  f.push("Second");
  EXPECT_NE(readAll(*f.layer().canvas), before);
  EXPECT_EQ(readAll(kept), before);
  EXPECT_EQ(kept.generation(), keptGeneration);

  f.events.drain();
  ASSERT_TRUE(undo(*f.doc, f.events));
  // Undo also queues a selection event, which the opening push did not.
  EXPECT_EQ(f.events.drain(), (std::vector<EngineEvent>{{"render", f.doc->id},
                                                        {"history", f.doc->id},
                                                        {"layers", f.doc->id},
                                                        {"selection", f.doc->id}}));
  EXPECT_EQ(readAll(*f.layer().canvas), before);
  // Painting after the undo must not reach into the step either.
  paint(f.layer(), 0, 0, 100, 150, 1);
  EXPECT_EQ(readAll(kept), before);
  ASSERT_TRUE(redo(*f.doc, f.events));
  std::vector<std::uint8_t> band(100 * 4);
  f.layer().canvas->readPixels({0, 72, 100, 1}, band.data());
  // Row 72 is inside the painted band, so redo brings back the 200 shade.
  EXPECT_EQ(band, std::vector<std::uint8_t>(band.size(), 200));
}

TEST(History, ADeletedLayerComesBackWithItsMaskEffectsAndTheSelection) {
  Fixture f;
  Layer ink = newLayer(f.app, LayerKind::Raster, "Ink");
  ink.canvas = Surface::make(8, 8).value();
  ink.mask = newMask(*f.doc, MaskStart::HideAll).value();
  Value glow = Value::object();
  glow.set("on", true);
  glow.set("size", 22);
  ink.fx.set("glow", glow);
  const std::string inkId = ink.id;
  f.doc->root.children.push_back(std::move(ink));
  f.doc->active = inkId;
  f.doc->selected = {inkId};
  auto sel = std::make_shared<Selection>();
  sel->bounds = Rect{1, 2, 3, 4};
  f.doc->sel = sel;
  f.doc->guides.h = {10, 20};
  f.push("New layer", "layer");

  f.doc->root.children.pop_back();
  f.doc->active = f.layer().id;
  f.doc->selected = {f.layer().id};
  f.doc->sel.reset();
  f.doc->guides.h.clear();
  f.doc->maskEdit = true;
  f.push("Delete", "layer");

  ASSERT_TRUE(undo(*f.doc, f.events));
  const auto found = findL(*f.doc, inkId);
  ASSERT_TRUE(found);
  const Layer& back = *found->layer;
  ASSERT_TRUE(back.mask);
  // A hide-all mask gets the kMaskHideOutside background and a canvas the size of the document
  // (64).
  EXPECT_EQ(back.mask->bg, kMaskHideOutside);
  EXPECT_EQ(back.mask->canvas->width(), 64);
  EXPECT_EQ(*back.fx.get("glow"), glow);
  EXPECT_EQ(f.doc->active, inkId);
  // The restored selection is the same shared object, not a copy.
  EXPECT_EQ(f.doc->sel, sel);
  EXPECT_EQ(f.doc->guides.h, (std::vector<double>{10, 20}));
  EXPECT_TRUE(f.doc->maskEdit);  // the restored active layer exists, so mask editing goes on

  ASSERT_TRUE(redo(*f.doc, f.events));
  EXPECT_FALSE(findL(*f.doc, inkId));
}

TEST(History, MaskEditingEndsWhenTheActiveLayerIsGone) {
  Fixture f;
  Snapshot snap = snapshot(*f.doc);
  // Point the snapshot at a layer id that does not exist.
  snap.active = "nowhere";
  f.doc->maskEdit = true;
  restoreSnap(*f.doc, snap, f.events);
  EXPECT_FALSE(f.doc->maskEdit);
}

TEST(History, StepsLeaveOutFloatingPiecesAndPreviewsAndNeverShareTheTree) {
  Fixture f;
  Layer floating = newLayer(f.app, LayerKind::Raster, "Floating");
  floating.temp = true;
  f.doc->root.children.push_back(std::move(floating));
  f.layer().preview = PlacedSurface{Surface::make(2, 2).value(), 0, 0};
  f.push("Move");
  const Layer& stepRoot = f.doc->history.back().state.root;
  ASSERT_EQ(stepRoot.children.size(), 1u);
  // The temp layer is left out of the step, and so is the preview on the remaining layer.
  EXPECT_FALSE(stepRoot.children[0].preview);
  // A restored tree is a copy: changing it never reaches the step.
  ASSERT_TRUE(jumpHistory(*f.doc, 1, f.events));
  f.layer().name = "Renamed";
  f.layer().fx.set("shadow", true);
  EXPECT_EQ(f.doc->history.back().state.root.children[0].name, "Hearthstone");
  EXPECT_EQ(f.doc->history.back().state.root.children[0].fx.get("shadow"), nullptr);
}

TEST(History, JumpingToAnotherStepMarksTheDocumentDirty) {
  Fixture f;
  f.push("A");
  f.doc->dirty = false;  // as after a save
  // Abandoning an unfinished change: back to the current step, still clean.
  f.layer().name = "half-done";
  // Jumping to the current step throws away the unsaved rename and keeps dirty false.
  ASSERT_TRUE(jumpHistory(*f.doc, 1, f.events));
  EXPECT_EQ(f.layer().name, "Hearthstone");
  EXPECT_FALSE(f.doc->dirty);
  ASSERT_TRUE(jumpHistory(*f.doc, 0, f.events));
  EXPECT_TRUE(f.doc->dirty);
  EXPECT_EQ(f.doc->hIndex, 0);
  f.events.drain();
  // Out-of-range indexes return false, queue nothing and leave hIndex alone.
  for (int bad : {-1, 2, 1000}) EXPECT_FALSE(jumpHistory(*f.doc, bad, f.events));
  EXPECT_EQ(f.doc->hIndex, 0);
  EXPECT_TRUE(f.events.empty());
}

TEST(HistoryBytes, CountsEachSharedBandOnce) {
  // Rows are stored in 64-row bands, so 128 rows make two bands of 25600 bytes each.
  Fixture f(100, 128);  // two bands of 100 × 64 × 4 bytes
  const std::size_t band = 100 * 64 * 4;
  EXPECT_EQ(historyBytes(*f.doc), 2 * band);
  f.push("Rename");  // two steps, one surface
  EXPECT_EQ(historyBytes(*f.doc), 2 * band);
  paint(f.layer(), 0, 0, 1, 1, 9);  // the first band is copied
  f.push("Dot");
  // Painting one pixel copies only the first band, so one extra band is counted.
  EXPECT_EQ(historyBytes(*f.doc), 3 * band);
  // A mask and a selection count too; text and fill layers hold no pixels.
  f.layer().mask = newMask(*f.doc, MaskStart::RevealAll).value();
  auto sel = std::make_shared<Selection>();
  sel->mask = Surface::make(100, 128).value();
  f.doc->sel = sel;
  Layer fill = newLayer(f.app, LayerKind::Fill);
  fill.fillSpec = FillSpec{};
  f.doc->root.children.push_back(std::move(fill));
  f.push("Mask");
  // The 100 × 128 mask and the selection mask add two bands each (3 + 2 + 2 = 7), and the fill
  // layer adds none.
  EXPECT_EQ(historyBytes(*f.doc), 7 * band);
}

TEST(HistoryBytes, ATightBudgetDropsAtMostTwoPerPushAndKeepsThree) {
  Fixture f(64, 64);  // one band of 16 KiB
  f.app.prefs.set("memoryMB", 0.0);  // every step is over budget
  f.app.prefs.set("historyStates", 100);
  std::vector<std::size_t> sizes;
  for (int i = 0; i < 6; ++i) {
    paint(f.layer(), 0, 0, 64, 64, std::uint8_t(i));
    f.push("Stroke");
    sizes.push_back(f.doc->history.size());
    EXPECT_EQ(f.doc->hIndex, int(f.doc->history.size()) - 1);
  }
  // The first push leaves 2 steps. After that, each push adds one and trims back to 3, the floor
  // under any budget.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 3, 3, 3, 3, 3}));

  // Many steps left over from a larger budget shrink by two per push.
  Fixture g(64, 64);
  g.app.prefs.set("historyStates", 100);
  for (int i = 0; i < 9; ++i) {
    paint(g.layer(), 0, 0, 64, 64, std::uint8_t(i));
    g.push("Stroke");
  }
  // Opened plus nine strokes under the default budget gives ten steps.
  ASSERT_EQ(g.doc->history.size(), 10u);
  g.app.prefs.set("memoryMB", 0.0);
  std::vector<std::size_t> shrinking;
  for (int i = 0; i < 5; ++i) {
    g.push("Rename");
    shrinking.push_back(g.doc->history.size());
  }
  // Each push adds one step and drops two, so a long history shrinks by one step per push: 10
  // becomes 9, then 8, and so on.
  EXPECT_EQ(shrinking, (std::vector<std::size_t>{9, 8, 7, 6, 5}));
}

}  // namespace
}  // namespace kindra
