/*
 * Runs pixel functions on a layer through one path: targetWithPixels picks the layer and its shown
 * pixels, filterLayer applies the function to a copy, and limitChange restores locked alpha and
 * blends by the selection. Dialogs keep a FilterSession; each preview replaces the layer's preview
 * surface. confirmChange reuses that preview only when the request, history step, selection and
 * active layer all still match; otherwise it computes the change again. commitChange skips
 * byte-identical results and converts non-pixel layers. It then stores the surface and, having
 * already invalidated the touched rectangle, pushes one history step with Redraw::Marked.
 */
#include "model/layer_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/geometry.h"
#include "model/composite.h"
#include "model/history.h"
#include "model/pixels.h"
#include "model/tree.h"
#include "raster/scale.h"

namespace kindra {
namespace {

// Blends one straight-RGBA pixel pair by the selection's strength s (0…255) in premultiplied
// terms, rounding once: what the canvas does with destination-out, destination-in and lighter,
// without its three 8-bit roundings.
void blendBySelection(const std::uint8_t* u, const std::uint8_t* c, int s, std::uint8_t* out) {
  // Each weight is alpha times selection share. Example: both alphas 255 and s 128 give ku 32385
  // and kc 32640, so a = 65025 and out alpha = (65025 + 127) / 255 = 255.
  const int ku = u[3] * (255 - s), kc = c[3] * s;  // alpha weights, scale 255²
  const int a = ku + kc;
  // Both weights are zero, for instance when both pixels are fully transparent; the result is
  // transparent black, which also avoids dividing by zero.
  if (a == 0) {
    std::memset(out, 0, 4);
    return;
  }
  // Colour is averaged by alpha weight; adding a/2 rounds to the nearest value rather than down.
  for (int i = 0; i < 3; ++i) out[i] = std::uint8_t((u[i] * ku + c[i] * kc + a / 2) / a);
  out[3] = std::uint8_t((a + 127) / 255);
}

// Equal size and shared storage are checked first, so the byte comparison runs only for rows whose
// bands differ.
bool sameBytes(const Surface& a, const Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  if (a.sharesStorageWith(b)) return true;
  const std::size_t rowBytes = std::size_t(a.width()) * 4;
  for (int y = 0; y < a.height(); ++y) {
    if (a.bandIdentity(y >> kBandShift) == b.bandIdentity(y >> kBandShift)) {
      // Jumps y to the last row of this band; the loop's ++y then starts the next band.
      y |= (1 << kBandShift) - 1;  // the rest of a shared band is the same too
      continue;
    }
    if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) return false;
  }
  return true;
}

// Every pixel of `changed` takes the alpha of the same pixel of `original`.
Status keepAlphaOf(const Surface& original, Surface& changed) {
  // Every row gets its alpha rewritten, so the whole height is opened for writing before
  // writableRow is used. `original` is taken to be at least as large as `changed`.
  if (Status st = changed.beginWrite(0, changed.height()); !st.ok()) return st;
  for (int y = 0; y < changed.height(); ++y) {
    const std::uint8_t* o = original.row(y);
    std::uint8_t* c = changed.writableRow(y);
    for (int x = 0; x < changed.width(); ++x) c[4 * x + 3] = o[4 * x + 3];
  }
  return {};
}

constexpr const char* kNoPixelsToChange = "That veil has no pixels to change yet.";

// A session belongs to one document and one layer id; a different document or a deleted layer
// yields null.
Layer* sessionLayer(Document& doc, const FilterSession& session) {
  if (doc.id != session.docId) return nullptr;
  const auto found = findL(doc, session.layerId);
  return found ? found->layer : nullptr;
}

Rect rectOf(const PlacedSurface& p) {
  return Rect{p.x, p.y, double(p.canvas.width()), double(p.canvas.height())};
}

// The preview sits at the source's origin, and only the source's rectangle is redrawn.
Status showPreview(Document& doc, EventQueue& events, const FilterSession& session, Surface pixels) {
  Layer* layer = sessionLayer(doc, session);
  if (layer == nullptr) return Status::failure("The veil being changed is gone.");
  layer->preview = PlacedSurface{std::move(pixels), session.source.x, session.source.y};
  invalidate(doc, events, rectOf(session.source));
  return {};
}

}  // namespace

// Refusals are checked in this order: no usable layer, mask editing, then the layer's own pixel
// refusal.
Result<Layer*> adjTarget(App& app, Document& doc) {
  Layer* layer = activeL(doc);
  if (layer == nullptr || layer->isGroup()) return Status::failure("Choose a picture veil first.");
  if (doc.maskEdit) return Status::failure("Leave mask painting first (click the picture thumbnail).");
  if (Status st = pixelsRefusal(app, *layer); !st.ok()) return st;
  return layer;
}

Result<Surface> maskBySelection(const Document& doc, int x, int y, const Surface& unchanged, const Surface& changed) {
  // Without a selection mask the whole change passes through.
  if (!doc.sel || !doc.sel->mask) return changed;
  if (unchanged.width() != changed.width() || unchanged.height() != changed.height())
    return Status::failure("The changed pixels do not match the veil's size.");
  Surface out = unchanged;
  // A mask without bounds reaches no pixel, so the unchanged pixels come back.
  if (!doc.sel->bounds) return out;
  const Surface& mask = *doc.sel->mask;
  // The part of the surface the selection reaches, in the surface's own pixels.
  const Rect b = rectRound(*doc.sel->bounds);
  // Bounds are in document pixels and are shifted into surface pixels. Example: bounds x 100…150
  // and a 20-wide surface at x 120 give x0 = max(0, −20) = 0 and x1 = min(20, 30) = 20.
  const int x0 = std::max(0, int(b.x) - x), x1 = std::min(out.width(), int(b.x + b.w) - x);
  const int y0 = std::max(0, int(b.y) - y), y1 = std::min(out.height(), int(b.y + b.h) - y);
  if (x0 >= x1 || y0 >= y1) return out;
  if (Status st = out.beginWrite(y0, y1); !st.ok()) return st;
  for (int row = y0; row < y1; ++row) {
    // The mask is read at document coordinates (row + y, column + x), while the three surfaces are
    // read at their own coordinates.
    const std::uint8_t* m = mask.row(row + y) + 4 * std::size_t(x0 + x);
    const std::uint8_t* u = unchanged.row(row) + 4 * std::size_t(x0);
    const std::uint8_t* c = changed.row(row) + 4 * std::size_t(x0);
    std::uint8_t* o = out.writableRow(row) + 4 * std::size_t(x0);
    for (int i = 0; i < x1 - x0; ++i, m += 4, u += 4, c += 4, o += 4) {
      // The strength is the mask's alpha: 0 keeps the unchanged pixel, 255 copies the changed one
      // exactly, and anything between blends.
      const int s = m[3];
      if (s == 0) continue;
      if (s == 255)
        std::memcpy(o, c, 4);
      else
        blendBySelection(u, c, s, o);
    }
  }
  return out;
}

PixelFunction adjustment(const AdjValues& v) {
  // Captures `v` by value, so the function stays usable after the caller's values go.
  return [v](Surface& block, const Rect& picture) { return applyAdjust(block, v, picture); };
}

Result<Surface> limitChange(const Document& doc, const PlacedSurface& source, Surface changed, bool keepAlpha) {
  // Alpha is restored before the selection blend, so partly selected pixels blend between two
  // pixels that share the source's alpha.
  if (keepAlpha)
    if (Status st = keepAlphaOf(source.canvas, changed); !st.ok()) return st;
  return maskBySelection(doc, wholePixelIndex(source.x), wholePixelIndex(source.y), source.canvas, changed);
}

Result<Surface> filterLayer(const Document& doc, const PlacedSurface& source, const PixelFunction& fn,
                            bool keepAlpha) {
  Surface changed = source.canvas;
  // The document's rectangle seen from the block. Example: a layer at (30, 40) gives picture
  // origin (−30, −40), sized like the document.
  const Rect picture{-double(wholePixelIndex(source.x)), -double(wholePixelIndex(source.y)), double(doc.w),
                     double(doc.h)};
  if (Status st = fn(changed, picture); !st.ok()) return st;
  return limitChange(doc, source, std::move(changed), keepAlpha);
}

namespace {

struct TargetPixels {
  Layer* layer;
  PlacedSurface source;
};

// The layer a change may go to, its preview dropped, with the pixels it shows of its own: a text
// or fill layer's rendered pixels, since nothing is turned into pixels before a change is applied.
Result<TargetPixels> targetWithPixels(App& app, Document& doc) {
  Result<Layer*> target = adjTarget(app, doc);
  if (!target.ok()) return Status::failure(target.error());
  Layer* layer = target.value();
  // Any preview is dropped before the layer's pixels are read, so a session or change starts with
  // no leftover preview.
  layer->preview.reset();
  Result<std::optional<PlacedSurface>> src = layerSource(app, *layer, doc);
  if (!src.ok()) return Status::failure(src.error());
  // The read succeeded but produced no surface, as with an empty layer.
  if (!src.value()) return Status::failure(kNoPixelsToChange);
  return TargetPixels{layer, std::move(*src.value())};
}

}  // namespace

Result<FilterSession> openFilterSession(App& app, Document& doc) {
  Result<TargetPixels> target = targetWithPixels(app, doc);
  if (!target.ok()) return Status::failure(target.error());
  const Layer& layer = *target.value().layer;
  // keepAlpha is fixed from the lock when the session opens; the thumbnail cache and the shown
  // preview start empty.
  return FilterSession{doc.id, layer.id, std::move(target.value().source), layer.alphaLock.value_or(false), {}, 0, {}};
}

Status previewFilter(Document& doc, EventQueue& events, FilterSession& session, const PixelFunction& fn,
                     Value request) {
  // Dropping the old preview first also clears `shown`, so a failure below leaves the session
  // marked as showing nothing.
  endPreview(doc, events, session);
  Result<Surface> filtered = filterLayer(doc, session.source, fn, session.keepAlpha);
  if (!filtered.ok()) return Status::failure(filtered.error());
  if (Status st = showPreview(doc, events, session, std::move(filtered.value())); !st.ok()) return st;
  // Records what confirmChange compares: the request, the current history step and the selection
  // pointer.
  session.shown = ShownChange{std::move(request), doc.hIndex, doc.sel};
  return {};
}

Result<Surface> lookThumb(const Document& doc, FilterSession& session, const AdjValues& v, int size) {
  // The cached thumbnail base is rebuilt only when the clamped size changes.
  size = std::clamp(size, 1, 512);
  if (!session.thumbBase || session.thumbSize != size) {
    const Surface& full = session.source.canvas;
    const Fit fit = fitInto(full.width(), full.height(), size);
    Result<Surface> base = scaledCanvas(full, fit.w, fit.h, "high");
    if (!base.ok()) return Status::failure(base.error());
    session.thumbBase = std::move(base.value());
    session.thumbSize = size;
  }
  Surface thumb = *session.thumbBase;
  // The picture's rectangle in the thumbnail's pixels, so the vignette falls where it will.
  const double k = double(thumb.width()) / session.source.canvas.width();
  const Rect picture{-session.source.x * k, -session.source.y * k, doc.w * k, doc.h * k};
  if (Status st = applyAdjust(thumb, v, picture); !st.ok()) return st;
  return thumb;
}

void endPreview(Document& doc, EventQueue& events, FilterSession& session) {
  session.shown.reset();
  Layer* layer = sessionLayer(doc, session);
  // With no layer or no preview nothing is on screen, so nothing is redrawn.
  if (layer == nullptr || !layer->preview) return;
  layer->preview.reset();
  invalidate(doc, events, rectOf(session.source));
}

namespace {

// Stores `changed` (made from `source`, the pixels `layer` showed) as the layer's pixels in one
// step, first turning a non-pixel layer into pixels. Nothing when no pixel changed.
Result<std::optional<std::string>> commitChange(App& app, Document& doc, EventQueue& events, Layer& layer,
                                                const PlacedSurface& source, Surface changed, std::string label,
                                                double nowMs) {
  // An identical result returns an empty notice, before any conversion to pixels or any history
  // step.
  if (sameBytes(source.canvas, changed)) return std::optional<std::string>{};
  // The kind is read before needPixels, which may convert the layer.
  const bool raster = layer.type == LayerKind::Raster;
  Result<PixelsOk> ok = needPixels(app, doc, &layer, "change");
  if (!ok.ok()) return Status::failure(ok.error());
  layer.canvas = std::move(changed);
  if (!raster) {
    // A converted layer takes the position its rendered pixels were made at.
    layer.x = source.x;
    layer.y = source.y;
  }
  // Only the source rectangle is marked, which is why the push below passes Redraw::Marked.
  invalidate(doc, events, rectOf(source));
  pushHistory(doc, app.prefs, events, std::move(label), "fx", nowMs, Redraw::Marked);
  return ok.value().notice;
}

}  // namespace

Result<std::optional<std::string>> applyToLayer(App& app, Document& doc, EventQueue& events, const PixelFunction& fn,
                                                std::string label, double nowMs) {
  // The result is made from the pixels the layer shows before anything is turned into pixels,
  // so a refusal on the way leaves a text or fill layer as it was.
  Result<TargetPixels> target = targetWithPixels(app, doc);
  if (!target.ok()) return Status::failure(target.error());
  Layer& layer = *target.value().layer;
  const PlacedSurface& source = target.value().source;
  Result<Surface> changed = filterLayer(doc, source, fn, layer.alphaLock.value_or(false));
  if (!changed.ok()) return Status::failure(changed.error());
  return commitChange(app, doc, events, layer, source, std::move(changed.value()), std::move(label), nowMs);
}

Result<std::optional<std::string>> confirmChange(App& app, Document& doc, EventQueue& events,
                                                 FilterSession& session, const Value& request,
                                                 const PixelFunction& fn, std::string label, double nowMs) {
  Layer* layer = sessionLayer(doc, session);
  // Every condition must hold for reuse: a preview exists, it shows this exact request, and it was
  // made at the current step, under the current selection and on the active layer.
  const bool kept = layer != nullptr && layer->preview && session.shown && session.shown->request == request &&
                    session.shown->step == doc.hIndex && session.shown->sel == doc.sel &&
                    doc.active == session.layerId;
  if (!kept) {
    endPreview(doc, events, session);
    return applyToLayer(app, doc, events, fn, std::move(label), nowMs);
  }
  // The target is checked again even when reusing, so a refusal still reaches the user before any
  // pixels are committed.
  Result<Layer*> target = adjTarget(app, doc);
  if (!target.ok()) return Status::failure(target.error());
  // The canvas is moved out before endPreview resets the layer's preview.
  Surface shown = std::move(layer->preview->canvas);
  endPreview(doc, events, session);
  return commitChange(app, doc, events, *layer, session.source, std::move(shown), std::move(label), nowMs);
}

Result<std::optional<std::string>> quickElixir(App& app, Document& doc, EventQueue& events, const AdjValues& v,
                                               std::string label, double nowMs) {
  // Neutral values record no step, yet they still report why the target could not be changed.
  if (isNeutral(v)) {
    // Nothing to change, but the target's refusals still reach the user.
    if (Result<Layer*> target = adjTarget(app, doc); !target.ok()) return Status::failure(target.error());
    return std::optional<std::string>{};
  }
  return applyToLayer(app, doc, events, adjustment(v), std::move(label), nowMs);
}

}  // namespace kindra
