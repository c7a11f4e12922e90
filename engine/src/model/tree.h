#pragma once
// Walking and querying the layer tree, each layer's pixel source, and the operations that turn
// a layer into plain pixels or grow it to cover the document.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "model/document.h"

namespace kindra {

// Visits the children of `layer` bottom first, each child before its own descendants, with the
// child, its parent, its index and its depth (0 for direct children). Returning false stops the
// whole walk. Returns whether the walk ran to the end.
using Visitor = std::function<bool(Layer& layer, Layer& parent, int index, int depth)>;
bool walk(Layer& layer, const Visitor& visit);

struct Found {
  Layer* layer = nullptr;
  Layer* parent = nullptr;
  int index = 0;
};
std::optional<Found> findL(Document& doc, std::string_view id);
Layer* activeL(Document& doc);

struct Listed {
  Layer* layer;
  Layer* parent;
  int depth;
};
std::vector<Listed> allLayers(Document& doc);
// The selected layers in walk order; when none of the ids resolves, the active layer alone.
std::vector<Layer*> selectedLayers(Document& doc);

enum class LockKind { Pixels, Position };
bool isLocked(const Layer& layer, LockKind what);

// Where a layer's pixels come from: a preview wins, then by kind. Text and fill layers are
// rendered (and cached); layers without pixels, and kinds this build cannot draw yet, have none.
// A rendering failure is an error.
Result<std::optional<PlacedSurface>> layerSource(App& app, const Layer& layer, const Document& doc);
// The source's rectangle; a group's is the union of its children's, hidden ones included.
std::optional<Rect> layerRect(App& app, const Layer& layer, const Document& doc);
// Where the source has alpha above 0, in document coordinates; a group's is the union over its
// visible children.
std::optional<Rect> contentBounds(App& app, const Layer& layer, const Document& doc);

// Turns a text, fill, vector or smart layer into a raster layer holding its current pixels.
// Other kinds are left alone. Fails, changing nothing, when the pixels cannot be made.
Status rasterize(App& app, Document& doc, Layer& layer);

// Grows a raster layer's surface to the union of its rectangle and the document's, every pixel
// kept in place; a mask lined up with it (same x and width) grows too, its new area holding the
// mask's outside value so nothing hidden comes into view. Yields whether anything changed.
Result<bool> coverDoc(Document& doc, Layer& layer);

// How a new mask starts.
enum class MaskStart { RevealAll, HideAll };
// A document-sized mask at (0, 0) recording its outside value: revealing all shows the layer
// beyond the surface too (bg 255), hiding all hides it (bg 0).
Result<Mask> newMask(const Document& doc, MaskStart start);
// A mask from the selection's coverage: hidden outside it (bg 0).
Result<Mask> maskFromSelection(const Document& doc, const Selection& sel);

}  // namespace kindra
