/*
 * Walks the layer tree, finds layers in it, and derives each layer's pixel source and bounds; it
 * also changes layers in place by rasterizing them, growing them to cover the document and making
 * masks. The recursive walk drives every lookup, so findL, allLayers and selectedLayers all see
 * layers bottom first, each parent before its descendants. drawableSource picks the pixels, and
 * layerSource turns an unavailable reason into an error. layerRect and contentBounds build on
 * layerSource and recurse through groups. coverDoc uses one helper, grown, to enlarge both the
 * layer's pixels and a mask lined up with it.
 */
#include "model/tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/composite.h"
#include "raster/bounds.h"

namespace kindra {
namespace {

// Depth-first, visiting a child before its descendants: a false from the visitor, or from any
// nested walk, is passed straight up, so one refusal ends the whole walk.
bool walkFrom(Layer& layer, const Visitor& visit, int depth) {
  for (std::size_t i = 0; i < layer.children.size(); ++i) {
    Layer& child = layer.children[i];
    if (!visit(child, layer, int(i), depth)) return false;
    if (!walkFrom(child, visit, depth + 1)) return false;
  }
  return true;
}

// Never empty; the position is already a whole pixel when it comes from drawableSource.
std::optional<Rect> placedRect(const PlacedSurface& p) {
  return Rect{p.x, p.y, double(p.canvas.width()), double(p.canvas.height())};
}

// Copies `from` into a new w × h surface at (dx, dy); the rest holds `outside` (RGBA).
Result<Surface> grown(const Surface& from, int w, int h, int dx, int dy, const std::uint8_t outside[4]) {
  // The copy is clipped only vertically, so `from` must fit horizontally at dx ≥ 0 within w.
  // Example: 10 × 5 grown to 20 × 8 at (4, 2) fills rows 2–6 from source rows 0–4 at column 4.
  Result<Surface> made = Surface::make(w, h);
  if (!made.ok()) return made;
  Surface s = std::move(made).value();
  if (Status st = s.beginWrite(0, h); !st.ok()) return st;
  // The per-pixel fill runs only for an outside value that is not fully transparent.
  const bool clear = outside[0] == 0 && outside[1] == 0 && outside[2] == 0 && outside[3] == 0;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = s.writableRow(y);
    if (!clear)
      for (int x = 0; x < w; ++x) std::memcpy(row + std::size_t(x) * 4, outside, 4);
    const int sy = y - dy;
    if (sy >= 0 && sy < from.height())
      std::memcpy(row + std::size_t(dx) * 4, from.row(sy), std::size_t(from.width()) * 4);
  }
  return s;
}

}  // namespace

bool walk(Layer& layer, const Visitor& visit) { return walkFrom(layer, visit, 0); }

std::optional<Found> findL(Document& doc, std::string_view id) {
  std::optional<Found> found;
  // The first match in walk order wins; the root itself is never visited, so its id is never
  // found.
  walk(doc.root, [&](Layer& l, Layer& parent, int index, int) {
    if (l.id != id) return true;
    found = Found{&l, &parent, index};
    return false;
  });
  return found;
}

Layer* activeL(Document& doc) {
  if (!doc.active) return nullptr;
  const std::optional<Found> f = findL(doc, *doc.active);
  return f ? f->layer : nullptr;
}

std::vector<Listed> allLayers(Document& doc) {
  std::vector<Listed> out;
  walk(doc.root, [&](Layer& l, Layer& parent, int, int depth) {
    out.push_back({&l, &parent, depth});
    return true;
  });
  return out;
}

std::vector<Layer*> selectedLayers(Document& doc) {
  std::vector<Layer*> out;
  walk(doc.root, [&](Layer& l, Layer&, int, int) {
    // The order follows the walk (bottom first), not the order of the selected set.
    if (doc.selected.contains(l.id)) out.push_back(&l);
    return true;
  });
  if (out.empty())
    if (Layer* active = activeL(doc)) out.push_back(active);
  return out;
}

bool isLocked(const Layer& layer, LockKind what) {
  // The `all` lock counts as both kinds.
  return layer.locks.all || (what == LockKind::Pixels ? layer.locks.pixels : layer.locks.position);
}

// floor(p + 0.5): 2.5 gives 3 and −2.5 gives −2, so halves always round toward +∞.
double wholePixel(double position) { return std::floor(position + 0.5); }

int wholePixelIndex(double position) {
  const double p = wholePixel(position);
  // NaN is tested first because clamp passes NaN through, and converting NaN to int is undefined
  // behaviour.
  return std::isnan(p) ? 0 : int(std::clamp(p, -4.0 * kMaxSurfaceSide, 4.0 * kMaxSurfaceSide));
}

Result<Drawable> drawableSource(App& app, const Layer& layer, const Document& doc) {
  auto placed = [](Surface s, double x, double y) {
    return Drawable{PlacedSurface{std::move(s), wholePixel(x), wholePixel(y)}, {}};
  };
  // A preview wins over the kind, even for a group.
  if (layer.preview) return placed(layer.preview->canvas, layer.preview->x, layer.preview->y);
  switch (layer.type) {
    case LayerKind::Raster:
      if (!layer.canvas) return Drawable{};
      return placed(*layer.canvas, layer.x, layer.y);
    case LayerKind::Text: {
      if (!layer.text) return Drawable{};
      Result<RenderedText> s = renderText(app.cache, app.text.get(), *layer.text, doc.id);
      if (!s.ok()) return Status::failure(s.error());
      // The text has no surface but has a reason; the reason is kept so callers can tell it from a
      // layer with no pixels at all.
      if (!s.value().surface) return Drawable{{}, std::move(s.value().unavailable)};
      return placed(std::move(*s.value().surface), layer.x, layer.y);
    }
    case LayerKind::Fill: {
      if (!layer.fillSpec) return Drawable{};
      Result<Surface> s = renderFill(app.cache, *layer.fillSpec, doc.w, doc.h, doc.id);
      if (!s.ok()) return Status::failure(s.error());
      // A fill is rendered document-sized and always placed at the origin, whatever the layer's x
      // and y.
      return placed(std::move(s).value(), 0, 0);
    }
    // Vector paths and smart-object warps are drawn by parts still to come; until then these
    // layers show nothing. Groups and filter layers have no pixels of their own.
    case LayerKind::Vector:
    case LayerKind::Smart:
    case LayerKind::Group:
    case LayerKind::Filter:
      return Drawable{};
  }
  // Reached only for a kind value outside the enum.
  return Drawable{};
}

Result<std::optional<PlacedSurface>> layerSource(App& app, const Layer& layer, const Document& doc) {
  Result<Drawable> src = drawableSource(app, layer, doc);
  if (!src.ok()) return Status::failure(src.error());
  if (!src.value().unavailable.empty()) return Status::failure(src.value().unavailable);
  return std::move(src.value().pixels);
}

std::optional<Rect> layerRect(App& app, const Layer& layer, const Document& doc) {
  // A group with a preview is measured by that preview instead of by its children.
  if (layer.isGroup() && !layer.preview) {
    std::optional<Rect> r;
    for (const Layer& child : layer.children) r = rectUnion(r, layerRect(app, child, doc));
    return r;
  }
  Result<std::optional<PlacedSurface>> src = layerSource(app, layer, doc);
  // A failed or empty source counts as no rectangle, so errors leave the union unaffected.
  if (!src.ok() || !src.value()) return std::nullopt;
  return placedRect(*src.value());
}

std::optional<Rect> contentBounds(App& app, const Layer& layer, Document& doc) {
  if (layer.isGroup() && !layer.preview) {
    std::optional<Rect> r;
    for (const Layer& child : layer.children)
      if (child.visible) r = rectUnion(r, contentBounds(app, child, doc));
    return r;
  }
  Result<std::optional<PlacedSurface>> src = layerSource(app, layer, doc);
  if (!src.ok() || !src.value()) return std::nullopt;
  const PlacedSurface& p = *src.value();
  // Stored pixels are measured through the document's per-layer memo, keyed by layer id; rendered
  // text and fill through the cache.
  const bool stored = layer.preview || layer.type == LayerKind::Raster;
  const std::optional<IntRect> b =
      stored ? storedBoundsOf(doc, layer.id, p.canvas) : app.cache.alphaBoundsOf(p.canvas);
  if (!b) return std::nullopt;
  // Alpha bounds are relative to the surface, so they are shifted by its whole-pixel placement.
  return Rect{p.x + b->x, p.y + b->y, double(b->width), double(b->height)};
}

Status rasterize(App& app, Document& doc, Layer& layer) {
  const LayerKind k = layer.type;
  // Raster, group and filter layers succeed without any change.
  if (k != LayerKind::Text && k != LayerKind::Fill && k != LayerKind::Vector && k != LayerKind::Smart) return {};
  // The preview is a dialog's, not the layer's own pixels.
  std::optional<PlacedSurface> preview = std::move(layer.preview);
  // A moved-from optional stays engaged, so it is reset to make layerSource see no preview. The
  // preview is restored before the result is checked, so a failure leaves the layer as it was.
  layer.preview.reset();
  Result<std::optional<PlacedSurface>> src = layerSource(app, layer, doc);
  layer.preview = std::move(preview);
  if (!src.ok()) return Status::failure(src.error());
  if (!src.value()) return Status::failure("This layer cannot be turned into pixels yet.");
  layer.canvas = src.value()->canvas;
  layer.x = src.value()->x;
  layer.y = src.value()->y;
  // The kind-specific data is dropped, so the layer now has only its canvas.
  layer.text.reset();
  layer.fillSpec.reset();
  layer.vector.reset();
  layer.smart.reset();
  layer.type = LayerKind::Raster;
  return {};
}

Result<bool> coverDoc(Document& doc, Layer& layer) {
  if (layer.type != LayerKind::Raster || !layer.canvas) return false;
  const Surface& old = *layer.canvas;
  const int lx = wholePixelIndex(layer.x), ly = wholePixelIndex(layer.y);
  // The union of the layer's rectangle and [0, w) × [0, h). Example: a 100 × 50 layer at (−10, 20)
  // in an 80 × 60 document gives x0 −10, y0 0, x1 90, y1 70. The surface becomes 100 × 70, with
  // the old pixels at offset (0, 20).
  const int x0 = std::min(lx, 0), y0 = std::min(ly, 0);
  const int x1 = std::max(lx + old.width(), doc.w), y1 = std::max(ly + old.height(), doc.h);
  // The surface already spans the union exactly, so no pixels need copying.
  if (x0 == lx && y0 == ly && x1 - x0 == old.width() && y1 - y0 == old.height()) {
    if (layer.x == lx && layer.y == ly) return false;
    // Covering already, at a fractional position: only the position becomes the pixel it shows at.
    layer.x = lx;
    layer.y = ly;
    return true;
  }

  static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
  // Both offsets are ≥ 0 because x0 ≤ lx and y0 ≤ ly, which is what grown needs.
  Result<Surface> pixels = grown(old, x1 - x0, y1 - y0, lx - x0, ly - y0, kClear);
  if (!pixels.ok()) return Status::failure(pixels.error());

  // A mask lined up with the layer grows over the layer's new rectangle. Its new area holds the
  // mask's own outside value, so what showed and what stayed hidden are exactly as before.
  std::optional<Mask> mask;
  // Only the width and whole-pixel x must match, since grown clips only rows. A mask that is not
  // lined up is left unchanged.
  if (layer.mask && layer.mask->canvas && layer.mask->canvas->width() == old.width() && wholePixelIndex(layer.mask->x) == lx) {
    const Surface& m = *layer.mask->canvas;
    const int my = wholePixelIndex(layer.mask->y);
    // The mask's rows may extend beyond the layer's, so it grows to the union of its own rows and
    // the layer's new rows.
    const int my0 = std::min(my, y0), my1 = std::max(my + m.height(), y1);
    const std::uint8_t outside[4] = {255, 255, 255, std::uint8_t(layer.mask->revealsOutside() ? 255 : 0)};
    Result<Surface> grownMask = grown(m, x1 - x0, my1 - my0, lx - x0, my - my0, outside);
    if (!grownMask.ok()) return Status::failure(grownMask.error());
    // The new mask is built on a copy and assigned only after every allocation has succeeded, so a
    // failure anywhere leaves the layer unchanged.
    mask = *layer.mask;
    mask->canvas = std::move(grownMask).value();
    mask->x = x0;
    mask->y = my0;
  }
  layer.canvas = std::move(pixels).value();
  layer.x = x0;
  layer.y = y0;
  if (mask) layer.mask = std::move(mask);
  return true;
}

Result<Mask> newMask(const Document& doc, MaskStart start) {
  Result<Surface> made = Surface::make(doc.w, doc.h);
  if (!made.ok()) return Status::failure(made.error());
  Surface s = std::move(made).value();
  const bool reveal = start == MaskStart::RevealAll;
  // White whatever the start; only alpha (255 reveals, 0 hides) carries the mask.
  const std::uint8_t px[4] = {255, 255, 255, std::uint8_t(reveal ? 255 : 0)};
  if (Status st = s.beginWrite(0, s.height()); !st.ok()) return st;
  for (int y = 0; y < s.height(); ++y) {
    std::uint8_t* row = s.writableRow(y);
    for (int x = 0; x < s.width(); ++x) std::memcpy(row + std::size_t(x) * 4, px, 4);
  }
  Mask m;
  m.canvas = std::move(s);
  m.bg = reveal ? kMaskRevealOutside : kMaskHideOutside;
  return m;
}

Result<Mask> maskFromSelection(const Document& doc, const Selection& sel) {
  Result<Mask> made = newMask(doc, MaskStart::HideAll);
  // A selection without a mask yields the all-hidden mask.
  if (!made.ok() || !sel.mask) return made;
  Mask m = std::move(made).value();
  Surface& s = *m.canvas;
  const Surface& cover = *sel.mask;
  // Only the area the two surfaces share is copied; any remainder stays hidden.
  const int h = std::min(s.height(), cover.height()), w = std::min(s.width(), cover.width());
  if (Status st = s.beginWrite(0, h); !st.ok()) return st;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = s.writableRow(y);
    const std::uint8_t* c = cover.row(y);
    // Only alpha is taken from the selection, so the mask's colour stays white.
    for (int x = 0; x < w; ++x) row[x * 4 + 3] = c[x * 4 + 3];
  }
  return m;
}

}  // namespace kindra
