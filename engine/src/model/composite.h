#pragma once
// Compositing: turns a document's layer tree into the composite the viewport shows and the
// exporters write. Layers are drawn bottom first with Canvas 2D semantics (global alpha and a
// composite operation); groups are pass-through or isolated; clipping runs draw their layers
// inside the base's shape; effects, masks and fill opacity are applied by processedLayer and
// cached per layer.
//
// Every drawing function works on a Target: a surface standing for a rectangle of the document.
// A full composite uses the whole composite surface; an incremental one a surface the size of the
// dirty rectangle, and isolated groups and clipping groups then work on surfaces of that size
// only. Drawing is shifted by whole pixels, so both give the same bytes. Layers and masks at
// fractional positions are placed at whole pixels too (wholePixel, model/tree.h), never resampled.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "base/events.h"
#include "base/geometry.h"
#include "model/document.h"
#include "raster/composite_op.h"  // BLENDS and GCO: the blend keys and their operations

namespace kindra {

// Marks the composite out of date. With a rectangle (rounded outwards) its part inside the
// document is merged into the dirty rectangle, unless the document was already wholly out of
// date; a rectangle wholly outside the document (paint on the part of a layer beyond the canvas)
// marks nothing. Without one, all of it. Queues "render" with the document when it is out of
// date.
void invalidate(Document& doc, EventQueue& events, std::optional<Rect> rect = {});
// The same without the "render" event, for changes made while a frame is being drawn (the frame
// composites what is marked).
void markForRedraw(Document& doc, std::optional<Rect> rect = {});

// Composites what is out of date: the dirty rectangle, or the whole document when there is none
// (or the composite surface is new). Yields the rectangle redone, which is all the viewport needs
// to upload: empty when the composite was up to date. A layer whose pixels cannot be made draws
// as nothing and leaves a notice (passNotices); running out of memory is a refusal, after which
// the area is still marked, so the next composite redoes it.
Result<IntRect> renderDoc(App& app, Document& doc);

// The composite brought up to date for a reader inside the engine (a thumbnail, the colour a
// selection samples) without taking the view's redraw from it: compositing clears the marks the
// page's next frame would have redone and uploaded, so the area redone is marked again.
Result<const Surface*> currentComposite(App& app, Document& doc);

// Moves the notices compositing left for the page ("notice", with the text to show) into
// `events`: one for each layer that drew as nothing, told again only when the reason or the
// layer's record changes.
void passNotices(Document& doc, EventQueue& events);

// Lets go of everything kept for a document that is closing: its compositor (processed layers,
// scratch surfaces, memos) and the text and fill renderings no other document drew.
void forgetDocument(App& app, Document& doc);

// A surface standing for the document rectangle whose top-left corner is (x, y).
struct Target {
  Surface& surface;
  int x = 0;
  int y = 0;
};

// Composites sibling layers onto the target, bottom first, with clipping runs (and, once they
// exist, filter layers cutting the list and animation choosing the root's layers).
Status drawChildren(App& app, Document& doc, Target target, std::span<const Layer> layers);
// One layer: a group pass-through or isolated with its mask, any other through processedLayer,
// drawn with the layer's opacity and blend.
Status drawLayer(App& app, Document& doc, Target target, const Layer& layer);
// The layer's pixels with edge effects, mask, clean edge colour, shadow, glow, stroke and fill
// opacity applied, placed in the document; nothing when the layer has no pixel source. A source
// that cannot be made, or effects reaching beyond the largest picture, is an error here (while
// compositing draws such a layer as nothing).
Result<std::optional<PlacedSurface>> processedLayer(App& app, Document& doc, const Layer& layer);
// A new document-sized surface with the layers drawn onto it in order, each by drawLayer (the
// layers need not be siblings, so clipping runs do not apply).
Result<Surface> flattenLayers(App& app, Document& doc, std::span<const Layer* const> layers);

// Empties the document's processed-layer cache.
void clearProcessed(Document& doc);

// Alpha bounds of the stored pixels (a raster layer's surface or a preview) the layer `id` shows,
// remembered on the document's compositor until the layer shows other pixels (contentBounds).
std::optional<IntRect> storedBoundsOf(Document& doc, const std::string& id, const Surface& pixels);

// What compositing keeps for one document between composites (Document::compositor).
struct Compositor {
  // A processed layer and every input it was made from; used only while all are unchanged.
  struct Processed {
    Surface source;  // held so its identity cannot be reused while cached
    std::uint64_t sourceGen = 0;
    double sx = 0, sy = 0;
    std::optional<Surface> mask;
    std::uint64_t maskGen = 0;
    double mx = 0, my = 0;
    std::optional<int> bg;
    Value fx;
    double fill = 1;
    PlacedSurface result;
    std::uint64_t seen = 0;  // the last composite that found the layer in the tree
  };
  std::unordered_map<std::string, Processed> processed;  // by layer id

  // Alpha bounds of a layer's stored pixels, by layer id. The entry holds the surface it
  // describes so its identity cannot be reused while remembered; every composite lets go of
  // entries whose layer no longer shows that surface, so no pixels outlive the document's use.
  struct Bounds {
    Surface pixels;
    std::optional<IntRect> bounds;
    std::uint64_t seen = 0;  // the last composite that found the layer showing `pixels`
  };
  std::unordered_map<std::string, Bounds> bounds;

  // Layers that drew as nothing because their pixels could not be made, by id: why, and the
  // records it was for. A notice is queued when a layer first lands here, or when the reason or
  // the records change, never once per frame.
  struct Undrawn {
    std::string reason;
    std::optional<TextSpec> text;
    Value fx;
    std::uint64_t seen = 0;
  };
  std::unordered_map<std::string, Undrawn> undrawn;
  EventQueue notices;  // for the page, handed over by passNotices
  std::uint64_t passes = 0;  // composites done, to stamp the entries each one found in use

  // Scratch surfaces of one nesting depth, the size of the target drawn at that depth: an
  // isolated group's surface, and a clipping group's working result, base shape and layer.
  struct Level {
    std::optional<Surface> group, work, shape, layer;
  };
  std::deque<Level> levels;  // a deque: deeper levels never move the shallower ones
  std::optional<Surface> tile;  // the dirty rectangle of an incremental composite
};

}  // namespace kindra
