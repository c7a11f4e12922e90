// Context2D's paths, fills, strokes, clipping, styles and shadows (context.h). Image draws are
// in context.cpp; both composite through the same kernels (composite.h).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/buffer.h"
#include "raster/composite.h"
#include "raster/context.h"
#include "raster/shadow_blur.h"

namespace kindra {
namespace {

// Multiplies two 0…255 coverages, as when shape coverage meets the clip: 128 and 128 give 64.
inline std::uint8_t mul255(unsigned a, unsigned b) { return premultiply(a, b); }  // round(a·b/255)

// Messages for the Status failures returned when scratch rows, a shadow plane or a clip mask
// cannot be allocated.
constexpr const char* kNoMemoryToDraw = "There is not enough memory to draw this shape.";
constexpr const char* kNoMemoryForShadow = "There is not enough memory to draw this shadow.";
constexpr const char* kNoMemoryToClip = "There is not enough memory to clip to this shape.";

// Paint × coverage × global alpha, composited row by row through the clip. Operations that
// affect the whole canvas visit every row and pixel of the clip region, with a transparent
// source outside the shape; where the clip is partial their result is blended with the old
// pixel by the clip's coverage. Other operations take the clip's coverage as source alpha.
class Compositor final : public CoverageSink {
 public:
  // dst and paint are held by reference and must outlive the compositor; clip may be null for an
  // unclipped draw.
  Compositor(Surface& dst, CompositeOp op, double alpha, const CoverageMask* clip, KernelPath path,
             const PaintRows& paint)
      : dst_(dst), op_(op), alpha_(float(alpha)), clip_(clip), path_(path), paint_(paint),
        whole_(affectsWholeCanvas(op)) {
    region_ = {0, 0, dst.width(), dst.height()};
    // Every write stays inside this rectangle; clip rows are indexed relative to clip_->rect,
    // which contains it.
    if (clip_) region_ = overlapOf(region_, clip_->rect);
    // For a solid paint lut_[k] holds the paint's four bytes scaled by alpha·k/255 and rounded, so
    // each pixel costs one lookup: alpha 0.5, byte 200 and k 128 give 200 × 0.251 + 0.5 → 50. lut_
    // is filled only here and read only on paths that check isSolid().
    if (paint_.isSolid()) {
      const std::uint8_t* p = paint_.solid();
      for (int k = 0; k < 256; ++k) {
        std::uint8_t* q = reinterpret_cast<std::uint8_t*>(&lut_[k]);
        const float f = alpha_ * float(k) / 255.0f;
        for (int c = 0; c < 4; ++c) q[c] = std::uint8_t(float(p[c]) * f + 0.5f);
      }
    }
  }

  // Makes the scratch and then the rows the draw can change writable; after this nothing the
  // compositor does allocates. `shape`: where coverage may be.
  Status begin(IntRect shape) {
    // Whole-canvas operations change every clip row, with or without coverage; others change only
    // rows the shape can reach. An empty result returns success and leaves rows_ empty, so row()
    // and finish() then do nothing.
    rows_ = whole_ ? region_ : overlapOf(region_, shape);
    if (hasNoArea(rows_)) return {};
    const std::size_t w = std::size_t(region_.width);
    // Every buffer is one region row wide; old_ keeps the pixels from before a whole-canvas
    // operation so the clip's partial coverage can blend them back. On failure rows_ is emptied so
    // later calls stay inert.
    if (!src_.resize(w * 4) || !k_.resize(w) || (whole_ && clip_ && !old_.resize(w * 4))) {
      rows_ = {};
      return Status::failure(kNoMemoryToDraw);
    }
    // The destination rows are made writable once, before any pixel changes; composite() then
    // writes through writableRow without checking.
    if (Status s = dst_.beginWrite(rows_.y, rows_.y + rows_.height); !s.ok()) {
      rows_ = {};
      return s;
    }
    // next_ is the first row of rows_ that a whole-canvas operation has not composited yet.
    next_ = rows_.y;
    return {};
  }

  // Coverage cov[0…n) for pixels x0…x0+n−1 of row y; the span is cut to the region, and rows
  // outside rows_ are dropped.
  void row(int y, int x0, int n, const std::uint8_t* cov) override {
    if (hasNoArea(rows_) || y < rows_.y || y >= rows_.y + rows_.height) return;
    const int lo = std::max(x0, region_.x), hi = std::min(x0 + n, region_.x + region_.width);
    if (whole_) {
      // Rows skipped since the last call are first composited with zero coverage, so rows must
      // arrive top to bottom; then the full region width is composited, zero outside the span.
      flushTo(y);
      std::memset(k_.data(), 0, k_.size());
      if (lo < hi) std::memcpy(k_.data() + (lo - region_.x), cov + (lo - x0), std::size_t(hi - lo));
      composite(y, region_.x, region_.width, k_.data());
      next_ = y + 1;
      return;
    }
    if (lo >= hi) return;
    // Coverage times clip, with the clip row starting at lo − clip_->rect.x; k_ is region wide, so
    // hi − lo always fits.
    if (clip_) {
      const std::uint8_t* c = clip_->row(y) + (lo - clip_->rect.x);
      const std::uint8_t* v = cov + (lo - x0);
      for (int i = 0; i < hi - lo; ++i) k_[i] = mul255(v[i], c[i]);
      composite(y, lo, hi - lo, k_.data());
    } else {
      // Without a clip the rasterizer's coverage is used in place, shifted to lo.
      composite(y, lo, hi - lo, cov + (lo - x0));
    }
  }

  bool wantsWholeRows() const override { return whole_; }

  // Must be called after the last row: a whole-canvas operation composites a transparent source
  // into the rows below the shape, down to the end of rows_, which would otherwise keep their old
  // pixels.
  void finish() {
    if (whole_ && !hasNoArea(rows_)) flushTo(rows_.y + rows_.height);
  }

 private:
  // Whole-canvas operations: rows without coverage still composite a transparent source.
  void flushTo(int y) {
    // Each row from next_ up to y − 1 gets an all-zero coverage row over the full region width.
    for (; next_ < y; ++next_) {
      std::memset(k_.data(), 0, k_.size());
      composite(next_, region_.x, region_.width, k_.data());
    }
  }

  // k[0 … n): coverage of pixels x … x + n − 1 (clip applied, except for whole operations).
  void composite(int y, int x, int n, const std::uint8_t* k) {
    std::uint8_t* src = src_.data();
    std::uint8_t* d = dst_.writableRow(y) + std::size_t(x) * 4;
    // Fast path for an opaque solid colour: the high byte of lut_[255] is its fourth stored byte,
    // alpha, on a little-endian host. It reaches 255 only when the colour's alpha is 255 and
    // alpha_ rounds it back, e.g. 0.999 gives 254.7 + 0.5 → 255.
    if (paint_.isSolid() && op_ == CompositeOp::SourceOver && (lut_[255] >> 24) == 255) {
      // An opaque colour: fully covered runs take the colour as it is (what the kernel gives).
      for (int i = 0; i < n;) {
        // Runs alternate: a run of coverage 255 is filled with the colour, then everything up to
        // the next 255 (zero coverage included, whose lut_[0] entry is all zeros) goes through the
        // kernel from src.
        const int j = i + runOf255(k + i, n - i);
        fillPixels(d + std::size_t(i) * 4, j - i);
        int e = j;
        while (e < n && k[e] != 255) ++e;
        if (e > j) {
          // src is refilled from index 0 for each partial run, so it never needs more than region
          // width.
          for (int p = j; p < e; ++p) std::memcpy(src + std::size_t(p - j) * 4, &lut_[k[p]], 4);
          compositePremul(op_, src, d + std::size_t(j) * 4, e - j, path_);
        }
        i = e;
      }
      return;
    }
    if (!paint_.isSolid() && paint_.isOpaque() && op_ == CompositeOp::SourceOver && alpha_ == 1.0f) {
      // An opaque paint: fully covered runs are painted straight into the destination.
      for (int i = 0; i < n;) {
        // Same split of runs, but a full run is filled by the paint straight into d, and a partial
        // run is filled into src with each byte scaled by its coverage: byte 200 at coverage 64
        // gives 200 × 0.251 + 0.5 → 50.
        const int j = i + runOf255(k + i, n - i);
        if (j > i) paint_.fill(y, x + i, j - i, d + std::size_t(i) * 4);
        int e = j;
        while (e < n && k[e] != 255) ++e;
        if (e > j) {
          paint_.fill(y, x + j, e - j, src);
          for (int p = 0; p < e - j; ++p) {
            const float f = float(k[j + p]) / 255.0f;
            for (int c = 0; c < 4; ++c) src[p * 4 + c] = std::uint8_t(float(src[p * 4 + c]) * f + 0.5f);
          }
          compositePremul(op_, src, d + std::size_t(j) * 4, e - j, path_);
        }
        i = e;
      }
      return;
    }
    // General path: the source is the paint times alpha_ times coverage, one pixel at a time.
    if (paint_.isSolid()) {
      for (int i = 0; i < n; ++i) std::memcpy(src + std::size_t(i) * 4, &lut_[k[i]], 4);
    } else {
      paint_.fill(y, x, n, src);
      for (int i = 0; i < n; ++i) {
        const unsigned kk = k[i];
        std::uint8_t* p = src + std::size_t(i) * 4;
        // Fully covered pixels at alpha 1 keep the paint's bytes untouched.
        if (kk == 255 && alpha_ == 1.0f) continue;
        const float f = alpha_ * float(kk) / 255.0f;
        for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(float(p[c]) * f + 0.5f);
      }
    }
    // Saved before the kernel changes d, for blendByClip below.
    if (whole_ && clip_) std::memcpy(old_.data(), d, std::size_t(n) * 4);
    if (op_ == CompositeOp::SourceOver) {
      // Opaque source pixels replace the destination (the kernel's result, without the work).
      int i = 0;
      // Alternates runs: i…j of alpha 255 are copied, j…e of lower alpha are composited; each pass
      // advances i, so the loop ends within n passes.
      while (i < n) {
        int j = i;
        while (j < n && src[std::size_t(j) * 4 + 3] == 255) ++j;
        if (j > i) std::memcpy(d + std::size_t(i) * 4, src + std::size_t(i) * 4, std::size_t(j - i) * 4);
        int e = j;
        while (e < n && src[std::size_t(e) * 4 + 3] != 255) ++e;
        if (e > j) compositePremul(op_, src + std::size_t(j) * 4, d + std::size_t(j) * 4, e - j, path_);
        i = e;
      }
    } else {
      compositePremul(op_, src, d, n, path_);
    }
    // For a whole-canvas operation the clip was left out of k, so its coverage now blends old and
    // new pixels: 0 restores the old pixel, 255 keeps the new one.
    if (whole_ && clip_) blendByClip(y, x, n, d);
  }

  // How many of the first n coverage values are 255.
  static int runOf255(const std::uint8_t* k, int n) {
    // Eight coverage bytes are compared at once against all-ones; the first word holding a byte
    // below 255 ends this loop and the byte loop finds the exact end. For 20 bytes all 255: two
    // words, then 4 single bytes.
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, k + i, 8);
      if (w != ~std::uint64_t{0}) break;
    }
    while (i < n && k[i] == 255) ++i;
    return i;
  }

  // n pixels of the opaque colour lut_[255].
  void fillPixels(std::uint8_t* d, int n) {
    // A 16-pixel pattern is copied in 64-byte blocks, then the remainder: n = 37 takes two blocks
    // and 5 pixels.
    std::uint8_t pattern[64];
    for (int i = 0; i < 16; ++i) std::memcpy(pattern + i * 4, &lut_[255], 4);
    int i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(d + std::size_t(i) * 4, pattern, 64);
    std::memcpy(d + std::size_t(i) * 4, pattern, std::size_t(n - i) * 4);
  }

  void blendByClip(int y, int x, int n, std::uint8_t* d) {
    // The clip row is offset by x − clip_->rect.x; x lies in the region, which lies inside the
    // clip's rectangle.
    blendByCoverage(old_.data(), d, clip_->row(y) + (x - clip_->rect.x), n);
  }

  Surface& dst_;
  CompositeOp op_;
  float alpha_;
  const CoverageMask* clip_;
  KernelPath path_;
  const PaintRows& paint_;
  // whole_ is true when the operation changes pixels outside the shape (affectsWholeCanvas); fixed
  // at construction.
  bool whole_;
  IntRect region_;
  // rows_ holds the rows begin() made writable; it is empty before a successful begin() and after
  // a failed one.
  IntRect rows_;
  int next_ = 0;
  std::uint32_t lut_[256];
  // Scratch sized in begin(): src_ holds four bytes per region pixel, k_ one coverage byte each,
  // old_ is sized only for clipped whole-canvas operations.
  Buffer<std::uint8_t> src_, k_, old_;
};

// Writes coverage (as 0…1, times the paint's alpha where given) into a float plane over `area`.
// A paint that is not solid is read through `paintRow` (area.width pixels), at the pixel
// (px, py) away.
class PlaneSink final : public CoverageSink {
 public:
  // paintRow must hold area.width pixels when the paint is not solid; px and py are subtracted
  // from the device position so the shadow samples the paint where the unshifted shape lies.
  PlaneSink(float* plane, IntRect area, const PaintRows* paint, std::uint8_t* paintRow, int px, int py)
      : plane_(plane), area_(area), paint_(paint), paintRow_(paintRow), px_(px), py_(py) {}
  void row(int y, int x0, int n, const std::uint8_t* cov) override {
    if (y < area_.y || y >= area_.y + area_.height) return;
    const int lo = std::max(x0, area_.x), hi = std::min(x0 + n, area_.x + area_.width);
    if (lo >= hi) return;
    float* out = plane_ + std::size_t(y - area_.y) * std::size_t(area_.width) + (lo - area_.x);
    if (paint_ && !paint_->isSolid()) {
      paint_->fill(y - py_, lo - px_, hi - lo, paintRow_);
      // Coverage times the paint's alpha byte, over 255²: 255 and 128 give 0.502.
      for (int i = 0; i < hi - lo; ++i) out[i] = cov[lo - x0 + i] * paintRow_[std::size_t(i) * 4 + 3] * (1.0f / 65025.0f);
    } else {
      // A solid paint scales by its alpha alone; with no paint, coverage 255 gives 1.
      const float a = paint_ ? paint_->solid()[3] * (1.0f / 65025.0f) : 1.0f / 255.0f;
      for (int i = 0; i < hi - lo; ++i) out[i] = cov[lo - x0 + i] * a;
    }
  }

 private:
  float* plane_;
  IntRect area_;
  const PaintRows* paint_;
  std::uint8_t* paintRow_;
  int px_, py_;
};

// Writes a new clip mask: each pixel is its coverage times the previous clip's, and at() gives 0
// outside the previous clip's rectangle, so the new clip never reaches past the old one. Pixels
// the rasterizer never reports keep the zeros the caller fills in.
class MaskSink final : public CoverageSink {
 public:
  MaskSink(CoverageMask& mask, const CoverageMask* previous) : mask_(mask), previous_(previous) {}
  void row(int y, int x0, int n, const std::uint8_t* cov) override {
    const IntRect& r = mask_.rect;
    if (y < r.y || y >= r.y + r.height) return;
    const int lo = std::max(x0, r.x), hi = std::min(x0 + n, r.x + r.width);
    std::uint8_t* out = mask_.row(y);
    for (int x = lo; x < hi; ++x) {
      const unsigned c = cov[x - x0];
      out[x - r.x] = previous_ ? mul255(c, previous_->at(x, y)) : std::uint8_t(c);
    }
  }

 private:
  CoverageMask& mask_;
  const CoverageMask* previous_;
};

// One rasterizer per thread, shared by every context: its cell storage is reused from draw to
// draw (a large shape would otherwise pay for growing it, page by page, each time), and given
// back after a draw that needed more than 4 M cells (64 MB).
struct ScratchRasterizer {
  Rasterizer& r;
  ScratchRasterizer() : r(instance()) {}
  ~ScratchRasterizer() { r.trim(std::size_t(1) << 22); }
  static Rasterizer& instance() {
    // thread_local gives each thread its own instance, so contexts on different threads never
    // share cells; two ScratchRasterizers alive at once on one thread would share the same one.
    thread_local Rasterizer shared;
    return shared;
  }
};

// Grows a rectangle by m on every side: {0, 0, 100, 50} with m = 8 becomes {−8, −8, 116, 66}.
IntRect expand(IntRect r, int m) { return {r.x - m, r.y - m, r.width + 2 * m, r.height + 2 * m}; }

// Coverage without anti-aliasing, as Chromium's clearRect draws it: Skia's aliased scan
// conversion in its own fixed point. Corners round to 1/64 pixel (halves to even); an edge
// covers rows round(y0) … round(y1) − 1, its x starting at the first row's centre line and
// stepping by a 16.16 slope; a span from xl to xr covers pixels round(xl) … round(xr) − 1.
// Non-zero rule. The four corners must be finite; `row` holds region.width bytes.
void aliasedQuad(const Vec2 (&corners)[4], IntRect region, CoverageSink& sink, std::uint8_t* row) {
  // Each edge keeps its first and past-last row, its direction, and its x at the centre of each
  // row in 16.16.
  struct Edge {
    int top, bottom, winding;
    std::int64_t x, dx;  // 16.16
  };
  Edge edges[4];
  int count = 0;
  // fdot6 converts to 26.6 fixed point after clamping to ±1e7, so later products stay within
  // int64: 10.3 → 659.
  auto fdot6 = [](double v) { return std::int64_t(std::nearbyint(std::clamp(v, -1e7, 1e7) * 64)); };
  for (int i = 0; i < 4; ++i) {
    std::int64_t x0 = fdot6(corners[i].x), y0 = fdot6(corners[i].y);
    std::int64_t x1 = fdot6(corners[(i + 1) % 4].x), y1 = fdot6(corners[(i + 1) % 4].y);
    int winding = 1;
    // Edges are made to run downward; winding records which way they went, +1 down, −1 up.
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1), winding = -1;
    // Rows round(y0) … round(y1) − 1: y from 10.3 (659) to 20.7 (1325) gives (659 + 32) >> 6 = 10
    // and (1325 + 32) >> 6 = 21, so rows 10 to 20.
    const int top = int((y0 + 32) >> 6), bottom = int((y1 + 32) >> 6);
    // An edge that crosses no row centre adds no crossing.
    if (top == bottom) continue;
    const std::int64_t slope = ((x1 - x0) * 65536) / (y1 - y0);  // truncated, as SkFDot6Div
    // dy runs from the edge's start to the centre of its first row, in 26.6; the x there is
    // widened from 26.6 to 16.16 by the shift of 10.
    const std::int64_t dy = (std::int64_t(top) << 6) + 32 - y0;
    const std::int64_t x = (x0 + ((slope * dy) >> 16)) << 10;
    edges[count++] = {top, bottom, winding, x, slope};
  }
  if (count == 0) return;
  // Only rows some edge covers, cut to the region.
  int y0 = region.y + region.height, y1 = region.y;
  for (int i = 0; i < count; ++i) y0 = std::min(y0, edges[i].top), y1 = std::max(y1, edges[i].bottom);
  y0 = std::max(y0, region.y), y1 = std::min(y1, region.y + region.height);
  const int rx0 = region.x, rx1 = region.x + region.width;
  std::pair<std::int64_t, int> cross[4];
  for (int y = y0; y < y1; ++y) {
    int crossings = 0;
    for (int i = 0; i < count; ++i) {
      const Edge& e = edges[i];
      // The edge's x at row y: its first-row x plus one slope per row since.
      if (e.top <= y && y < e.bottom) cross[crossings++] = {e.x + e.dx * (y - e.top), e.winding};
    }
    if (crossings == 0) continue;
    for (int i = 1; i < crossings; ++i)  // at most four: insertion sort
      for (int j = i; j > 0 && cross[j] < cross[j - 1]; --j) std::swap(cross[j], cross[j - 1]);
    // lo and hi bracket the pixels covered in this row; the buffer is cleared so only this row's
    // spans are set.
    int winding = 0, lo = rx1, hi = rx0 - 1;
    std::memset(row, 0, std::size_t(std::max(0, region.width)));
    for (int k = 0; k + 1 < crossings; ++k) {
      // Non-zero rule: the span to the next crossing is filled whenever the running winding is not
      // zero.
      winding += cross[k].second;
      if (winding == 0) continue;
      // 16.16 to a pixel with rounding (0x8000 is a half), clamped to the region: a span from 10.5
      // to 20.4 covers pixels 11 … 19.
      const int from = int(std::clamp<std::int64_t>((cross[k].first + 0x8000) >> 16, rx0, rx1));
      const int to = int(std::clamp<std::int64_t>((cross[k + 1].first + 0x8000) >> 16, rx0, rx1));
      for (int x = from; x < to; ++x) row[x - rx0] = 255, lo = std::min(lo, x), hi = std::max(hi, x);
    }
    // Only the covered extent lo … hi is handed to the sink.
    if (lo <= hi) sink.row(y, lo, hi + 1 - lo, row + (lo - rx0));
  }
}

// Far-off shadow offsets as whole pixels for the paint's position: beyond a billion pixels the
// shadow is off the canvas anyway, and the int stays far from overflowing.
int shadowShift(double offset) { return int(std::clamp(std::round(offset), -1e9, 1e9)); }

}  // namespace

// ---- Path building ----

void Context2D::moveTo(double x, double y) {
  // Each builder does nothing while the transform is not invertible; otherwise points are mapped
  // through the current transform as they are added, so the current path is kept in device space.
  if (state_.transform.invertible()) currentPath_.moveTo(x, y, state_.transform);
}
void Context2D::lineTo(double x, double y) {
  if (state_.transform.invertible()) currentPath_.lineTo(x, y, state_.transform);
}
void Context2D::quadraticCurveTo(double cpx, double cpy, double x, double y) {
  if (state_.transform.invertible()) currentPath_.quadraticCurveTo(cpx, cpy, x, y, state_.transform);
}
void Context2D::bezierCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y) {
  if (state_.transform.invertible()) currentPath_.bezierCurveTo(cp1x, cp1y, cp2x, cp2y, x, y, state_.transform);
}
Status Context2D::arc(double x, double y, double radius, double startAngle, double endAngle, bool anticlockwise) {
  // The Status-returning builders report success when they skip.
  if (!state_.transform.invertible()) return {};
  return currentPath_.arc(x, y, radius, startAngle, endAngle, anticlockwise, state_.transform);
}
Status Context2D::arcTo(double x1, double y1, double x2, double y2, double radius) {
  if (!state_.transform.invertible()) return {};
  return currentPath_.arcTo(x1, y1, x2, y2, radius, state_.transform);
}
Status Context2D::ellipse(double x, double y, double radiusX, double radiusY, double rotation, double startAngle,
                          double endAngle, bool anticlockwise) {
  if (!state_.transform.invertible()) return {};
  return currentPath_.ellipse(x, y, radiusX, radiusY, rotation, startAngle, endAngle, anticlockwise, state_.transform);
}
void Context2D::rect(double x, double y, double w, double h) {
  if (state_.transform.invertible()) currentPath_.rect(x, y, w, h, state_.transform);
}

// ---- Styles ----

bool Context2D::setFillStyle(std::string_view colour) {
  // A colour that does not parse leaves the style unchanged and returns false.
  const auto c = parseColour(colour);
  if (!c) return false;
  state_.fill = PaintStyle{PaintStyle::Kind::Colour, *c, nullptr, nullptr};
  return true;
}
void Context2D::setFillStyle(std::shared_ptr<const Gradient> g) {
  // A null gradient or pattern is ignored.
  if (g) state_.fill = PaintStyle{PaintStyle::Kind::Gradient, {}, std::move(g), nullptr};
}
void Context2D::setFillStyle(std::shared_ptr<const Pattern> p) {
  if (p) state_.fill = PaintStyle{PaintStyle::Kind::Pattern, {}, nullptr, std::move(p)};
}
bool Context2D::setStrokeStyle(std::string_view colour) {
  const auto c = parseColour(colour);
  if (!c) return false;
  state_.stroke = PaintStyle{PaintStyle::Kind::Colour, *c, nullptr, nullptr};
  return true;
}
void Context2D::setStrokeStyle(std::shared_ptr<const Gradient> g) {
  if (g) state_.stroke = PaintStyle{PaintStyle::Kind::Gradient, {}, std::move(g), nullptr};
}
void Context2D::setStrokeStyle(std::shared_ptr<const Pattern> p) {
  if (p) state_.stroke = PaintStyle{PaintStyle::Kind::Pattern, {}, nullptr, std::move(p)};
}

void Context2D::setLineWidth(double w) {
  // Zero, negative, infinite and NaN widths are ignored; the miter limit below follows the same
  // rule.
  if (std::isfinite(w) && w > 0) state_.line.width = w;
}
void Context2D::setLineCap(std::string_view cap) {
  if (cap == "butt") state_.line.cap = LineCap::Butt;
  else if (cap == "round") state_.line.cap = LineCap::Round;
  else if (cap == "square") state_.line.cap = LineCap::Square;
}
std::string_view Context2D::lineCap() const {
  return state_.line.cap == LineCap::Butt ? "butt" : state_.line.cap == LineCap::Round ? "round" : "square";
}
void Context2D::setLineJoin(std::string_view join) {
  if (join == "miter") state_.line.join = LineJoin::Miter;
  else if (join == "round") state_.line.join = LineJoin::Round;
  else if (join == "bevel") state_.line.join = LineJoin::Bevel;
}
std::string_view Context2D::lineJoin() const {
  return state_.line.join == LineJoin::Miter ? "miter" : state_.line.join == LineJoin::Round ? "round" : "bevel";
}
void Context2D::setMiterLimit(double limit) {
  if (std::isfinite(limit) && limit > 0) state_.line.miterLimit = limit;
}
Status Context2D::setLineDash(std::span<const double> segments) {
  // Any negative or non-finite entry ignores the whole call, which still returns success.
  for (double v : segments)
    if (!std::isfinite(v) || v < 0) return {};
  auto dash = std::make_shared<Buffer<double>>();
  // An odd list is stored twice so the pattern has even length: {5, 10, 15} becomes {5, 10, 15, 5,
  // 10, 15}. An empty list stores an empty buffer.
  const std::size_t copies = segments.size() % 2 == 1 ? 2 : 1;
  if (!dash->reserve(segments.size() * copies)) return Status::failure("There is not enough memory for this dash pattern.");
  for (std::size_t i = 0; i < copies; ++i) (void)dash->append(segments.data(), segments.size());  // reserved
  state_.line.dash = std::move(dash);
  return {};
}
void Context2D::setLineDashOffset(double offset) {
  if (std::isfinite(offset)) state_.line.dashOffset = offset;
}
bool Context2D::setShadowColor(std::string_view colour) {
  const auto c = parseColour(colour);
  if (!c) return false;
  state_.shadowColour = *c;
  return true;
}
void Context2D::setShadowBlur(double blur) {
  if (std::isfinite(blur) && blur >= 0) state_.shadowBlur = blur;
}
void Context2D::setShadowOffsetX(double x) {
  if (std::isfinite(x)) state_.shadowX = x;
}
void Context2D::setShadowOffsetY(double y) {
  if (std::isfinite(y)) state_.shadowY = y;
}

bool Context2D::shadowVisible() const {
  // A shadow is drawn only with a non-transparent colour and some blur or offset; an opaque colour
  // at zero blur and offset draws none.
  return state_.shadowColour.a != 0 && (state_.shadowBlur > 0 || state_.shadowX != 0 || state_.shadowY != 0);
}

IntRect Context2D::clipRect() const {
  // The canvas, cut to the clip mask's rectangle when a clip is set.
  const IntRect canvas{0, 0, target_->width(), target_->height()};
  return state_.clip ? overlapOf(canvas, state_.clip->rect) : canvas;
}

// ---- Drawing ----

Status Context2D::compositeShadow(const float* plane, IntRect area) {
  // The shadow colour is painted like a fill, through the same operation, global alpha and clip as
  // the shape.
  PaintStyle colour;
  colour.colour = state_.shadowColour;
  const PaintRows paint(colour, state_.transform, state_.smoothing);
  Compositor comp(*target_, state_.op, state_.alpha, state_.clip.get(), path_, paint);
  Buffer<std::uint8_t> row;
  if (!row.resize(std::size_t(area.width))) return Status::failure(kNoMemoryForShadow);
  // begin(area) limits writes to the plane's rows; the scratch row is one area row wide.
  if (Status s = comp.begin(area); !s.ok()) return s;
  for (int y = 0; y < area.height; ++y) {
    const float* p = plane + std::size_t(y) * std::size_t(area.width);
    int first = area.width, last = -1;
    for (int x = 0; x < area.width; ++x) {
      // Plane values are clamped to 0…1 and rounded to coverage: 0.5 → 128. Only the span from a
      // row's first to its last non-zero pixel is passed on.
      row[x] = std::uint8_t(std::clamp(p[x], 0.0f, 1.0f) * 255.0f + 0.5f);
      if (row[x]) first = std::min(first, x), last = x;
    }
    if (last >= first) comp.row(area.y + y, area.x + first, last + 1 - first, row.data() + first);
  }
  comp.finish();
  return {};
}

Status Context2D::drawPolygons(const Polylines& polygons, FillRule rule, const PaintStyle& style) {
  // Nothing is drawn when the clip leaves no pixels of the canvas.
  const IntRect region = clipRect();
  if (hasNoArea(region)) return {};
  const PaintRows paint(style, state_.transform, state_.smoothing);
  // When paint.ok() is false the draw fails with the memory message before anything is rasterized.
  if (!paint.ok()) return Status::failure(kNoMemoryToDraw);
  ScratchRasterizer scratch;
  Rasterizer& rasterizer = scratch.r;
  // The shadow first, into a plane of its own: the shape moved by the offset, its alpha
  // blurred (device space). It reaches the canvas only once the shape is ready to draw too.
  Buffer<float> shadow;
  IntRect shadowArea;
  if (shadowVisible()) {
    // sigma is half the blur value; the margin is how far the blur can spread, so the rasterized
    // area grows by it and shapes just outside the clip can still blur into it.
    const double sigma = state_.shadowBlur / 2;
    const int margin = shadowBlurMargin(sigma);
    const IntRect box = expand(region, margin);
    rasterizer.reset(box);
    // The polygons are added moved by the shadow offset.
    rasterizer.addPolylines(polygons, {state_.shadowX, state_.shadowY});
    if (!rasterizer.prepare()) return Status::failure(kNoMemoryForShadow);
    // The moved shape's bounds plus the blur margin, within box; it stays empty when the moved
    // shape covers nothing.
    if (!rasterizer.empty()) shadowArea = overlapOf(expand(rasterizer.bounds(), margin), box);
    if (!hasNoArea(shadowArea)) {
      Buffer<std::uint8_t> paintRow;
      // The plane starts at zero so unreported pixels carry no shadow; paintRow is needed only
      // when alpha varies across the paint.
      if (!shadow.assign(std::size_t(shadowArea.width) * std::size_t(shadowArea.height), 0.0f) ||
          (!paint.isSolid() && !paintRow.resize(std::size_t(shadowArea.width) * 4)))
        return Status::failure(kNoMemoryForShadow);
      // The offsets are passed rounded, so the paint is sampled where the unmoved shape lies.
      PlaneSink sink(shadow.data(), shadowArea, &paint, paintRow.data(), shadowShift(state_.shadowX),
                     shadowShift(state_.shadowY));
      if (Status s = rasterizer.render(rule, sink); !s.ok()) return s;
      // Blurred in place over the whole plane.
      if (Status s = kindra::shadowBlur(shadow.data(), shadowArea.width, shadowArea.height, sigma); !s.ok()) return s;
    }
  }
  // The same rasterizer is reset for the shape itself, so the shadow's cells are reused.
  rasterizer.reset(region);
  rasterizer.addPolylines(polygons);
  if (!rasterizer.prepare()) return Status::failure(kNoMemoryToDraw);
  // A whole-canvas operation must still run with an empty shape, since it changes pixels that have
  // no coverage.
  const bool shape = !rasterizer.empty() || affectsWholeCanvas(state_.op);
  Compositor comp(*target_, state_.op, state_.alpha, state_.clip.get(), path_, paint);
  // The shape's compositor begins first, so a failure to get its buffers or rows returns before
  // the shadow is composited.
  if (shape)
    if (Status s = comp.begin(rasterizer.bounds()); !s.ok()) return s;
  if (!hasNoArea(shadowArea))
    if (Status s = compositeShadow(shadow.data(), shadowArea); !s.ok()) return s;
  if (!shape) return {};
  if (Status s = rasterizer.render(rule, comp); !s.ok()) return s;  // prepared: cannot fail
  comp.finish();
  return {};
}

// toDevice maps the stored path to device space: identity for the current path, which is already
// there, and the current transform for a Path object.
Status Context2D::fillPath(const Path& path, const Matrix& toDevice, FillRule rule) {
  if (!state_.transform.invertible()) return {};
  Polylines lines;
  if (!path.flatten(kFlattenTolerance, lines, toDevice)) return Status::failure(kNoMemoryToDraw);
  return drawPolygons(lines, rule, state_.fill);
}

Status Context2D::strokePath(const Path& path, const Matrix& toUser) {
  const Matrix& ctm = state_.transform;
  if (!ctm.invertible()) return {};
  // Outlined in user space, where the line width and dashes are measured, within a tolerance
  // that keeps the device-space error below kFlattenTolerance.
  const double tolerance = kFlattenTolerance / ctm.maxScale();
  Polylines lines;
  if (!path.flatten(tolerance, lines, toUser)) return Status::failure(kNoMemoryToDraw);
  if (!getLineDash().empty()) {
    Polylines dashed;
    // Dashing replaces the flattened lines with the dashes, measured in user space along with the
    // dash offset.
    if (!dashPolylines(lines, getLineDash(), state_.line.dashOffset, dashed))
      return Status::failure(kNoMemoryToDraw);
    lines = std::move(dashed);
  }
  Polylines outline;
  if (!strokeOutline(lines, state_.line, tolerance, outline)) return Status::failure(kNoMemoryToDraw);
  // The outline is mapped to device space point by point; NonZero keeps overlapping parts of the
  // outline filled.
  for (Vec2& p : outline.points) p = ctm.map(p);
  return drawPolygons(outline, FillRule::NonZero, state_.stroke);
}

Status Context2D::clipPath(const Path& path, const Matrix& toDevice, FillRule rule) {
  const IntRect region = clipRect();
  // A fresh mask replaces the clip even when nothing is covered: an empty rect clips out every
  // pixel, as at() returns 0 outside it.
  auto mask = std::make_shared<CoverageMask>();
  if (!hasNoArea(region)) {
    ScratchRasterizer scratch;
    Rasterizer& rasterizer = scratch.r;
    Polylines lines;
    if (!path.flatten(kFlattenTolerance, lines, toDevice)) return Status::failure(kNoMemoryToClip);
    rasterizer.reset(region);
    rasterizer.addPolylines(lines);
    if (!rasterizer.prepare()) return Status::failure(kNoMemoryToClip);
    // The mask covers only the shape's bounds within the current clip rectangle.
    mask->rect = rasterizer.empty() ? IntRect{} : overlapOf(rasterizer.bounds(), region);
    if (!hasNoArea(mask->rect)) {
      if (!mask->data.assign(std::size_t(mask->rect.width) * std::size_t(mask->rect.height), 0))
        return Status::failure(kNoMemoryToClip);
      // MaskSink multiplies by the previous clip, so a clip only ever narrows.
      MaskSink sink(*mask, state_.clip.get());
      if (Status s = rasterizer.render(rule, sink); !s.ok()) return s;
    }
  }
  state_.clip = std::move(mask);
  return {};
}

// The current path is held in device space, so it is filled and clipped with the identity and
// stroked through the inverse transform, which must exist.
Status Context2D::fill(FillRule rule) { return fillPath(currentPath_, {}, rule); }
Status Context2D::fill(const Path& path, FillRule rule) { return fillPath(path, state_.transform, rule); }
Status Context2D::stroke() {
  const auto toUser = state_.transform.inverse();
  return toUser ? strokePath(currentPath_, *toUser) : Status{};
}
// A Path object is already in user space: no mapping before outlining.
Status Context2D::stroke(const Path& path) { return strokePath(path, {}); }
Status Context2D::clip(FillRule rule) { return clipPath(currentPath_, {}, rule); }
Status Context2D::clip(const Path& path, FillRule rule) { return clipPath(path, state_.transform, rule); }

// The current path is tested as stored; a Path object is tested through the current transform.
bool Context2D::isPointInPath(double x, double y, FillRule rule) const { return currentPath_.contains(x, y, rule); }
bool Context2D::isPointInPath(const Path& path, double x, double y, FillRule rule) const {
  return path.contains(x, y, rule, state_.transform);
}

Status Context2D::fillRect(double x, double y, double w, double h) {
  // A rectangle with a zero side fills nothing; the transform is applied while building, so
  // fillPath gets the identity and checks invertibility itself.
  if (!allFinite({x, y, w, h}) || w == 0 || h == 0) return {};
  Path p;
  p.rect(x, y, w, h, state_.transform);
  return fillPath(p, {}, FillRule::NonZero);
}

Status Context2D::strokeRect(double x, double y, double w, double h) {
  // Only both sides zero strokes nothing; one zero side strokes a single line from corner to
  // corner.
  if (!allFinite({x, y, w, h}) || (w == 0 && h == 0)) return {};
  const auto toUser = state_.transform.inverse();
  // A non-invertible transform strokes nothing; the path is built in user space, so strokePath
  // gets the identity.
  if (!toUser) return {};
  Path p;
  if (w == 0 || h == 0) {
    p.moveTo(x, y);
    p.lineTo(x + w, y + h);
  } else {
    p.rect(x, y, w, h);
  }
  return strokePath(p, {});
}

Status Context2D::clearRect(double x, double y, double w, double h) {
  if (!allFinite({x, y, w, h}) || w == 0 || h == 0 || !state_.transform.invertible()) return {};
  const IntRect region = clipRect();
  if (hasNoArea(region)) return {};
  // Transparent wherever the rectangle covers a pixel (Chromium clears without anti-aliasing),
  // whatever the alpha, operation and shadow; within the clip.
  const Matrix& t = state_.transform;
  // The rectangle's corners in device space, in order around it, as aliasedQuad takes them for its
  // edges.
  const Vec2 quad[4] = {t.map(x, y), t.map(x + w, y), t.map(x + w, y + h), t.map(x, y + h)};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Vec2& p : quad)
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  // Corners beyond what a double holds (x + w overflowing, say) clear nothing, as a canvas
  // ignores non-finite arguments.
  if (!allFinite({minX, maxX, minY, maxY})) return {};
  // The rectangle's pixels, near the region: anything beyond it is clamped before becoming an int.
  auto near = [](double v, int lo, int hi) { return int(std::clamp(v, double(lo) - 1, double(hi) + 1)); };
  // Pixel bounds one beyond the corners: x from 10.3 to 20.7 gives 10 … 22. near clamps to one
  // past the region before the int conversion.
  const int x0 = near(std::floor(minX), region.x, region.x + region.width);
  const int y0 = near(std::floor(minY), region.y, region.y + region.height);
  const int x1 = near(std::ceil(maxX) + 1, region.x, region.x + region.width);
  const int y1 = near(std::ceil(maxY) + 1, region.y, region.y + region.height);
  const IntRect bounds = overlapOf(region, {x0, y0, x1 - x0, y1 - y0});
  if (hasNoArea(bounds)) return {};
  const PaintRows opaque(PaintStyle{}, t, false);
  // Composited as DestinationOut at global alpha 1 with a default paint style, under the state's
  // clip.
  Compositor comp(*target_, CompositeOp::DestinationOut, 1.0, state_.clip.get(), path_, opaque);
  Buffer<std::uint8_t> row;
  // aliasedQuad clears and writes region-wide rows into this buffer.
  if (!row.resize(std::size_t(region.width))) return Status::failure(kNoMemoryToDraw);
  if (Status s = comp.begin(bounds); !s.ok()) return s;
  aliasedQuad(quad, region, comp, row.data());
  comp.finish();
  return {};
}

}  // namespace kindra
