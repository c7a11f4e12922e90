#include "model/composite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "model/effects.h"
#include "model/tree.h"
#include "raster/bounds.h"
#include "raster/context.h"

namespace kindra {
namespace {

Compositor& compositorOf(Document& doc) {
  if (!doc.compositor) doc.compositor = std::make_shared<Compositor>();
  return *doc.compositor;
}

Status clearSurface(Surface& s) {
  if (Status st = s.beginWrite(0, s.height()); !st.ok()) return st;
  for (int y = 0; y < s.height(); ++y) std::memset(s.writableRow(y), 0, std::size_t(s.width()) * 4);
  return {};
}

// Copies `src` into `dst` at (dx, dy) byte for byte (a draw would round semi-transparent pixels).
Status copyInto(Surface& dst, const Surface& src, int dx, int dy) {
  if (Status st = dst.beginWrite(dy, dy + src.height()); !st.ok()) return st;
  for (int y = 0; y < src.height(); ++y)
    std::memcpy(dst.writableRow(dy + y) + std::size_t(dx) * 4, src.row(y), std::size_t(src.width()) * 4);
  return {};
}

// The slot's surface at w × h, transparent.
Result<Surface*> scratch(std::optional<Surface>& slot, int w, int h) {
  if (!slot || slot->width() != w || slot->height() != h) {
    Result<Surface> made = Surface::make(w, h);
    if (!made.ok()) return Status::failure(made.error());
    slot = std::move(made).value();
    return &*slot;
  }
  if (Status st = clearSurface(*slot); !st.ok()) return st;
  return &*slot;
}

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0; }

Status drawOnto(Surface& target, const Surface& image, double x, double y, double alpha, std::string_view op) {
  Context2D ctx(target);
  ctx.setGlobalAlpha(alpha);
  ctx.setGlobalCompositeOperation(op);
  return ctx.drawImage(image, x, y);
}

bool isClipped(const Layer& l) { return l.clip.value_or(false); }

// The mask takes part when it has pixels and is enabled.
const Mask* activeMask(const Layer& l) {
  return l.mask && l.mask->canvas && l.mask->enabled.value_or(true) ? &*l.mask : nullptr;
}

// How a layer is drawn onto what lies below it; a clipping group overrides the layer's own.
struct Look {
  double opacity;
  std::string_view blend;
};

// One composite in progress: nested groups and clipping groups each go one level deeper, so
// every level has scratch surfaces of its own.
struct Pass {
  App& app;
  Document& doc;
  Compositor& comp;
  int depth = 0;

  Pass deeper() const { return Pass{app, doc, comp, depth + 1}; }
  Compositor::Level& level() {
    while (int(comp.levels.size()) <= depth) comp.levels.emplace_back();
    return comp.levels[std::size_t(depth)];
  }
};

Status drawList(Pass p, Target t, std::span<const Layer> layers);
Result<Drawable> processed(App& app, Document& doc, const Layer& layer);

void noteUndrawn(Compositor& comp, const Layer& l, const std::string& reason) {
  if (const auto it = comp.undrawn.find(l.id); it != comp.undrawn.end()) {
    const Compositor::Undrawn& known = it->second;
    if (known.reason == reason && known.text == l.text && known.fx == l.fx) return;
  }
  comp.undrawn.insert_or_assign(l.id, Compositor::Undrawn{reason, l.text, l.fx});
  comp.notices.push("notice", "“" + l.name + "” is not shown. " + reason);
}

Status drawAs(Pass p, Target t, const Layer& l, Look look) {
  if (!l.visible) return {};
  const std::string_view op = GCO(look.blend);
  if (l.isGroup()) {
    const Mask* mask = activeMask(l);
    if (l.passThrough.value_or(true) && look.opacity == 1 && look.blend == "normal" && mask == nullptr)
      return drawList(p, t, l.children);
    // Isolated: the children on a surface of their own, the group's mask hiding everything
    // outside the mask surface, then drawn as one layer.
    Result<Surface*> group = scratch(p.level().group, t.surface.width(), t.surface.height());
    if (!group.ok()) return Status::failure(group.error());
    Surface& g = *group.value();
    if (Status st = drawList(p.deeper(), Target{g, t.x, t.y}, l.children); !st.ok()) return st;
    if (mask != nullptr)
      if (Status st = drawOnto(g, *mask->canvas, wholePixel(mask->x) - t.x, wholePixel(mask->y) - t.y, 1,
                               "destination-in");
          !st.ok())
        return st;
    return drawOnto(t.surface, g, 0, 0, unit(look.opacity), op);
  }
  Result<Drawable> src = processed(p.app, p.doc, l);
  if (!src.ok()) return Status::failure(src.error());
  // A layer whose pixels cannot be made shows nothing rather than stopping the whole composite
  // (and with it the view, the thumbnail and saving); the page is told once.
  if (!src.value().unavailable.empty()) {
    noteUndrawn(p.comp, l, src.value().unavailable);
    return {};
  }
  if (!p.comp.undrawn.empty()) p.comp.undrawn.erase(l.id);
  if (!src.value().pixels) return {};
  const PlacedSurface& s = *src.value().pixels;
  return drawOnto(t.surface, s.canvas, s.x - t.x, s.y - t.y, unit(look.opacity), op);
}

// A base and the layers clipped to it: the clipped layers show only inside the base's shape
// (its effects included), and the whole is drawn with the base's opacity and blend.
Status drawClipGroup(Pass p, Target t, const Layer& base, std::span<const Layer> run) {
  if (!base.visible) return {};
  const int w = t.surface.width(), h = t.surface.height();
  Compositor::Level& lv = p.level();
  Result<Surface*> work = scratch(lv.work, w, h);
  if (!work.ok()) return Status::failure(work.error());
  Surface& W = *work.value();
  const Pass inner = p.deeper();
  if (Status st = drawAs(inner, Target{W, t.x, t.y}, base, Look{1, "normal"}); !st.ok()) return st;
  if (!lv.shape || lv.shape->width() != w || lv.shape->height() != h) {
    Result<Surface> made = Surface::make(w, h);
    if (!made.ok()) return Status::failure(made.error());
    lv.shape = std::move(made).value();
  }
  Surface& shape = *lv.shape;
  if (Status st = copyInto(shape, W, 0, 0); !st.ok()) return st;
  for (const Layer& c : run) {
    if (!c.visible) continue;
    // Filter layers draw nothing yet; a clipped one will be applied to the working surface here.
    if (c.type == LayerKind::Filter) continue;
    Result<Surface*> layer = scratch(lv.layer, w, h);
    if (!layer.ok()) return Status::failure(layer.error());
    Surface& C = *layer.value();
    if (Status st = drawAs(inner, Target{C, t.x, t.y}, c, Look{c.opacity, "normal"}); !st.ok()) return st;
    if (Status st = drawOnto(C, shape, 0, 0, 1, "destination-in"); !st.ok()) return st;
    if (Status st = drawOnto(W, C, 0, 0, 1, GCO(c.blend)); !st.ok()) return st;
  }
  if (Status st = drawOnto(W, shape, 0, 0, 1, "destination-in"); !st.ok()) return st;
  return drawOnto(t.surface, W, 0, 0, unit(base.opacity), GCO(base.blend));
}

// A stretch of the list without filter layers: clipping runs, then single layers.
Status drawStretch(Pass p, Target t, std::span<const Layer> layers) {
  std::size_t i = 0;
  while (i < layers.size()) {
    const Layer& l = layers[i];
    std::size_t end = i + 1;
    if (!isClipped(l))
      while (end < layers.size() && isClipped(layers[end]) && !layers[end].temp) ++end;
    if (end > i + 1) {
      if (Status st = drawClipGroup(p, t, l, layers.subspan(i + 1, end - i - 1)); !st.ok()) return st;
    } else if (Status st = drawAs(p, t, l, Look{l.opacity, l.blend}); !st.ok()) {
      return st;
    }
    i = end;
  }
  return {};
}

// Applies a filter layer to everything already on the target. Live filters do not exist yet,
// so a filter layer changes nothing; the list is already cut where they will apply.
Status applyFilterLayer(Pass, Target, const Layer&) { return {}; }

Status drawList(Pass p, Target t, std::span<const Layer> layers) {
  // Animation will narrow the root's children to the pinned layers and the current frame here.
  std::size_t start = 0;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const Layer& l = layers[i];
    if (l.type != LayerKind::Filter || isClipped(l)) continue;
    if (Status st = drawStretch(p, t, layers.subspan(start, i - start)); !st.ok()) return st;
    if (l.visible)
      if (Status st = applyFilterLayer(p, t, l); !st.ok()) return st;
    start = i + 1;
  }
  return drawStretch(p, t, layers.subspan(start));
}

// A whole-pixel position clamped to 0…limit; NaN gives 0. Positions come from files, so they are
// clamped as doubles before they become ints.
int within(double v, int limit) { return v > 0 ? int(std::min(v, double(limit))) : 0; }

// Applies the mask to `work` (a copy of the source at (sx, sy)). With bg 255 the source stays
// visible outside the mask surface: those pixels are put back from the unmasked source.
Status applyMask(Surface& work, const Mask& mask, double sx, double sy) {
  const Surface original = work;
  const double dx = wholePixel(mask.x) - sx, dy = wholePixel(mask.y) - sy;
  if (Status st = drawOnto(work, *mask.canvas, dx, dy, 1, "destination-in"); !st.ok()) return st;
  if (!mask.revealsOutside()) return {};
  // The pixels the mask surface covered in the draw above (both sit at whole pixels).
  const int w = work.width(), h = work.height();
  const int x0 = within(dx, w), x1 = within(dx + mask.canvas->width(), w);
  const int y0 = within(dy, h), y1 = within(dy + mask.canvas->height(), h);
  if (Status st = work.beginWrite(0, h); !st.ok()) return st;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = work.writableRow(y);
    const std::uint8_t* from = original.row(y);
    if (y < y0 || y >= y1) {
      std::memcpy(row, from, std::size_t(w) * 4);
      continue;
    }
    std::memcpy(row, from, std::size_t(x0) * 4);
    std::memcpy(row + std::size_t(x1) * 4, from + std::size_t(x1) * 4, std::size_t(w - x1) * 4);
  }
  return {};
}

bool sameSurface(const std::optional<Surface>& a, std::uint64_t aGen, const Surface* b) {
  if (!a || b == nullptr) return !a && b == nullptr;
  return a->sharesStorageWith(*b) && aGen == b->generation();
}

// Shadow, glow, stroke and the content at fill opacity on a surface grown by the margin.
Result<PlacedSurface> outerEffects(const Surface& content, double x, double y, const Effects& fx, double fill) {
  const int m = fxMargin(fx);
  Result<Surface> made = Surface::make(content.width() + 2 * m, content.height() + 2 * m);
  if (!made.ok()) return Status::failure(made.error());
  Surface out = std::move(made).value();
  if (fx.outer()) {
    Result<Surface> paddedMade = Surface::make(out.width(), out.height());
    if (!paddedMade.ok()) return Status::failure(paddedMade.error());
    Surface padded = std::move(paddedMade).value();
    if (Status st = copyInto(padded, content, m, m); !st.ok()) return st;
    if (fx.shadow) {
      const double a = fx.shadow->angle * std::numbers::pi / 180;
      Result<Surface> blur = tintedBlur(padded, fx.shadow->color, fx.shadow->size / 2);
      if (!blur.ok()) return Status::failure(blur.error());
      if (Status st = drawOnto(out, blur.value(), -std::cos(a) * fx.shadow->dist, std::sin(a) * fx.shadow->dist,
                               fx.shadow->opacity / 100, "source-over");
          !st.ok())
        return st;
    }
    if (fx.glow) {
      Result<Surface> grown = dilateAlpha(padded, fx.glow->size / 4);
      if (!grown.ok()) return Status::failure(grown.error());
      Result<Surface> blur = tintedBlur(grown.value(), fx.glow->color, fx.glow->size / 2);
      if (!blur.ok()) return Status::failure(blur.error());
      for (int twice = 0; twice < 2; ++twice)
        if (Status st = drawOnto(out, blur.value(), 0, 0, fx.glow->opacity / 100, "screen"); !st.ok()) return st;
    }
    if (fx.stroke) {
      Result<Surface> grown = dilateAlpha(padded, fx.stroke->size);
      if (!grown.ok()) return Status::failure(grown.error());
      Result<Surface> tint = tintedAlpha(grown.value(), fx.stroke->color);
      if (!tint.ok()) return Status::failure(tint.error());
      if (Status st = drawOnto(out, tint.value(), 0, 0, fx.stroke->opacity / 100, "source-over"); !st.ok())
        return st;
    }
  }
  if (Status st = drawOnto(out, content, m, m, fill, "source-over"); !st.ok()) return st;
  return PlacedSurface{std::move(out), x - m, y - m};
}

bool fitsSurface(std::int64_t w, std::int64_t h) {
  return w <= kMaxSurfaceSide && h <= kMaxSurfaceSide && w * h <= kMaxSurfaceArea;
}

// processedLayer's work. A source that cannot be made, and effects that would need a surface
// beyond the largest picture, come back as `unavailable`: neither will change by trying again.
Result<Drawable> processed(App& app, Document& doc, const Layer& layer) {
  Compositor& comp = compositorOf(doc);
  Result<Drawable> src = drawableSource(app, layer, doc);
  if (!src.ok()) return src;
  const Mask* mask = activeMask(layer);
  const Effects fx = layer.isGroup() ? Effects{} : readFx(layer.fx);
  const double fill = unit(layer.fill);
  // An entry that is no longer needed would only keep its pixels alive.
  if (!src.value().pixels || (mask == nullptr && !fx.any() && fill == 1)) {
    if (!comp.processed.empty()) comp.processed.erase(layer.id);
    return src;
  }
  const PlacedSurface& s = *src.value().pixels;

  const Surface* maskSurface = mask ? &*mask->canvas : nullptr;
  if (const auto it = comp.processed.find(layer.id); it != comp.processed.end()) {
    const Compositor::Processed& e = it->second;
    if (e.source.sharesStorageWith(s.canvas) && e.sourceGen == s.canvas.generation() && e.sx == s.x &&
        e.sy == s.y && sameSurface(e.mask, e.maskGen, maskSurface) &&
        (!mask || (e.mx == mask->x && e.my == mask->y && e.bg == mask->bg)) && e.fx == layer.fx && e.fill == fill)
      return Drawable{e.result, {}};
  }
  const int m = fxMargin(fx);
  if (!fitsSurface(std::int64_t{s.canvas.width()} + 2 * m, std::int64_t{s.canvas.height()} + 2 * m))
    return Drawable{{}, "Its effects reach further than the largest picture the studio can make."};

  Surface work = s.canvas;
  if (fx.burnt) {
    Result<Surface> r = edgeEffect(work, EdgeKind::Burnt, *fx.burnt);
    if (!r.ok()) return Status::failure(r.error());
    work = std::move(r).value();
  }
  if (fx.torn) {
    Result<Surface> r = edgeEffect(work, EdgeKind::Torn, *fx.torn);
    if (!r.ok()) return Status::failure(r.error());
    work = std::move(r).value();
  }
  if (mask)
    if (Status st = applyMask(work, *mask, s.x, s.y); !st.ok()) return st;
  if (fx.clean)
    if (Status st = cleanEdgeColor(work); !st.ok()) return st;

  PlacedSurface result{work, s.x, s.y};
  if (fx.outer() || fill != 1) {
    Result<PlacedSurface> r = outerEffects(work, s.x, s.y, fx, fill);
    if (!r.ok()) return Status::failure(r.error());
    result = std::move(r).value();
  }

  // Stored only once every step has succeeded, so a refusal never leaves a half-made entry.
  Compositor::Processed e{s.canvas, s.canvas.generation(), s.x, s.y, {}, 0, 0, 0, {}, layer.fx, fill, result};
  if (mask) {
    e.mask = *mask->canvas;
    e.maskGen = mask->canvas->generation();
    e.mx = mask->x, e.my = mask->y, e.bg = mask->bg;
  }
  comp.processed.insert_or_assign(layer.id, std::move(e));
  return Drawable{std::move(result), {}};
}

}  // namespace

void invalidate(Document& doc, EventQueue& events, std::optional<Rect> rect) {
  markForRedraw(doc, rect);
  if (doc.needsRender) events.push("render", doc.id);
}

void markForRedraw(Document& doc, std::optional<Rect> rect) {
  const bool finite = rect && std::isfinite(rect->x) && std::isfinite(rect->y) && std::isfinite(rect->w) &&
                      std::isfinite(rect->h);
  if (!finite) {
    doc.dirtyRect.reset();
    doc.needsRender = true;
    return;
  }
  // Only the part on the document can change the composite; paint beyond the canvas changes none
  // of it, and must not cost a composite of everything.
  const std::optional<Rect> inside = rectInter(rectRound(*rect), Rect{0, 0, double(doc.w), double(doc.h)});
  if (!inside) return;
  if (!doc.needsRender) {
    doc.dirtyRect = inside;
  } else if (doc.dirtyRect) {
    doc.dirtyRect = rectUnion(doc.dirtyRect, inside);
  }
  doc.needsRender = true;
}

Result<IntRect> renderDoc(App& app, Document& doc) {
  // Numbers this composite for the text and fill caches, which keep what it draws.
  struct Numbered {
    SourceCache& cache;
    explicit Numbered(SourceCache& c) : cache(c) { cache.pass = ++cache.passes; }
    ~Numbered() { cache.pass = 0; }
  } numbered(app.cache);
  Compositor& comp = compositorOf(doc);
  const IntRect whole{0, 0, doc.w, doc.h};
  bool fresh = false;
  if (!doc.comp || doc.comp->width() != doc.w || doc.comp->height() != doc.h) {
    Result<Surface> made = Surface::make(doc.w, doc.h);
    if (!made.ok()) return Status::failure(made.error());
    doc.comp = std::move(made).value();
    fresh = true;
  }
  IntRect r = whole;
  if (!fresh && !doc.needsRender) return IntRect{};
  if (!fresh && doc.dirtyRect) {
    const auto part = rectInter(rectRound(*doc.dirtyRect), Rect{0, 0, double(doc.w), double(doc.h)});
    r = part ? IntRect{int(part->x), int(part->y), int(part->w), int(part->h)} : IntRect{};
  }
  const bool partial = r.width != doc.w || r.height != doc.h;

  Pass pass{app, doc, comp, 0};
  Status drawn;
  if (r.width <= 0 || r.height <= 0) {
    // Marked outside the document (only by writing dirtyRect directly): nothing to redo.
  } else if (partial) {
    Result<Surface*> tile = scratch(comp.tile, r.width, r.height);
    if (!tile.ok()) return Status::failure(tile.error());
    drawn = drawList(pass, Target{*tile.value(), r.x, r.y}, doc.root.children);
    if (drawn.ok()) drawn = copyInto(*doc.comp, *tile.value(), r.x, r.y);
  } else {
    if (!fresh) drawn = clearSurface(*doc.comp);
    if (drawn.ok()) drawn = drawList(pass, Target{*doc.comp, 0, 0}, doc.root.children);
  }
  if (!drawn.ok()) {
    // A refused partial composite left the composite as it was and the rectangle marked; a full
    // one may have cleared it, so all of it is marked again for the next composite.
    if (!partial) {
      doc.needsRender = true;
      doc.dirtyRect.reset();
    }
    return drawn;
  }

  // What the composite keeps for layers no longer in the tree, or for pixels a layer no longer
  // shows, is let go. Entries still in use are stamped in one walk, which allocates nothing.
  const std::uint64_t stamp = ++comp.passes;
  walk(doc.root, [&comp, stamp](Layer& l, Layer&, int, int) {
    if (const auto it = comp.processed.find(l.id); it != comp.processed.end()) it->second.seen = stamp;
    if (const auto it = comp.undrawn.find(l.id); it != comp.undrawn.end()) it->second.seen = stamp;
    if (const auto it = comp.bounds.find(l.id); it != comp.bounds.end()) {
      const Surface* shown = l.preview ? &l.preview->canvas : l.canvas ? &*l.canvas : nullptr;
      const Surface& held = it->second.pixels;
      if (shown != nullptr && shown->sharesStorageWith(held) && shown->generation() == held.generation())
        it->second.seen = stamp;
    }
    return true;
  });
  auto stale = [stamp](const auto& e) { return e.second.seen != stamp; };
  std::erase_if(comp.processed, stale);
  std::erase_if(comp.undrawn, stale);
  std::erase_if(comp.bounds, stale);

  doc.needsRender = false;
  doc.dirtyRect.reset();
  if (r.width > 0 && r.height > 0) doc.compVer = doc.compVer.value_or(0) + 1;
  return r;
}

void passNotices(Document& doc, EventQueue& events) {
  if (!doc.compositor) return;
  for (EngineEvent& e : doc.compositor->notices.drain()) events.push(std::move(e.name), std::move(e.payload));
}

void forgetDocument(App& app, Document& doc) {
  app.cache.forgetOwner(doc.id);
  doc.compositor.reset();
}

Status drawChildren(App& app, Document& doc, Target target, std::span<const Layer> layers) {
  return drawList(Pass{app, doc, compositorOf(doc), 0}, target, layers);
}

Status drawLayer(App& app, Document& doc, Target target, const Layer& layer) {
  return drawAs(Pass{app, doc, compositorOf(doc), 0}, target, layer, Look{layer.opacity, layer.blend});
}

Result<std::optional<PlacedSurface>> processedLayer(App& app, Document& doc, const Layer& layer) {
  Result<Drawable> r = processed(app, doc, layer);
  if (!r.ok()) return Status::failure(r.error());
  if (!r.value().unavailable.empty()) return Status::failure(r.value().unavailable);
  return std::move(r.value().pixels);
}

Result<const Surface*> currentComposite(App& app, Document& doc) {
  if (doc.needsRender || !doc.comp) {
    Result<IntRect> redone = renderDoc(app, doc);
    if (!redone.ok()) return Status::failure(redone.error());
    if (const IntRect r = redone.value(); r.width > 0 && r.height > 0)
      markForRedraw(doc, Rect{double(r.x), double(r.y), double(r.width), double(r.height)});
  }
  return &*doc.comp;
}

Result<Surface> flattenLayers(App& app, Document& doc, std::span<const Layer* const> layers) {
  Result<Surface> made = Surface::make(doc.w, doc.h);
  if (!made.ok()) return made;
  Surface out = std::move(made).value();
  for (const Layer* l : layers)
    if (Status st = drawLayer(app, doc, Target{out, 0, 0}, *l); !st.ok()) return st;
  return out;
}

void clearProcessed(Document& doc) {
  if (doc.compositor) doc.compositor->processed.clear();
}

std::optional<IntRect> storedBoundsOf(Document& doc, const std::string& id, const Surface& pixels) {
  Compositor& comp = compositorOf(doc);
  if (const auto it = comp.bounds.find(id); it != comp.bounds.end())
    if (it->second.pixels.sharesStorageWith(pixels) && it->second.pixels.generation() == pixels.generation())
      return it->second.bounds;
  const std::optional<IntRect> found = alphaBounds(pixels);
  comp.bounds.insert_or_assign(id, Compositor::Bounds{pixels, found});
  return found;
}

}  // namespace kindra
