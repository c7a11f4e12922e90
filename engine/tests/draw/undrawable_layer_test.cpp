// The studio keeps working around what it cannot draw: a project with a text layer opened where
// no text can be drawn yet composites, paints and saves, and paint landing beyond the canvas
// costs no composite.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "draw/kstroke.h"
#include "files/project.h"
#include "model/composite.h"
#include "model/history.h"
#include "model/tree.h"

namespace kindra {
namespace {

// A hard round brush whose dabs fully cover their centre.
Brush plainBrush() {
  Brush b = BRUSH_BASE;
  b.id = "test-round";
  b.name = "Test Round";
  b.hard = 100;
  b.size = 12;
  b.pSize = 0;
  b.flow = 100;
  b.opacity = 100;
  b.spacing = 10;
  return b;
}

PenSample at(double x, double y, double t = 0) { return PenSample{x, y, x, y, 1, 0, t}; }

std::array<int, 4> compositeAt(const Document& doc, int x, int y) {
  std::uint8_t p[4];
  doc.comp->readPixels({x, y, 1, 1}, p);
  return {p[0], p[1], p[2], p[3]};
}

// A horizontal stroke from x0 to x1 at height y on the document's active layer.
void stroke(App& app, Document& doc, EventQueue& events, double x0, double x1, double y) {
  BrushLibrary lib;
  KStroke k{lib};
  StrokeSettings set;
  set.color = "#0000ff";
  set.seed = 7;
  auto begun = k.begin(app, doc, activeL(doc), at(x0, y), plainBrush(), StrokeMode::Paint, set, events);
  ASSERT_TRUE(begun.ok()) << begun.error();
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(k.input(at(x0 + (x1 - x0) * i / 10, y, i * 8.0)).ok());
    ASSERT_TRUE(k.beforeDraw().ok());
  }
  auto ended = k.end("Test Round", 100);
  ASSERT_TRUE(ended.ok()) << ended.error();
}

constexpr std::array<int, 4> kWhite{255, 255, 255, 255}, kBlue{0, 0, 255, 255}, kRed{255, 0, 0, 255};

TEST(UndrawableLayers, ATextProjectOpenedBeforeFontsAreReadyCompositesPaintsAndSaves) {
  // Made where text can be drawn: at size 20 the first letter covers (14…25, 16…29) here.
  App maker;
  maker.text = std::make_shared<FixedMetricText>();
  NewDocOptions o;
  o.w = 120, o.h = 80, o.bg = "#ffffff";
  auto made = newDoc(maker, o).value();
  Layer text = newLayer(maker, LayerKind::Text, "Greeting");
  const TextSpec spec{.str = "Hi", .size = 20, .color = "#ff0000"};
  text.text = spec;
  text.x = 7, text.y = 4;
  made->root.children.push_back(std::move(text));
  const auto file = projectBlob(maker, *made);
  ASSERT_TRUE(file.ok()) << file.error();

  // Opened where no text rasteriser is installed: the text shows nothing, the rest shows.
  App app;
  auto opened = readProject(app, file.value(), "Greeting.gpell");
  ASSERT_TRUE(opened.ok()) << opened.error();
  Document& doc = *opened.value();
  ASSERT_TRUE(renderDoc(app, doc).ok());
  EXPECT_EQ(compositeAt(doc, 18, 20), kWhite);
  EventQueue page;
  passNotices(doc, page);
  EXPECT_EQ(page.size(), 1u);

  // Paint on the background layer, then save: neither is stopped by the text.
  EventQueue events;
  pushHistory(doc, app.prefs, events, "Opened", "open", 1);
  doc.active = doc.root.children[0].id;
  stroke(app, doc, events, 30, 90, 60);
  ASSERT_TRUE(renderDoc(app, doc).ok());
  EXPECT_EQ(compositeAt(doc, 60, 60), kBlue);
  const auto saved = projectBlob(app, doc);
  ASSERT_TRUE(saved.ok()) << saved.error();

  // Opened again where fonts are ready: the text record came through whole, and draws.
  App later;
  later.text = std::make_shared<FixedMetricText>();
  auto back = readProject(later, saved.value(), "Greeting.gpell");
  ASSERT_TRUE(back.ok()) << back.error();
  Document& again = *back.value();
  ASSERT_EQ(again.root.children.size(), 2u);
  const Layer& kept = again.root.children[1];
  EXPECT_EQ(kept.type, LayerKind::Text);
  EXPECT_EQ(kept.name, "Greeting");
  EXPECT_EQ(kept.text, spec);
  EXPECT_EQ(kept.x, 7);
  EXPECT_EQ(kept.y, 4);
  ASSERT_TRUE(renderDoc(later, again).ok());
  EXPECT_EQ(compositeAt(again, 18, 20), kRed);
  EXPECT_EQ(compositeAt(again, 60, 60), kBlue);
}

// A layer reaching beyond the canvas takes paint there; none of it shows, so nothing is marked,
// no "render" is asked for and the composite is left as it is.
TEST(UndrawableLayers, PaintBeyondTheCanvasRedoesNothing) {
  App app;
  NewDocOptions o;
  o.w = 120, o.h = 80, o.bg = "#ffffff";
  auto made = newDoc(app, o).value();
  Document& doc = *made;
  Layer& wide = doc.root.children[0];
  wide.canvas = Surface::make(320, 80).value();
  wide.x = -100;
  EventQueue events;
  pushHistory(doc, app.prefs, events, "Opened", "new", 1);
  ASSERT_TRUE(renderDoc(app, doc).ok());
  const int version = doc.compVer.value();
  const std::uint64_t generation = doc.comp->generation();
  events.drain();

  stroke(app, doc, events, -80, -30, 40);
  std::uint8_t painted[4];
  wide.canvas->readPixels({50, 40, 1, 1}, painted);
  EXPECT_EQ(painted[2], 255);  // the paint is on the layer
  EXPECT_FALSE(doc.needsRender);
  for (const EngineEvent& e : events.drain()) EXPECT_NE(e.name, "render");
  const Result<IntRect> redone = renderDoc(app, doc);
  ASSERT_TRUE(redone.ok());
  EXPECT_EQ(redone.value().width * redone.value().height, 0);
  EXPECT_EQ(doc.compVer, version);
  EXPECT_EQ(doc.comp->generation(), generation);
}

}  // namespace
}  // namespace kindra
