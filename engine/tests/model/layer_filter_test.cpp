/*
 * Tests how a pixel function reaches the active layer. filterLayer returns a filtered copy of a
 * placed surface, blended by the selection strength read at the surface's document position, and
 * can keep every alpha. adjTarget, openFilterSession and quickElixir refuse the same states with
 * the same messages. previewFilter and endPreview show and drop a preview without a history step.
 * applyToLayer, quickElixir and confirmChange commit at most one step: they turn fill layers into
 * pixels, add nothing when the pixels are unchanged, and leave the layer untouched when the
 * function fails.
 */
#include "model/layer_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/composite.h"
#include "model/filters.h"
#include "model/history.h"
#include "model/selection.h"
#include "model/tree.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

// A 16 × 16 opaque document with one history step and a fake clock; each test builds its own, so
// no state is shared between tests.
struct Fixture {
  App app;
  EventQueue events;
  std::unique_ptr<Document> doc;
  // Fake timestamp that grows by 10 on each use, so every history push gets a later time than the
  // one before; the "Opened" step takes 10.
  double clock = 0;

  explicit Fixture(int w = 16, int h = 16, const char* bg = "#000000") {
    NewDocOptions o;
    o.w = w, o.h = h, o.bg = bg;
    doc = newDoc(app, o).value();
    // This "Opened" step makes history size 1, which is why tests that expect no new step compare
    // steps() with 1.
    pushHistory(*doc, app.prefs, events, "Opened", "open", clock += 10);
    events.drain();
  }
  double now() { return clock += 10; }
  // Index 0 is the background layer that newDoc creates; the reference is only valid until
  // children grows again.
  Layer& layer(int i = 0) { return doc->root.children[std::size_t(i)]; }
  std::size_t steps() const { return doc->history.size(); }
  // A selection of one strength over a rectangle (no history step).
  void select(int x, int y, int w, int h, std::uint8_t strength) {
    // Row-major alpha, doc->w bytes per row; select(4, 4, 8, 8, 128) sets rows 4..11 and columns
    // 4..11 to 128 and leaves the rest 0.
    std::vector<std::uint8_t> alpha(std::size_t(doc->w) * doc->h, 0);
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) alpha[std::size_t(j) * doc->w + i] = strength;
    auto mask = selFromAlphaArray(*doc, alpha, doc->w, doc->h, 0, 0);
    ASSERT_TRUE(mask.ok()) << mask.error();
    // SelLabel::noStep keeps the selection out of history, so step counts in the tests see only
    // filter steps.
    setSel(app, *doc, events, makeSel(*doc, std::move(mask).value()).value(), SelLabel::noStep(), now());
    events.drain();
  }
};

// Reads the four RGBA bytes of (x, y), four bytes per pixel from the start of row y.
std::array<int, 4> pixel(const Surface& s, int x, int y) {
  const std::uint8_t* p = s.row(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

// Ignores the rectangle and inverts the whole surface; confining the change to the selection is
// left to filterLayer's blending.
const PixelFunction kInvert = [](Surface& s, const Rect&) {
  AdjValues v;
  v.invert = true;
  return applyAdjust(s, v);
};

// Black inverted is white; blending it in at strength 128/255 gives about 128, so 127 or 128 both
// pass. (12, 12) lies just past the selected columns and rows 4..11 and stays black.
TEST(FilterLayer, AHalfSelectedPixelChangesHalfWayAndNothingOutsideChanges) {
  // 200 rows give the surface four storage bands, and rows 4..11 of the selection fall in band 0
  // only.
  Fixture f(16, 200);  // opaque black background layer, four bands of rows
  f.select(4, 4, 8, 8, 128);
  const Surface before = *f.layer().canvas;
  auto out = filterLayer(*f.doc, PlacedSurface{before, 0, 0}, kInvert);
  ASSERT_TRUE(out.ok()) << out.error();
  const auto inside = pixel(out.value(), 6, 6);
  EXPECT_GE(inside[0], 127);
  EXPECT_LE(inside[0], 128);
  EXPECT_EQ(inside[3], 255);
  EXPECT_EQ(pixel(out.value(), 2, 2), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(out.value(), 12, 12), (std::array<int, 4>{0, 0, 0, 255}));
  // Bands of rows the selection does not reach still share their storage with the layer.
  EXPECT_NE(out.value().bandIdentity(0), before.bandIdentity(0));
  for (int band = 1; band < 4; ++band) EXPECT_EQ(out.value().bandIdentity(band), before.bandIdentity(band));
}

// The selection covers document x 0..3. With the piece at x = 2, piece column 1 is document x 3
// and selected, so red inverts to cyan; column 2 is document x 4 and stays red.
TEST(FilterLayer, TheSelectionIsReadAtTheLayersPosition) {
  Fixture f(16, 16);
  f.select(0, 0, 4, 16, 255);  // the left quarter of the document
  // A layer piece 8 px wide whose left edge sits at document x = 2.
  Surface piece = Surface::make(8, 2).value();
  std::vector<std::uint8_t> red(8 * 2 * 4);
  // Sets red and alpha to 255 in every pixel, which gives an opaque red piece.
  for (std::size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
  ASSERT_TRUE(piece.writePixels({0, 0, 8, 2}, red.data()).ok());
  auto out = filterLayer(*f.doc, PlacedSurface{piece, 2, 0}, kInvert);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(pixel(out.value(), 1, 0), (std::array<int, 4>{0, 255, 255, 255}));  // document x = 3
  EXPECT_EQ(pixel(out.value(), 2, 0), (std::array<int, 4>{255, 0, 0, 255}));    // document x = 4
}

// An opaque 4 × 4 dot at 6..9 on transparency. The blur must spread alpha when free, but with
// alpha locked every alpha byte must equal the input's.
TEST(FilterLayer, ALockedTransparencyKeepsEveryAlpha) {
  Fixture f(16, 16);
  Surface dot = Surface::make(16, 16).value();
  std::vector<std::uint8_t> px(16 * 16 * 4, 0);
  for (int y = 6; y < 10; ++y)
    for (int x = 6; x < 10; ++x) px[(y * 16 + x) * 4 + 3] = 255;
  ASSERT_TRUE(dot.writePixels({0, 0, 16, 16}, px.data()).ok());
  // Replaces the surface with runHex's result; a failed run returns its error as the Status and
  // leaves s as it was.
  const PixelFunction blur = [](Surface& s, const Rect&) {
    auto out = runHex(s, "blur", Value::object(), 1);
    if (!out.ok()) return Status::failure(out.error());
    s = std::move(out.value());
    return Status{};
  };
  auto free = filterLayer(*f.doc, PlacedSurface{dot, 0, 0}, blur);
  auto locked = filterLayer(*f.doc, PlacedSurface{dot, 0, 0}, blur, true);
  ASSERT_TRUE(free.ok() && locked.ok());
  // (4, 8) is two columns left of the dot, so any alpha there came from the blur.
  EXPECT_GT(pixel(free.value(), 4, 8)[3], 0);  // the blur spread beyond the dot
  std::vector<std::uint8_t> alphas, kept;
  const auto all = readAll(locked.value());
  // Starting at byte 3 and stepping by 4 takes only the alpha bytes of the result and of the
  // input.
  for (std::size_t i = 3; i < all.size(); i += 4) alphas.push_back(all[i]), kept.push_back(px[i]);
  EXPECT_EQ(alphas, kept);
}

// Each case sets up a state that cannot be changed. All three entry points must give the same
// message, and none may add a history step.
TEST(AdjTarget, RefusesWhatCannotBeChangedWithItsMessage) {
  struct Case {
    const char* what;
    void (*arrange)(Fixture&);
    const char* message;
  };
  const Case cases[] = {
      {"no active layer", [](Fixture& f) { f.doc->active.reset(); }, "Choose a picture veil first."},
      {"a group",
       [](Fixture& f) {
         // A group made active: it has no pixels to filter, so it gets the same message as having
         // no active layer.
         Layer g = newLayer(f.app, LayerKind::Group);
         f.doc->active = g.id;
         f.doc->root.children.push_back(std::move(g));
       },
       "Choose a picture veil first."},
      {"mask painting", [](Fixture& f) { f.doc->maskEdit = true; },
       "Leave mask painting first (click the picture thumbnail)."},
      {"locked", [](Fixture& f) { f.layer().locks.all = true; }, "That veil is locked."},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.arrange(f);
    EXPECT_EQ(adjTarget(f.app, *f.doc).error(), c.message) << c.what;
    EXPECT_EQ(openFilterSession(f.app, *f.doc).error(), c.message) << c.what;
    AdjValues v;
    v.invert = true;
    EXPECT_EQ(quickElixir(f.app, *f.doc, f.events, v, "Mirror Realm", f.now()).error(), c.message) << c.what;
    // Still only the "Opened" step: each refusal happened before anything was recorded.
    EXPECT_EQ(f.steps(), 1u) << c.what;
  }
}

// A fill layer above the background, made active.
Layer& addFillLayer(Fixture& f) {
  // The fill has no pixels of its own. Filtering must either preview over it or turn it into a
  // raster layer first.
  Layer fill = newLayer(f.app, LayerKind::Fill);
  fill.fillSpec = FillSpec{.color = "#ff0000"};
  f.doc->active = fill.id;
  f.doc->root.children.push_back(std::move(fill));
  return f.doc->root.children.back();
}

// A preview over a red fill shows cyan in the composite. endPreview must bring the red back, keep
// the layer a Fill and record nothing.
TEST(FilterPreview, ACancelledPreviewLeavesAFillLayerAndNoStep) {
  Fixture f;
  Layer& fill = addFillLayer(f);
  auto session = openFilterSession(f.app, *f.doc);
  ASSERT_TRUE(session.ok()) << session.error();
  AdjValues v;
  v.invert = true;
  ASSERT_TRUE(previewFilter(*f.doc, f.events, session.value(), adjustment(v)).ok());
  ASSERT_TRUE(fill.preview);
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  EXPECT_EQ(pixel(*currentComposite(f.app, *f.doc).value(), 3, 3), (std::array<int, 4>{0, 255, 255, 255}));

  endPreview(*f.doc, f.events, session.value());
  EXPECT_FALSE(fill.preview);
  EXPECT_EQ(fill.type, LayerKind::Fill);
  EXPECT_EQ(f.steps(), 1u);
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  EXPECT_EQ(pixel(*currentComposite(f.app, *f.doc).value(), 3, 3), (std::array<int, 4>{255, 0, 0, 255}));
}

// "Poured" makes two steps, and quickElixir adds a third labelled "Mirror Realm" with icon "fx".
// That one step covers both turning the fill into pixels and inverting it, so a single undo brings
// the Fill back.
TEST(FilterApply, TurnsAFillLayerIntoPixelsInOneStepThatUndoes) {
  Fixture f;
  addFillLayer(f);
  pushHistory(*f.doc, f.app.prefs, f.events, "Poured", "layer", f.now());
  AdjValues v;
  v.invert = true;
  auto done = quickElixir(f.app, *f.doc, f.events, v, "Mirror Realm", f.now());
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done.value(), "Turned that veil into pixels so it can be changed.");
  Layer& layer = f.doc->root.children.back();
  EXPECT_EQ(layer.type, LayerKind::Raster);
  EXPECT_EQ(pixel(*layer.canvas, 3, 3), (std::array<int, 4>{0, 255, 255, 255}));
  ASSERT_EQ(f.steps(), 3u);
  EXPECT_EQ(f.doc->history.back().label, "Mirror Realm");
  EXPECT_EQ(f.doc->history.back().icon, "fx");
  ASSERT_TRUE(undo(*f.doc, f.events));
  EXPECT_EQ(f.doc->root.children.back().type, LayerKind::Fill);
}

// Both calls must succeed yet leave one step: the neutral AdjValues changes nothing, and blurring
// a flat black picture gives the same bytes.
TEST(FilterApply, NoChangeRecordsNoStep) {
  Fixture f;
  AdjValues neutral;
  ASSERT_TRUE(quickElixir(f.app, *f.doc, f.events, neutral, "Chromatic Brew", f.now()).ok());
  // A filter that changes nothing on this picture: a blur of one flat colour.
  const PixelFunction blur = [](Surface& s, const Rect&) {
    auto out = runHex(s, "blur", Value::object(), 1);
    if (!out.ok()) return Status::failure(out.error());
    s = std::move(out.value());
    return Status{};
  };
  ASSERT_TRUE(applyToLayer(f.app, *f.doc, f.events, blur, "Mist", f.now()).ok());
  EXPECT_EQ(f.steps(), 1u);
}

// The function's own message comes back unchanged, and the fill is not turned into pixels when the
// function fails.
TEST(FilterApply, AFailingFunctionChangesNothing) {
  Fixture f;
  Layer& fill = addFillLayer(f);
  const PixelFunction failing = [](Surface&, const Rect&) { return Status::failure("There is not enough memory."); };
  EXPECT_EQ(applyToLayer(f.app, *f.doc, f.events, failing, "Mist", f.now()).error(), "There is not enough memory.");
  EXPECT_EQ(fill.type, LayerKind::Fill);
  EXPECT_EQ(f.steps(), 1u);
}

// A red square on transparency in a layer piece that sits at (8, 4) in the picture.
Layer& addPiece(Fixture& f, bool lockedAlpha) {
  // A 24 × 20 canvas with a red square in columns 6..17 and rows 6..13. Placed at (8, 4), the
  // square covers document x 14..25 and y 10..17.
  Layer piece = newLayer(f.app, LayerKind::Raster);
  piece.canvas = Surface::make(24, 20).value();
  std::vector<std::uint8_t> px(24 * 20 * 4, 0);
  for (int y = 6; y < 14; ++y)
    for (int x = 6; x < 18; ++x) px[(y * 24 + x) * 4] = 255, px[(y * 24 + x) * 4 + 3] = 255;
  EXPECT_TRUE(piece.canvas->writePixels({0, 0, 24, 20}, px.data()).ok());
  piece.x = 8, piece.y = 4;
  piece.alphaLock = lockedAlpha;
  f.doc->active = piece.id;
  f.doc->root.children.push_back(std::move(piece));
  return f.doc->root.children.back();
}

// For each combination, the preview's bytes must equal what applying then writes, and applying
// must drop the preview.
TEST(FilterPreview, ShowsExactlyWhatApplyingGives) {
  struct Case {
    const char* what;
    bool lockedAlpha;
    bool selection;
    PixelFunction fn;
  };
  Value mist = Value::object();
  // A blur radius of 3 spreads well past the square's edges, so the alpha lock and the selection
  // edge both matter.
  mist.set("r", 3.0);
  const PixelFunction blur = [mist](Surface& s, const Rect&) {
    auto out = runHex(s, "blur", mist, 1);
    if (!out.ok()) return Status::failure(out.error());
    s = std::move(out.value());
    return Status{};
  };
  AdjValues dusk;
  dusk.vignette = 80, dusk.hue = 40, dusk.bright = -20;
  const Case cases[] = {
      {"a blur on locked transparency", true, false, blur},
      {"a blur within a soft selection", false, true, blur},
      {"a blur on locked transparency within a soft selection", true, true, blur},
      {"a vignette on a piece of the picture", false, false, adjustment(dusk)},
  };
  for (const Case& c : cases) {
    Fixture f(40, 30);
    Layer& piece = addPiece(f, c.lockedAlpha);
    // Covers document x 10..23 and y 8..17 at strength 160, which overlaps only part of the square
    // (x 14..25).
    if (c.selection) f.select(10, 8, 14, 10, 160);
    auto session = openFilterSession(f.app, *f.doc);
    ASSERT_TRUE(session.ok()) << session.error();
    ASSERT_TRUE(previewFilter(*f.doc, f.events, session.value(), c.fn).ok()) << c.what;
    // Copied before applying, because applyToLayer clears piece.preview.
    const auto previewed = readAll(piece.preview->canvas);
    ASSERT_TRUE(applyToLayer(f.app, *f.doc, f.events, c.fn, "Changed", f.now()).ok()) << c.what;
    EXPECT_FALSE(piece.preview) << c.what;
    EXPECT_EQ(readAll(*piece.canvas), previewed) << c.what;
    // Piece (3, 10) is document (11, 14), left of the square; with alpha locked the blur must not
    // give it any alpha.
    if (c.lockedAlpha) EXPECT_EQ(pixel(*piece.canvas, 3, 10)[3], 0) << c.what;  // beyond the square
  }
}

// confirmChange may keep the preview only while the confirmed request, the history, the selection
// and the shown preview all still match. Otherwise it runs the function again. In both cases the
// canvas must equal a fresh computation.
TEST(FilterConfirm, KeepsThePreviewOnlyWhenItShowsThisChangeOnTheDocumentAsItIs) {
  struct Case {
    const char* what;
    void (*between)(Fixture&, FilterSession&);  // what happens after the preview, before confirming
    const char* confirmed;                       // the request confirmed
    bool kept;
  };
  const Case cases[] = {
      {"the same change", [](Fixture&, FilterSession&) {}, "invert", true},
      {"other settings", [](Fixture&, FilterSession&) {}, "other", false},
      {"a step pushed since",
       [](Fixture& f, FilterSession&) { pushHistory(*f.doc, f.app.prefs, f.events, "Stroke", "brush", f.now()); },
       "invert", false},
      {"another selection", [](Fixture& f, FilterSession&) { f.select(0, 0, 30, 30, 255); }, "invert", false},
      {"the preview dropped", [](Fixture& f, FilterSession& s) { endPreview(*f.doc, f.events, s); }, "invert",
       false},
  };
  for (const Case& c : cases) {
    Fixture f(40, 30);
    Layer& piece = addPiece(f, false);
    f.select(10, 8, 14, 10, 160);
    int runs = 0;
    AdjValues v;
    v.invert = true;
    // Counts its calls through runs and passes the picture rectangle to applyAdjust, so effects
    // measured over the picture stay correct on a piece.
    const PixelFunction invert = [&runs, v](Surface& s, const Rect& picture) {
      ++runs;
      return applyAdjust(s, v, picture);
    };
    auto session = openFilterSession(f.app, *f.doc);
    ASSERT_TRUE(session.ok());
    // The request value stored with the preview; confirming with a different value ("other") must
    // not reuse it.
    ASSERT_TRUE(previewFilter(*f.doc, f.events, session.value(), invert, Value("invert")).ok());
    c.between(f, session.value());
    // What computing the change now gives.
    auto expected = filterLayer(*f.doc, PlacedSurface{*piece.canvas, piece.x, piece.y}, invert);
    ASSERT_TRUE(expected.ok());
    runs = 0;
    auto done = confirmChange(f.app, *f.doc, f.events, session.value(), Value(c.confirmed), invert, "Mirror Realm",
                              f.now());
    ASSERT_TRUE(done.ok()) << c.what << ": " << done.error();
    // No new run means the preview's pixels were kept; at least one run means they were
    // recomputed.
    EXPECT_EQ(runs == 0, c.kept) << c.what;
    EXPECT_FALSE(piece.preview) << c.what;
    EXPECT_FALSE(session.value().shown) << c.what;
    EXPECT_EQ(readAll(*piece.canvas), readAll(expected.value())) << c.what;
    EXPECT_EQ(f.doc->history.back().label, "Mirror Realm") << c.what;
  }
}

// With a 200 × 200 picture and a 100 × 100 piece at the origin, piece pixel (99, 99) touches the
// picture centre and keeps full white, while (0, 0) is the picture corner and darkens below 80.
TEST(Vignette, IsMeasuredOverThePictureNotTheLayerPiece) {
  // A white piece covering the top-left quarter of the picture: the picture's centre is the
  // piece's bottom-right corner, and stays bright; the picture's corner darkens.
  Fixture f(200, 200, "transparent");
  Layer piece = newLayer(f.app, LayerKind::Raster);
  piece.canvas = Surface::make(100, 100).value();
  std::vector<std::uint8_t> white(100 * 100 * 4, 255);
  ASSERT_TRUE(piece.canvas->writePixels({0, 0, 100, 100}, white.data()).ok());
  f.doc->active = piece.id;
  f.doc->root.children.push_back(std::move(piece));
  AdjValues v;
  v.vignette = 100;
  ASSERT_TRUE(quickElixir(f.app, *f.doc, f.events, v, "Shadowed Corners", f.now()).ok());
  const Surface& shown = *f.doc->root.children.back().canvas;
  EXPECT_EQ(pixel(shown, 99, 99)[0], 255);
  EXPECT_LT(pixel(shown, 0, 0)[0], 80);
}

TEST(FilterApply, ALayerWithoutPixelsIsRefusedWithAMessage) {
  Fixture f;
  Layer empty = newLayer(f.app, LayerKind::Raster);
  // With the canvas reset the layer is still Raster but has no surface, and both entry points
  // refuse it with the same message.
  empty.canvas.reset();
  f.doc->active = empty.id;
  f.doc->root.children.push_back(std::move(empty));
  AdjValues v;
  v.invert = true;
  EXPECT_EQ(quickElixir(f.app, *f.doc, f.events, v, "Mirror Realm", f.now()).error(),
            "That veil has no pixels to change yet.");
  EXPECT_EQ(openFilterSession(f.app, *f.doc).error(), "That veil has no pixels to change yet.");
}

}  // namespace
}  // namespace kindra
