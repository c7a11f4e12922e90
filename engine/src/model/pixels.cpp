/*
 * Decides whether a pixel-changing action may go ahead on a layer. needPixels refuses a missing
 * layer or a group, then applies pixelsRefusal's lock and filter checks, and only then turns a
 * non-raster layer into pixels, handing back a notice for the caller to show.
 */
#include "model/pixels.h"

#include "model/prefs.h"
#include "model/tree.h"

namespace kindra {

Status pixelsRefusal(const App& app, const Layer& layer) {
  if (isLocked(layer, LockKind::Pixels)) return Status::failure("That veil is locked.");
  if (layer.type == LayerKind::Filter)
    return Status::failure(prefFlag(app.prefs, "mortal") ? "A filter layer has no pixels — choose a picture layer."
                                                         : "A spell veil has no pixels — choose a picture veil.");
  return {};
}

Result<PixelsOk> needPixels(App& app, Document& doc, Layer* layer, std::string_view what) {
  if (layer == nullptr) return Status::failure("Choose a veil (layer) first.");
  if (layer->isGroup())
    return Status::failure("You can't " + std::string(what) + " a coven (group) — pick a veil inside it.");
  if (Status st = pixelsRefusal(app, *layer); !st.ok()) return st;
  // A raster layer passes unchanged with no notice.
  if (layer->type == LayerKind::Raster) return PixelsOk{layer, std::nullopt};
  // This runs only after every refusal has passed, so a refused layer is never rasterized.
  if (Status st = rasterize(app, doc, *layer); !st.ok()) return st;
  return PixelsOk{layer, "Turned that veil into pixels so it can be changed."};
}

}  // namespace kindra
