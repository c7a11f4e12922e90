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
#include <vector>

#include "raster/path.h"

namespace kindra {

enum class LineCap : unsigned char { Butt, Round, Square };
enum class LineJoin : unsigned char { Miter, Round, Bevel };

struct LineStyle {
  double width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miterLimit = 10;
  std::vector<double> dash;  // even count (a canvas doubles an odd list); empty: solid
  double dashOffset = 0;
};

// The "on" parts of `in` under the dash pattern, as open polylines appended to `out`. A pattern
// that is empty or sums to zero copies `in`.
void dashPolylines(const Polylines& in, const std::vector<double>& dash, double offset, Polylines& out);

// Appends the stroke outline of `lines` (dashes already applied) as closed polygons. Round caps
// and joins are flattened within `tolerance`.
void strokeOutline(const Polylines& lines, const LineStyle& style, double tolerance, Polylines& out);

}  // namespace kindra
