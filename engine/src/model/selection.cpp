#include "model/selection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/blur.h"
#include "model/composite.h"
#include "model/history.h"
#include "model/tree.h"
#include "raster/blur_canvas.h"
#include "raster/bounds.h"
#include "raster/context.h"

namespace kindra {
namespace {

// A mask pixel: white at alpha a, all zero where nothing is selected.
void putAlpha(std::uint8_t* px, int a) {
  const std::uint8_t c = a > 0 ? 255 : 0;
  px[0] = px[1] = px[2] = c;
  px[3] = std::uint8_t(a);
}

// x·y/255 rounded to nearest, exactly, for 0 ≤ x, y ≤ 255.
int mul255(int x, int y) {
  const int t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// A new w × h mask whose rows `fill(y, alpha)` writes one alpha per pixel into.
template <class Fill>
Result<Surface> maskFromRows(int w, int h, Fill fill) {
  Result<Surface> made = Surface::make(w, h);
  if (!made.ok()) return made;
  Surface& out = made.value();
  auto alpha = tryAlloc<std::uint8_t>(std::size_t(w));
  if (!alpha) return Status::failure(kSelNoMemory);
  if (Status st = out.beginWrite(0, h); !st.ok()) return st;
  for (int y = 0; y < h; ++y) {
    fill(y, alpha.get());
    std::uint8_t* row = out.writableRow(y);
    for (int x = 0; x < w; ++x) putAlpha(row + std::size_t(x) * 4, alpha[x]);
  }
  return made;
}

// Writes a w × h plane of alpha into the empty mask with its top-left corner at (x, y), dropping
// what falls outside. `alphaRow(row, col, out, n)` gives n alphas of the plane's row from col.
template <class AlphaRow>
Status placeAlpha(Surface& mask, int w, int h, int x, int y, AlphaRow alphaRow) {
  // The part on the mask, in 64 bits so that far offsets cannot overflow.
  const std::int64_t x0 = std::max<std::int64_t>(x, 0), x1 = std::min<std::int64_t>(std::int64_t{x} + w, mask.width());
  const std::int64_t y0 = std::max<std::int64_t>(y, 0), y1 = std::min<std::int64_t>(std::int64_t{y} + h, mask.height());
  if (x0 >= x1 || y0 >= y1) return {};
  const int n = int(x1 - x0);
  auto alpha = tryAlloc<std::uint8_t>(std::size_t(n));
  if (!alpha) return Status::failure(kSelNoMemory);
  if (Status st = mask.beginWrite(int(y0), int(y1)); !st.ok()) return st;
  for (std::int64_t row = y0; row < y1; ++row) {
    alphaRow(int(row - y), int(x0 - x), alpha.get(), n);
    std::uint8_t* out = mask.writableRow(int(row)) + std::size_t(x0) * 4;
    for (int i = 0; i < n; ++i) putAlpha(out + std::size_t(i) * 4, alpha[i]);
  }
  return {};
}

Result<Surface> wholeMask(const Document& doc) {
  return maskFromRows(doc.w, doc.h, [&](int, std::uint8_t* a) { std::memset(a, 255, std::size_t(doc.w)); });
}

// Makes the record and stores it with `label`; a mask with nothing selected stores none.
Status storeMask(App& app, Document& doc, EventQueue& events, Result<Surface> mask, SelLabel label, double nowMs) {
  if (!mask.ok()) return Status::failure(mask.error());
  Result<std::shared_ptr<const Selection>> sel = makeSel(doc, std::move(mask).value());
  if (!sel.ok()) return Status::failure(sel.error());
  setSel(app, doc, events, std::move(sel).value(), label, nowMs);
  return {};
}

bool finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

double reach(double v) { return std::clamp(v, -kSelReach, kSelReach); }

// A rectangle with its corners clamped into reach, so the shape stays what shows on the page.
Rect clampRect(const Rect& r) {
  const double x0 = reach(r.x), y0 = reach(r.y), x1 = reach(r.x + r.w), y1 = reach(r.y + r.h);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

constexpr const char* kNotANumber = "The ward's shape has a size or place that is not a number.";

Status shapeSel(App& app, Document& doc, EventQueue& events, const Path& path, SelMode mode, double feather,
                double nowMs) {
  Result<Surface> shape = shapeMask(doc, path, feather);
  if (!shape.ok()) return Status::failure(shape.error());
  return combineSel(app, doc, events, std::move(shape).value(), mode, nowMs);
}

// ---- the outline ----

// The grid the outline is traced on: the region (the bounds with a 2-pixel margin, inside the
// mask) scaled to at most kOutlineCells cells a side, with one empty cell all round. Cell i ≥ 1
// covers region x + (i − 1)·sx … region x + i·sx and holds whether the mask pixel at its centre is
// above 127. Its value stands at that centre, so the boundary between cells i and i + 1 lies at
// region x + i·sx: on a one-to-one grid, exactly on the edge between two pixels.
struct OutlineGrid {
  int w = 0, h = 0;
  Buffer<std::uint8_t> on;
  Buffer<double> centreX, centreY, edgeX, edgeY;  // cell centres and cell boundaries, per index
  bool at(int i, int j) const { return on[std::size_t(j) * std::size_t(w) + std::size_t(i)] != 0; }
};

Status buildGrid(const Surface& mask, IntRect bounds, OutlineGrid& g) {
  const int x0 = std::max(bounds.x - 2, 0), y0 = std::max(bounds.y - 2, 0);
  const int x1 = std::min(bounds.x + bounds.width + 2, mask.width());
  const int y1 = std::min(bounds.y + bounds.height + 2, mask.height());
  const int rw = x1 - x0, rh = y1 - y0;
  const double k = std::min(1.0, double(kOutlineCells) / std::max(rw, rh));
  g.w = std::max(2, int(std::lround(rw * k))) + 2;
  g.h = std::max(2, int(std::lround(rh * k))) + 2;
  const double sx = double(rw) / (g.w - 2), sy = double(rh) / (g.h - 2);
  if (!g.on.assign(std::size_t(g.w) * std::size_t(g.h), 0) || !g.centreX.resize(std::size_t(g.w)) ||
      !g.edgeX.resize(std::size_t(g.w)) || !g.centreY.resize(std::size_t(g.h)) || !g.edgeY.resize(std::size_t(g.h)))
    return Status::failure(kSelNoMemory);
  for (int i = 0; i < g.w; ++i) g.centreX[i] = x0 + (i - 0.5) * sx, g.edgeX[i] = x0 + i * sx;
  for (int j = 0; j < g.h; ++j) g.centreY[j] = y0 + (j - 0.5) * sy, g.edgeY[j] = y0 + j * sy;

  Buffer<int> column;  // the mask column under each inner cell's centre
  if (!column.resize(std::size_t(g.w))) return Status::failure(kSelNoMemory);
  for (int i = 1; i < g.w - 1; ++i) column[i] = std::min(x0 + int((i - 0.5) * sx), x1 - 1);
  for (int j = 1; j < g.h - 1; ++j) {
    const std::uint8_t* row = mask.row(std::min(y0 + int((j - 0.5) * sy), y1 - 1));
    std::uint8_t* cells = g.on.data() + std::size_t(j) * std::size_t(g.w);
    for (int i = 1; i < g.w - 1; ++i) cells[i] = row[std::size_t(column[i]) * 4 + 3] > 127;
  }
  return {};
}

// Marching squares over each 2 × 2 block of cells, corners (i, j), (i+1, j), (i+1, j+1), (i, j+1)
// worth 8, 4, 2, 1. Each code's segments join midpoints of the block's sides; the two saddles (5
// and 10) keep their selected corners joined.
enum Side : std::uint8_t { Top, Right, Bottom, Left, None };
constexpr std::array<std::array<Side, 4>, 16> kSegments = {{
    {None, None, None, None},      // 0
    {Left, Bottom, None, None},    // 1
    {Bottom, Right, None, None},   // 2
    {Left, Right, None, None},     // 3
    {Top, Right, None, None},      // 4
    {Left, Top, Bottom, Right},    // 5
    {Top, Bottom, None, None},     // 6
    {Left, Top, None, None},       // 7
    {Left, Top, None, None},       // 8
    {Top, Bottom, None, None},     // 9
    {Top, Right, Left, Bottom},    // 10
    {Top, Right, None, None},      // 11
    {Left, Right, None, None},     // 12
    {Bottom, Right, None, None},   // 13
    {Left, Bottom, None, None},    // 14
    {None, None, None, None},      // 15
}};

int blockCode(const OutlineGrid& g, int i, int j) {
  return (g.at(i, j) ? 8 : 0) | (g.at(i + 1, j) ? 4 : 0) | (g.at(i + 1, j + 1) ? 2 : 0) | (g.at(i, j + 1) ? 1 : 0);
}

// The midpoint of a block's side, each computed by one expression so that the blocks sharing it
// give the same float and the segments meet exactly.
void sidePoint(const OutlineGrid& g, int i, int j, Side side, float& x, float& y) {
  switch (side) {
    case Top: x = float(g.edgeX[i]), y = float(g.centreY[j]); return;
    case Right: x = float(g.centreX[i + 1]), y = float(g.edgeY[j]); return;
    case Bottom: x = float(g.edgeX[i]), y = float(g.centreY[j + 1]); return;
    default: x = float(g.centreX[i]), y = float(g.edgeY[j]); return;
  }
}

// ---- colour regions ----

// Where the region's colours come from: a surface placed at (ox, oy), transparent around it.
struct Sample {
  const Surface* surface = nullptr;
  int ox = 0, oy = 0;
  // The surface row under document row y, or null.
  const std::uint8_t* row(int y) const {
    if (surface == nullptr || y < oy || y - oy >= surface->height()) return nullptr;
    return surface->row(y - oy);
  }
  // The pixel at document column x of `row`, transparent ones all as (0, 0, 0, 0).
  std::array<int, 4> pixel(const std::uint8_t* row, int x) const {
    if (row == nullptr || x < ox || x - ox >= surface->width()) return {0, 0, 0, 0};
    const std::uint8_t* p = row + std::size_t(x - ox) * 4;
    if (p[3] == 0) return {0, 0, 0, 0};
    return {p[0], p[1], p[2], p[3]};
  }
};

struct Matcher {
  Sample sample;
  std::array<int, 4> seed;
  int tolerance;
  bool operator()(const std::uint8_t* row, int x) const {
    const std::array<int, 4> p = sample.pixel(row, x);
    for (int c = 0; c < 4; ++c)
      if (std::abs(p[c] - seed[c]) > tolerance) return false;
    return true;
  }
};

bool taken(const std::uint8_t* outRow, int x) { return outRow[std::size_t(x) * 4 + 3] != 0; }

// A scanline flood fill from (sx, sy) over the four direct neighbours, marking the output's
// alpha, which doubles as the visited flag. Pending runs wait on an explicit, checked stack:
// recursion would overflow WebAssembly's small stack on a large region.
Status fillContiguous(const Matcher& match, int sx, int sy, Surface& out) {
  const int w = out.width(), h = out.height();
  struct Seed {
    int x, y;
  };
  Buffer<Seed> stack;
  if (!stack.push_back({sx, sy})) return Status::failure(kSelNoMemory);
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.truncate(stack.size() - 1);
    std::uint8_t* o = out.writableRow(s.y);
    const std::uint8_t* src = match.sample.row(s.y);
    if (taken(o, s.x)) continue;
    int left = s.x, right = s.x;
    while (left > 0 && !taken(o, left - 1) && match(src, left - 1)) --left;
    while (right < w - 1 && !taken(o, right + 1) && match(src, right + 1)) ++right;
    for (int x = left; x <= right; ++x) putAlpha(o + std::size_t(x) * 4, 255);
    for (const int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= h) continue;
      const std::uint8_t* no = out.writableRow(ny);
      const std::uint8_t* nsrc = match.sample.row(ny);
      bool inRun = false;
      for (int x = left; x <= right; ++x) {
        const bool open = !taken(no, x) && match(nsrc, x);
        if (open && !inRun && !stack.push_back({x, ny})) return Status::failure(kSelNoMemory);
        inRun = open;
      }
    }
  }
  return {};
}

}  // namespace

std::optional<SelMode> selModeFromName(std::string_view name) {
  if (name == "new") return SelMode::New;
  if (name == "add") return SelMode::Add;
  if (name == "sub") return SelMode::Sub;
  if (name == "int") return SelMode::Int;
  return std::nullopt;
}

Result<Surface> emptyMask(const Document& doc) { return Surface::make(doc.w, doc.h); }

Result<std::shared_ptr<const Selection>> makeSel(const Document& doc, Surface mask) {
  if (mask.width() != doc.w || mask.height() != doc.h)
    return Status::failure("The ward does not match the document's size.");
  const std::optional<IntRect> bounds = alphaBounds(mask, kSelThreshold);
  if (!bounds) return std::shared_ptr<const Selection>();
  Result<Buffer<OutlineSegment>> path = antsPath(mask, *bounds);
  if (!path.ok()) return Status::failure(path.error());
  return std::make_shared<const Selection>(Selection{std::move(mask), toRect(*bounds), std::move(path).value()});
}

Result<Buffer<OutlineSegment>> antsPath(const Surface& mask, IntRect bounds) {
  OutlineGrid g;
  if (Status st = buildGrid(mask, bounds, g); !st.ok()) return st;
  // Counted first, so the outline is allocated once at its exact size.
  std::size_t count = 0;
  for (int j = 0; j + 1 < g.h; ++j)
    for (int i = 0; i + 1 < g.w; ++i) {
      const auto& sides = kSegments[std::size_t(blockCode(g, i, j))];
      count += std::size_t(sides[0] != None) + std::size_t(sides[2] != None);
    }
  Buffer<OutlineSegment> path;
  if (!path.reserve(count)) return Status::failure(kSelNoMemory);
  for (int j = 0; j + 1 < g.h; ++j)
    for (int i = 0; i + 1 < g.w; ++i) {
      const auto& sides = kSegments[std::size_t(blockCode(g, i, j))];
      for (int s = 0; s < 4 && sides[s] != None; s += 2) {
        OutlineSegment seg;
        sidePoint(g, i, j, sides[s], seg.x1, seg.y1);
        sidePoint(g, i, j, sides[s + 1], seg.x2, seg.y2);
        (void)path.push_back(seg);  // within the capacity reserved above
      }
    }
  return path;
}

void setSel(App& app, Document& doc, EventQueue& events, std::shared_ptr<const Selection> sel, SelLabel label,
            double nowMs) {
  const bool lifted = !sel;
  doc.sel = std::move(sel);
  events.push("selection", doc.id);
  // Marked: the composite does not depend on the selection, so nothing of it is redone.
  if (label.records()) pushHistory(doc, app.prefs, events, label.text(lifted), "ward", nowMs, Redraw::Marked);
}

Status combineSel(App& app, Document& doc, EventQueue& events, Surface shape, SelMode mode, double nowMs) {
  if (!doc.sel || !doc.sel->mask) {
    if (mode == SelMode::Sub || mode == SelMode::Int) {
      setSel(app, doc, events, nullptr, {}, nowMs);
      return {};
    }
    mode = SelMode::New;
  }
  if (mode == SelMode::New) return storeMask(app, doc, events, std::move(shape), {}, nowMs);
  const Surface& current = *doc.sel->mask;
  if (shape.width() != current.width() || shape.height() != current.height())
    return Status::failure("The ward does not match the document's size.");
  Result<Surface> combined = maskFromRows(doc.w, doc.h, [&](int y, std::uint8_t* a) {
    const std::uint8_t* d = current.row(y) + 3;
    const std::uint8_t* s = shape.row(y) + 3;
    for (int x = 0; x < doc.w; ++x, d += 4, s += 4) {
      switch (mode) {
        case SelMode::Add: a[x] = std::uint8_t(*s + mul255(*d, 255 - *s)); break;  // source-over
        case SelMode::Sub: a[x] = std::uint8_t(mul255(*d, 255 - *s)); break;        // destination-out
        default: a[x] = std::uint8_t(mul255(*d, *s)); break;                        // destination-in
      }
    }
  });
  return storeMask(app, doc, events, std::move(combined), {}, nowMs);
}

Result<Surface> shapeMask(const Document& doc, const Path& path, double feather, FillRule rule) {
  Result<Surface> made = emptyMask(doc);
  if (!made.ok()) return made;
  Context2D ctx(made.value());
  ctx.setFillStyle("#ffffff");
  if (Status st = ctx.fill(path, rule); !st.ok()) return st;
  if (feather > 0) return featherMask(made.value(), feather);
  return made;
}

Status rectSel(App& app, Document& doc, EventQueue& events, Rect r, SelMode mode, double feather, double nowMs) {
  if (!finite(r) || std::isnan(feather)) return Status::failure(kNotANumber);
  Path path;
  const Rect c = clampRect(r);
  path.rect(c.x, c.y, c.w, c.h);
  return shapeSel(app, doc, events, path, mode, feather, nowMs);
}

Status ellipseSel(App& app, Document& doc, EventQueue& events, Rect r, SelMode mode, double feather, double nowMs) {
  if (!finite(r) || std::isnan(feather)) return Status::failure(kNotANumber);
  Path path;
  const Rect c = clampRect(r);
  if (Status st = path.ellipse(c.x + c.w / 2, c.y + c.h / 2, std::abs(c.w) / 2, std::abs(c.h) / 2, 0, 0, 2 * std::numbers::pi);
      !st.ok())
    return st;
  return shapeSel(app, doc, events, path, mode, feather, nowMs);
}

Status polySel(App& app, Document& doc, EventQueue& events, std::span<const Point> points, SelMode mode,
               double feather, double nowMs) {
  if (points.size() < 3) return {};
  if (points.size() > kMaxPolyPoints) return Status::failure("A ward's outline may have at most 100000 points.");
  if (std::isnan(feather) ||
      std::any_of(points.begin(), points.end(), [](Point p) { return !std::isfinite(p.x) || !std::isfinite(p.y); }))
    return Status::failure(kNotANumber);
  Path path;
  path.moveTo(reach(points[0].x), reach(points[0].y));
  for (const Point& p : points.subspan(1)) path.lineTo(reach(p.x), reach(p.y));
  path.closePath();
  return shapeSel(app, doc, events, path, mode, feather, nowMs);
}

Result<Surface> featherMask(const Surface& mask, double r) {
  if (!(r > 0)) return mask;
  return blurCanvas(mask, std::min(r, kMaxSelRadius) / 2);
}

Status selectAll(App& app, Document& doc, EventQueue& events, double nowMs) {
  return storeMask(app, doc, events, wholeMask(doc), "Ward the whole scroll", nowMs);
}

Status deselect(App& app, Document& doc, EventQueue& events, double nowMs) {
  if (!doc.sel) return {};
  setSel(app, doc, events, nullptr, "Ward lifted", nowMs);
  return {};
}

Status invertSel(App& app, Document& doc, EventQueue& events, double nowMs) {
  if (!doc.sel || !doc.sel->mask)
    return storeMask(app, doc, events, wholeMask(doc), "Ward turned inside out", nowMs);
  const Surface& current = *doc.sel->mask;
  Result<Surface> inverted = maskFromRows(doc.w, doc.h, [&](int y, std::uint8_t* a) {
    const std::uint8_t* d = current.row(y) + 3;
    for (int x = 0; x < doc.w; ++x, d += 4) a[x] = std::uint8_t(255 - *d);
  });
  return storeMask(app, doc, events, std::move(inverted), "Ward turned inside out", nowMs);
}

Status featherSel(App& app, Document& doc, EventQueue& events, double r, double nowMs) {
  if (!doc.sel || !doc.sel->mask || !(r > 0)) return {};
  return storeMask(app, doc, events, featherMask(*doc.sel->mask, r), "Ward softened", nowMs);
}

Status growSel(App& app, Document& doc, EventQueue& events, double r, double nowMs) {
  const double radius = std::round(std::min(std::abs(r), kMaxSelRadius));
  if (!doc.sel || !doc.sel->mask || !(radius >= 1)) return {};
  const Surface& current = *doc.sel->mask;
  Result<Surface> made = Surface::make(current.width(), current.height());
  if (!made.ok()) return Status::failure(made.error());
  Surface& out = made.value();
  if (Status st = out.beginWrite(0, out.height()); !st.ok()) return st;

  // The box average b streams through the blur row by row; each blurred row meets the same row
  // of the current alpha A as it comes out, so no document-sized plane of floats is needed.
  struct Io {
    const Surface& current;
    Surface& out;
    bool expand;
  } io{current, out, r > 0};
  const auto fetch = [](void* ctx, int y, float* row) {
    const Io& io = *static_cast<Io*>(ctx);
    const std::uint8_t* a = io.current.row(y) + 3;
    for (int x = 0; x < io.current.width(); ++x) row[x] = a[std::size_t(x) * 4];
  };
  const auto emit = [](void* ctx, int y, const float* b) {
    Io& io = *static_cast<Io*>(ctx);
    const std::uint8_t* a = io.current.row(y) + 3;
    std::uint8_t* o = io.out.writableRow(y);
    for (int x = 0; x < io.current.width(); ++x) {
      const int alpha = a[std::size_t(x) * 4];
      if (io.expand) {
        const double ramp = std::clamp(double(b[x]) * 255.0 / 40.0, 0.0, 255.0);
        putAlpha(o + std::size_t(x) * 4, std::max(alpha, int(ramp + 0.5)));
      } else {
        const double ramp = std::clamp((double(b[x]) - 215.0) * 255.0 / 40.0, 0.0, 255.0);
        putAlpha(o + std::size_t(x) * 4, std::min(alpha, int(ramp + 0.5)));
      }
    }
  };
  if (Status st = boxBlurRows(out.width(), out.height(), 1, int(radius), 1, fetch, &io, emit, &io); !st.ok())
    return st;
  return storeMask(app, doc, events, std::move(made), r > 0 ? "Ward grown" : "Ward shrunk", nowMs);
}

Status selFromLayer(App& app, Document& doc, EventQueue& events, const Layer& layer, SelMode mode, double nowMs) {
  Result<std::optional<PlacedSurface>> processed = processedLayer(app, doc, layer);
  if (!processed.ok()) return Status::failure(processed.error());
  Result<Surface> shape = emptyMask(doc);
  if (!shape.ok()) return Status::failure(shape.error());
  // The layer's alpha in white: what drawing it and then `source-in` white would give.
  if (const std::optional<PlacedSurface>& p = processed.value()) {
    const Surface& s = p->canvas;
    const auto alphaRow = [&](int y, int x, std::uint8_t* out, int n) {
      const std::uint8_t* a = s.row(y) + std::size_t(x) * 4 + 3;
      for (int i = 0; i < n; ++i) out[i] = a[std::size_t(i) * 4];
    };
    if (Status st = placeAlpha(shape.value(), s.width(), s.height(), wholePixelIndex(p->x), wholePixelIndex(p->y),
                               alphaRow);
        !st.ok())
      return st;
  }
  return combineSel(app, doc, events, std::move(shape).value(), mode, nowMs);
}

Result<Surface> selFromAlphaArray(const Document& doc, std::span<const std::uint8_t> alpha, int w, int h, int x,
                                  int y) {
  if (w < 1 || h < 1 || alpha.size() / std::size_t(w) < std::size_t(h))
    return Status::failure("The ward's alpha plane is smaller than its size.");
  Result<Surface> made = emptyMask(doc);
  if (!made.ok()) return made;
  const auto alphaRow = [&](int row, int col, std::uint8_t* out, int n) {
    std::memcpy(out, alpha.data() + std::size_t(row) * std::size_t(w) + std::size_t(col), std::size_t(n));
  };
  if (Status st = placeAlpha(made.value(), w, h, x, y, alphaRow); !st.ok()) return st;
  return made;
}

Result<std::optional<Surface>> colorRegion(App& app, Document& doc, double x, double y, double tolerance,
                                           bool contiguous, bool sampleAll, const Layer* layer) {
  if (!(x >= 0 && x < doc.w && y >= 0 && y < doc.h)) return std::optional<Surface>();
  const int px = int(std::floor(x)), py = int(std::floor(y));

  Matcher match{{}, {}, int(std::floor(std::clamp(std::isnan(tolerance) ? 0.0 : tolerance, 0.0, 255.0)))};
  // Held here so the layer's pixels live as long as the search reads them.
  std::optional<PlacedSurface> source;
  if (sampleAll || layer == nullptr) {
    Result<const Surface*> comp = currentComposite(app, doc);
    if (!comp.ok()) return Status::failure(comp.error());
    match.sample.surface = comp.value();
  } else {
    Result<std::optional<PlacedSurface>> src = layerSource(app, *layer, doc);
    if (!src.ok()) return Status::failure(src.error());
    source = std::move(src).value();
    if (source)
      match.sample = Sample{&source->canvas, wholePixelIndex(source->x), wholePixelIndex(source->y)};
  }
  match.seed = match.sample.pixel(match.sample.row(py), px);

  Result<Surface> made = emptyMask(doc);
  if (!made.ok()) return Status::failure(made.error());
  Surface& out = made.value();
  if (Status st = out.beginWrite(0, doc.h); !st.ok()) return st;
  if (contiguous) {
    if (Status st = fillContiguous(match, px, py, out); !st.ok()) return st;
  } else {
    for (int row = 0; row < doc.h; ++row) {
      const std::uint8_t* src = match.sample.row(row);
      std::uint8_t* o = out.writableRow(row);
      for (int col = 0; col < doc.w; ++col)
        if (match(src, col)) putAlpha(o + std::size_t(col) * 4, 255);
    }
  }
  return std::optional<Surface>(std::move(made).value());
}

}  // namespace kindra
