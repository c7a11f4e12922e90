/*
 * Builds a 4000×3000 document whose first layer holds a generated photo-like picture and an
 * ellipse selection, kept as the shared starting point. run puts that ellipse back, drains pending
 * events and advances a clock before each operation, so every call does the same work. run needs
 * ready() to be true, since a failed constructor can leave the document unset. regionPixels
 * repeats the colour-region query and counts the pixels it selects.
 */
#include "selection_workloads.h"

#include <cmath>

#include "base/noise.h"
#include "model/selection.h"
#include "raster/buffer.h"
#include "raster/context.h"

namespace kindra::bench {
namespace {

constexpr int kW = 4000, kH = 3000;
// The seed is the canvas centre, inside the ellipse.
constexpr double kSeedX = 2000, kSeedY = 1500;

// A photo stand-in: broad, smoothly varying tones (fractal noise at a low resolution, enlarged
// with bilinear filtering) under fine per-pixel grain, so a colour region at tolerance 32 has
// ragged, irregular edges and holes, as it has on a real picture.
Result<Surface> photoLike(int w, int h) {
  // For a 4000×3000 picture the low surface is 500×375, enlarged eight times later.
  const int lw = w / 8, lh = h / 8;
  Result<Surface> low = Surface::make(lw, lh);
  if (!low.ok()) return low;
  Buffer<std::uint8_t> row;
  if (!row.resize(std::size_t(w) * 4)) return Status::failure("no memory");
  if (Status st = low.value().beginWrite(0, lh); !st.ok()) return st;
  for (int y = 0; y < lh; ++y) {
    std::uint8_t* p = low.value().writableRow(y);
    for (int x = 0; x < lw; ++x) {
      // Light from one slow field, tint from two slower ones: channels that move together, as
      // they do across a real subject.
      const double u = x / 90.0, v = y / 90.0;
      // Scaling by 1.5 and shifting by −0.25 widen the light range before it is clamped to 0…1.
      const double light = std::clamp(fbm(u, v, 11, 5, 0.55) * 1.5 - 0.25, 0.0, 1.0);
      const double warm = fbm(u / 3, v / 3, 12, 3, 0.5) - 0.5, green = fbm(u / 3, v / 3, 13, 3, 0.5) - 0.5;
      const double rgb[3] = {light * 230 + warm * 60, light * 220 + green * 60, light * 200 - warm * 60};
      // With light 0.5 and no tint, the channels become 115 + 15 = 130, 110 + 15 = 125 and 100 +
      // 15 = 115.
      for (int c = 0; c < 3; ++c) p[x * 4 + c] = std::uint8_t(std::lround(std::clamp(rgb[c] + 15, 0.0, 255.0)));
      p[x * 4 + 3] = 255;
    }
  }
  Result<Surface> full = Surface::make(w, h);
  if (!full.ok()) return full;
  Context2D ctx(full.value());
  // Drawing into the full width and height enlarges the low picture to the document size.
  if (Status st = ctx.drawImage(low.value(), 0, 0, w, h); !st.ok()) return st;
  Surface& s = full.value();
  if (Status st = s.beginWrite(0, h); !st.ok()) return st;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = s.writableRow(y);
    for (int x = 0; x < w; ++x) {
      // int() truncates, so for a hash in [0, 1) the grain lies in −6…6.
      const int grain = int(hash2(x, y, 5) * 13) - 6;
      for (int c = 0; c < 3; ++c) p[x * 4 + c] = std::uint8_t(std::clamp(p[x * 4 + c] + grain, 0, 255));
    }
  }
  return full;
}

}  // namespace

const char* selectionWorkloadName(SelectionWorkload w) {
  switch (w) {
    case SelectionWorkload::RectAdd: return "selection rect added + makeSel + outline";
    case SelectionWorkload::ColorRegion: return "colour region contiguous, tolerance 32";
    case SelectionWorkload::Grow: return "selection grow 50";
    case SelectionWorkload::Feather: return "selection feather 25";
  }
  // Reached only for values outside the enumeration.
  return "";
}

SelectionWorkloads::SelectionWorkloads() {
  app_.prefs.set("historyStates", 2.0);
  NewDocOptions o;
  o.w = kW, o.h = kH;
  Result<std::unique_ptr<Document>> made = newDoc(app_, o);
  if (!made.ok()) return;
  doc_ = std::move(made).value();
  Result<Surface> photo = photoLike(kW, kH);
  if (!photo.ok()) return;
  doc_->root.children.front().canvas = std::move(photo).value();
  // Any failure above returns early and leaves ready_ false.
  if (!ellipseSel(app_, *doc_, events_, Rect{500, 400, 3000, 2200}, SelMode::New, 0, 0).ok()) return;
  ellipse_ = doc_->sel;
  ready_ = ellipse_ != nullptr;
}

bool SelectionWorkloads::run(SelectionWorkload w) {
  // Restoring the ellipse undoes the previous run's selection change.
  doc_->sel = ellipse_;
  events_.drain();
  // Each run passes a new, larger time to the operations that take one.
  clock_ += 1;
  switch (w) {
    case SelectionWorkload::RectAdd:
      return rectSel(app_, *doc_, events_, Rect{2800, 2000, 1500, 1000}, SelMode::Add, 0, clock_).ok();
    case SelectionWorkload::ColorRegion: {
      // The region is computed but not stored; a run succeeds only when a non-null region comes
      // back.
      auto region = colorRegion(app_, *doc_, kSeedX, kSeedY, 32, true, false, &doc_->root.children.front());
      return region.ok() && region.value();
    }
    case SelectionWorkload::Grow: return growSel(app_, *doc_, events_, 50, clock_).ok();
    case SelectionWorkload::Feather: return featherSel(app_, *doc_, events_, 25, clock_).ok();
  }
  return false;
}

int SelectionWorkloads::regionPixels() {
  auto region = colorRegion(app_, *doc_, kSeedX, kSeedY, 32, true, false, &doc_->root.children.front());
  if (!region.ok() || !region.value()) return 0;
  // A pixel counts when its alpha byte is nonzero, so partly selected pixels count fully.
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) n += region.value()->row(y)[x * 4 + 3] != 0;
  return n;
}

}  // namespace kindra::bench
