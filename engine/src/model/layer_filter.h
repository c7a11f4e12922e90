#pragma once
// Applying a pixel function (an adjustment or a filter) to a layer: which layer may be changed,
// how the change is limited to the selection, the live preview a dialog shows, and the confirmed
// history step.
//
// A dialog opens a FilterSession on the active layer. Each preview computes a new surface from
// the layer's pixels as they were when the dialog opened, limited exactly as applying will limit
// it, and shows it through the layer's preview source, which compositing prefers and history and
// saving never keep. Previews are full size: an adjustment costs a few nanoseconds a pixel, less
// than enlarging a reduced copy back to the layer's size would, and the preview is then exactly
// what applying gives. Nothing is turned into pixels until the change is applied, so cancelling
// leaves a text or fill layer editable.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/events.h"
#include "base/geometry.h"
#include "model/adjust.h"
#include "model/document.h"
#include "model/value.h"
#include "raster/result.h"

namespace kindra {

// The layer an adjustment or filter may change, or the message saying why none may: no active
// layer or a group, mask painting, a locked layer, a filter layer. Turns nothing into pixels.
Result<Layer*> adjTarget(App& app, Document& doc);

// The changed pixels inside the selection and the unchanged ones outside, blended by the
// selection's strength (premultiplied, rounded once). Both surfaces are the same size and their
// top-left pixel sits at document pixel (x, y). Without a selection: the changed surface.
Result<Surface> maskBySelection(const Document& doc, int x, int y, const Surface& unchanged, const Surface& changed);

// A pixel function: changes the block it is given in place. `picture` is the document's
// rectangle in the block's own pixels (a layer need not be picture-sized), for what is measured
// over the picture, such as the vignette.
using PixelFunction = std::function<Status(Surface& block, const Rect& picture)>;
// The adjustment `v` as a pixel function.
PixelFunction adjustment(const AdjValues& v);

// What a change may keep of `changed`: with `keepAlpha` (a layer whose transparency is locked)
// every pixel keeps the alpha it has in `source`, and then only the selection changes
// (maskBySelection). Previews and applying both limit a change through this one rule.
Result<Surface> limitChange(const Document& doc, const PlacedSurface& source, Surface changed, bool keepAlpha);

// `fn` applied to a copy of `source` and limited by limitChange.
Result<Surface> filterLayer(const Document& doc, const PlacedSurface& source, const PixelFunction& fn,
                            bool keepAlpha = false);

// What the preview on screen shows: the change as the caller describes it (any record that tells
// two changes apart), and the history step and selection it was made under.
struct ShownChange {
  Value request;
  int step = -1;
  std::shared_ptr<const Selection> sel;
};

struct FilterSession {
  std::string docId;
  std::string layerId;
  // The layer's pixels (rendered, for a text or fill layer) when the dialog opened, at whole pixels.
  PlacedSurface source;
  bool keepAlpha = false;  // the layer's transparency is locked
  // Made on first use: the base of the looks' thumbnails.
  std::optional<Surface> thumbBase;
  int thumbSize = 0;
  // Set while a preview is on screen.
  std::optional<ShownChange> shown;
};

// Starts a session on the target layer (adjTarget), dropping a preview left on it.
Result<FilterSession> openFilterSession(App& app, Document& doc);
// Shows the session's layer changed by `fn` (described by `request`) as applying would change it.
// The previous preview is let go first, so a large layer never holds two.
Status previewFilter(Document& doc, EventQueue& events, FilterSession& session, const PixelFunction& fn,
                     Value request = {});
// The session's pixels fitted into size × size (never enlarged) and adjusted by `v`.
Result<Surface> lookThumb(const Document& doc, FilterSession& session, const AdjValues& v, int size);
// Drops the session layer's preview, if the layer is still there.
void endPreview(Document& doc, EventQueue& events, FilterSession& session);

// Applies `fn` at full size to the target layer within the selection and records one step
// `label` (icon "fx"), first turning a text, fill or other non-pixel layer into pixels; yields
// the notice telling the user so. A function that changes no pixel records nothing; a layer
// without pixels is refused. Refused or failing, the document is as it was.
Result<std::optional<std::string>> applyToLayer(App& app, Document& doc, EventQueue& events, const PixelFunction& fn,
                                                std::string label, double nowMs);
// Confirms the change `request` (made by `fn`) on the session's document: when the preview on
// screen shows exactly that change, made on the document as it is now (same step, same
// selection, same layer), it is kept rather than computed again (a large blur takes a while);
// otherwise applyToLayer. The session's preview is gone afterwards either way.
Result<std::optional<std::string>> confirmChange(App& app, Document& doc, EventQueue& events,
                                                 FilterSession& session, const Value& request,
                                                 const PixelFunction& fn, std::string label, double nowMs);
// Adjustment values applied at once (Mirror Realm, Ashen, a dialog's confirmation); neutral
// values change nothing and record no step.
Result<std::optional<std::string>> quickElixir(App& app, Document& doc, EventQueue& events, const AdjValues& v,
                                               std::string label, double nowMs);

}  // namespace kindra
