// Context2D's paths, fills, strokes, clipping, styles and shadows (context.h). Image draws are
// in context.cpp; both composite through the same kernels (composite.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "raster/composite.h"
#include "raster/context.h"
#include "raster/shadow_blur.h"

namespace kindra {
namespace {

inline std::uint8_t mul255(unsigned a, unsigned b) { return premultiply(a, b); }  // round(a·b/255)

// Paint × coverage × global alpha, composited row by row through the clip. Operations that
// affect the whole canvas visit every row and pixel of the clip region, with a transparent
// source outside the shape; where the clip is partial their result is blended with the old
// pixel by the clip's coverage. Other operations take the clip's coverage as source alpha.
class Compositor final : public CoverageSink {
 public:
  Compositor(Surface& dst, CompositeOp op, double alpha, const CoverageMask* clip, KernelPath path,
             const PaintRows& paint)
      : dst_(dst), op_(op), alpha_(float(alpha)), clip_(clip), path_(path), paint_(paint),
        whole_(affectsWholeCanvas(op)) {
    region_ = {0, 0, dst.width(), dst.height()};
    if (clip_) region_ = overlapOf(region_, clip_->rect);
    if (paint_.isSolid()) {
      const std::uint8_t* p = paint_.solid();
      for (int k = 0; k < 256; ++k) {
        std::uint8_t* q = reinterpret_cast<std::uint8_t*>(&lut_[k]);
        const float f = alpha_ * float(k) / 255.0f;
        for (int c = 0; c < 4; ++c) q[c] = std::uint8_t(float(p[c]) * f + 0.5f);
      }
    }
  }

  // Makes the rows the draw can change writable. `shape`: where coverage may be.
  Status begin(IntRect shape) {
    rows_ = whole_ ? region_ : overlapOf(region_, shape);
    if (hasNoArea(rows_)) return {};
    if (Status s = dst_.beginWrite(rows_.y, rows_.y + rows_.height); !s.ok()) return s;
    try {
      const std::size_t w = std::size_t(region_.width);
      src_.resize(w * 4);
      k_.resize(w);
      if (whole_ && clip_) old_.resize(w * 4);
    } catch (const std::bad_alloc&) {
      rows_ = {};
      return Status::failure("There is not enough memory to draw this shape.");
    }
    next_ = rows_.y;
    return {};
  }

  void row(int y, int x0, int n, const std::uint8_t* cov) override {
    if (hasNoArea(rows_) || y < rows_.y || y >= rows_.y + rows_.height) return;
    const int lo = std::max(x0, region_.x), hi = std::min(x0 + n, region_.x + region_.width);
    if (whole_) {
      flushTo(y);
      std::memset(k_.data(), 0, k_.size());
      if (lo < hi) std::memcpy(k_.data() + (lo - region_.x), cov + (lo - x0), std::size_t(hi - lo));
      composite(y, region_.x, region_.width, k_.data());
      next_ = y + 1;
      return;
    }
    if (lo >= hi) return;
    if (clip_) {
      const std::uint8_t* c = clip_->row(y) + (lo - clip_->rect.x);
      const std::uint8_t* v = cov + (lo - x0);
      for (int i = 0; i < hi - lo; ++i) k_[i] = mul255(v[i], c[i]);
      composite(y, lo, hi - lo, k_.data());
    } else {
      composite(y, lo, hi - lo, cov + (lo - x0));
    }
  }

  bool wantsWholeRows() const override { return whole_; }

  void finish() {
    if (whole_ && !hasNoArea(rows_)) flushTo(rows_.y + rows_.height);
  }

 private:
  // Whole-canvas operations: rows without coverage still composite a transparent source.
  void flushTo(int y) {
    for (; next_ < y; ++next_) {
      std::memset(k_.data(), 0, k_.size());
      composite(next_, region_.x, region_.width, k_.data());
    }
  }

  // k[0 … n): coverage of pixels x … x + n − 1 (clip applied, except for whole operations).
  void composite(int y, int x, int n, const std::uint8_t* k) {
    std::uint8_t* src = src_.data();
    std::uint8_t* d = dst_.writableRow(y) + std::size_t(x) * 4;
    if (paint_.isSolid() && op_ == CompositeOp::SourceOver && (lut_[255] >> 24) == 255) {
      // An opaque colour: fully covered runs take the colour as it is (what the kernel gives).
      for (int i = 0; i < n;) {
        const int j = i + runOf255(k + i, n - i);
        fillPixels(d + std::size_t(i) * 4, j - i);
        int e = j;
        while (e < n && k[e] != 255) ++e;
        if (e > j) {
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
    if (paint_.isSolid()) {
      for (int i = 0; i < n; ++i) std::memcpy(src + std::size_t(i) * 4, &lut_[k[i]], 4);
    } else {
      paint_.fill(y, x, n, src);
      for (int i = 0; i < n; ++i) {
        const unsigned kk = k[i];
        std::uint8_t* p = src + std::size_t(i) * 4;
        if (kk == 255 && alpha_ == 1.0f) continue;
        const float f = alpha_ * float(kk) / 255.0f;
        for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(float(p[c]) * f + 0.5f);
      }
    }
    if (whole_ && clip_) std::memcpy(old_.data(), d, std::size_t(n) * 4);
    if (op_ == CompositeOp::SourceOver) {
      // Opaque source pixels replace the destination (the kernel's result, without the work).
      int i = 0;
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
    if (whole_ && clip_) blendByClip(y, x, n, d);
  }

  // How many of the first n coverage values are 255.
  static int runOf255(const std::uint8_t* k, int n) {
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
    std::uint8_t pattern[64];
    for (int i = 0; i < 16; ++i) std::memcpy(pattern + i * 4, &lut_[255], 4);
    int i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(d + std::size_t(i) * 4, pattern, 64);
    std::memcpy(d + std::size_t(i) * 4, pattern, std::size_t(n - i) * 4);
  }

  void blendByClip(int y, int x, int n, std::uint8_t* d) {
    blendByCoverage(old_.data(), d, clip_->row(y) + (x - clip_->rect.x), n);
  }

  Surface& dst_;
  CompositeOp op_;
  float alpha_;
  const CoverageMask* clip_;
  KernelPath path_;
  const PaintRows& paint_;
  bool whole_;
  IntRect region_;
  IntRect rows_;
  int next_ = 0;
  std::uint32_t lut_[256];
  std::vector<std::uint8_t> src_, k_, old_;
};

// Writes coverage (as 0…1, times the paint's alpha where given) into a float plane over `area`.
class PlaneSink final : public CoverageSink {
 public:
  PlaneSink(std::vector<float>& plane, IntRect area, const PaintRows* paint, int px, int py)
      : plane_(plane), area_(area), paint_(paint), px_(px), py_(py) {}
  void row(int y, int x0, int n, const std::uint8_t* cov) override {
    if (y < area_.y || y >= area_.y + area_.height) return;
    const int lo = std::max(x0, area_.x), hi = std::min(x0 + n, area_.x + area_.width);
    if (lo >= hi) return;
    float* out = plane_.data() + std::size_t(y - area_.y) * std::size_t(area_.width) + (lo - area_.x);
    if (paint_ && !paint_->isSolid()) {
      paintRow_.resize(std::size_t(hi - lo) * 4);
      paint_->fill(y - py_, lo - px_, hi - lo, paintRow_.data());
      for (int i = 0; i < hi - lo; ++i) out[i] = cov[lo - x0 + i] * paintRow_[std::size_t(i) * 4 + 3] * (1.0f / 65025.0f);
    } else {
      const float a = paint_ ? paint_->solid()[3] * (1.0f / 65025.0f) : 1.0f / 255.0f;
      for (int i = 0; i < hi - lo; ++i) out[i] = cov[lo - x0 + i] * a;
    }
  }

 private:
  std::vector<float>& plane_;
  IntRect area_;
  const PaintRows* paint_;
  int px_, py_;
  std::vector<std::uint8_t> paintRow_;
};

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
    thread_local Rasterizer shared;
    return shared;
  }
};

IntRect expand(IntRect r, int m) { return {r.x - m, r.y - m, r.width + 2 * m, r.height + 2 * m}; }

// Coverage without anti-aliasing, as Chromium's clearRect draws it: Skia's aliased scan
// conversion in its own fixed point. Corners round to 1/64 pixel (halves to even); an edge
// covers rows round(y0) … round(y1) − 1, its x starting at the first row's centre line and
// stepping by a 16.16 slope; a span from xl to xr covers pixels round(xl) … round(xr) − 1.
// Non-zero rule.
void aliasedPolygon(const Vec2* corners, int n, IntRect region, CoverageSink& sink) {
  struct Edge {
    int top, bottom, winding;
    std::int64_t x, dx;  // 16.16
  };
  std::vector<Edge> edges;
  auto fdot6 = [](double v) { return std::int64_t(std::nearbyint(std::clamp(v, -1e7, 1e7) * 64)); };
  for (int i = 0; i < n; ++i) {
    std::int64_t x0 = fdot6(corners[i].x), y0 = fdot6(corners[i].y);
    std::int64_t x1 = fdot6(corners[(i + 1) % n].x), y1 = fdot6(corners[(i + 1) % n].y);
    int winding = 1;
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1), winding = -1;
    const int top = int((y0 + 32) >> 6), bottom = int((y1 + 32) >> 6);
    if (top == bottom) continue;
    const std::int64_t slope = ((x1 - x0) * 65536) / (y1 - y0);  // truncated, as SkFDot6Div
    const std::int64_t dy = (std::int64_t(top) << 6) + 32 - y0;
    const std::int64_t x = (x0 + ((slope * dy) >> 16)) << 10;
    edges.push_back({top, bottom, winding, x, slope});
  }
  if (edges.empty()) return;
  int y0 = region.y + region.height, y1 = region.y;
  for (const Edge& e : edges) y0 = std::min(y0, e.top), y1 = std::max(y1, e.bottom);
  y0 = std::max(y0, region.y), y1 = std::min(y1, region.y + region.height);
  const int rx0 = region.x, rx1 = region.x + region.width;
  std::vector<std::uint8_t> row(std::size_t(std::max(0, region.width)));
  std::vector<std::pair<std::int64_t, int>> cross;
  for (int y = y0; y < y1; ++y) {
    cross.clear();
    for (const Edge& e : edges)
      if (e.top <= y && y < e.bottom) cross.emplace_back(e.x + e.dx * (y - e.top), e.winding);
    if (cross.empty()) continue;
    std::sort(cross.begin(), cross.end());
    int winding = 0, lo = rx1, hi = rx0 - 1;
    std::fill(row.begin(), row.end(), 0);
    for (std::size_t k = 0; k + 1 < cross.size(); ++k) {
      winding += cross[k].second;
      if (winding == 0) continue;
      const int from = int(std::clamp<std::int64_t>((cross[k].first + 0x8000) >> 16, rx0, rx1));
      const int to = int(std::clamp<std::int64_t>((cross[k + 1].first + 0x8000) >> 16, rx0, rx1));
      for (int x = from; x < to; ++x) row[x - rx0] = 255, lo = std::min(lo, x), hi = std::max(hi, x);
    }
    if (lo <= hi) sink.row(y, lo, hi + 1 - lo, row.data() + (lo - rx0));
  }
}

}  // namespace

// ---- Path building ----

void Context2D::moveTo(double x, double y) {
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
  const auto c = parseColour(colour);
  if (!c) return false;
  state_.fill = PaintStyle{PaintStyle::Kind::Colour, *c, nullptr, nullptr};
  return true;
}
void Context2D::setFillStyle(std::shared_ptr<const Gradient> g) {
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
void Context2D::setLineDash(const std::vector<double>& segments) {
  for (double v : segments)
    if (!std::isfinite(v) || v < 0) return;
  state_.line.dash = segments;
  if (segments.size() % 2 == 1) state_.line.dash.insert(state_.line.dash.end(), segments.begin(), segments.end());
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
  return state_.shadowColour.a != 0 && (state_.shadowBlur > 0 || state_.shadowX != 0 || state_.shadowY != 0);
}

IntRect Context2D::clipRect() const {
  const IntRect canvas{0, 0, target_->width(), target_->height()};
  return state_.clip ? overlapOf(canvas, state_.clip->rect) : canvas;
}

// ---- Drawing ----

Status Context2D::compositeShadow(std::vector<float>& plane, IntRect area) {
  PaintStyle colour;
  colour.colour = state_.shadowColour;
  const PaintRows paint(colour, state_.transform, state_.smoothing);
  Compositor comp(*target_, state_.op, state_.alpha, state_.clip.get(), path_, paint);
  if (Status s = comp.begin(area); !s.ok()) return s;
  std::vector<std::uint8_t> row(std::size_t(area.width));
  for (int y = 0; y < area.height; ++y) {
    const float* p = plane.data() + std::size_t(y) * std::size_t(area.width);
    int first = area.width, last = -1;
    for (int x = 0; x < area.width; ++x) {
      row[x] = std::uint8_t(std::clamp(p[x], 0.0f, 1.0f) * 255.0f + 0.5f);
      if (row[x]) first = std::min(first, x), last = x;
    }
    if (last >= first) comp.row(area.y + y, area.x + first, last + 1 - first, row.data() + first);
  }
  comp.finish();
  return {};
}

Status Context2D::drawPolygons(const Polylines& polygons, FillRule rule, const PaintStyle& style) {
  ScratchRasterizer scratch;
  Rasterizer& rasterizer_ = scratch.r;
  const IntRect region = clipRect();
  if (hasNoArea(region)) return {};
  const PaintRows paint(style, state_.transform, state_.smoothing);
  if (shadowVisible()) {
    // The shape moved by the offset, its alpha blurred: the shadow in device space.
    const double sigma = state_.shadowBlur / 2;
    const int margin = shadowBlurMargin(sigma);
    const IntRect box = expand(region, margin);
    Polylines moved = polygons;
    for (Vec2& p : moved.points) p.x += state_.shadowX, p.y += state_.shadowY;
    rasterizer_.reset(box);
    rasterizer_.addPolylines(moved);
    const IntRect area = overlapOf(expand(rasterizer_.bounds(), margin), box);
    if (!rasterizer_.empty() && !hasNoArea(area)) {
      std::vector<float> plane;
      try {
        plane.assign(std::size_t(area.width) * std::size_t(area.height), 0.0f);
      } catch (const std::bad_alloc&) {
        return Status::failure("There is not enough memory to draw this shadow.");
      }
      PlaneSink sink(plane, area, &paint, int(std::lround(state_.shadowX)), int(std::lround(state_.shadowY)));
      if (Status s = rasterizer_.render(rule, sink); !s.ok()) return s;
      if (Status s = kindra::shadowBlur(plane.data(), area.width, area.height, sigma); !s.ok()) return s;
      if (Status s = compositeShadow(plane, area); !s.ok()) return s;
    }
  }
  rasterizer_.reset(region);
  rasterizer_.addPolylines(polygons);
  Compositor comp(*target_, state_.op, state_.alpha, state_.clip.get(), path_, paint);
  if (rasterizer_.empty() && !affectsWholeCanvas(state_.op)) return {};
  if (Status s = comp.begin(rasterizer_.bounds()); !s.ok()) return s;
  if (Status s = rasterizer_.render(rule, comp); !s.ok()) return s;
  comp.finish();
  return {};
}

Status Context2D::fillDevicePath(const Path& devicePath, FillRule rule, const PaintStyle& paint) {
  if (!state_.transform.invertible()) return {};
  Polylines lines;
  devicePath.flatten(kFlattenTolerance, lines);
  return drawPolygons(lines, rule, paint);
}

Status Context2D::strokeDevicePath(const Path& devicePath) {
  const Matrix& ctm = state_.transform;
  const auto inverse = ctm.inverse();
  if (!inverse) return {};
  // Outline in user space, where the line width and dashes are measured, within a tolerance
  // that keeps the device-space error below kFlattenTolerance.
  const double tolerance = kFlattenTolerance / ctm.maxScale();
  Polylines lines;
  devicePath.transformed(*inverse).flatten(tolerance, lines);
  if (!state_.line.dash.empty()) {
    Polylines dashed;
    dashPolylines(lines, state_.line.dash, state_.line.dashOffset, dashed);
    lines = std::move(dashed);
  }
  Polylines outline;
  strokeOutline(lines, state_.line, tolerance, outline);
  for (Vec2& p : outline.points) p = ctm.map(p);
  return drawPolygons(outline, FillRule::NonZero, state_.stroke);
}

Status Context2D::clipDevicePath(const Path& devicePath, FillRule rule) {
  ScratchRasterizer scratch;
  Rasterizer& rasterizer_ = scratch.r;
  const IntRect region = clipRect();
  auto mask = std::make_shared<CoverageMask>();
  if (!hasNoArea(region)) {
    Polylines lines;
    devicePath.flatten(kFlattenTolerance, lines);
    rasterizer_.reset(region);
    rasterizer_.addPolylines(lines);
    mask->rect = rasterizer_.empty() ? IntRect{} : overlapOf(rasterizer_.bounds(), region);
    if (!hasNoArea(mask->rect)) {
      try {
        mask->data.assign(std::size_t(mask->rect.width) * std::size_t(mask->rect.height), 0);
      } catch (const std::bad_alloc&) {
        return Status::failure("There is not enough memory to clip to this shape.");
      }
      MaskSink sink(*mask, state_.clip.get());
      if (Status s = rasterizer_.render(rule, sink); !s.ok()) return s;
    }
  }
  state_.clip = std::move(mask);
  return {};
}

Status Context2D::fill(FillRule rule) { return fillDevicePath(currentPath_, rule, state_.fill); }
Status Context2D::fill(const Path& path, FillRule rule) {
  return fillDevicePath(path.transformed(state_.transform), rule, state_.fill);
}
Status Context2D::stroke() { return strokeDevicePath(currentPath_); }
Status Context2D::stroke(const Path& path) { return strokeDevicePath(path.transformed(state_.transform)); }
Status Context2D::clip(FillRule rule) { return clipDevicePath(currentPath_, rule); }
Status Context2D::clip(const Path& path, FillRule rule) {
  return clipDevicePath(path.transformed(state_.transform), rule);
}

bool Context2D::isPointInPath(double x, double y, FillRule rule) const { return currentPath_.contains(x, y, rule); }
bool Context2D::isPointInPath(const Path& path, double x, double y, FillRule rule) const {
  return path.transformed(state_.transform).contains(x, y, rule);
}

Status Context2D::fillRect(double x, double y, double w, double h) {
  if (!allFinite({x, y, w, h}) || w == 0 || h == 0) return {};
  Path p;
  p.rect(x, y, w, h, state_.transform);
  return fillDevicePath(p, FillRule::NonZero, state_.fill);
}

Status Context2D::strokeRect(double x, double y, double w, double h) {
  if (!allFinite({x, y, w, h}) || (w == 0 && h == 0)) return {};
  Path p;
  if (w == 0 || h == 0) {
    p.moveTo(x, y, state_.transform);
    p.lineTo(x + w, y + h, state_.transform);
  } else {
    p.rect(x, y, w, h, state_.transform);
  }
  return strokeDevicePath(p);
}

Status Context2D::clearRect(double x, double y, double w, double h) {
  if (!allFinite({x, y, w, h}) || w == 0 || h == 0 || !state_.transform.invertible()) return {};
  const IntRect region = clipRect();
  if (hasNoArea(region)) return {};
  // Transparent wherever the rectangle covers a pixel (Chromium clears without anti-aliasing),
  // whatever the alpha, operation and shadow; within the clip.
  const Matrix& t = state_.transform;
  const Vec2 quad[4] = {t.map(x, y), t.map(x + w, y), t.map(x + w, y + h), t.map(x, y + h)};
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Vec2& p : quad)
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  const IntRect bounds = overlapOf(region, {int(std::max(-1.0, std::floor(minX))), int(std::max(-1.0, std::floor(minY))),
                                            int(std::min(1e9, std::ceil(maxX) - std::floor(minX) + 1)),
                                            int(std::min(1e9, std::ceil(maxY) - std::floor(minY) + 1))});
  if (hasNoArea(bounds)) return {};
  const PaintRows opaque(PaintStyle{}, t, false);
  Compositor comp(*target_, CompositeOp::DestinationOut, 1.0, state_.clip.get(), path_, opaque);
  if (Status s = comp.begin(bounds); !s.ok()) return s;
  aliasedPolygon(quad, 4, region, comp);
  comp.finish();
  return {};
}

}  // namespace kindra
