// The live stroke on a document: how paint lands on a layer or its mask (flush), beginning,
// ending and cancelling, the scratch pool, previews and the warm-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/colour.h"
#include "draw/kstroke.h"
#include "files/png.h"
#include "model/composite.h"
#include "model/history.h"
#include "model/tree.h"
#include "support/brushes.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::builtin;
using test::readAll;

// A hard round brush whose dabs fully cover their centre.
Brush plainBrush(double size = 20) {
  Brush b = BRUSH_BASE;
  b.id = "test-round";
  b.name = "Test Round";
  b.hard = 100;
  b.size = size;
  b.pSize = 0;
  b.flow = 100;
  b.opacity = 100;
  b.spacing = 10;
  return b;
}

PenSample at(double x, double y, double t = 0) { return PenSample{x, y, x, y, 1, 0, t}; }

// A horizontal line of samples from (x0, y) to (x1, y).
std::vector<PenSample> line(double x0, double x1, double y, int n = 12) {
  std::vector<PenSample> out;
  for (int i = 0; i <= n; ++i) out.push_back(at(x0 + (x1 - x0) * i / n, y, i * 8.0));
  return out;
}

struct Studio {
  App app;
  EventQueue events;
  std::unique_ptr<Document> doc;
  BrushLibrary lib;
  KStroke k{lib};
  StrokeSettings set;

  explicit Studio(int w = 120, int h = 80, const char* bg = "transparent") {
    NewDocOptions o;
    o.w = w, o.h = h, o.bg = bg;
    doc = newDoc(app, o).value();
    pushHistory(*doc, app.prefs, events, "Opened", "new", 1);
    set.color = "#ff0000";
    set.seed = 7;
  }
  Layer& layer() { return *activeL(*doc); }
  // The active layer becomes a solid fill layer: no pixels of its own until it is rasterised.
  void makeActiveAFillLayer() {
    Layer& L = layer();
    L.type = LayerKind::Fill;
    L.fillSpec = FillSpec{.color = "#102030"};
    L.canvas.reset();
  }

  Result<StrokeBegun> begin(const PenSample& first, const Brush& b, StrokeMode mode = StrokeMode::Paint) {
    return k.begin(app, *doc, activeL(*doc), first, b, mode, set, events);
  }
  // A whole stroke: begin, every sample (flushing each frame when `frames`), end.
  Result<bool> stroke(const std::vector<PenSample>& samples, const Brush& b, StrokeMode mode = StrokeMode::Paint,
                      bool frames = true, std::string label = "Test Round") {
    auto begun = begin(samples.front(), b, mode);
    if (!begun.ok()) return Status::failure(begun.error());
    for (std::size_t i = 1; i < samples.size(); ++i) {
      EXPECT_TRUE(k.input(samples[i]).ok());
      if (frames) EXPECT_TRUE(k.beforeDraw().ok());
    }
    return k.end(label, 100);
  }
  std::array<int, 4> px(int x, int y) {
    const Layer& L = layer();
    std::uint8_t p[4];
    L.canvas->readPixels({x - int(L.x), y - int(L.y), 1, 1}, p);
    return {p[0], p[1], p[2], p[3]};
  }
  int maskAlpha(int x, int y) {
    std::uint8_t p[4];
    layer().mask->canvas->readPixels({x, y, 1, 1}, p);
    return p[3];
  }
};

void fill(Surface& s, IntRect r, std::array<std::uint8_t, 4> c) {
  ASSERT_TRUE(s.beginWrite(0, s.height()).ok());
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) std::memcpy(s.writableRow(y) + x * 4, c.data(), 4);
}

TEST(LiveStroke, LockedTransparencyPaintsOnlyWhatIsThereAndIgnoresTheBlend) {
  Studio f;
  fill(*f.layer().canvas, {0, 0, 60, 80}, {0, 200, 0, 255});  // left half opaque green
  f.layer().alphaLock = true;
  Brush b = plainBrush();
  b.blend = "multiply";  // red × green would be black
  ASSERT_TRUE(f.stroke(line(10, 110, 40), b).value());
  EXPECT_EQ(f.px(30, 40), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(f.px(90, 40)[3], 0);  // no coverage before, none after

  // Without the lock the same brush multiplies.
  Studio g;
  fill(*g.layer().canvas, {0, 0, 60, 80}, {0, 200, 0, 255});
  ASSERT_TRUE(g.stroke(line(10, 110, 40), b).value());
  EXPECT_EQ(g.px(30, 40), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(g.px(90, 40), (std::array<int, 4>{255, 0, 0, 255}));

  // Erasing still erases.
  ASSERT_TRUE(f.stroke(line(10, 110, 40), plainBrush(), StrokeMode::Erase).value());
  EXPECT_EQ(f.px(30, 40)[3], 0);
  EXPECT_EQ(f.px(30, 5)[3], 255);
}

TEST(LiveStroke, PaintingAMaskMovesItToTheForegroundGrey) {
  Studio f(120, 80, "#336699");
  f.layer().mask = newMask(*f.doc, MaskStart::RevealAll).value();
  f.doc->maskEdit = true;
  const auto layerBefore = readAll(*f.layer().canvas);
  f.set.color = "#808080";
  ASSERT_TRUE(f.stroke(line(10, 110, 40), plainBrush()).value());
  EXPECT_NEAR(f.maskAlpha(60, 40), 128, 1);
  EXPECT_EQ(f.maskAlpha(60, 5), 255);
  EXPECT_EQ(readAll(*f.layer().canvas), layerBefore);  // the layer's own pixels are untouched

  ASSERT_TRUE(f.stroke(line(10, 110, 40), plainBrush(), StrokeMode::Erase).value());
  EXPECT_EQ(f.maskAlpha(60, 40), 0);
  EXPECT_EQ(f.maskAlpha(60, 5), 255);
}

TEST(LiveStroke, ASoftSelectionScalesThePaint) {
  Studio f;
  Surface m = Surface::make(120, 80).value();
  fill(m, {0, 0, 60, 80}, {255, 255, 255, 128});  // half coverage on the left, none on the right
  f.doc->sel = std::make_shared<const Selection>(Selection{m, Rect{0, 0, 60, 80}});
  ASSERT_TRUE(f.stroke(line(10, 110, 40), plainBrush()).value());
  EXPECT_NEAR(f.px(30, 40)[3], 128, 1);
  EXPECT_EQ(f.px(90, 40)[3], 0);
}

TEST(LiveStroke, ASmallLayerGrowsToTheDocumentBeforeTheFirstDab) {
  Studio f(500, 500);
  Layer& L = f.layer();
  L.canvas = Surface::make(100, 100).value();
  L.x = 0, L.y = 0;
  ASSERT_TRUE(f.stroke(line(420, 470, 460), plainBrush()).value());
  ASSERT_EQ(f.layer().canvas->width(), 500);
  ASSERT_EQ(f.layer().canvas->height(), 500);
  EXPECT_EQ(f.px(450, 460), (std::array<int, 4>{255, 0, 0, 255}));
}

// A layer from a file may sit at a fractional position: the stroke grows it by the same
// whole-pixel rule compositing shows it at, so it paints, and what showed before stays put.
TEST(LiveStroke, ALayerAtAFractionalPositionPaintsWhereItShows) {
  const struct {
    double x, y;
    int w;
  } cases[] = {{10.5, 3.5, 90}, {-0.5, 0, 100}, {10.7, -2.5, 200}, {-10.5, 0, 200}, {10, 0, 90}};
  for (const auto& c : cases) {
    Studio f(120, 80);
    Layer& L = f.layer();
    L.canvas = Surface::make(c.w, 40).value();
    fill(*L.canvas, {0, 0, 4, 4}, {0, 0, 255, 255});  // a blue corner that must not move
    L.x = c.x, L.y = c.y;
    const int bx = int(wholePixel(c.x)), by = int(wholePixel(c.y));
    auto before = renderDoc(f.app, *f.doc);
    ASSERT_TRUE(before.ok());
    auto painted = f.stroke(line(60, 100, 60), plainBrush());
    ASSERT_TRUE(painted.ok()) << c.x << ": " << painted.error();
    EXPECT_TRUE(painted.value()) << c.x;
    EXPECT_EQ(f.px(80, 60), (std::array<int, 4>{255, 0, 0, 255})) << c.x;
    if (bx >= 0 && by >= 0) EXPECT_EQ(f.px(bx + 1, by + 1), (std::array<int, 4>{0, 0, 255, 255})) << c.x;
  }
}

TEST(LiveStroke, OneFlushAndManyFlushesGiveTheSamePixels) {
  // Grain at a scale that samples between texels, a second tip and a soft selection: every
  // mask depends on document position only, so flushed pieces join without seams.
  Brush b = builtin("oil");
  b.grain = "paper";
  b.grainDepth = 80;
  b.grainScale = 70;
  std::vector<PenSample> samples;
  for (int i = 0; i <= 30; ++i) samples.push_back(at(15 + i * 3.0, 40 + 25 * std::sin(i / 5.0), i * 8.0));
  std::vector<std::vector<std::uint8_t>> results;
  for (bool frames : {true, false}) {
    Studio f(130, 100, "transparent");
    Surface m = Surface::make(130, 100).value();
    ASSERT_TRUE(m.beginWrite(0, 100).ok());
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 130; ++x) m.writableRow(y)[x * 4 + 3] = std::uint8_t(x * 2);
    f.doc->sel = std::make_shared<const Selection>(Selection{m, Rect{0, 0, 130, 100}});
    f.layer().x = 0;
    ASSERT_TRUE(f.stroke(samples, b, StrokeMode::Paint, frames).value());
    results.push_back(readAll(*f.layer().canvas));
  }
  EXPECT_EQ(results[0], results[1]);
  int painted = 0;
  for (std::size_t i = 3; i < results[0].size(); i += 4) painted += results[0][i] > 0;
  EXPECT_GT(painted, 300);
}

TEST(LiveStroke, OverlappingDabsStayAtTheOpacityASecondStrokeBuildsOnIt) {
  Studio f;
  Brush b = plainBrush();
  b.opacity = 50;
  std::vector<PenSample> back = line(10, 110, 40);
  const auto forth = line(110, 10, 40);
  back.insert(back.end(), forth.begin(), forth.end());
  ASSERT_TRUE(f.stroke(back, b).value());
  EXPECT_NEAR(f.px(60, 40)[3], 128, 1);
  ASSERT_TRUE(f.stroke(line(10, 110, 40), b).value());
  EXPECT_NEAR(f.px(60, 40)[3], 191, 2);
}

TEST(LiveStroke, CancelRestoresTheLayerExactlyWithoutAStep) {
  Studio f(200, 150);
  Layer& L = f.layer();
  L.canvas = Surface::make(80, 60).value();
  fill(*L.canvas, {0, 0, 40, 60}, {10, 20, 30, 255});
  L.x = 30, L.y = 20;
  const auto before = readAll(*L.canvas);
  const std::size_t steps = f.doc->history.size();
  ASSERT_TRUE(f.begin(at(40, 40), plainBrush()).ok());
  for (const PenSample& p : line(40, 190, 140)) ASSERT_TRUE(f.k.input(p).ok());
  ASSERT_TRUE(f.k.beforeDraw().ok());
  f.k.cancel();
  EXPECT_FALSE(f.k.s);
  EXPECT_EQ(f.layer().canvas->width(), 80);
  EXPECT_EQ(f.layer().x, 30);
  EXPECT_EQ(readAll(*f.layer().canvas), before);
  EXPECT_EQ(f.doc->history.size(), steps);
  EXPECT_TRUE(f.doc->needsRender);
  EXPECT_FALSE(f.doc->dirtyRect);  // the whole document is redrawn
}

TEST(LiveStroke, EndPushesOneStepNamedAfterTheBrush) {
  struct Case {
    StrokeMode mode;
    const char* label;
    const char* icon;
  };
  for (const Case& c : {Case{StrokeMode::Paint, "HB Pencil", "brush"}, Case{StrokeMode::Erase, "Soft Eraser", "eraser"}}) {
    Studio f(120, 80, "#ffffff");
    const std::size_t steps = f.doc->history.size();
    auto pushed = f.stroke(line(10, 110, 40), plainBrush(), c.mode, true, c.label);
    ASSERT_TRUE(pushed.ok()) << pushed.error();
    EXPECT_TRUE(pushed.value());
    ASSERT_EQ(f.doc->history.size(), steps + 1) << c.label;
    EXPECT_EQ(f.doc->history.back().label, c.label);
    EXPECT_EQ(f.doc->history.back().icon, c.icon);
    EXPECT_FALSE(f.k.s);
    // Undo brings back the layer as it was before the stroke.
    EventQueue ev;
    ASSERT_TRUE(undo(*f.doc, ev));
    EXPECT_EQ(f.px(60, 40), (std::array<int, 4>{255, 255, 255, 255}));
  }
}

TEST(LiveStroke, AStrokeThatChangesNothingPushesNoStep) {
  Studio f;  // an empty layer: erasing it changes no pixel
  const Surface before = *f.layer().canvas;
  const std::size_t steps = f.doc->history.size();
  auto pushed = f.stroke(line(10, 110, 40), plainBrush(), StrokeMode::Erase);
  ASSERT_TRUE(pushed.ok());
  EXPECT_FALSE(pushed.value());
  EXPECT_EQ(f.doc->history.size(), steps);
  // The layer holds its old bands again: nothing copied lingers.
  for (int b = 0; b < before.bandCount(); ++b) EXPECT_EQ(f.layer().canvas->bandIdentity(b), before.bandIdentity(b));
}

TEST(LiveStroke, RefusalsGiveTheirMessageAndChangeNothing) {
  struct Case {
    const char* name;
    void (*setUp)(Studio&);
    const char* message;
  };
  const Case cases[] = {
      {"no layer", [](Studio& f) { f.doc->active.reset(); }, "Choose a veil (layer) first."},
      {"group",
       [](Studio& f) {
         Layer g = newLayer(f.app, LayerKind::Group);
         g.children.push_back(f.doc->root.children[0]);
         f.doc->root.children.push_back(g);
         f.doc->active = g.id;
       },
       "You can't paint on a coven (group) — pick a veil inside it."},
      {"pixels locked", [](Studio& f) { f.layer().locks.pixels = true; }, "That veil is locked."},
      {"locked, painting its mask",
       [](Studio& f) {
         f.layer().mask = newMask(*f.doc, MaskStart::RevealAll).value();
         f.doc->maskEdit = true;
         f.layer().locks.all = true;
       },
       "That veil is locked."},
      {"filter layer",
       [](Studio& f) {
         f.layer().type = LayerKind::Filter;
         f.layer().filter = Value::object();
       },
       "A spell veil has no pixels — choose a picture veil."},
  };
  for (const Case& c : cases) {
    Studio f(120, 80, "#ffffff");
    c.setUp(f);
    const Layer before = f.doc->root.children[0];
    const std::size_t steps = f.doc->history.size();
    f.events.drain();
    auto begun = f.begin(at(20, 20), plainBrush());
    ASSERT_FALSE(begun.ok()) << c.name;
    EXPECT_EQ(begun.error(), c.message) << c.name;
    EXPECT_FALSE(f.k.s) << c.name;
    EXPECT_EQ(f.doc->history.size(), steps) << c.name;
    EXPECT_TRUE(f.events.empty()) << c.name;
    const Layer& now = f.doc->root.children[0];
    EXPECT_EQ(now.canvas->bandIdentity(0), before.canvas->bandIdentity(0)) << c.name;
    EXPECT_EQ(now.canvas->generation(), before.canvas->generation()) << c.name;
    // Later samples and the release do nothing.
    EXPECT_TRUE(f.k.input(at(40, 40)).ok());
    EXPECT_FALSE(f.k.end("Test Round", 100).value());
    EXPECT_EQ(f.doc->history.size(), steps) << c.name;
  }
  Studio plain;
  plain.app.prefs.set("mortal", Value(true));
  plain.layer().type = LayerKind::Filter;
  EXPECT_EQ(plain.begin(at(20, 20), plainBrush()).error(), "A filter layer has no pixels — choose a picture layer.");
}

TEST(LiveStroke, ABlenderIsRefusedAndLeavesAFillLayerAsItWas) {
  Studio f;
  f.makeActiveAFillLayer();
  auto begun = f.begin(at(20, 20), builtin("smudge-soft"));
  ASSERT_FALSE(begun.ok());
  EXPECT_EQ(begun.error(), "That brush is not ready yet.");
  EXPECT_EQ(f.layer().type, LayerKind::Fill);  // not turned into pixels by a refused stroke
  EXPECT_FALSE(f.layer().canvas);
}

TEST(LiveStroke, AWetBrushPaintsAsAPlainBrushWithoutCurveSmoothing) {
  Studio f;
  auto begun = f.begin(at(20, 40), builtin("wet-round"));
  ASSERT_TRUE(begun.ok()) << begun.error();
  EXPECT_FALSE(f.k.s->state.setup().curve);
  for (const PenSample& p : line(20, 100, 40)) ASSERT_TRUE(f.k.input(p).ok());
  ASSERT_TRUE(f.k.end("Wet Round", 100).value());
  EXPECT_GT(f.px(60, 40)[3], 0);
}

TEST(LiveStroke, AFillLayerIsTurnedIntoPixelsWithANotice) {
  Studio f;
  f.makeActiveAFillLayer();
  pushHistory(*f.doc, f.app.prefs, f.events, "Fill Layer", "new", 2);
  auto begun = f.begin(at(20, 20), plainBrush());
  ASSERT_TRUE(begun.ok()) << begun.error();
  EXPECT_EQ(begun.value().notice, "Turned that veil into pixels so it can be changed.");
  ASSERT_TRUE(f.k.end("Test Round", 100).value());
  EXPECT_EQ(f.layer().type, LayerKind::Raster);
  EXPECT_EQ(f.px(20, 20), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(f.px(100, 70), (std::array<int, 4>{0x10, 0x20, 0x30, 255}));
  // One step holds the conversion and the paint: undoing it brings the fill layer back.
  ASSERT_TRUE(undo(*f.doc, f.events));
  EXPECT_EQ(f.layer().type, LayerKind::Fill);
  ASSERT_TRUE(f.layer().fillSpec);
}

// The stroke turns a fill layer into pixels before its first dab; a stroke that changes nothing
// and a cancelled one both put the fill layer back, fill and all, without a step.
TEST(LiveStroke, AFillLayerComesBackWholeFromACancelOrAStrokeThatChangesNothing) {
  for (bool cancel : {true, false}) {
    Studio f;
    f.makeActiveAFillLayer();
    const std::size_t steps = f.doc->history.size();
    if (!cancel) {
      // Everything outside an empty selection: no dab reaches the layer.
      f.doc->sel = std::make_shared<const Selection>(Selection{Surface::make(120, 80).value(), std::nullopt});
    }
    ASSERT_TRUE(f.begin(at(20, 20), plainBrush()).ok());
    for (const PenSample& p : line(20, 100, 40)) ASSERT_TRUE(f.k.input(p).ok());
    ASSERT_TRUE(f.k.beforeDraw().ok());
    EXPECT_EQ(f.layer().type, LayerKind::Raster);  // pixels while the stroke lives
    if (cancel) {
      f.k.cancel();
    } else {
      auto pushed = f.k.end("Test Round", 100);
      ASSERT_TRUE(pushed.ok());
      EXPECT_FALSE(pushed.value());
    }
    EXPECT_EQ(f.layer().type, LayerKind::Fill) << cancel;
    ASSERT_TRUE(f.layer().fillSpec) << cancel;
    EXPECT_EQ(f.layer().fillSpec->color, "#102030");
    EXPECT_FALSE(f.layer().canvas) << cancel;
    EXPECT_EQ(f.doc->history.size(), steps) << cancel;
  }
}

// Paint stamped into the pooled buffers never reaches the next stroke, whatever became of the
// layer the stroke painted.
TEST(LiveStroke, ALayerRemovedOrResizedMidStrokeLeavesThePoolClean) {
  for (bool removed : {true, false}) {
    Studio f;
    const Brush oil = builtin("oil");  // a second tip: the dual mask is pooled too
    ASSERT_TRUE(f.begin(at(20, 40), oil).ok());
    for (const PenSample& p : line(20, 100, 40)) ASSERT_TRUE(f.k.input(p).ok());
    if (removed) {
      Layer other = newLayer(f.app, LayerKind::Raster);
      other.canvas = Surface::make(120, 80).value();
      f.doc->root.children = {other};
      f.doc->active = other.id;
    } else {
      f.layer().canvas = Surface::make(60, 40).value();
    }
    ASSERT_TRUE(f.k.beforeDraw().ok());
    ASSERT_TRUE(f.k.end("Oil Paint", 100).ok());
    for (const char* name : {"buf", "dual"}) {
      const StrokeBuffer* pooled = f.k.pool().pooled(name);
      ASSERT_TRUE(pooled) << name;
      for (std::uint16_t v : readAll(*pooled)) ASSERT_EQ(v, 0) << name << (removed ? " after removal" : " after resize");
    }
  }
}

TEST(LiveStroke, LockedTransparencyKeepsAHalfCoveredPixelsAlpha) {
  for (double hard : {100.0, 0.0}) {
    Studio f;
    fill(*f.layer().canvas, {0, 0, 120, 80}, {0, 0, 255, 128});
    f.layer().alphaLock = true;
    Brush b = plainBrush(40);
    b.hard = hard;
    ASSERT_TRUE(f.stroke(line(10, 110, 40), b).value());
    for (int x : {30, 60, 90}) {
      EXPECT_EQ(f.px(x, 40)[3], 128) << hard;
      EXPECT_EQ(f.px(x, 4)[3], 128) << hard;  // outside the stroke
    }
    if (hard == 100) EXPECT_EQ(f.px(60, 40), (std::array<int, 4>{255, 0, 0, 128}));
  }
}

// Faint strokes laid over each other keep their colour, also at the soft edge where the alpha is
// small: the stroke lands in float and is rounded once.
TEST(LiveStroke, OverlappingFaintStrokesKeepTheirColour) {
  for (const char* colour : {"#1c1917", "#c83c14", "#285ac8"}) {
    Studio f(300, 160);
    f.set.color = colour;
    const std::array<int, 3> want = hexRgb(colour).value();
    for (int pass = 0; pass < 8; ++pass) ASSERT_TRUE(f.stroke(line(40, 260, 80), builtin("shade-soft")).value());
    int checked = 0;
    for (int y = 0; y < 160; ++y) {
      const auto p = f.px(150, y);
      if (p[3] < 8) continue;
      ++checked;
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(p[k], want[k], 2) << colour << " at y " << y << ", alpha " << p[3];
    }
    EXPECT_GT(checked, 40) << colour;
  }
}

// The grain is laid from the document's origin: on a layer whose pixels start 37 px left of and
// 11 px above the page, the stroke shows the grain at the page's coordinates.
TEST(LiveStroke, TheGrainStaysAnchoredToTheDocumentUnderAnOffsetLayer) {
  Studio f(150, 100);
  Layer& L = f.layer();
  L.canvas = Surface::make(200, 120).value();
  L.x = -37, L.y = -11;
  Brush b = plainBrush(60);
  b.spacing = 5;
  b.grain = "rough", b.grainDepth = 100, b.grainScale = 100;
  std::vector<PenSample> samples;
  for (int x = 10; x <= 140; x += 10) samples.push_back(at(x, 50, x));
  ASSERT_TRUE(f.stroke(samples, b).value());
  const Surface grain = *f.lib.grainFor(b);
  int differ = 0;
  for (int X = 30; X < 120; ++X)
    for (int Y : {45, 50, 55}) differ += std::abs(f.px(X, Y)[3] - grain.row(Y)[X * 4 + 3]) > 1;
  EXPECT_EQ(differ, 0);
}

TEST(LiveStroke, FlushMarksOnlyTheRectangleAndQuietlyDuringAFrame) {
  Studio f(300, 200);
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());  // the composite is up to date
  ASSERT_FALSE(f.doc->needsRender);
  ASSERT_TRUE(f.begin(at(100, 100), plainBrush()).ok());
  f.events.drain();
  // The curve draws a segment once the sample after it arrives.
  ASSERT_TRUE(f.k.input(at(104, 100)).ok());
  ASSERT_TRUE(f.k.input(at(108, 100)).ok());
  ASSERT_TRUE(f.k.flush().ok());
  ASSERT_TRUE(f.doc->needsRender);
  ASSERT_TRUE(f.doc->dirtyRect);
  EXPECT_LE(f.doc->dirtyRect->w, 50);  // the dabs' squares grown by 2 px, not the document
  const auto rendered = f.events.drain();
  ASSERT_EQ(rendered.size(), 1u);
  EXPECT_EQ(rendered[0].name, "render");
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  ASSERT_TRUE(f.k.input(at(150, 100)).ok());
  ASSERT_TRUE(f.k.input(at(152, 100)).ok());
  auto marked = f.k.beforeDraw();
  ASSERT_TRUE(marked.ok());
  EXPECT_TRUE(marked.value());
  EXPECT_TRUE(f.events.empty());  // the frame is being drawn already: no "render" event
  ASSERT_TRUE(f.doc->needsRender);
  ASSERT_TRUE(f.doc->dirtyRect);
  EXPECT_GE(f.doc->dirtyRect->x + f.doc->dirtyRect->w, 150 + 10);
  // The composite follows the layer.
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  // A frame with no new paint marks nothing, so the view need not composite.
  marked = f.k.beforeDraw();
  EXPECT_FALSE(marked.ok() && marked.value());
  EXPECT_FALSE(f.doc->needsRender);
  std::uint8_t p[4];
  f.doc->comp->readPixels({150, 100, 1, 1}, p);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[3], 255);

  // A layer with a mask (not being painted) redraws the whole document.
  f.k.cancel();
  f.layer().mask = newMask(*f.doc, MaskStart::RevealAll).value();
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  ASSERT_TRUE(f.begin(at(100, 100), plainBrush()).ok());
  ASSERT_TRUE(f.k.input(at(104, 100)).ok());
  ASSERT_TRUE(f.k.input(at(108, 100)).ok());
  ASSERT_TRUE(f.k.beforeDraw().ok());
  EXPECT_TRUE(f.doc->needsRender);
  EXPECT_FALSE(f.doc->dirtyRect);
  // The masked layer's processed pixels were cached by the last composite; the paint shows.
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  f.doc->comp->readPixels({104, 100, 1, 1}, p);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[3], 255);
  f.k.cancel();
}

// The step a stroke pushes redoes no composite of its own: after the pen lifts only the
// stroke's rectangle is out of date, and redrawing just that gives the full composite's bytes.
TEST(LiveStroke, EndingLeavesOnlyTheStrokeToRedraw) {
  Studio f(300, 200, "#336699");
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  ASSERT_TRUE(f.begin(at(100, 100), plainBrush()).ok());
  for (double x = 104; x <= 140; x += 4) ASSERT_TRUE(f.k.input(at(x, 100)).ok());
  ASSERT_TRUE(f.k.beforeDraw().ok());
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  ASSERT_TRUE(f.k.input(at(150, 104)).ok());
  ASSERT_TRUE(f.k.end("Test Round", 100).value());
  ASSERT_TRUE(f.doc->needsRender);
  ASSERT_TRUE(f.doc->dirtyRect);
  EXPECT_LE(f.doc->dirtyRect->w, 80);
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  const auto incremental = readAll(*f.doc->comp);
  invalidate(*f.doc, f.events);
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  EXPECT_EQ(incremental, readAll(*f.doc->comp));
}

// A patch of full coverage w × h for stamping into a buffer directly.
Surface solidPatch(int w, int h) {
  Surface p = Surface::make(w, h).value();
  fill(p, {0, 0, w, h}, {255, 255, 255, 255});
  return p;
}

TEST(KPool, HandsTheSameBufferOutAgainCleared) {
  KPool pool;
  auto first = pool.get("buf", 40, 30);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first.value().pooled);
  const void* identity = first.value().buffer.coverageRow(0);
  first.value().buffer.stamp(solidPatch(5, 5), {10, 10, 5, 5}, 0.5, {1, 2, 3});
  // While it is lent out, another request gets a one-off.
  auto other = pool.get("buf", 40, 30);
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(other.value().pooled);
  EXPECT_NE(other.value().buffer.coverageRow(0), identity);
  pool.put("buf", std::move(other).value());
  EXPECT_TRUE(pool.busy("buf"));
  pool.put("buf", std::move(first).value());
  EXPECT_FALSE(pool.busy("buf"));
  // Asked with a colour plane: the same buffer, cleared, gains one; giving it back lets it go.
  auto again = pool.get("buf", 40, 30, true);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().buffer.coverageRow(0), identity);
  EXPECT_TRUE(again.value().buffer.hasColours());
  for (std::uint16_t v : readAll(again.value().buffer)) ASSERT_EQ(v, 0);
  pool.put("buf", std::move(again).value());
  ASSERT_TRUE(pool.pooled("buf"));
  EXPECT_FALSE(pool.pooled("buf")->hasColours());
  // Another size replaces the pooled buffer.
  auto bigger = pool.get("buf", 50, 30);
  ASSERT_TRUE(bigger.ok());
  EXPECT_TRUE(bigger.value().pooled);
  EXPECT_EQ(bigger.value().buffer.width(), 50);

  auto stamp = pool.stamp(10, 10);
  ASSERT_TRUE(stamp.ok());
  EXPECT_EQ(stamp.value()->width(), 256);
  fill(*stamp.value(), {0, 0, 11, 11}, {9, 9, 9, 9});
  auto grown = pool.stamp(300, 20);
  ASSERT_TRUE(grown.ok());
  EXPECT_EQ(grown.value()->width(), 300);
  EXPECT_EQ(grown.value()->height(), 256);
  fill(*grown.value(), {0, 0, 11, 11}, {9, 9, 9, 9});
  auto cleared = pool.stamp(10, 10);
  EXPECT_EQ(cleared.value()->row(10)[10 * 4 + 3], 0);
}

TEST(LiveStroke, BuffersThatCannotBeMadeRefuseTheStroke) {
  Studio f;
  // A document far past the picture limits: the layer cannot grow and no buffer can be made.
  f.doc->w = 30000, f.doc->h = 30000;
  const Surface before = *f.layer().canvas;
  auto begun = f.begin(at(20, 20), plainBrush());
  ASSERT_FALSE(begun.ok());
  EXPECT_EQ(begun.error(), "There is not enough memory for a stroke on a veil this large.");
  EXPECT_FALSE(f.k.s);
  EXPECT_EQ(f.layer().canvas->width(), 120);
  EXPECT_EQ(f.layer().canvas->bandIdentity(0), before.bandIdentity(0));
  EXPECT_FALSE(f.k.pool().busy("buf"));
}

TEST(LiveStroke, StrokesReuseThePooledBufferCleared) {
  Studio f;
  f.k.warmUp("kbrush", f.doc.get());
  const StrokeBuffer* warmed = f.k.pool().pooled("buf");
  ASSERT_TRUE(warmed);
  EXPECT_EQ(warmed->width(), 120);
  const void* identity = warmed->coverageRow(0);
  for (std::uint16_t v : readAll(*warmed)) ASSERT_EQ(v, 0);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(f.begin(at(20, 20), plainBrush()).ok());
    EXPECT_EQ(f.k.s->ink.buf.coverageRow(0), identity);
    f.k.warmUp("kbrush", f.doc.get());  // skipped while a stroke is live
    EXPECT_TRUE(f.k.pool().busy("buf"));
    ASSERT_TRUE(f.k.input(at(100, 60)).ok());
    ASSERT_TRUE(f.k.end("Test Round", 100).ok());
    ASSERT_TRUE(f.k.pool().pooled("buf"));
    for (std::uint16_t v : readAll(*f.k.pool().pooled("buf"))) ASSERT_EQ(v, 0);
  }
}

// A layer smaller than the document is grown by the first stroke; the warm-up already made the
// buffer at the grown size, so that stroke allocates none.
TEST(LiveStroke, WarmUpPreparesTheBufferTheFirstStrokeNeeds) {
  Studio f(300, 200);
  Layer& L = f.layer();
  L.canvas = Surface::make(50, 40).value();
  L.x = 20, L.y = 10;
  f.k.warmUp("kbrush", f.doc.get());
  const StrokeBuffer* warmed = f.k.pool().pooled("buf");
  ASSERT_TRUE(warmed);
  EXPECT_EQ(warmed->width(), 300);
  EXPECT_EQ(warmed->height(), 200);
  const void* identity = warmed->coverageRow(0);
  ASSERT_TRUE(f.begin(at(250, 150), plainBrush()).ok());
  EXPECT_EQ(f.k.s->ink.buf.coverageRow(0), identity);
  f.k.cancel();
}

TEST(BrushPreview, IsTheSameEveryTimeAndLeavesALiveStrokeAlone) {
  Studio f;
  const Brush& pencil = builtin("pencil-hb");
  auto a = f.k.brushPreview(pencil, 150, 38, "#e7e5e4");
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_GT(a.value().size(), 8u);
  EXPECT_EQ(a.value().data()[1], 'P');

  ASSERT_TRUE(f.begin(at(20, 20), builtin("oil")).ok());
  for (const PenSample& p : line(20, 100, 50)) ASSERT_TRUE(f.k.input(p).ok());
  const auto buf = readAll(f.k.s->ink.buf);
  const auto dual = readAll(*f.k.s->ink.dual);
  const DirtyRect dirty = f.k.s->ink.dirty;
  const double length = f.k.s->state.length();
  const std::size_t queued = f.k.s->state.queued();

  auto b = f.k.brushPreview(pencil, 150, 38, "#e7e5e4");
  ASSERT_TRUE(b.ok());
  ASSERT_EQ(a.value().size(), b.value().size());
  EXPECT_EQ(std::memcmp(a.value().data(), b.value().data(), a.value().size()), 0);

  ASSERT_TRUE(f.k.s);
  EXPECT_TRUE(f.k.s->on);
  EXPECT_EQ(readAll(f.k.s->ink.buf), buf);
  EXPECT_EQ(readAll(*f.k.s->ink.dual), dual);
  EXPECT_EQ(f.k.s->ink.dirty.x0, dirty.x0);
  EXPECT_EQ(f.k.s->ink.dirty.x1, dirty.x1);
  EXPECT_EQ(f.k.s->state.length(), length);
  EXPECT_EQ(f.k.s->state.queued(), queued);
  // And the stroke goes on as if nothing happened.
  EXPECT_TRUE(f.k.end("Oil", 100).value());
}

TEST(BrushPreview, ABlenderShowsTheBandsItWouldMove) {
  BrushLibrary lib;
  KStroke k(lib);
  auto png = k.brushPreview(builtin("smudge-soft"), 100, 40, "#e7e5e4");
  ASSERT_TRUE(png.ok());
  auto back = decodePng(std::span<const std::uint8_t>(png.value().data(), png.value().size()));
  ASSERT_TRUE(back.ok());
  std::uint8_t p[4];
  back.value().readPixels({12, 20, 1, 1}, p);
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0x85, 0xb4, 0xbd, 255}));
  back.value().readPixels({12, 2, 1, 1}, p);
  EXPECT_EQ(p[3], 0);
}

}  // namespace
}  // namespace kindra
