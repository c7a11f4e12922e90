#include "raster/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kindra {
namespace {

constexpr int S = Rasterizer::kSubBits;
constexpr int ONE = Rasterizer::kOne;
constexpr std::int64_t kFull = std::int64_t{2} * ONE * ONE;  // a whole pixel's area term

inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Callers pass coordinates already clamped to the box; NaN, which no clamp removes, becomes 0
// rather than an undefined conversion.
inline std::int64_t toFixed(double v) { return v == v ? std::int64_t(std::floor(v * ONE + 0.5)) : 0; }

// Indices into the cells are 32-bit; a shape with more cells than that is refused (long before
// that, 16 bytes a cell, memory runs out).
constexpr std::size_t kMaxCells = std::size_t{1} << 31;

// Area term → 8-bit coverage, rounding half up.
template <FillRule rule>
inline std::uint8_t coverageOf(std::int64_t v) {
  if (v < 0) v = -v;
  if constexpr (rule == FillRule::EvenOdd) {
    v &= 2 * kFull - 1;
    if (v > kFull) v = 2 * kFull - v;
  } else {
    if (v >= kFull) return 255;
  }
  return std::uint8_t((v * 255 + kFull / 2) >> (2 * S + 1));
}

}  // namespace

void Rasterizer::reset(IntRect box) {
  box_ = box;
  cells_.clear();
  sortedValid_ = false;
  failed_ = false;
  minX_ = box.x + box.width, maxX_ = box.x - 1, minY_ = box.y + box.height, maxY_ = box.y - 1;
}

void Rasterizer::trim(std::size_t maxCells) {
  if (cells_.capacity() > maxCells) cells_.release();
  if (sorted_.capacity() > maxCells) sorted_.release();
  sortedValid_ = false;
}

IntRect Rasterizer::bounds() const {
  if (empty() || minX_ > maxX_ || minY_ > maxY_) return {};
  const int x0 = std::max(minX_, box_.x), x1 = std::min(maxX_ + 1, box_.x + box_.width);
  if (x0 >= x1) return {};
  return {x0, minY_, x1 - x0, maxY_ + 1 - minY_};
}

void Rasterizer::addPolylines(const Polylines& lines, Vec2 offset) {
  for (const auto& c : lines.contours) addPolygon(lines.points.data() + c.begin, c.end - c.begin, offset);
}

void Rasterizer::addPolygon(const Vec2* p, std::size_t n, Vec2 offset) {
  if (n < 2) return;
  const double ox = offset.x, oy = offset.y;
  for (std::size_t i = 0; i + 1 < n; ++i) addLine(p[i].x + ox, p[i].y + oy, p[i + 1].x + ox, p[i + 1].y + oy);
  addLine(p[n - 1].x + ox, p[n - 1].y + oy, p[0].x + ox, p[0].y + oy);
}

void Rasterizer::addLine(double x0, double y0, double x1, double y1) {
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  if (y0 == y1) return;
  int dir = 1;
  if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1), dir = -1;
  const double top = box_.y, bottom = double(box_.y) + box_.height;
  if (y1 <= top || y0 >= bottom) return;
  const double dxdy = (x1 - x0) / (y1 - y0);
  if (y0 < top) x0 += (top - y0) * dxdy, y0 = top;
  if (y1 > bottom) x1 -= (y1 - bottom) * dxdy, y1 = bottom;
  // x0 + ∞·(…) can be NaN for an edge wider than a double holds; keep such an end where it was.
  if (x0 != x0) x0 = x1;
  if (x1 != x1) x1 = x0;
  if (x0 != x0) return;
  addClipped(x0, y0, x1, y1, dir);
}

// y0 < y1, both inside the box's rows: split where the edge leaves the box's columns; the parts
// outside run along the box's sides.
void Rasterizer::addClipped(double x0, double y0, double x1, double y1, int dir) {
  const double left = box_.x, right = double(box_.x) + box_.width;
  auto emit = [&](double ax, double ay, double bx, double by) {
    ax = std::clamp(ax, left, right), bx = std::clamp(bx, left, right);
    addFixed(toFixed(ax), toFixed(ay), toFixed(bx), toFixed(by), dir);
  };
  const double lo = std::min(x0, x1), hi = std::max(x0, x1);
  if (hi <= left || lo >= right || (lo >= left && hi <= right)) return emit(x0, y0, x1, y1);
  // Crossing points with the sides, in order of y. An edge spanning more than a double holds
  // (or almost flat) can make these NaN; its pieces then meet at the row where it starts, which
  // changes no cover.
  double ys[2];
  int k = 0;
  const double dydx = (y1 - y0) / (x1 - x0);
  for (double side : {left, right})
    if (lo < side && side < hi) {
      const double y = std::clamp(y0 + (side - x0) * dydx, y0, y1);
      ys[k++] = y == y ? y : y0;
    }
  if (k == 2 && ys[0] > ys[1]) std::swap(ys[0], ys[1]);
  const double dxdy = (x1 - x0) / (y1 - y0);
  double ax = x0, ay = y0;
  for (int i = 0; i < k; ++i) {
    double bx = x0 + (ys[i] - y0) * dxdy;
    if (bx != bx) bx = ax;
    emit(ax, ay, bx, ys[i]);
    ax = bx, ay = ys[i];
  }
  emit(ax, ay, x1, y1);
}

// q + r/d for a numerator stepping by a fixed amount, without a division per step: the same
// quotients floor division gives (d > 0, 0 ≤ r < d).
struct SteppedQuotient {
  std::int64_t q, r, d, qs, rs;
  SteppedQuotient(std::int64_t num, std::int64_t step, std::int64_t den) : d(den) {
    q = floorDiv(num, den), r = num - q * den;
    qs = floorDiv(step, den), rs = step - qs * den;
  }
  void next() {
    q += qs, r += rs;
    if (r >= d) r -= d, ++q;
  }
};

void Rasterizer::addFixed(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int dir) {
  if (y0 == y1) return;
  if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1), dir = -dir;
  sortedValid_ = false;
  const std::int64_t dx = x1 - x0, dy = y1 - y0;
  const int firstRow = int(y0 >> S), lastRow = int((y1 - 1) >> S);
  minY_ = std::min(minY_, firstRow), maxY_ = std::max(maxY_, lastRow);
  minX_ = std::min(minX_, int(std::min(x0, x1) >> S)), maxX_ = std::max(maxX_, int(std::max(x0, x1) >> S));
  if (firstRow == lastRow) return scanline(firstRow, x0, int(y0 - (std::int64_t(firstRow) << S)), x1,
                                           int(y1 - (std::int64_t(firstRow) << S)), dir);
  // x where the edge leaves each row: x0 + ⌊dx·(rowBottom − y0) / dy⌋, stepping a row at a time.
  SteppedQuotient xAt(dx * ((std::int64_t(firstRow) << S) + ONE - y0), dx * ONE, dy);
  std::int64_t xa = x0, ya = y0;
  for (int row = firstRow; row <= lastRow; ++row, xAt.next()) {
    const std::int64_t rowTop = std::int64_t(row) << S;
    const std::int64_t yb = std::min(y1, rowTop + ONE);
    const std::int64_t xb = yb == y1 ? x1 : x0 + xAt.q;
    scanline(row, xa, int(ya - rowTop), xb, int(yb - rowTop), dir);
    xa = xb, ya = yb;
  }
}

inline void Rasterizer::addPiece(int cx, int row, int dy, int fxSum, int dir) {
  if (dy == 0) return;
  const int cover = dir * dy, area = dir * dy * fxSum;
  if (!cells_.empty()) {
    Cell& last = cells_.back();
    // Merged while far from overflowing 32 bits (hostile paths can put any number of edges
    // through one pixel; separate cells for one pixel add up in 64 bits when swept).
    if (last.x == cx && last.y == row && last.area > -(1 << 29) && last.area < (1 << 29)) {
      last.cover += cover, last.area += area;
      return;
    }
  }
  if (cells_.size() >= kMaxCells || !cells_.push_back({cx, row, cover, area})) failed_ = true;
}

// One row's piece of an edge: from (xa, fya) to (xb, fyb), fy within the row (0…ONE), fya < fyb.
void Rasterizer::scanline(int row, std::int64_t xa, int fya, std::int64_t xb, int fyb, int dir) {
  if (xa == xb) {
    const int cx = int(xa >> S);
    addPiece(cx, row, fyb - fya, 2 * int(xa - (std::int64_t(cx) << S)), dir);
    return;
  }
  const int ddy = fyb - fya;
  if (xb > xa) {
    int cx = int(xa >> S);
    const int cxEnd = int((xb - 1) >> S);
    std::int64_t x = xa;
    int fy = fya;
    if (cx < cxEnd) {
      // y where the edge crosses each cell's right side: fya + ⌊ddy·(X − xa) / (xb − xa)⌋.
      SteppedQuotient yAt(std::int64_t(ddy) * ((std::int64_t(cx + 1) << S) - xa), std::int64_t(ddy) * ONE, xb - xa);
      for (; cx < cxEnd; ++cx, yAt.next()) {
        const std::int64_t X = std::int64_t(cx + 1) << S;
        const int fyX = fya + int(yAt.q);
        addPiece(cx, row, fyX - fy, int(x - (std::int64_t(cx) << S)) + ONE, dir);
        x = X, fy = fyX;
      }
    }
    const std::int64_t base = std::int64_t(cx) << S;
    addPiece(cx, row, fyb - fy, int(x - base) + int(xb - base), dir);
  } else {
    int cx = int((xa - 1) >> S);
    const int cxEnd = int(xb >> S);
    std::int64_t x = xa;
    int fy = fya;
    if (cx > cxEnd) {
      // y where the edge crosses each cell's left side: fya + ⌊ddy·(xa − X) / (xa − xb)⌋.
      SteppedQuotient yAt(std::int64_t(ddy) * (xa - (std::int64_t(cx) << S)), std::int64_t(ddy) * ONE, xa - xb);
      for (; cx > cxEnd; --cx, yAt.next()) {
        const std::int64_t X = std::int64_t(cx) << S;
        const int fyX = fya + int(yAt.q);
        addPiece(cx, row, fyX - fy, int(x - X), dir);
        x = X, fy = fyX;
      }
    }
    const std::int64_t base = std::int64_t(cx) << S;
    addPiece(cx, row, fyb - fy, int(x - base) + int(xb - base), dir);
  }
}

namespace {

using Cell = Rasterizer::Cell;

// Rows are handed over as spans; a gap of more than kGap uncovered pixels splits a row into
// several spans, unless the sink wants whole rows.
constexpr int kGap = 32;

template <FillRule rule>
void sweepRows(const std::uint32_t* rowStart, const Cell* cells, int y0, int rows, int boxX0,
               int boxX1, std::uint8_t* coverage, CoverageSink& sink) {
  const bool split = !sink.wantsWholeRows();
  for (int r = 0; r < rows; ++r) {
    const Cell* c = cells + rowStart[r];
    const Cell* end = cells + rowStart[r + 1];
    if (c == end) continue;
    std::int64_t acc = 0;
    int first = c->x;  // the current span's first pixel
    int x = first;     // next pixel to write
    int last = first - 1;  // last pixel with coverage
    while (c != end) {
      const int cx = c->x;
      std::int64_t cover = 0, area = 0;
      for (; c != end && c->x == cx; ++c) cover += c->cover, area += c->area;
      if (cx >= boxX1) break;
      if (cx > x) {
        if (acc == 0 && split && cx - x > kGap) {
          if (last >= first) sink.row(y0 + r, first, last + 1 - first, coverage + (first - boxX0));
          first = cx;
        } else {
          std::memset(coverage + (x - boxX0), coverageOf<rule>(acc * 2 * ONE), std::size_t(cx - x));
        }
      }
      acc += cover;
      coverage[cx - boxX0] = coverageOf<rule>(acc * 2 * ONE - area);
      x = cx + 1;
      last = cx;
    }
    if (acc != 0 && x < boxX1) {  // runs on to the box's side
      std::memset(coverage + (x - boxX0), coverageOf<rule>(acc * 2 * ONE), std::size_t(boxX1 - x));
      last = boxX1 - 1;
    }
    if (last >= first) sink.row(y0 + r, first, last + 1 - first, coverage + (first - boxX0));
  }
}

}  // namespace

bool Rasterizer::prepare() {
  if (failed_) return false;
  if (cells_.empty()) return true;
  const int y0 = minY_, rows = maxY_ + 1 - minY_;
  if (!sortedValid_) {
    // Two stable counting sorts: by x, then by row; cells end up ordered by (row, x).
    const int xs = box_.width + 2;
    if (!count_.assign(std::size_t(std::max(xs, rows)) + 1, 0) || !sorted_.resize(cells_.size()) ||
        !rowStart_.assign(std::size_t(rows) + 1, 0))
      return false;
    std::uint32_t* count = count_.data();
    for (const Cell& c : cells_) ++count[std::size_t(c.x - box_.x + 1)];
    for (int i = 0; i < xs; ++i) count[i + 1] += count[i];
    for (const Cell& c : cells_) sorted_[count[std::size_t(c.x - box_.x)]++] = c;
    for (const Cell& c : sorted_) ++rowStart_[c.y - y0 + 1];
    for (int r = 0; r < rows; ++r) rowStart_[r + 1] += rowStart_[r];
    std::copy(rowStart_.begin(), rowStart_.end() - 1, count);
    for (const Cell& c : sorted_) cells_[count[std::size_t(c.y - y0)]++] = c;
    sortedValid_ = true;
  }
  return coverage_.resize(std::size_t(box_.width) + 1);
}

Status Rasterizer::render(FillRule rule, CoverageSink& sink) {
  if (!prepare()) return Status::failure("There is not enough memory to draw this shape.");
  if (cells_.empty()) return {};
  const int y0 = minY_, rows = maxY_ + 1 - minY_;
  const int bx0 = box_.x, bx1 = box_.x + box_.width;
  if (rule == FillRule::NonZero)
    sweepRows<FillRule::NonZero>(rowStart_.data(), cells_.data(), y0, rows, bx0, bx1, coverage_.data(), sink);
  else
    sweepRows<FillRule::EvenOdd>(rowStart_.data(), cells_.data(), y0, rows, bx0, bx1, coverage_.data(), sink);
  return {};
}

}  // namespace kindra
