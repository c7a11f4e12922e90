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

Result<Surface> wholeMask(const Document& doc) {
  return maskFromRows(doc.w, doc.h, [&](int, std::uint8_t* a) { std::memset(a, 255, std::size_t(doc.w)); });
}

// A shape that covers only part of the document: the alpha of `mask` with its top-left corner at
// (x, y), nothing outside it. Shapes stay this small until they meet the selection, so a
// rectangle costs its own area, not the document's.
struct Piece {
  std::optional<Surface> mask;  // none: an empty shape
  int x = 0, y = 0;
  // Already a mask (white wherever it has alpha), so one covering the whole document can become
  // the selection as it is, without a copy.
  bool white = false;
};

IntRect grown(IntRect r, int by) { return IntRect{r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

// The part of `r` inside a w × h surface (zero size when none), in 64 bits so that far positions
// cannot overflow.
IntRect clipped(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, int width, int height) {
  const std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(x + w, width), y1 = std::min<std::int64_t>(y + h, height);
  if (x0 >= x1 || y0 >= y1) return {};
  return IntRect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}
IntRect clipped(IntRect r, int width, int height) { return clipped(r.x, r.y, r.width, r.height, width, height); }

// Where the piece lies on the document.
IntRect pieceArea(const Piece& p, const Document& doc) {
  return p.mask ? clipped(p.x, p.y, p.mask->width(), p.mask->height(), doc.w, doc.h) : IntRect{};
}

// The piece's alpha under document row y, from document column x.
const std::uint8_t* pieceAlpha(const Piece& p, int x, int y) {
  return p.mask->row(y - p.y) + std::size_t(x - p.x) * 4 + 3;
}

// Writes a w × h plane of alpha into the mask with its top-left corner at (x, y), dropping what
// falls outside. `alphaRow(row, col, out, n)` gives n alphas of the plane's row from col.
template <class AlphaRow>
Status placeAlpha(Surface& mask, int w, int h, int x, int y, AlphaRow alphaRow) {
  const IntRect area = clipped(x, y, w, h, mask.width(), mask.height());
  if (area.width <= 0) return {};
  auto alpha = tryAlloc<std::uint8_t>(std::size_t(area.width));
  if (!alpha) return Status::failure(kSelNoMemory);
  if (Status st = mask.beginWrite(area.y, area.y + area.height); !st.ok()) return st;
  for (int row = area.y; row < area.y + area.height; ++row) {
    alphaRow(row - y, area.x - x, alpha.get(), area.width);
    std::uint8_t* out = mask.writableRow(row) + std::size_t(area.x) * 4;
    for (int i = 0; i < area.width; ++i) putAlpha(out + std::size_t(i) * 4, alpha[i]);
  }
  return {};
}

// A surface's alpha as a plane for placeAlpha.
auto alphaOf(const Surface& s) {
  return [&s](int row, int col, std::uint8_t* out, int n) {
    const std::uint8_t* a = s.row(row) + std::size_t(col) * 4 + 3;
    for (int i = 0; i < n; ++i) out[i] = a[std::size_t(i) * 4];
  };
}

// Makes the record and stores it with `label`; a mask with nothing selected stores none.
Status storeMask(App& app, Document& doc, EventQueue& events, Result<Surface> mask, SelLabel label, double nowMs) {
  if (!mask.ok()) return Status::failure(mask.error());
  Result<std::shared_ptr<const Selection>> sel = makeSel(doc, std::move(mask).value());
  if (!sel.ok()) return Status::failure(sel.error());
  setSel(app, doc, events, std::move(sel).value(), label, nowMs);
  return {};
}

// The selection's rule for a shape: "new" (or no selection) takes the shape itself; otherwise the
// current mask is copied (sharing its bands) and the shape drawn onto it by source-over (add),
// destination-out (sub) or destination-in (int), computed on alpha with one rounding. Add and
// sub write only the rows the shape covers, so only their bands are copied and every other band
// stays shared with the history step before.
Status combinePiece(App& app, Document& doc, EventQueue& events, const Piece& shape, SelMode mode, double nowMs) {
  if (!doc.sel || !doc.sel->mask) {
    if (mode == SelMode::Sub || mode == SelMode::Int) {
      setSel(app, doc, events, nullptr, {}, nowMs);
      return {};
    }
    mode = SelMode::New;
  }
  if (mode == SelMode::New) {
    if (shape.white && shape.mask && shape.x == 0 && shape.y == 0 && shape.mask->width() == doc.w &&
        shape.mask->height() == doc.h)
      return storeMask(app, doc, events, *shape.mask, {}, nowMs);
    Result<Surface> made = emptyMask(doc);
    if (made.ok() && shape.mask)
      if (Status st = placeAlpha(made.value(), shape.mask->width(), shape.mask->height(), shape.x, shape.y,
                                 alphaOf(*shape.mask));
          !st.ok())
        return st;
    return storeMask(app, doc, events, std::move(made), {}, nowMs);
  }
  Surface out = *doc.sel->mask;
  if (out.width() != doc.w || out.height() != doc.h)
    return Status::failure("The ward does not match the document's size.");
  const IntRect area = pieceArea(shape, doc);
  const int x1 = area.x + area.width, y1 = area.y + area.height;
  if (mode == SelMode::Int) {
    if (Status st = out.beginWrite(0, doc.h); !st.ok()) return st;
    for (int y = 0; y < doc.h; ++y) {
      std::uint8_t* o = out.writableRow(y);
      const bool inside = area.width > 0 && y >= area.y && y < y1;
      const std::uint8_t* s = inside ? pieceAlpha(shape, area.x, y) : nullptr;
      for (int x = 0; x < doc.w; ++x, o += 4)
        putAlpha(o, inside && x >= area.x && x < x1 ? mul255(o[3], s[std::size_t(x - area.x) * 4]) : 0);
    }
  } else if (area.width > 0) {
    if (Status st = out.beginWrite(area.y, y1); !st.ok()) return st;
    for (int y = area.y; y < y1; ++y) {
      const std::uint8_t* s = pieceAlpha(shape, area.x, y);
      std::uint8_t* o = out.writableRow(y) + std::size_t(area.x) * 4;
      for (int x = area.x; x < x1; ++x, s += 4, o += 4)
        putAlpha(o, mode == SelMode::Add ? *s + mul255(o[3], 255 - *s) : mul255(o[3], 255 - *s));
    }
  }
  return storeMask(app, doc, events, std::move(out), {}, nowMs);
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

// ---- blurring alpha ----

// The feather's Gaussian: sigma r/2 (r up to kMaxSelRadius), as three box passes.
double featherSigma(double r) { return std::min(r, kMaxSelRadius) / 2; }
constexpr int kGaussPasses = 3;

// Rounds half away from zero, as the surface's float writes do.
int toAlpha(double v) { return v >= 255.0 ? 255 : v > 0.0 ? int(v + 0.5) : 0; }

// Box-blurs the alpha of `src` inside `area` (`passes` passes of `radius`, the edge of `area`
// repeating outwards) and hands each blurred row to `put(y, x0, blurred)`, y and x0 in the
// document, for the rows of `area` in order. Only alpha is blurred: a mask's colour is white
// wherever it has any, so blurring premultiplied colour as well would be three channels of work
// for the same answer.
template <class Put>
Status blurAlphaRows(const Surface& src, IntRect area, int radius, int passes, Put put) {
  struct Io {
    const Surface& src;
    IntRect area;
    Put& put;
  } io{src, area, put};
  const auto fetch = [](void* ctx, int y, float* row) {
    const Io& io = *static_cast<const Io*>(ctx);
    const std::uint8_t* a = io.src.row(io.area.y + y) + std::size_t(io.area.x) * 4 + 3;
    for (int x = 0; x < io.area.width; ++x) row[x] = a[std::size_t(x) * 4];
  };
  const auto emit = [](void* ctx, int y, const float* row) {
    Io& io = *static_cast<Io*>(ctx);
    io.put(io.area.y + y, io.area.x, row);
  };
  return boxBlurRows(area.width, area.height, 1, radius, passes, fetch, &io, emit, &io);
}

// Feathers the mask in place over `written`: its Gaussian blur (sigma = featherSigma(r)) there,
// the rest as it was. The blur reads `written` grown by its reach, so whatever lies further out
// must be clear of selection for the result to be the whole mask's blur. Rows are written as
// they come out of the blur, after every row they depend on has been read.
Status featherInto(Surface& mask, IntRect written, double r) {
  const int radius = gaussRadius(featherSigma(r));
  const IntRect area = clipped(grown(written, kGaussPasses * radius), mask.width(), mask.height());
  if (Status st = mask.beginWrite(written.y, written.y + written.height); !st.ok()) return st;
  return blurAlphaRows(mask, area, radius, kGaussPasses, [&](int y, int x0, const float* b) {
    if (y < written.y || y >= written.y + written.height) return;
    std::uint8_t* o = mask.writableRow(y);
    for (int x = written.x; x < written.x + written.width; ++x) putAlpha(o + std::size_t(x) * 4, toAlpha(b[x - x0]));
  });
}

// Feathering does anything only from sigma 0.5, where the first box pass has a radius.
bool softens(double r) { return r > 0 && featherSigma(r) >= 0.5; }

// ---- shapes ----

// The path filled white on a piece just large enough for it and its feather.
Result<Piece> shapePiece(const Document& doc, const Path& path, double feather, FillRule rule) {
  const Buffer<Vec2>& points = path.points();  // curves lie inside their control points
  if (path.failed()) return Status::failure(kSelNoMemory);
  if (points.empty()) return Piece{};
  double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
  for (const Vec2& p : points)
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  const bool soft = softens(feather);
  const int margin = soft ? 2 * kGaussPasses * gaussRadius(featherSigma(feather)) : 0;
  const double left = std::floor(x0) - margin, top = std::floor(y0) - margin;
  const IntRect area = clipped(std::int64_t(left), std::int64_t(top), std::int64_t(std::ceil(x1) - left) + margin,
                               std::int64_t(std::ceil(y1) - top) + margin, doc.w, doc.h);
  if (area.width <= 0) return Piece{};
  Result<Surface> made = Surface::make(area.width, area.height);
  if (!made.ok()) return Status::failure(made.error());
  Context2D ctx(made.value());
  ctx.translate(-area.x, -area.y);
  ctx.setFillStyle("#ffffff");
  if (Status st = ctx.fill(path, rule); !st.ok()) return st;
  // The margin keeps the piece's edge clear of the fill by twice the blur's reach.
  if (soft)
    if (Status st = featherInto(made.value(), IntRect{0, 0, area.width, area.height}, feather); !st.ok()) return st;
  return Piece{std::move(made).value(), area.x, area.y, true};
}

Status shapeSel(App& app, Document& doc, EventQueue& events, const Path& path, SelMode mode, double feather,
                double nowMs) {
  Result<Piece> shape = shapePiece(doc, path, feather, FillRule::NonZero);
  if (!shape.ok()) return Status::failure(shape.error());
  return combinePiece(app, doc, events, shape.value(), mode, nowMs);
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

constexpr std::array<int, 16> kSegmentCount = {0, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 0};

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
  // Each block's code once, counting the segments on the way, so the outline is allocated once
  // at its exact size.
  const int bw = g.w - 1, bh = g.h - 1;
  Buffer<std::uint8_t> codes;
  if (!codes.resize(std::size_t(bw) * std::size_t(bh))) return Status::failure(kSelNoMemory);
  std::size_t count = 0;
  for (int j = 0; j < bh; ++j) {
    const std::uint8_t* top = g.on.data() + std::size_t(j) * std::size_t(g.w);
    const std::uint8_t* bottom = top + g.w;
    std::uint8_t* code = codes.data() + std::size_t(j) * std::size_t(bw);
    for (int i = 0; i < bw; ++i) {
      code[i] = std::uint8_t(top[i] << 3 | top[i + 1] << 2 | bottom[i + 1] << 1 | bottom[i]);
      count += kSegmentCount[code[i]];
    }
  }
  Buffer<OutlineSegment> path;
  if (!path.reserve(count)) return Status::failure(kSelNoMemory);
  for (int j = 0; j < bh; ++j) {
    const std::uint8_t* code = codes.data() + std::size_t(j) * std::size_t(bw);
    for (int i = 0; i < bw; ++i) {
      const auto& sides = kSegments[code[i]];
      for (int s = 0; s < 2 * kSegmentCount[code[i]]; s += 2) {
        OutlineSegment seg;
        sidePoint(g, i, j, sides[std::size_t(s)], seg.x1, seg.y1);
        sidePoint(g, i, j, sides[std::size_t(s) + 1], seg.x2, seg.y2);
        (void)path.push_back(seg);  // within the capacity reserved above
      }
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
  if (shape.width() != doc.w || shape.height() != doc.h)
    return Status::failure("The ward does not match the document's size.");
  return combinePiece(app, doc, events, Piece{std::move(shape), 0, 0, true}, mode, nowMs);
}

Result<Surface> shapeMask(const Document& doc, const Path& path, double feather, FillRule rule) {
  Result<Piece> shape = shapePiece(doc, path, feather, rule);
  if (!shape.ok()) return Status::failure(shape.error());
  Result<Surface> made = emptyMask(doc);
  if (made.ok() && shape.value().mask) {
    const Piece& p = shape.value();
    if (Status st = placeAlpha(made.value(), p.mask->width(), p.mask->height(), p.x, p.y, alphaOf(*p.mask)); !st.ok())
      return st;
  }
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
  const double rx = std::abs(c.w) / 2, ry = std::abs(c.h) / 2;
  if (Status st = path.ellipse(c.x + c.w / 2, c.y + c.h / 2, rx, ry, 0, 0, 2 * std::numbers::pi); !st.ok()) return st;
  return shapeSel(app, doc, events, path, mode, feather, nowMs);
}

Status polySel(App& app, Document& doc, EventQueue& events, std::span<const Point> points, SelMode mode,
               double feather, double nowMs) {
  if (points.size() < 3) return {};
  if (points.size() > kMaxPolyPoints)
    return Status::failure("A ward's outline may have at most " + std::to_string(kMaxPolyPoints) + " points.");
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
  Surface out = mask;
  if (softens(r))
    if (Status st = featherInto(out, IntRect{0, 0, out.width(), out.height()}, r); !st.ok()) return st;
  return out;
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
  // A softness too small to move any pixel changes nothing and records nothing.
  if (!doc.sel || !doc.sel->mask || !softens(r)) return {};
  Surface out = *doc.sel->mask;  // shares every band until written
  // Only what lies within the blur's reach of the selected pixels can change.
  if (const std::optional<IntRect> held = alphaBounds(out)) {
    const IntRect written = clipped(grown(*held, kGaussPasses * gaussRadius(featherSigma(r))), doc.w, doc.h);
    if (Status st = featherInto(out, written, r); !st.ok()) return st;
  }
  return storeMask(app, doc, events, std::move(out), "Ward softened", nowMs);
}

Status growSel(App& app, Document& doc, EventQueue& events, double r, double nowMs) {
  const double rounded = std::round(std::min(std::abs(r), kMaxSelRadius));
  if (!doc.sel || !doc.sel->mask || !(rounded >= 1)) return {};
  const int radius = int(rounded);
  const bool expand = r > 0;
  const Surface& current = *doc.sel->mask;
  Surface out = current;  // shares every band until written
  bool changed = false;
  // Beyond the box's reach of every pixel with any alpha, the average is 0 and nothing changes;
  // the rows and columns within it are all the work, and the only bands copied.
  if (const std::optional<IntRect> held = alphaBounds(current)) {
    const IntRect written = clipped(grown(*held, radius), doc.w, doc.h);
    const IntRect area = clipped(grown(*held, 2 * radius), doc.w, doc.h);
    if (Status st = out.beginWrite(written.y, written.y + written.height); !st.ok()) return st;
    Status grownOk = blurAlphaRows(current, area, radius, 1, [&](int y, int x0, const float* b) {
      if (y < written.y || y >= written.y + written.height) return;
      const std::uint8_t* a = current.row(y) + 3;
      std::uint8_t* o = out.writableRow(y);
      for (int x = written.x; x < written.x + written.width; ++x) {
        const int alpha = a[std::size_t(x) * 4];
        const double average = b[x - x0];
        // Expanding: a neighbourhood averaging 40 becomes fully selected, with a ramp below.
        // Contracting: only one averaging 255 stays fully selected, with a ramp from 215.
        const int ramp = expand ? toAlpha(average * 255.0 / 40.0) : toAlpha((average - 215.0) * 255.0 / 40.0);
        const int now = expand ? std::max(alpha, ramp) : std::min(alpha, ramp);
        changed = changed || now != alpha;
        putAlpha(o + std::size_t(x) * 4, now);
      }
    });
    if (!grownOk.ok()) return grownOk;
  }
  // Already grown as far as it goes (or shrunk to nothing more): no step.
  if (!changed) return {};
  return storeMask(app, doc, events, std::move(out), expand ? "Ward grown" : "Ward shrunk", nowMs);
}

Status selFromLayer(App& app, Document& doc, EventQueue& events, const Layer& layer, SelMode mode, double nowMs) {
  Result<std::optional<PlacedSurface>> processed = processedLayer(app, doc, layer);
  if (!processed.ok()) return Status::failure(processed.error());
  // The layer's alpha taken as the shape where it is drawn: what drawing it and then filling
  // white with `source-in` would give, without a document-sized copy.
  Piece shape;
  if (const std::optional<PlacedSurface>& p = processed.value())
    shape = Piece{p->canvas, wholePixelIndex(p->x), wholePixelIndex(p->y)};
  return combinePiece(app, doc, events, shape, mode, nowMs);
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
