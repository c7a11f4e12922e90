#pragma once
// Walking and querying the layer tree, each layer's pixel source, and the operations that turn
// a layer into plain pixels or grow it to cover the document.
#include <functional>
#include <optional>
#include <string>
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

// The whole pixel a layer or mask at a fractional position (from a file) is drawn at: the
// nearest one, halves rounding up. Drawing at the fraction would resample the pixels; placing
// them by this one rule in compositing, in layerSource and in coverDoc means growing or
// rasterising a layer never moves what shows.
double wholePixel(double position);
// The same as an int, clamped so that a position far outside any picture cannot overflow: the
// surface it would need is refused as too large either way. NaN gives 0.
int wholePixelIndex(double position);

// Where a layer's pixels come from and where they sit (at whole pixels): a preview wins, then
// by kind. Text and fill layers are rendered (and cached); layers without pixels, and kinds this
// build cannot draw yet, have none. `unavailable` says why a layer that should have pixels cannot
// have them now (text before the page's fonts are ready, or too large to draw); compositing
// shows such a layer as nothing. Running out of memory is an error.
struct Drawable {
  std::optional<PlacedSurface> pixels;
  std::string unavailable;
};
Result<Drawable> drawableSource(App& app, const Layer& layer, const Document& doc);
// The same for operations that need the pixels themselves: an unavailable source is an error.
Result<std::optional<PlacedSurface>> layerSource(App& app, const Layer& layer, const Document& doc);
// The source's rectangle; a group's is the union of its children's, hidden ones included.
std::optional<Rect> layerRect(App& app, const Layer& layer, const Document& doc);
// Where the source has alpha above 0, in document coordinates; a group's is the union over its
// visible children. Remembered on the text and fill cache entries, and per layer by the
// document's compositor for stored pixels; a remembered surface the layer no longer shows is let
// go at the next composite, so the memo keeps no pixels alive that the document does not.
std::optional<Rect> contentBounds(App& app, const Layer& layer, Document& doc);

// Turns a text, fill, vector or smart layer into a raster layer holding its current pixels.
// Other kinds are left alone. Fails, changing nothing, when the pixels cannot be made.
Status rasterize(App& app, Document& doc, Layer& layer);

// Grows a raster layer's surface to the union of its rectangle and the document's, every pixel
// kept where it shows (a fractional position becomes the whole pixel it is drawn at); a mask
// lined up with it (same whole-pixel x and width) grows too, its new area holding the mask's
// outside value so nothing hidden comes into view. Yields whether anything changed.
Result<bool> coverDoc(Document& doc, Layer& layer);

// How a new mask starts.
enum class MaskStart { RevealAll, HideAll };
// A document-sized mask at (0, 0) recording its outside value: revealing all shows the layer
// beyond the surface too (bg 255), hiding all hides it (bg 0).
Result<Mask> newMask(const Document& doc, MaskStart start);
// A mask from the selection's coverage: hidden outside it (bg 0).
Result<Mask> maskFromSelection(const Document& doc, const Selection& sel);

}  // namespace kindra
