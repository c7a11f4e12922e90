/*
 * Builds five documents for the compositing workloads and runs one workload per call. Most layers
 * draw on two shared 4000×3000 striped surfaces. The plain, grouped and twin grouped documents are
 * rendered once at construction, a fourth holds a shadowed layer, and the fifth holds a live oil
 * stroke over a graded selection that each StrokeFlush call flushes again. run() moves a 128×128
 * dirty rectangle one step per call and drains the event queue after every workload. ready() is
 * true only when every construction step succeeded, and run() assumes it.
 */
#include "composite_workloads.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "model/effects.h"

namespace kindra::bench {
namespace {

constexpr int kW = 4000, kH = 3000;

// A document-sized layer: opaque and semi-transparent stripes over a transparent quarter, so
// the kernels meet every kind of pixel.
Surface stripes(int w, int h, int seed) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> row(std::size_t(w) * 4);
  if (!s.beginWrite(0, h).ok()) return s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &row[std::size_t(x) * 4];
      // Tiles 97 px wide and 61 px tall, shifted by the seed: band 0 is transparent, 1 opaque, 2
      // and 3 take alpha 160 and 210. With seed 0, (0,0) is transparent and (97,0) opaque.
      const int band = (x / 97 + y / 61 + seed) % 4;
      // The casts to uint8 wrap, so the colours repeat across the layer.
      p[0] = std::uint8_t(x * 7 + seed * 40), p[1] = std::uint8_t(y * 3), p[2] = std::uint8_t(x + y);
      p[3] = band == 0 ? 0 : band == 1 ? 255 : std::uint8_t(60 + 50 * band);
    }
    // One row buffer is filled and copied per row rather than writing pixel by pixel into the
    // surface.
    std::memcpy(s.writableRow(y), row.data(), row.size());
  }
  return s;
}

std::unique_ptr<Document> document(App& app) {
  NewDocOptions o;
  o.w = kW, o.h = kH;
  Result<std::unique_ptr<Document>> made = newDoc(app, o);
  if (!made.ok()) return nullptr;
  std::unique_ptr<Document> doc = std::move(made).value();
  // Cleared so each workload lays out its own layer stack from nothing.
  doc->root.children.clear();
  return doc;
}

Layer raster(App& app, const Surface& s) {
  Layer l = newLayer(app, LayerKind::Raster);
  l.canvas = s;  // layers share bands: the compositor reads each as its own
  return l;
}

}  // namespace

const char* compositeWorkloadName(CompositeWorkload w) {
  switch (w) {
    case CompositeWorkload::Full: return "composite full 4000x3000, 20 layers";
    case CompositeWorkload::Dirty: return "composite 128x128 dirty, 20 layers";
    case CompositeWorkload::DirtyGroupClip: return "composite 128x128 dirty, group + clip run";
    case CompositeWorkload::FullGroupClip: return "composite full, group + clip run";
    case CompositeWorkload::Shadow: return "drop shadow on 2000x2000";
    case CompositeWorkload::StrokeFlush: return "stroke flush 512x512, grain+dual+selection";
  }
  return "";
}

CompositeWorkloads::CompositeWorkloads() {
  const Surface a = stripes(kW, kH, 0), b = stripes(kW, kH, 1);
  plain_ = document(app_);
  grouped_ = document(app_);
  groupedWhole_ = document(app_);
  shadow_ = document(app_);
  if (!plain_ || !grouped_ || !groupedWhole_ || !shadow_) return;
  for (int i = 0; i < 20; ++i) plain_->root.children.push_back(raster(app_, i % 2 ? a : b));

  // 10 plain layers, an isolated group of 5, a base with 3 clipped layers, one more on top.
  for (int i = 0; i < 10; ++i) grouped_->root.children.push_back(raster(app_, i % 2 ? a : b));
  Layer g = newLayer(app_, LayerKind::Group);
  // Not pass-through, so the five children are composited together first and the 0.8 opacity
  // applies to their result.
  g.passThrough = false;
  g.opacity = 0.8;
  for (int i = 0; i < 5; ++i) g.children.push_back(raster(app_, i % 2 ? a : b));
  grouped_->root.children.push_back(std::move(g));
  grouped_->root.children.push_back(raster(app_, a));
  // The raster pushed just before is the base; these three clip onto it, the middle one with
  // multiply.
  for (int i = 0; i < 3; ++i) {
    Layer c = raster(app_, i % 2 ? a : b);
    c.clip = true;
    c.blend = i == 1 ? "multiply" : "normal";
    grouped_->root.children.push_back(std::move(c));
  }
  grouped_->root.children.push_back(raster(app_, b));
  // A copy of the same tree, so whole and dirty renders each keep their own scratch sizes.
  groupedWhole_->root.children = grouped_->root.children;

  Layer s = raster(app_, stripes(2000, 2000, 2));
  s.x = 500, s.y = 400;
  if (!setFx(s, "shadow", true).ok()) return;
  shadow_->root.children.push_back(std::move(s));

  // Rendered once here so the first timed iteration is not the first render.
  for (Document* d : {plain_.get(), grouped_.get(), groupedWhole_.get()})
    if (!renderDoc(app_, *d).ok()) return;

  // A live stroke across the middle of a 4000×3000 layer with a feathered selection: the oil
  // brush (bristle tip and a second tip) with paper grain at a scale between texels.
  painted_ = document(app_);
  if (!painted_) return;
  painted_->root.children.push_back(raster(app_, b));
  painted_->active = painted_->root.children.back().id;
  Surface sel = Surface::make(kW, kH).value();
  if (!sel.beginWrite(0, kH).ok()) return;
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = sel.writableRow(y);
    // Only alpha is set: it ramps with x + y and repeats every 256 steps along the diagonal.
    for (int x = 0; x < kW; ++x) row[x * 4 + 3] = std::uint8_t((x + y) & 255);
  }
  painted_->sel = std::make_shared<const Selection>(Selection{sel, Rect{0, 0, kW, kH}});
  Brush oil;
  for (const Brush& k : KBRUSHES)
    if (k.id == "oil") oil = k;
  // Grain scale 70 puts the paper texture between texel sizes, as the comment above says.
  oil.grain = "paper", oil.grainDepth = 80, oil.grainScale = 70;
  StrokeSettings set;
  set.color = "#7a3b20";
  if (!strokes_.begin(app_, *painted_, &painted_->root.children.back(), {1500, 1200, 0, 0, 1, 0, 0}, oil,
                      StrokeMode::Paint, set, events_).ok())
    return;
  // 40 moves 25 px apart, from x = 1525 to 2500, with y swinging up to 300 px around 1200, 8 time
  // units apart.
  for (int i = 1; i <= 40; ++i) {
    const double x = 1500 + i * 25, y = 1200 + 300 * std::sin(i / 6.0);
    if (!strokes_.input({x, y, x, y, 1, 0, i * 8.0}).ok()) return;
  }
  // The first flush happens before timing, so StrokeFlush times only later frames.
  if (!strokes_.beforeDraw().ok()) return;
  ready_ = true;
}

CompositeWorkloads::~CompositeWorkloads() = default;

void CompositeWorkloads::run(CompositeWorkload w) {
  // The dirty rectangle walks across the document, as a pen would.
  const int k = step_++ % 64;
  // For k from 0 to 63 the corner runs from (300, 200) to (3639, 2531), keeping the rectangle
  // inside the document; k = 10 gives (830, 570).
  const Rect dirty{double(300 + 53 * k), double(200 + 37 * k), 128, 128};
  switch (w) {
    case CompositeWorkload::Full:
      invalidate(*plain_, events_);
      (void)renderDoc(app_, *plain_);
      break;
    case CompositeWorkload::Dirty:
      invalidate(*plain_, events_, dirty);
      (void)renderDoc(app_, *plain_);
      break;
    case CompositeWorkload::DirtyGroupClip:
      invalidate(*grouped_, events_, dirty);
      (void)renderDoc(app_, *grouped_);
      break;
    case CompositeWorkload::FullGroupClip:
      invalidate(*groupedWhole_, events_);
      (void)renderDoc(app_, *groupedWhole_);
      break;
    case CompositeWorkload::Shadow:
      // Emptying the cache makes each run compute the shadow again instead of reading the stored
      // result.
      clearProcessed(*shadow_);
      (void)processedLayer(app_, *shadow_, shadow_->root.children[0]);
      break;
    case CompositeWorkload::StrokeFlush:
      // One frame's flush: 512×512 of the stroke, at one of four places along it.
      strokes_.s->ink.dirty.add(1800 + 200 * (k % 4), 1300, 256);
      (void)strokes_.beforeDraw();
      break;
  }
  // Drained after every workload so queued events do not pile up across iterations.
  events_.drain();
}

}  // namespace kindra::bench
