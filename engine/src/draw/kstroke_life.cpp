// The live stroke's lifecycle on a document (begin, the per-frame flush, end, cancel), brush
// previews and the warm-up before the first stroke.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#include "base/colour.h"
#include "draw/kstroke.h"
#include "files/png.h"
#include "model/composite.h"
#include "model/history.h"
#include "model/pixels.h"
#include "model/tree.h"
#include "raster/context.h"

namespace kindra {
namespace {

const char* const kNoMemory = "There is not enough memory for a stroke on a veil this large.";

Steady steadyFromName(std::string_view name) {
  if (name == "smooth") return Steady::Smooth;
  if (name == "rope") return Steady::Rope;
  return Steady::Off;
}

// Whether `now` differs from `before` anywhere inside `area`; bands still shared are equal.
bool changedInside(const Surface& now, const Surface& before, const std::optional<IntRect>& area) {
  if (!area || now.width() != before.width() || now.height() != before.height()) return area.has_value();
  const IntRect r = *area;
  const std::size_t left = std::size_t(r.x) * 4, bytes = std::size_t(r.width) * 4;
  for (int y = r.y; y < r.y + r.height; ++y) {
    const int band = y >> kBandShift;
    if (now.bandIdentity(band) == before.bandIdentity(band)) {
      y = std::min(r.y + r.height, (band + 1) << kBandShift) - 1;
      continue;
    }
    if (std::memcmp(now.row(y) + left, before.row(y) + left, bytes) != 0) return true;
  }
  return false;
}

// The size of the layer's pixels once coverDoc has grown it to cover the document, placed by the
// same whole-pixel rule.
std::pair<int, int> coveredSize(const Document& doc, const Layer& L) {
  const int lx = wholePixelIndex(L.x), ly = wholePixelIndex(L.y);
  return {std::max(lx + L.canvas->width(), doc.w) - std::min(lx, 0),
          std::max(ly + L.canvas->height(), doc.h) - std::min(ly, 0)};
}

}  // namespace

Result<StrokeBegun> KStroke::begin(App& app, Document& doc, Layer* layer, const PenSample& sample, const Brush& brush,
                                   StrokeMode mode, const StrokeSettings& settings, EventQueue& events) {
  if (s) return Status::failure("A stroke is already in progress.");
  const bool toMask = doc.maskEdit && layer != nullptr && layer->mask && layer->mask->canvas;
  // Gate first: a refusal changes nothing. Painting a mask is refused by the same pixel lock.
  std::optional<std::string> notice;
  if (toMask) {
    if (isLocked(*layer, LockKind::Pixels)) return Status::failure("That veil is locked.");
  } else if (layer == nullptr || layer->isGroup() || isLocked(*layer, LockKind::Pixels) ||
             layer->type == LayerKind::Filter) {
    auto gate = needPixels(app, doc, layer);
    return Status::failure(gate.ok() ? std::string("That veil cannot be painted.") : gate.error());
  }
  // The layer exactly as it was: from here on every refusal puts it back (it may have been
  // turned into pixels or grown), and so does a stroke that changes nothing or is cancelled.
  StrokeOn on{&app, &doc, &events, layer->id, *layer};
  auto refuse = [&](std::string message) -> Result<StrokeBegun> {
    *layer = on.before;
    return Status::failure(std::move(message));
  };
  // Blenders move paint that is already there; they have no pipeline of their own yet.
  if (isBlender(brush)) return refuse("That brush is not ready yet.");
  if (!toMask) {
    auto gate = needPixels(app, doc, layer);
    if (!gate.ok()) return refuse(gate.error());
    notice = gate.value().notice;
    if (!layer->canvas) return refuse("That veil has no pixels to paint on.");
  }
  Layer& L = *layer;

  // The target's size once the layer covers the document; the buffers are made first, so a
  // stroke too large for memory is refused before the layer changes.
  int tw = 0, th = 0;
  if (toMask) {
    tw = L.mask->canvas->width(), th = L.mask->canvas->height();
  } else {
    std::tie(tw, th) = coveredSize(doc, L);
  }
  const bool white = mode == StrokeMode::Erase || toMask;
  std::optional<Surface> dualTip = lib_.dualTipFor(brush);
  auto buf = pool_.get("buf", tw, th, !white && (brush.hueJ > 0 || brush.valJ > 0));
  if (!buf.ok()) return refuse(kNoMemory);
  std::optional<Lent> dual;
  if (dualTip) {
    auto made = pool_.get("dual", tw, th);
    if (!made.ok()) {
      pool_.put("buf", std::move(buf).value());
      return refuse(kNoMemory);
    }
    dual = std::move(made).value();
  }
  auto giveBack = [&] {
    pool_.put("buf", std::move(buf).value());
    if (dual) pool_.put("dual", std::move(*dual));
  };

  on.pooledBuf = buf.value().pooled, on.pooledDual = dual && dual->pooled;
  Surface* T = nullptr;
  if (toMask) {
    T = cowMask(L);
  } else {
    auto grown = coverDoc(doc, L);
    if (!grown.ok()) {
      giveBack();
      return refuse(kNoMemory);
    }
    T = cow(L);
  }
  if (T == nullptr || T->width() != tw || T->height() != th) {
    giveBack();
    return refuse("That veil cannot be painted.");
  }

  // `base` shares the target's bands: starting a stroke copies nothing.
  StrokeInk ink(*T, std::move(buf.value().buffer));
  if (dual) ink.dual = std::move(dual->buffer), ink.dualTip = std::move(dualTip);
  ink.tips = lib_.tipCanvases(brush);
  ink.grain = lib_.grainFor(brush);
  ink.grainScale = brush.grainScale > 0 ? brush.grainScale / 100 : 1;
  if (doc.sel && doc.sel->mask) ink.sel = doc.sel;
  ink.color = hexRgb(settings.color).value_or(std::array<int, 3>{0, 0, 0});
  ink.gray = (0.299 * ink.color[0] + 0.587 * ink.color[1] + 0.114 * ink.color[2]) / 255;
  ink.erase = mode == StrokeMode::Erase;
  ink.toMask = toMask;
  ink.white = white;
  ink.alphaLock = !toMask && L.alphaLock.value_or(false);
  ink.ox = toMask ? L.mask->x : L.x;
  ink.oy = toMask ? L.mask->y : L.y;
  ink.r = Rnd(settings.seed);

  StrokeSetup setup;
  setup.size = brush.size;
  setup.opacity = std::clamp(brush.opacity / 100, 0.0, 1.0);
  setup.stab = ink.erase ? Steady::Off : steadyFromName(settings.stab);
  setup.stabAmt = std::clamp(std::isfinite(settings.stabAmt) ? settings.stabAmt : 0.0, 0.0, 100.0);
  setup.zoom = std::isfinite(settings.zoom) && settings.zoom > 0 ? settings.zoom : 1;
  setup.curve = brush.kind != "wet";
  setup.maps = symmetryMaps(settings.sym, settings.symN, settings.symMirror);
  setup.cx = (std::isfinite(settings.symX) ? settings.symX : 0.5) * doc.w;
  setup.cy = (std::isfinite(settings.symY) ? settings.symY : 0.5) * doc.h;
  setup.ox = ink.ox, setup.oy = ink.oy;

  s = LiveStroke{StrokeState(brush, std::move(setup)), std::move(ink), std::nullopt, std::move(on)};
  Status st = input(sample, true);
  if (st.ok()) st = flush();
  if (!st.ok()) {
    cancel();
    return Status::failure(st.message());
  }
  return StrokeBegun{notice};
}

Result<bool> KStroke::beforeDraw() {
  if (!s || !s->on || s->ink.dirty.empty) return false;
  // Paint that lies wholly outside the target marks nothing.
  Surface* T = canvasOf(*s);
  const bool marks = T != nullptr && s->ink.dirty.pixels(T->width(), T->height()).has_value();
  if (Status st = flushStroke(*s, true); !st.ok()) return st;
  return marks;
}

void KStroke::release(LiveStroke& st) {
  // Each buffer clears what it stamped, also when its layer went away or changed size.
  const bool pooledBuf = st.on && st.on->pooledBuf, pooledDual = st.on && st.on->pooledDual;
  pool_.put("buf", Lent{std::move(st.ink.buf), pooledBuf});
  if (st.ink.dual) pool_.put("dual", Lent{std::move(*st.ink.dual), pooledDual});
  st.ink.dual.reset();
}

namespace {

// Puts the painted layer back exactly as it was before the stroke.
void restoreLayer(LiveStroke& st) {
  if (auto found = findL(*st.on->doc, st.on->layerId)) *found->layer = st.on->before;
}

}  // namespace

Result<bool> KStroke::end(const std::string& label, double nowMs) {
  if (!s || !s->on) return false;
  LiveStroke& live = *s;
  live.state.finish();
  Status drawn = stampPending();
  if (drawn.ok()) drawn = flushStroke(live, false);
  LiveStroke st = std::move(*s);
  s.reset();
  release(st);
  Document& doc = *st.on->doc;
  auto found = findL(doc, st.on->layerId);
  const Surface* T = found ? paintedSurface(*found->layer, st.ink.toMask) : nullptr;
  if (T == nullptr || !changedInside(*T, st.ink.base, st.ink.total)) {
    // Nothing changed: no step, and the layer is exactly what it was.
    restoreLayer(st);
    invalidate(doc, *st.on->events);
    if (!drawn.ok()) return Status::failure(drawn.message());
    return false;
  }
  // Every flush marked what it painted; the step itself changes no pixel.
  pushHistory(doc, st.on->app->prefs, *st.on->events, label, st.ink.erase ? "eraser" : "brush", nowMs,
              Redraw::Marked);
  return true;
}

void KStroke::cancel() {
  if (!s || !s->on) return;
  LiveStroke st = std::move(*s);
  s.reset();
  release(st);
  restoreLayer(st);
  invalidate(*st.on->doc, *st.on->events);
}

void KStroke::documentClosing(const Document& doc) {
  if (!s || !s->on || s->on->doc != &doc) return;
  LiveStroke st = std::move(*s);
  s.reset();
  release(st);
}

Result<Bytes> KStroke::brushPreview(const Brush& brush, int width, int height, std::string_view color) {
  auto made = Surface::make(width, height);
  if (!made.ok()) return Status::failure(made.error());
  Surface canvas = std::move(made).value();
  const bool blender = isBlender(brush);
  if (blender) {
    // Colour bands for the blender to move.
    static constexpr const char* kBands[] = {"#85b4bd", "#e9c46a", "#c76b98", "#5d7b4f"};
    Context2D ctx(canvas);
    for (int i = 0; i < 4; ++i) {
      ctx.setFillStyle(kBands[i]);
      (void)ctx.fillRect(i * width / 4.0, height * 0.22, width / 4.0 + 1, height * 0.56);
    }
  }
  Brush b = brush;
  b.taperStart = std::min(b.taperStart, 2.0);
  b.taperEnd = std::min(b.taperEnd, 2.0);
  // Blenders have no pixel pipeline yet: their preview shows the bands alone.
  if (!blender) {
    StandaloneOptions options;
    options.size = std::min(b.size, 0.55 * height);
    options.color = hexRgb(color).value_or(std::array<int, 3>{231, 229, 228});
    options.seed = 99;
    auto st = standalone(canvas, b, options);
    if (st.ok()) {
      LiveStroke pad = std::move(st).value();
      (void)withState(pad, [&]() -> Status {
        Status drawn;
        for (int i = 0; i <= 40 && drawn.ok(); ++i) {
          const double t = i / 40.0;
          drawn = path(10 + t * (width - 20), height / 2.0 + 0.18 * height * std::sin(2 * M_PI * t),
                       0.85 * std::sin(M_PI * t) + 0.15);
        }
        if (drawn.ok()) drawn = drain(true);
        // Whatever was drawn lands on the canvas, also after a failure.
        markAllDirty();
        Status flushed = flush();
        return drawn.ok() ? flushed : drawn;
      });
      if (pad.pad) canvas = *pad.pad;
    }
  }
  return encodePng(canvas, PngLevel::Fast);
}

void KStroke::warmUp(std::string_view toolId, Document* doc) {
  if (s) return;
  if (toolId != "kbrush" && toolId != "ksmudge" && toolId != "keraser") return;
  const Brush& b = lib_.brushNow(toolId);
  (void)lib_.tipCanvases(b);
  (void)lib_.grainFor(b);
  const bool dual = lib_.dualTipFor(b).has_value();
  if (doc == nullptr) return;
  const Layer* L = activeL(*doc);
  if (L == nullptr || !L->canvas) return;
  // Buffers of the size the first stroke will ask for: the layer grown to cover the document.
  const auto [w, h] = coveredSize(*doc, *L);
  const std::string key = std::to_string(w) + "x" + std::to_string(h) + (dual ? ":d" : "");
  if (key == warmedKey_) return;
  for (const char* name : {"buf", "dual"}) {
    if (name == std::string_view("dual") && !dual) break;
    // A new buffer is written through (zeroed) as it is made, so its memory is really there.
    auto lent = pool_.get(name, w, h);
    if (!lent.ok()) return;
    pool_.put(name, std::move(lent).value());
  }
  warmedKey_ = key;
}

}  // namespace kindra
