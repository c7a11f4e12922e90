#pragma once
// Selections ("wards"). A selection is a document-sized white mask whose alpha says how strongly
// each pixel is selected, the bounds of the pixels above alpha 3 and the outline the marching
// ants trace (Selection, model/document.h). A mask with nothing above alpha 3 is no selection.
//
// Records are never changed once made: every operation builds a new mask, turns it into a record
// with makeSel and stores that with setSel, so history steps share records freely.
//
// The composite never reads the selection, so storing one redraws only the view's overlay (the
// "selection" event) and never costs a composite.
//
// Masks are document-sized, so the work is kept to what changes: a shape is drawn on a piece the
// size of its own extent; combining it copies the current mask (sharing its bands) and writes
// only the rows the shape covers, so every other band stays shared with the history step before;
// growing and feathering touch only what lies within reach of the selected pixels, and blur alpha
// alone (a mask's colour is white wherever it has any).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/events.h"
#include "model/document.h"
#include "raster/path.h"

namespace kindra {

// How a new shape meets the current selection: "new", "add", "sub" (subtract), "int" (intersect).
enum class SelMode { New, Add, Sub, Int };
std::optional<SelMode> selModeFromName(std::string_view name);

// Alpha above this is selected; a mask with nothing above it is no selection.
inline constexpr int kSelThreshold = 3;
// The outline is traced on a grid of at most this many cells along the region's longer side.
inline constexpr int kOutlineCells = 1400;
// Most corners a polygon selection may have.
inline constexpr std::size_t kMaxPolyPoints = 100000;
// Feather and grow radii beyond this are taken as this: far past any dialog's range, and already
// wider than the largest picture's features.
inline constexpr double kMaxSelRadius = 1000;
// Shape coordinates are clamped to ±this before a path is built, so a huge number from outside
// can never make the flattener produce millions of points for an ellipse nobody can see.
inline constexpr double kSelReach = 4.0 * kMaxSurfaceSide;

inline constexpr const char* kSelNoMemory = "There is not enough memory for a ward this large.";

// What setSel records: a given label; by default "Ward cast", or "Ward lifted" when the
// selection goes; or, with noStep(), no history step at all (a caller finishing a larger change
// records its own).
class SelLabel {
 public:
  SelLabel() = default;
  SelLabel(const char* text) : text_(text) {}  // NOLINT: implicit, so callers pass the label itself
  static SelLabel noStep() {
    SelLabel l;
    l.step_ = false;
    return l;
  }
  bool records() const { return step_; }
  std::string text(bool lifted) const { return text_ ? text_ : lifted ? "Ward lifted" : "Ward cast"; }

 private:
  const char* text_ = nullptr;
  bool step_ = true;
};

// A transparent document-sized mask.
Result<Surface> emptyMask(const Document& doc);

// The record for a document-sized mask (its bounds and outline), or null when nothing in it is
// above alpha 3. A mask of another size is refused.
Result<std::shared_ptr<const Selection>> makeSel(const Document& doc, Surface mask);

// The outline of the mask's pixels above alpha 127 near `bounds`, by marching squares on a grid
// of at most kOutlineCells cells along the longer side (one cell per pixel below that). Cells are
// sampled at their centres, so on a one-to-one grid the outline runs along pixel edges.
Result<Buffer<OutlineSegment>> antsPath(const Surface& mask, IntRect bounds);

// Stores the selection (null: none), queues "selection" and records the step (icon "ward").
void setSel(App& app, Document& doc, EventQueue& events, std::shared_ptr<const Selection> sel, SelLabel label,
            double nowMs);

// Combines a document-sized shape mask (white, its alpha the shape) into the selection and stores
// the result with the default label: "new", or any mode without a selection, takes the shape
// itself; otherwise the shape is drawn onto a copy of the current mask by source-over ("add"),
// destination-out ("sub") or destination-in ("int"). Without a selection "sub" and "int" leave
// none (and still record "Ward lifted").
Status combineSel(App& app, Document& doc, EventQueue& events, Surface shape, SelMode mode, double nowMs);

// The path filled opaque white on a transparent document-sized mask; feathered above 0.
Result<Surface> shapeMask(const Document& doc, const Path& path, double feather,
                          FillRule rule = FillRule::NonZero);
// Shapes combined into the selection. A rectangle's sides may be negative (it runs the other
// way); the ellipse is the one inscribed in the rectangle; a polygon needs three points or more
// (fewer do nothing) and at most kMaxPolyPoints, and fills by the non-zero rule. Non-finite
// numbers are refused.
Status rectSel(App& app, Document& doc, EventQueue& events, Rect r, SelMode mode, double feather, double nowMs);
Status ellipseSel(App& app, Document& doc, EventQueue& events, Rect r, SelMode mode, double feather, double nowMs);
Status polySel(App& app, Document& doc, EventQueue& events, std::span<const Point> points, SelMode mode,
               double feather, double nowMs);

// A Gaussian blur of the mask with sigma r/2 (up to kMaxSelRadius); r ≤ 0 gives the mask itself.
Result<Surface> featherMask(const Surface& mask, double r);

// "Ward the whole scroll".
Status selectAll(App& app, Document& doc, EventQueue& events, double nowMs);
// "Ward lifted"; nothing happens without a selection.
Status deselect(App& app, Document& doc, EventQueue& events, double nowMs);
// "Ward turned inside out"; without a selection everything becomes selected.
Status invertSel(App& app, Document& doc, EventQueue& events, double nowMs);
// "Ward softened"; nothing happens without a selection or for r ≤ 0.
Status featherSel(App& app, Document& doc, EventQueue& events, double r, double nowMs);
// r > 0 expands ("Ward grown"), r < 0 contracts ("Ward shrunk"), from a box average of radius
// round(|r|): expanding fully selects every pixel whose neighbourhood averages 40 or more (a ramp
// below), contracting keeps fully selected only neighbourhoods averaging 255 (a ramp from 215).
// The square window grows a square, not a circle. Nothing happens without a selection or when
// the radius rounds to 0.
Status growSel(App& app, Document& doc, EventQueue& events, double r, double nowMs);
// The layer's processed pixels (mask and effects included) as a shape, white keeping their
// alpha, combined by `mode`. A layer without pixels (a group) gives an empty shape.
Status selFromLayer(App& app, Document& doc, EventQueue& events, const Layer& layer, SelMode mode, double nowMs);

// A document-sized mask holding the w × h alpha plane (row-major) with its top-left corner at
// (x, y); what falls outside the document is dropped.
Result<Surface> selFromAlphaArray(const Document& doc, std::span<const std::uint8_t> alpha, int w, int h, int x,
                                  int y);

// The pixels matching the one under (x, y) (rounded down), each channel within `tolerance`:
// those reached through the four direct neighbours when `contiguous`, else all of them; as a
// mask with alpha 255 on them. Sampled from the composite (brought up to date) when `sampleAll`
// or no layer is given, else from the layer's own pixels (no mask or effects) at their position,
// transparent around them. Fully transparent pixels all count as (0, 0, 0, 0) whatever colour
// they keep. Nothing when (x, y) is outside the document.
Result<std::optional<Surface>> colorRegion(App& app, Document& doc, double x, double y, double tolerance,
                                           bool contiguous, bool sampleAll, const Layer* layer);

}  // namespace kindra
