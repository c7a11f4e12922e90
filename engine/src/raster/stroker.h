#pragma once
// Stroking: the outline of a line of some width along polylines, with caps, joins and dashes,
// as polygons that a non-zero fill turns into the stroke (composited once, however its pieces
// overlap).
//
// Each subpath becomes one polygon (open: the left offset forward, the end cap, the right offset
// back, the start cap) or two (closed: the left loop and the reversed right loop). On the outer
// side of a join the offsets meet at a miter tip, around a round arc or across a bevel. On the
// inner side they meet where the two offset lines cross when both segments are long enough for
// that, so the outline does not overlap itself and edge pixels get their exact area; otherwise
// (very short segments or sharp turns in a thick line) the outline passes through the join's
// centre, which the non-zero rule fills correctly.
//
// Canvas details kept: zero-length segments are dropped and a subpath with no length draws
// nothing; the miter limit compares the miter length with half the line width; dashes restart
// at every subpath and a closed subpath's first and last dash stay separate.
//
// A dash pattern whose dashes along the path would number more than kMaxDashes strokes solid
// instead, as a canvas may: a pattern of 0.001 px along a line a million pixels long would
// otherwise cut it into 10⁹ pieces, whose outline alone needs tens of gigabytes.
#include <cstddef>
#include <memory>
#include <span>

#include "raster/buffer.h"
#include "raster/path.h"

namespace kindra {

enum class LineCap : unsigned char { Butt, Round, Square };
enum class LineJoin : unsigned char { Miter, Round, Bevel };

struct LineStyle {
  double width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miterLimit = 10;
  // Even count (a canvas doubles an odd list); null or empty: solid. Shared, so saving a
  // context's state never copies a list of the page's length.
  std::shared_ptr<const Buffer<double>> dash;
  double dashOffset = 0;
};

// Most dashes a stroke is cut into. At a million, the outline still fits comfortably in memory
// (a few hundred bytes a dash) and is drawn in well under a second.
inline constexpr double kMaxDashes = 1e6;

// The "on" parts of `in` under the dash pattern, as open polylines appended to `out`. A pattern
// that is empty, sums to zero, or would cut `in` into more than kMaxDashes dashes copies `in`.
// False when memory runs out.
[[nodiscard]] bool dashPolylines(const Polylines& in, std::span<const double> dash, double offset, Polylines& out);

// Appends the stroke outline of `lines` (dashes already applied) as closed polygons. Round caps
// and joins are flattened within `tolerance`. False when memory runs out.
[[nodiscard]] bool strokeOutline(const Polylines& lines, const LineStyle& style, double tolerance, Polylines& out);

}  // namespace kindra
