/*
 * Tests the selection model: turning alpha masks into selection records, combining shapes under
 * each mode, the whole-selection commands, picking colour regions, the outline path, and round
 * trips through undo, redo and saved projects. Each test builds a Fixture, which makes a document
 * with an opening history step and drains the event queue, so later checks see only what the call
 * under test emits. Selections are read through byte 3 of each RGBA mask pixel. Alpha 4 is the
 * lowest value that counts as selected. The helpers below read pixels, paint layers, build soft
 * masks and count outline ends for the assertions.
 */
#include "model/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "base/blur.h"
#include "files/project.h"
#include "model/composite.h"
#include "model/history.h"
#include "model/tree.h"
#include "raster/blur_canvas.h"
#include "raster/bounds.h"
#include "support/pixels.h"

namespace kindra {
namespace {

using test::readAll;

// NaN and infinity feed the cases where shape, feather and grow calls must refuse or ignore a
// value that is not a finite number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Holds the app, event queue and document for one test. clock is advanced by 10 on every now()
// call, so each recorded step gets a later time than the one before.
struct Fixture {
  App app;
  EventQueue events;
  std::unique_ptr<Document> doc;
  double clock = 0;

  // Defaults to a 20×20 white document. The "Opened" step pushed here is why labels() starts with
  // it and why history sizes in the tests count one step before any selection.
  explicit Fixture(int w = 20, int h = 20, const char* bg = "#ffffff") {
    NewDocOptions o;
    o.w = w, o.h = h, o.bg = bg;
    doc = newDoc(app, o).value();
    pushHistory(*doc, app.prefs, events, "Opened", "open", clock += 10);
    // Draining here keeps the opening step's events out of the queue, so tests can compare drained
    // events or call empty() against their own calls only.
    events.drain();
  }
  double now() { return clock += 10; }
  Layer& layer(int i = 0) { return doc->root.children[std::size_t(i)]; }
  // Reads byte 3 (alpha) of the RGBA pixel at (x, y) in the current selection's mask; the
  // selection must exist.
  int alpha(int x, int y) const { return doc->sel->mask->row(y)[x * 4 + 3]; }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const Step& s : doc->history) out.push_back(s.label);
    return out;
  }
  // A selection made straight from a row of alphas per document row (no history step).
  void select(const std::vector<std::uint8_t>& alpha) {
    // alpha needs one entry per document pixel, row after row, placed at offset (0, 0).
    // SelLabel::noStep() stores the selection without a history step, so tests can set a starting
    // selection without changing the step counts they measure afterwards.
    auto mask = selFromAlphaArray(*doc, alpha, doc->w, doc->h, 0, 0);
    ASSERT_TRUE(mask.ok()) << mask.error();
    setSel(app, *doc, events, makeSel(*doc, std::move(mask).value()).value(), SelLabel::noStep(), now());
    events.drain();
  }
};

// Returns the alpha of every pixel in row y, left to right, as ints so vectors compare and print
// plainly.
std::vector<int> alphaRow(const Surface& s, int y) {
  std::vector<int> out;
  for (int x = 0; x < s.width(); ++x) out.push_back(s.row(y)[x * 4 + 3]);
  return out;
}

// Paints an opaque rectangle into a layer's surface (layer coordinates).
void paint(Layer& layer, int x, int y, int w, int h, std::array<std::uint8_t, 4> rgba) {
  // Gets a writable surface for the layer through cow; ASSERT_NE returns from this void helper
  // when it is null.
  Surface* s = cow(layer);
  ASSERT_NE(s, nullptr);
  std::vector<std::uint8_t> px;
  // Builds w·h copies of the colour in row-major order, matching the rectangle handed to
  // writePixels.
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), rgba.begin(), rgba.end());
  ASSERT_TRUE(s->writePixels({x, y, w, h}, px.data()).ok());
}

// ---- the record ----

TEST(Selection, NothingAboveAlphaThreeIsNoSelection) {
  // Walks the threshold: a single pixel of alpha 0 or 3 leaves the record empty (false), while 4
  // or 255 makes one.
  for (const auto& [peak, selected] : {std::pair{0, false}, {3, false}, {4, true}, {255, true}}) {
    Fixture f(8, 8);
    Surface mask = emptyMask(*f.doc).value();
    const std::uint8_t px[4] = {255, 255, 255, std::uint8_t(peak)};
    ASSERT_TRUE(mask.writePixels({2, 3, 1, 1}, px).ok());
    // makeSel succeeds either way; only the truth of the result changes with the peak.
    auto sel = makeSel(*f.doc, mask);
    ASSERT_TRUE(sel.ok());
    EXPECT_EQ(bool(sel.value()), selected) << peak;
  }
}

TEST(Selection, BoundsCountOnlyPixelsAboveAlphaThree) {
  Fixture f(8, 8);
  Surface mask = emptyMask(*f.doc).value();
  // One alpha-3 pixel at (0, 0) and two alpha-4 pixels at (5, 6) and (6, 6); only the latter two
  // may count towards the bounds.
  const std::uint8_t faint[4] = {255, 255, 255, 3}, held[8] = {255, 255, 255, 4, 255, 255, 255, 4};
  ASSERT_TRUE(mask.writePixels({0, 0, 1, 1}, faint).ok());
  ASSERT_TRUE(mask.writePixels({5, 6, 2, 1}, held).ok());
  auto sel = makeSel(*f.doc, mask).value();
  EXPECT_EQ(sel->bounds, (Rect{5, 6, 2, 1}));
  // A 7×8 mask on the 8×8 document is refused.
  EXPECT_FALSE(makeSel(*f.doc, Surface::make(7, 8).value()).ok());  // not the document's size
}

// A selection change is drawn on the view's overlay only: one step, the selection event, and
// not a pixel of the composite marked.
TEST(Selection, AChangeRecordsOneWardStepAndLeavesTheCompositeAlone) {
  Fixture f;
  f.doc->needsRender = false;
  f.doc->dirtyRect.reset();
  ASSERT_TRUE(selectAll(f.app, *f.doc, f.events, f.now()).ok());
  // The expected order is the selection event, then history, then layers.
  EXPECT_EQ(f.events.drain(), (std::vector<EngineEvent>{
                                  {"selection", f.doc->id}, {"history", f.doc->id}, {"layers", f.doc->id}}));
  EXPECT_FALSE(f.doc->needsRender);
  EXPECT_EQ(f.doc->history.back().label, "Ward the whole scroll");
  EXPECT_EQ(f.doc->history.back().icon, "ward");
  // The step stores the same shared record as the document, compared by pointer.
  EXPECT_EQ(f.doc->history.back().state.sel, f.doc->sel);

  // No label: the selection is stored and announced, no step.
  setSel(f.app, *f.doc, f.events, nullptr, SelLabel::noStep(), f.now());
  // Storing with noStep still announces the selection, and the history stays at two steps:
  // "Opened" and the select-all.
  EXPECT_EQ(f.events.drain(), (std::vector<EngineEvent>{{"selection", f.doc->id}}));
  EXPECT_EQ(f.doc->history.size(), 2u);
}

// ---- combining ----

// One row of four pixels: the current selection and the shape, each column a case (full on
// full, full on nothing, half on half, nothing on full).
TEST(Selection, EachModeCombinesTheShapeIntoTheSelection) {
  // The four columns give these worked values. Add on 128 and 128 gives 128+128−128·128/255 ≈
  // 191.75 → 192. Sub gives 128·(1−128/255) ≈ 63.75 → 64. Int gives 128·128/255 ≈ 64.25 → 64. Full
  // and nothing combine to 255 under Add, 0 under Int, and 255 under Sub when the current pixel is
  // full.
  const std::vector<std::uint8_t> current = {255, 255, 128, 0}, shape = {0, 255, 128, 255};
  struct Case {
    SelMode mode;
    std::vector<int> withSelection;  // empty: no selection left
    std::vector<int> withoutSelection;
  };
  const std::vector<int> asShape = {0, 255, 128, 255};
  for (const Case& c : {
           Case{SelMode::New, asShape, asShape},
           Case{SelMode::Add, {255, 255, 192, 255}, asShape},
           Case{SelMode::Sub, {255, 0, 64, 0}, {}},
           Case{SelMode::Int, {0, 255, 64, 0}, {}},
       }) {
    // Each mode runs once on the current selection and once on a bare document, each time with a
    // fresh Fixture so steps and selections never carry over.
    for (const bool had : {true, false}) {
      Fixture f(4, 1);
      if (had) f.select(current);
      const std::size_t steps = f.doc->history.size();
      auto mask = selFromAlphaArray(*f.doc, shape, 4, 1, 0, 0).value();
      ASSERT_TRUE(combineSel(f.app, *f.doc, f.events, mask, c.mode, f.now()).ok());
      const std::vector<int>& want = had ? c.withSelection : c.withoutSelection;
      // Every combine adds exactly one step, even when the result is empty; that step is labelled
      // "Ward lifted" instead of "Ward cast".
      ASSERT_EQ(f.doc->history.size(), steps + 1);
      EXPECT_EQ(f.doc->history.back().label, want.empty() ? "Ward lifted" : "Ward cast");
      if (want.empty()) {
        EXPECT_FALSE(f.doc->sel) << int(c.mode) << had;
      } else {
        ASSERT_TRUE(f.doc->sel) << int(c.mode) << had;
        EXPECT_EQ(alphaRow(*f.doc->sel->mask, 0), want) << int(c.mode) << had;
      }
    }
  }
}

TEST(Selection, ShapesAreFilledExactlyAndRefuseWhatIsNotANumber) {
  Fixture f(12, 12);
  // Negative sizes are normalised: x 10−6 = 4, y 9−4 = 5, giving a 6×4 rectangle whose first
  // column is 4, so column 3 stays unselected.
  ASSERT_TRUE(rectSel(f.app, *f.doc, f.events, Rect{10, 9, -6, -4}, SelMode::New, 0, f.now()).ok());
  EXPECT_EQ(f.doc->sel->bounds, (Rect{4, 5, 6, 4}));  // a rectangle drawn up and to the left
  EXPECT_EQ(f.alpha(4, 5), 255);
  EXPECT_EQ(f.alpha(3, 5), 0);

  // The ellipse is inscribed in the 12×6 rectangle; its centre (6, 3) must be fully selected.
  ASSERT_TRUE(ellipseSel(f.app, *f.doc, f.events, Rect{0, 0, 12, 6}, SelMode::New, 0, f.now()).ok());
  EXPECT_EQ(f.doc->sel->bounds, (Rect{0, 0, 12, 6}));
  EXPECT_EQ(f.alpha(6, 3), 255);
  EXPECT_LT(f.alpha(0, 0), 4);  // the rectangle's corner is outside the inscribed ellipse

  // An outline going round twice still encloses its inside (non-zero rule, where even-odd would
  // leave it empty); fewer than three points do nothing.
  const std::vector<Point> twice = {{2, 2}, {10, 2}, {10, 10}, {2, 10}, {2, 2}, {10, 2}, {10, 10}, {2, 10}};
  // Eight points trace the square from (2, 2) to (10, 10) twice. Bounds {2, 2, 8, 8} and a full
  // centre show that the doubled winding still fills the inside.
  ASSERT_TRUE(polySel(f.app, *f.doc, f.events, twice, SelMode::New, 0, f.now()).ok());
  EXPECT_EQ(f.doc->sel->bounds, (Rect{2, 2, 8, 8}));
  EXPECT_EQ(f.alpha(6, 6), 255);
  const std::size_t steps = f.doc->history.size();
  // Two points succeed without adding a step, which the size check on the next line proves.
  ASSERT_TRUE(polySel(f.app, *f.doc, f.events, std::vector<Point>{{0, 0}, {5, 5}}, SelMode::New, 0, f.now()).ok());
  EXPECT_EQ(f.doc->history.size(), steps);

  // A huge but finite ellipse is clamped, not flattened into millions of points.
  ASSERT_TRUE(ellipseSel(f.app, *f.doc, f.events, Rect{-1e300, -1e300, 2e300, 2e300}, SelMode::New, 0, f.now()).ok());
  // The ellipse spanning ±1e300 is clamped to the 12×12 document.
  EXPECT_EQ(f.doc->sel->bounds, (Rect{0, 0, 12, 12}));
  // A NaN x or an infinite width fails outright instead of selecting anything.
  for (const Rect bad : {Rect{kNaN, 0, 4, 4}, Rect{0, 0, kInf, 4}})
    EXPECT_FALSE(rectSel(f.app, *f.doc, f.events, bad, SelMode::New, 0, f.now()).ok());
  EXPECT_FALSE(polySel(f.app, *f.doc, f.events, std::vector<Point>{{0, 0}, {kNaN, 5}, {5, 0}}, SelMode::New, 0,
                       f.now())
                   .ok());
  // A list one longer than kMaxPolyPoints is refused even though every point is a default value.
  EXPECT_FALSE(polySel(f.app, *f.doc, f.events, std::vector<Point>(kMaxPolyPoints + 1), SelMode::New, 0, f.now())
                   .ok());
  // None of the refused calls added a step; the one extra step is the huge ellipse.
  EXPECT_EQ(f.doc->history.size(), steps + 1);
}

TEST(Selection, AFeatheredShapeSoftensItsEdgeAndAFaintOneIsNoSelection) {
  Fixture f(40, 40);
  // A feather of 6 on the 20×20 square at (10, 10). The centre stays 255, the edge column 10 lands
  // between 64 and 192, and column 8, two pixels outside, is still above 0.
  ASSERT_TRUE(rectSel(f.app, *f.doc, f.events, Rect{10, 10, 20, 20}, SelMode::New, 6, f.now()).ok());
  EXPECT_EQ(f.alpha(20, 20), 255);
  EXPECT_GT(f.alpha(10, 20), 64);
  EXPECT_LT(f.alpha(10, 20), 192);
  EXPECT_GT(f.alpha(8, 20), 0);  // the softness reaches outside the rectangle

  // One pixel spread by a wide feather never reaches alpha 4.
  ASSERT_TRUE(rectSel(f.app, *f.doc, f.events, Rect{20, 20, 1, 1}, SelMode::New, 40, f.now()).ok());
  // The feathered single pixel leaves no selection, yet the call still records a step labelled
  // "Ward lifted".
  EXPECT_FALSE(f.doc->sel);
  EXPECT_EQ(f.doc->history.back().label, "Ward lifted");
}

// ---- whole-selection commands ----

TEST(Selection, CommandsRecordTheirLabelsAndDoNothingWhenTheyCannot) {
  // A 6×6 document with no selection, so the first three commands have nothing to act on.
  Fixture f(6, 6);
  // Without a selection: lifting, softening and growing do nothing at all.
  ASSERT_TRUE(deselect(f.app, *f.doc, f.events, f.now()).ok());
  ASSERT_TRUE(featherSel(f.app, *f.doc, f.events, 4, f.now()).ok());
  ASSERT_TRUE(growSel(f.app, *f.doc, f.events, 4, f.now()).ok());
  // Not even a selection event is emitted for the three no-op commands.
  EXPECT_TRUE(f.events.empty());

  // Inverting nothing selects everything.
  ASSERT_TRUE(invertSel(f.app, *f.doc, f.events, f.now()).ok());
  // Subtracting columns 1–2 from row 1 down (height 6 clipped at the edge), then inverting, leaves
  // only those two columns selected in row 3.
  EXPECT_EQ(f.doc->sel->bounds, (Rect{0, 0, 6, 6}));
  ASSERT_TRUE(rectSel(f.app, *f.doc, f.events, Rect{1, 1, 2, 6}, SelMode::Sub, 0, f.now()).ok());
  ASSERT_TRUE(invertSel(f.app, *f.doc, f.events, f.now()).ok());
  EXPECT_EQ(alphaRow(*f.doc->sel->mask, 3), (std::vector<int>{0, 255, 255, 0, 0, 0}));
  // No softness, or a radius that rounds to 0, changes nothing.
  for (const double r : {0.0, -1.0, kNaN}) ASSERT_TRUE(featherSel(f.app, *f.doc, f.events, r, f.now()).ok());
  // Grow radii 0.4 and −0.4 round to 0 and, like 0 and NaN, add no step. The list of labels below
  // contains none of these calls.
  for (const double r : {0.0, 0.4, -0.4, kNaN}) ASSERT_TRUE(growSel(f.app, *f.doc, f.events, r, f.now()).ok());
  ASSERT_TRUE(featherSel(f.app, *f.doc, f.events, 2, f.now()).ok());
  ASSERT_TRUE(deselect(f.app, *f.doc, f.events, f.now()).ok());
  ASSERT_TRUE(selectAll(f.app, *f.doc, f.events, f.now()).ok());
  // Step by step: invert, the Sub rectangle ("Ward cast"), the second invert, feather 2, deselect,
  // select-all.
  EXPECT_EQ(f.labels(), (std::vector<std::string>{"Opened", "Ward turned inside out", "Ward cast",
                                                   "Ward turned inside out", "Ward softened", "Ward lifted",
                                                   "Ward the whole scroll"}));
}

TEST(Selection, GrowingAHardSquareByOneSelectsTheRingWhereTheAverageReachesForty) {
  Fixture f;
  // A hard 10×10 square. Growing by 1 averages each 3×3 neighbourhood, ramps the average as
  // avg·255/40 clamped to 255, and keeps the larger of that and the old alpha.
  ASSERT_TRUE(rectSel(f.app, *f.doc, f.events, Rect{5, 5, 10, 10}, SelMode::New, 0, f.now()).ok());
  ASSERT_TRUE(growSel(f.app, *f.doc, f.events, 1, f.now()).ok());
  EXPECT_EQ(f.doc->history.back().label, "Ward grown");
  // One ring added on every side: bounds grow from {5, 5, 10, 10} to {4, 4, 12, 12}.
  EXPECT_EQ(f.doc->sel->bounds, (Rect{4, 4, 12, 12}));
  // Straight edges: 3 of 9 selected averages 85, well past 40.
  for (const auto& [x, y] : {std::pair{4, 9}, {15, 9}, {9, 4}, {9, 15}, {4, 5}, {15, 14}}) EXPECT_EQ(f.alpha(x, y), 255);
  // Diagonal corners: 1 of 9 averages 28.3, ramped to 28.3 · 255/40 ≈ 180.
  for (const auto& [x, y] : {std::pair{4, 4}, {15, 4}, {4, 15}, {15, 15}}) EXPECT_NEAR(f.alpha(x, y), 180, 1);
  // Column 3 is two pixels out; its 3×3 neighbourhood holds no selected pixel, so it stays 0.
  EXPECT_EQ(f.alpha(3, 9), 0);
  EXPECT_EQ(f.alpha(9, 9), 255);
}

TEST(Selection, ShrinkingKeepsOnlyWhollySelectedNeighbourhoods) {
  {
    Fixture f;
    // Shrinking ramps the 3×3 average as (avg−215)·255/40 and keeps the smaller value. In the 3×3
    // square only the centre sees a full neighbourhood: (255−215)·255/40 = 255. An edge pixel sees
    // 6 of 9 selected, an average of 170, which ramps below 0 and clamps to 0.
    ASSERT_TRUE(rectSel(f.app, *f.doc, f.events, Rect{5, 5, 3, 3}, SelMode::New, 0, f.now()).ok());
    ASSERT_TRUE(growSel(f.app, *f.doc, f.events, -1, f.now()).ok());
    EXPECT_EQ(f.doc->history.back().label, "Ward shrunk");
    EXPECT_EQ(f.doc->sel->bounds, (Rect{6, 6, 1, 1}));
    EXPECT_EQ(f.alpha(6, 6), 255);
  }
  {
    // The document's edge repeats outwards, so a whole selection stays whole.
    Fixture f(30, 20);
    // Select-all followed by a shrink of 5 on 30×20 must keep every pixel, including rows 0 and
    // 19.
    ASSERT_TRUE(selectAll(f.app, *f.doc, f.events, f.now()).ok());
    ASSERT_TRUE(growSel(f.app, *f.doc, f.events, -5, f.now()).ok());
    ASSERT_TRUE(f.doc->sel);
    EXPECT_EQ(f.doc->sel->bounds, (Rect{0, 0, 30, 20}));
    EXPECT_EQ(alphaRow(*f.doc->sel->mask, 0), std::vector<int>(30, 255));
    EXPECT_EQ(alphaRow(*f.doc->sel->mask, 19), std::vector<int>(30, 255));
  }
}

// A soft, irregular mask: blobs of every strength, faint tails (alpha 1…3) included.
std::vector<std::uint8_t> blobs(int w, int h, unsigned seed) {
  // Starts all zero; six blobs are stamped in and overlaps keep the stronger value.
  std::vector<std::uint8_t> a(std::size_t(w) * h, 0);
  for (int i = 0; i < 6; ++i) {
    // A linear congruential step on seed, so each blob gets its own centre and a radius r of 2 to
    // 8 from different bits of the new value.
    seed = seed * 1103515245u + 12345u;
    const int cx = int(seed % unsigned(w)), cy = int((seed >> 8) % unsigned(h)), r = 2 + int((seed >> 16) % 7u);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double d = std::hypot(x - cx, y - cy);
        // Inside r the value is 255. The next 4 pixels ramp down linearly; for example d = r+2
        // gives 255·2/4 = 127. The next 2 pixels get alpha 2, a tail below the selection
        // threshold. Everything farther is 0.
        const int v = d < r ? 255 : d < r + 4 ? int(255 * (r + 4 - d) / 4) : d < r + 6 ? 2 : 0;
        a[std::size_t(y) * w + x] = std::uint8_t(std::max<int>(a[std::size_t(y) * w + x], v));
      }
  }
  return a;
}

// Growing and feathering work only within reach of the selected pixels; the result must be the
// whole document's, computed here from the formula over every pixel.
TEST(Selection, GrowAndFeatherNearTheSelectionEqualTheWholeDocumentsResult) {
  const int w = 70, h = 150;  // three bands of rows
  for (const unsigned seed : {1u, 2u, 3u}) {
    const std::vector<std::uint8_t> mask = blobs(w, h, seed);
    // plane is the mask as floats for the reference blurs; box receives the box-blurred copy.
    std::vector<float> plane(mask.begin(), mask.end()), box(plane.size());
    for (const double r : {1.0, 4.0, -2.0, -6.0}) {
      Fixture f(w, h);
      f.select(mask);
      // The reference box blur runs over the whole plane with radius |r|, the same reach for
      // growing and shrinking.
      ASSERT_TRUE(boxBlur1(plane.data(), w, h, std::abs(r), box.data()).ok());
      ASSERT_TRUE(growSel(f.app, *f.doc, f.events, r, f.now()).ok());
      ASSERT_TRUE(f.doc->sel);
      int differing = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::size_t i = std::size_t(y) * w + x;
          const double b = box[i];
          // These are the same ramps the grow and shrink tests above rely on. For a shrink, b =
          // 235 gives 20·255/40 = 127.5, which rounds to 128 after the +0.5; any b up to 215 gives
          // 0.
          const double ramp = r > 0 ? b * 255 / 40 : (b - 215) * 255 / 40;
          const int v = int(std::clamp(ramp, 0.0, 255.0) + 0.5);
          // Growing can only raise a pixel and shrinking can only lower it, hence max and min
          // against the original alpha.
          const int want = r > 0 ? std::max<int>(mask[i], v) : std::min<int>(mask[i], v);
          differing += f.alpha(x, y) != want;
        }
      EXPECT_EQ(differing, 0) << "seed " << seed << " r " << r;
    }
    for (const double r : {3.0, 12.0, 40.0}) {
      Fixture f(w, h);
      f.select(mask);
      // Feathering the whole mask directly gives the byte-for-byte reference for featherSel.
      const Surface whole = featherMask(*f.doc->sel->mask, r).value();
      std::vector<float> expected(plane);
      // The float reference is a Gaussian with sigma r/2, rounded below: 255 and above clamp to
      // 255, positive values round to nearest, and the rest is 0.
      ASSERT_TRUE(gauss1(expected.data(), w, h, r / 2).ok());
      ASSERT_TRUE(featherSel(f.app, *f.doc, f.events, r, f.now()).ok());
      ASSERT_TRUE(f.doc->sel);
      EXPECT_EQ(readAll(*f.doc->sel->mask), readAll(whole)) << "seed " << seed << " r " << r;
      int differing = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const float v = expected[std::size_t(y) * w + x];
          differing += f.alpha(x, y) != (v >= 255 ? 255 : v > 0 ? int(v + 0.5) : 0);
        }
      EXPECT_EQ(differing, 0) << "seed " << seed << " r " << r;
    }
  }
}

// Feathering blurs alpha only; up to sigma 8 blurCanvas blurs at full size, and the alpha of
// the two must agree exactly.
TEST(Selection, FeatheringMatchesTheCanvasBlurOnAlpha) {
  Fixture f(64, 48);
  f.select(blobs(64, 48, 7));
  // Feather radii 1, 5 and 16 mean sigmas of 0.5, 2.5 and 8, all within the range the comment
  // above names.
  for (const double r : {1.0, 5.0, 16.0}) {
    const Surface ours = featherMask(*f.doc->sel->mask, r).value();
    // blurCanvas is given sigma r/2, the same sigma featherMask is checked against in the previous
    // test.
    const Surface canvas = blurCanvas(*f.doc->sel->mask, r / 2).value();
    // Only alpha is compared; colour bytes may differ between the two.
    for (int y = 0; y < 48; ++y) EXPECT_EQ(alphaRow(ours, y), alphaRow(canvas, y)) << r << " row " << y;
  }
}

// Adding a shape copies only the bands of rows it covers; the rest stay shared with the record
// before, which is what keeps a history of selections small.
TEST(Selection, AddingAShapeSharesTheUntouchedBandsWithTheStepBefore) {
  // Four bands of rows; select-all is recorded at history[1], after "Opened" at index 0.
  Fixture f(40, 4 * kBandRows);
  ASSERT_TRUE(selectAll(f.app, *f.doc, f.events, f.now()).ok());
  // The subtracted rectangle starts 3 rows into band 2.
  ASSERT_TRUE(rectSel(f.app, *f.doc, f.events, Rect{5, 2 * kBandRows + 3, 10, 10}, SelMode::Sub, 0, f.now()).ok());
  const Surface& before = *f.doc->history[1].state.sel->mask;
  const Surface& after = *f.doc->sel->mask;
  for (int band = 0; band < 4; ++band)
    EXPECT_EQ(after.bandIdentity(band) == before.bandIdentity(band), band != 2) << band;
}

TEST(Selection, FromALayerFollowsItsMaskAndPosition) {
  // A transparent 12×8 document whose only layer is a 6×4 canvas at (3, 2), so the layer covers
  // document columns 3–8 and rows 2–5.
  Fixture f(12, 8, "transparent");
  Layer& l = f.layer();
  l.canvas = Surface::make(6, 4).value();
  l.x = 3, l.y = 2;
  paint(l, 0, 0, 6, 4, {10, 20, 30, 200});
  Mask m = newMask(*f.doc, MaskStart::RevealAll).value();
  const std::vector<std::uint8_t> hidden(6 * 8 * 4, 0);
  // The mask is cleared over columns 0–5 of all 8 rows. That leaves only columns 6–8 of the
  // painted area, giving bounds {6, 2, 3, 4}.
  ASSERT_TRUE(m.canvas->writePixels({0, 0, 6, 8}, hidden.data()).ok());  // hides the document's left half
  l.mask = m;
  ASSERT_TRUE(selFromLayer(f.app, *f.doc, f.events, l, SelMode::New, f.now()).ok());
  EXPECT_EQ(f.doc->history.back().label, "Ward cast");
  ASSERT_TRUE(f.doc->sel);
  EXPECT_EQ(f.doc->sel->bounds, (Rect{6, 2, 3, 4}));
  EXPECT_EQ(alphaRow(*f.doc->sel->mask, 3), (std::vector<int>{0, 0, 0, 0, 0, 0, 200, 200, 200, 0, 0, 0}));
  // Row 1 is above the layer, so it is empty.
  EXPECT_EQ(alphaRow(*f.doc->sel->mask, 1), std::vector<int>(12, 0));
  const std::uint8_t* px = f.doc->sel->mask->row(3) + 6 * 4;
  EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{255, 255, 255, 200}));  // white, keeping alpha

  // Subtracting the layer's shape from the whole document leaves the rest.
  ASSERT_TRUE(selectAll(f.app, *f.doc, f.events, f.now()).ok());
  ASSERT_TRUE(selFromLayer(f.app, *f.doc, f.events, l, SelMode::Sub, f.now()).ok());
  // Sub on a full selection: 255·(1−200/255) = 55 where the layer shows, and 255 everywhere else.
  EXPECT_EQ(alphaRow(*f.doc->sel->mask, 3), (std::vector<int>{255, 255, 255, 255, 255, 255, 55, 55, 55, 255, 255, 255}));
}

TEST(Selection, AnAlphaPlaneLandsAtItsOffsetAndIsCutAtTheDocument) {
  Fixture f(4, 3);
  const std::vector<std::uint8_t> plane = {1, 2, 3, 4, 5, 6};
  // A 3×2 plane at offset (2, −1). Its first row (1, 2, 3) falls above the document. The second
  // lands on row 0 at columns 2–3 as 4, 5, with 6 cut off at column 4. Row 1 gets nothing.
  const Surface mask = selFromAlphaArray(*f.doc, plane, 3, 2, 2, -1).value();
  EXPECT_EQ(alphaRow(mask, 0), (std::vector<int>{0, 0, 4, 5}));
  EXPECT_EQ(alphaRow(mask, 1), (std::vector<int>{0, 0, 0, 0}));
  // An offset of 1<<30 puts the plane wholly outside and gives an empty row instead of a failure.
  EXPECT_EQ(alphaRow(selFromAlphaArray(*f.doc, plane, 3, 2, 1 << 30, 0).value(), 0), (std::vector<int>{0, 0, 0, 0}));
  // A 3×3 size needs 9 values but the plane holds 6, so the call fails.
  EXPECT_FALSE(selFromAlphaArray(*f.doc, plane, 3, 3, 0, 0).ok());  // shorter than its size
}

// ---- colour regions ----

int selectedCount(const Surface& mask) {
  // Counts only fully selected pixels (alpha 255), not partial ones.
  int n = 0;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) n += mask.row(y)[x * 4 + 3] == 255;
  return n;
}

TEST(Selection, AColourRegionOnAUniformLargeDocumentTakesEverything) {
  // 4000×3000 pixels of one colour; the seed point is fractional and the tolerance is 0.
  Fixture f(4000, 3000, "#6a5acd");
  for (const bool contiguous : {true, false})
    for (const bool all : {true, false}) {
      // For every mix of the contiguous and sample-everything flags, the region must be all
      // 12,000,000 pixels.
      auto region = colorRegion(f.app, *f.doc, 1234.5, 2345.9, 0, contiguous, all, &f.layer());
      ASSERT_TRUE(region.ok()) << region.error();
      ASSERT_TRUE(region.value());
      EXPECT_EQ(selectedCount(*region.value()), 4000 * 3000) << contiguous << all;
    }
}

TEST(Selection, AContiguousRegionStopsAtADiagonalGap) {
  // Two dark squares meeting only at a corner.
  Fixture f(6, 6);
  paint(f.layer(), 0, 0, 3, 3, {0, 0, 0, 255});
  paint(f.layer(), 3, 3, 3, 3, {0, 0, 0, 255});
  // Contiguous from (1, 1) takes only the first 3×3 square (9 pixels, 3 wide). Diagonal contact
  // does not join the squares; the non-contiguous call below takes both, 18.
  auto touching = colorRegion(f.app, *f.doc, 1, 1, 0, true, false, &f.layer()).value();
  EXPECT_EQ(alphaBounds(*touching, 3).value_or(IntRect{}).width, 3);
  EXPECT_EQ(selectedCount(*touching), 9);
  EXPECT_EQ(selectedCount(*colorRegion(f.app, *f.doc, 1, 1, 0, false, false, &f.layer()).value()), 18);
  // The seed is the pixel the point falls in: (2.99, 2.99) is still the first square.
  EXPECT_EQ(selectedCount(*colorRegion(f.app, *f.doc, 2.99, 2.99, 0, true, false, &f.layer()).value()), 9);
  // Points just outside the document, at its far edges, or NaN give a successful call with an
  // empty region, not an error.
  for (const auto& [x, y] : {std::pair{-0.01, 1.0}, {6.0, 1.0}, {1.0, 6.0}, {kNaN, 1.0}})
    EXPECT_FALSE(colorRegion(f.app, *f.doc, x, y, 0, true, false, &f.layer()).value()) << x << "," << y;
}

TEST(Selection, ToleranceAppliesToEachChannel) {
  // Each painted pixel differs from the seed's colour in one channel: red by 32, blue by 32, alpha
  // by 33. Tolerance 32.9 still leaves out the alpha-33 pixel, and 33 takes it in.
  Fixture f(4, 1, "#646464");
  paint(f.layer(), 1, 0, 1, 1, {132, 100, 100, 255});
  paint(f.layer(), 2, 0, 1, 1, {100, 100, 68, 255});
  paint(f.layer(), 3, 0, 1, 1, {100, 100, 100, 222});
  for (const auto& [tolerance, want] : std::vector<std::pair<double, std::vector<int>>>{
           {0, {255, 0, 0, 0}}, {32, {255, 255, 255, 0}}, {32.9, {255, 255, 255, 0}}, {33, {255, 255, 255, 255}}}) {
    auto region = colorRegion(f.app, *f.doc, 0, 0, tolerance, false, false, &f.layer()).value();
    EXPECT_EQ(alphaRow(*region, 0), want) << tolerance;
  }
}

TEST(Selection, TheLayerIsSampledAtItsPlaceAndTheCompositeThroughEverything) {
  Fixture f(8, 8);
  paint(f.layer(), 2, 2, 2, 2, {200, 0, 0, 255});
  // A small layer of the same red, away from the corner: transparent around it.
  Layer small = newLayer(f.app, LayerKind::Raster);
  small.canvas = Surface::make(2, 2).value();
  small.x = 5, small.y = 5;
  paint(small, 0, 0, 2, 2, {200, 0, 0, 255});
  // Colour kept under alpha 0 still counts as transparent.
  const std::uint8_t ghost[4] = {9, 200, 9, 0};
  ASSERT_TRUE(small.canvas->writePixels({0, 0, 1, 1}, ghost).ok());
  f.doc->root.children.push_back(small);
  Layer cover = newLayer(f.app, LayerKind::Raster);
  cover.canvas = Surface::make(8, 8).value();
  paint(cover, 0, 0, 8, 8, {0, 0, 255, 255});
  f.doc->root.children.push_back(cover);

  const Layer& bottom = f.layer(0);
  const Layer& placed = f.layer(1);
  // Sampling the bottom layer alone finds its 2×2 red square. Sampling everything, or passing no
  // layer, sees the blue cover on top, so all 64 pixels match.
  EXPECT_EQ(selectedCount(*colorRegion(f.app, *f.doc, 2, 2, 0, true, false, &bottom).value()), 4);
  EXPECT_EQ(selectedCount(*colorRegion(f.app, *f.doc, 2, 2, 0, true, true, &bottom).value()), 64);
  EXPECT_EQ(selectedCount(*colorRegion(f.app, *f.doc, 2, 2, 0, true, false, nullptr).value()), 64);
  auto around = colorRegion(f.app, *f.doc, 0, 0, 0, false, false, &placed).value();
  // On the placed layer, every transparent pixel matches the seed at (0, 0), including the ghost.
  // Only the 3 red pixels are left out, so row 5 is 0 only at column 6.
  EXPECT_EQ(selectedCount(*around), 64 - 3);
  EXPECT_EQ(alphaRow(*around, 5), (std::vector<int>{255, 255, 255, 255, 255, 255, 0, 255}));
}

// Sampling the composite brings it up to date without taking the view's redraw from it.
TEST(Selection, SamplingTheCompositeKeepsItsAreaMarkedForTheView) {
  Fixture f(8, 8);
  // Rendering first leaves the composite up to date before the paint and the invalidate mark {1,
  // 1, 2, 2}.
  ASSERT_TRUE(renderDoc(f.app, *f.doc).ok());
  paint(f.layer(), 1, 1, 2, 2, {1, 2, 3, 255});
  invalidate(*f.doc, f.events, Rect{1, 1, 2, 2});
  // The region sees the new colour (4 pixels), so the composite was brought up to date, yet the
  // render flag and dirty rectangle stay set for the view.
  EXPECT_EQ(selectedCount(*colorRegion(f.app, *f.doc, 1, 1, 0, true, true, nullptr).value()), 4);
  EXPECT_TRUE(f.doc->needsRender);
  EXPECT_EQ(f.doc->dirtyRect, (Rect{1, 1, 2, 2}));
}

// ---- the outline ----

// Ends keyed by their exact coordinates, with how many segments meet there.
std::map<std::pair<float, float>, int> ends(const Selection& sel) {
  // Float coordinates are used as map keys exactly; no rounding is applied.
  std::map<std::pair<float, float>, int> out;
  // Each segment adds one count to each of its two ends. In a closed loop every end is shared by
  // exactly two segments.
  for (const OutlineSegment& s : sel.path) ++out[{s.x1, s.y1}], ++out[{s.x2, s.y2}];
  return out;
}

TEST(Selection, TheOutlineRunsClosedAlongPixelEdges) {
  Fixture f;
  // The 10×10 square from (5, 5) should be outlined along the pixel edges x = 5 and 15, y = 5 and
  // 15.
  ASSERT_TRUE(rectSel(f.app, *f.doc, f.events, Rect{5, 5, 10, 10}, SelMode::New, 0, f.now()).ok());
  const Selection& sel = *f.doc->sel;
  ASSERT_FALSE(sel.path.empty());
  for (const auto& [end, meeting] : ends(sel)) {
    const auto [x, y] = end;
    EXPECT_EQ(meeting, 2) << x << "," << y;
    const bool onSide = (x == 5 || x == 15) && y >= 5 && y <= 15;
    const bool onTopOrBottom = (y == 5 || y == 15) && x >= 5 && x <= 15;
    EXPECT_TRUE(onSide || onTopOrBottom) << x << "," << y;
  }
  float left = 1e9f, right = -1e9f;
  for (const OutlineSegment& s : sel.path) left = std::min({left, s.x1, s.x2}), right = std::max({right, s.x1, s.x2});
  EXPECT_EQ(left, 5);
  EXPECT_EQ(right, 15);
}

TEST(Selection, AVeryWideSelectionIsOutlinedOnTheCappedGrid) {
  // The 20000×8 document is far wider than the outline grid, so the path is built on kOutlineCells
  // cells along its length.
  Fixture f(20000, 8, "transparent");
  ASSERT_TRUE(selectAll(f.app, *f.doc, f.events, f.now()).ok());
  const Selection& sel = *f.doc->sel;
  // 1400 cells along and 2 across, each side of the border crossed once per cell.
  EXPECT_LE(sel.path.size(), std::size_t(2 * (kOutlineCells + 2) + 2 * 4));
  EXPECT_GE(sel.path.size(), std::size_t(2 * kOutlineCells));
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (const OutlineSegment& s : sel.path) {
    left = std::min({left, s.x1, s.x2}), right = std::max({right, s.x1, s.x2});
    top = std::min({top, s.y1, s.y2}), bottom = std::max({bottom, s.y1, s.y2});
  }
  // Even on the capped grid the outline reaches the document's exact extent, 0–20000 by 0–8, and
  // stays closed.
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 20000);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(bottom, 8);
  for (const auto& [end, meeting] : ends(sel)) EXPECT_EQ(meeting, 2);
}

// ---- history and files ----

TEST(Selection, UndoAndRedoBringBackTheEarlierRecordByteForByte) {
  Fixture f;
  // A feathered ellipse, then a grow of 3, gives two records whose mask bytes differ.
  ASSERT_TRUE(ellipseSel(f.app, *f.doc, f.events, Rect{2, 3, 11, 9}, SelMode::New, 2, f.now()).ok());
  const auto first = f.doc->sel;
  const std::vector<std::uint8_t> firstBytes = readAll(*first->mask);
  ASSERT_TRUE(growSel(f.app, *f.doc, f.events, 3, f.now()).ok());
  const auto grown = f.doc->sel;
  ASSERT_NE(readAll(*grown->mask), firstBytes);

  // Undo brings back the same shared record (pointer equality), not a rebuilt copy. The second
  // undo reaches the state before the ellipse, where no selection existed.
  ASSERT_TRUE(undo(*f.doc, f.events));
  EXPECT_EQ(f.doc->sel, first);
  EXPECT_EQ(readAll(*f.doc->sel->mask), firstBytes);
  ASSERT_TRUE(undo(*f.doc, f.events));
  EXPECT_FALSE(f.doc->sel);
  // Two redos return to the grown record, again by pointer.
  ASSERT_TRUE(redo(*f.doc, f.events));
  ASSERT_TRUE(redo(*f.doc, f.events));
  EXPECT_EQ(f.doc->sel, grown);
  EXPECT_EQ(readAll(*f.doc->sel->mask), readAll(*grown->mask));
}

TEST(Selection, ASavedSelectionReopensWithItsMaskAndOutline) {
  Fixture f(30, 20);
  ASSERT_TRUE(ellipseSel(f.app, *f.doc, f.events, Rect{3, 2, 20, 14}, SelMode::New, 3, f.now()).ok());
  // The document is saved to a blob and read back under a file name. Mask bytes, bounds and
  // outline ends must all survive.
  auto back = readProject(f.app, projectBlob(f.app, *f.doc).value(), "ward.gpell");
  ASSERT_TRUE(back.ok()) << back.error();
  const auto& sel = back.value()->sel;
  ASSERT_TRUE(sel);
  EXPECT_EQ(readAll(*sel->mask), readAll(*f.doc->sel->mask));
  EXPECT_EQ(sel->bounds, f.doc->sel->bounds);
  EXPECT_EQ(ends(*sel), ends(*f.doc->sel));

  // A stored mask that never rises above alpha 3 opens with no selection.
  Surface faint = emptyMask(*f.doc).value();
  // Every byte is 3, alpha included, so no pixel reaches the selection threshold.
  const std::vector<std::uint8_t> px(30 * 20 * 4, 3);
  ASSERT_TRUE(faint.writePixels({0, 0, 30, 20}, px.data()).ok());
  // The record is assigned directly with an empty path, because makeSel would not make a selection
  // from this mask (see the first test).
  f.doc->sel = std::make_shared<const Selection>(Selection{faint, Rect{0, 0, 30, 20}, {}});
  auto none = readProject(f.app, projectBlob(f.app, *f.doc).value(), "faint.gpell");
  ASSERT_TRUE(none.ok()) << none.error();
  // Reading the project back applies the alpha-above-3 rule, so the faint stored mask reopens as
  // no selection.
  EXPECT_FALSE(none.value()->sel);
}

}  // namespace
}  // namespace kindra
