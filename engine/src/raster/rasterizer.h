#pragma once
// Anti-aliased scan conversion with exact area coverage.
//
// Edges are accumulated into cells, one per pixel they cross, in the manner of the classic
// accumulation-buffer rasterizers: each piece of an edge inside a pixel adds its signed height
// ("cover") and twice its signed trapezoid area to that pixel. Sweeping a row left to right, a
// pixel's covered area is (sum of the covers to its left and its own) − (its area term), so
// every pixel gets the exact area of the polygon inside it, computed in integers on a grid of
// 1/256 pixel. Edges are always walked top to bottom (a rising edge is walked reversed with its
// sign flipped), so two shapes that share an edge split every pixel along it exactly: their
// areas add up to the whole pixel, and their 8-bit coverages (rounded half up) to at least 255.
//
// Coordinates are device pixels; geometry outside the box is clipped (what lies to its left
// still counts, as a vertical edge on the box's left side). Fill rules act on a pixel's summed
// signed area: non-zero takes min(1, |area|), even-odd folds it modulo 2. That is the exact
// covered area wherever a pixel's edges do not cross each other; where several edges of
// overlapping parts meet inside one pixel it is the usual accumulation-buffer approximation.
//
// Cells are kept between shapes (see trim()) and sorted by two counting passes (x, then row),
// so a shape costs time in proportion to its edges' lengths and its covered spans. Their number
// comes from the geometry, so their storage is checked: a shape whose cells do not fit in memory
// is remembered as failed and refused by prepare() and render().
#include <cstddef>
#include <cstdint>

#include "raster/buffer.h"
#include "raster/path.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// Receives coverage one row at a time, rows in increasing order.
class CoverageSink {
 public:
  virtual ~CoverageSink() = default;
  // Coverage 0…255 of pixels x0 … x0 + n − 1 of row y (all inside the box). A row may come as
  // several spans, left to right, with nothing covered between them.
  virtual void row(int y, int x0, int n, const std::uint8_t* coverage) = 0;
  // True: each row comes as one span, from its first covered pixel to its last.
  virtual bool wantsWholeRows() const { return false; }
};

class Rasterizer {
 public:
  static constexpr int kSubBits = 8;
  static constexpr int kOne = 1 << kSubBits;

  // Starts over with an empty shape clipped to `box`.
  void reset(IntRect box);
  const IntRect& box() const { return box_; }

  // Lines whose ends a double cannot tell apart (NaN, infinities) are skipped.
  void addLine(double x0, double y0, double x1, double y1);
  // Every contour as a closed polygon (the fill of a path), each point moved by `offset`.
  void addPolylines(const Polylines& lines, Vec2 offset = {});
  void addPolygon(const Vec2* points, std::size_t count, Vec2 offset = {});

  // No coverage anywhere (a shape that ran out of memory is not empty: it fails to render).
  bool empty() const { return cells_.empty() && !failed_; }
  // Gives back the cell storage when it holds more than `maxCells` (storage is otherwise kept
  // for the next shape, which spares reallocating it draw after draw).
  void trim(std::size_t maxCells);
  // A rectangle holding every pixel that may have coverage; empty when there is none.
  IntRect bounds() const;

  // Sorts the cells and makes the sweep's scratch, so that render() allocates nothing; false
  // when memory runs out (or ran out while the shape was added). A caller that must not fail
  // half-way prepares first.
  [[nodiscard]] bool prepare();
  // Sweeps the accumulated shape. Can be called again for the same shape. Fails only when
  // memory runs out, and then before anything reaches the sink.
  Status render(FillRule rule, CoverageSink& sink);

  // One pixel's accumulated edge pieces (internal).
  struct Cell {
    std::int32_t x, y, cover, area;
  };

 private:
  void addFixed(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int dir);
  void scanline(int row, std::int64_t xa, int fya, std::int64_t xb, int fyb, int dir);
  void addPiece(int cx, int row, int dy, int fxSum, int dir);
  void addClipped(double x0, double y0, double x1, double y1, int dir);

  IntRect box_;
  Buffer<Cell> cells_;
  Buffer<Cell> sorted_;
  Buffer<std::uint32_t> rowStart_;
  Buffer<std::uint32_t> count_;
  Buffer<std::uint8_t> coverage_;
  bool sortedValid_ = false;
  bool failed_ = false;  // a cell could not be stored
  int minX_ = 0, maxX_ = -1, minY_ = 0, maxY_ = -1;
};

}  // namespace kindra
