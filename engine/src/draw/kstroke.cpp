#include "draw/kstroke.h"

#include <algorithm>
#include <cmath>

#include <cstring>

#include "base/colour.h"
#include "model/composite.h"
#include "model/effects.h"
#include "model/tree.h"
#include "raster/context.h"

namespace kindra {

void DirtyRect::add(double x, double y, double half) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(half)) return;
  if (empty) {
    x0 = x - half, y0 = y - half, x1 = x + half, y1 = y + half;
    empty = false;
    return;
  }
  x0 = std::min(x0, x - half), y0 = std::min(y0, y - half);
  x1 = std::max(x1, x + half), y1 = std::max(y1, y + half);
}

std::optional<IntRect> DirtyRect::pixels(int width, int height) const {
  if (empty) return std::nullopt;
  const double l = std::max(0.0, std::floor(x0)), t = std::max(0.0, std::floor(y0));
  const double r = std::min<double>(width, std::ceil(x1)), b = std::min<double>(height, std::ceil(y1));
  if (r <= l || b <= t) return std::nullopt;
  return IntRect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
}

Result<LiveStroke> KStroke::standalone(const Surface& canvas, const Brush& brush, const StandaloneOptions& options) {
  auto buf = Surface::make(canvas.width(), canvas.height());
  if (!buf.ok()) return Status::failure(buf.error());
  StrokeInk ink(canvas, std::move(buf).value());
  ink.dualTip = lib_.dualTipFor(brush);
  if (ink.dualTip) {
    auto dual = Surface::make(canvas.width(), canvas.height());
    if (!dual.ok()) return Status::failure(dual.error());
    ink.dual = std::move(dual).value();
  }
  ink.tips = lib_.tipCanvases(brush);
  ink.grain = lib_.grainFor(brush);
  ink.grainScale = brush.grainScale > 0 ? brush.grainScale / 100 : 1;
  ink.color = options.color.value_or(std::array<int, 3>{0, 0, 0});
  ink.erase = options.erase && !isBlender(brush);
  ink.white = ink.erase;
  ink.r = Rnd(options.seed);
  StrokeSetup setup;
  setup.size = options.size.value_or(brush.size);
  setup.opacity = brush.opacity / 100;
  setup.stab = Steady::Off;
  setup.curve = false;
  return LiveStroke{StrokeState(brush, std::move(setup)), std::move(ink), true, std::nullopt};
}

Status KStroke::input(const PenSample& sample, bool first) {
  if (!s) return {};
  s->state.input(sample, first);
  return stampPending();
}

Status KStroke::path(double x, double y, double p) {
  if (!s) return {};
  s->state.path(x, y, p);
  return stampPending();
}

Status KStroke::drain(bool finishing) {
  if (!s) return {};
  s->state.drain(finishing);
  return stampPending();
}

Status KStroke::stampPending() {
  for (const Dab& d : s->state.takeDabs())
    if (Status st = stamp(*s, d); !st.ok()) return st;
  return {};
}

void KStroke::markAllDirty() {
  if (!s) return;
  s->ink.dirty.add(s->ink.target.width() / 2.0, s->ink.target.height() / 2.0,
                   std::max(s->ink.target.width(), s->ink.target.height()) / 2.0 + 1);
}

Result<Surface> KStroke::tinted(StrokeInk& ink, const Surface& tip, const std::array<int, 3>& color) {
  const std::array<int, 3> c = ink.white ? std::array<int, 3>{255, 255, 255} : color;
  const std::string hex = rgbHex(c[0], c[1], c[2]);
  const void* key = tip.bandIdentity(0);
  if (auto it = ink.tints.find({key, hex}); it != ink.tints.end()) return it->second;
  // Many jittered colours: start the tip's cache afresh rather than let it grow.
  if (++ink.tintCount[key] > 48) {
    std::erase_if(ink.tints, [&](const auto& e) { return e.first.first == key; });
    ink.tintCount[key] = 1;
  }
  Surface out = tip;
  if (Status st = out.beginWrite(0, out.height()); !st.ok()) return st;
  for (int y = 0; y < out.height(); ++y) {
    std::uint8_t* row = out.writableRow(y);
    for (int x = 0; x < out.width(); ++x) {
      row[x * 4] = static_cast<std::uint8_t>(c[0]);
      row[x * 4 + 1] = static_cast<std::uint8_t>(c[1]);
      row[x * 4 + 2] = static_cast<std::uint8_t>(c[2]);
    }
  }
  return ink.tints.emplace(std::pair{key, hex}, std::move(out)).first->second;
}

Status KStroke::stamp(LiveStroke& st, const Dab& dab) {
  const Brush& B = st.state.brush();
  StrokeInk& ink = st.ink;
  Rnd& r = ink.r;
  Context2D ctx(ink.buf);
  const int count = std::max(1, static_cast<int>(B.count));
  for (int i = 0; i < count; ++i) {
    const double sz = dab.size * B.psize / 100 * (1 + (r.next() - 0.5) * 2 * B.jSize / 100);
    if (!(sz >= 0.3)) continue;
    double x = dab.x, y = dab.y;
    if (B.scatter > 0) {
      const double rad = std::sqrt(r.next()) * dab.size * B.scatter / 100, a = 2 * M_PI * r.next();
      x += std::cos(a) * rad, y += std::sin(a) * rad;
    }
    double rot = (dab.flipped ? -B.angle : B.angle) * M_PI / 180;
    if (B.follow) rot += dab.angle;
    if (B.jAngle > 0) rot += (r.next() - 0.5) * 2 * B.jAngle * M_PI / 180;
    std::array<int, 3> color = ink.color;
    if (B.hueJ > 0 || B.valJ > 0) {
      auto [h, sat, v] = rgbHsv(color[0], color[1], color[2]);
      h = std::fmod(h + (r.next() - 0.5) * B.hueJ * 3.6 + 360, 360);
      v = std::clamp(v + (r.next() - 0.5) * B.valJ / 100, 0.0, 1.0);
      const auto rgb = hsvRgb(h, sat, v);
      for (int k = 0; k < 3; ++k) color[k] = static_cast<int>(std::clamp(std::round(rgb[k]), 0.0, 255.0));
    }
    std::optional<Surface> tip;
    if (ink.tips.empty()) {
      auto round = lib_.roundTip(B.hard, sz);
      if (!round.ok()) return Status::failure(round.error());
      tip = std::move(round).value();
    } else {
      const std::size_t n = ink.tips.size();
      tip = ink.tips[n > 1 ? std::min(n - 1, static_cast<std::size_t>(r.next() * n)) : 0];
    }
    auto tint = tinted(ink, *tip, color);
    if (!tint.ok()) return Status::failure(tint.error());
    const double th = sz * tip->height() / tip->width() * B.round / 100;

    ctx.setTransform(1, 0, 0, 1, x, y);
    ctx.rotate(rot);
    if (dab.flipped) ctx.scale(-1, 1);
    ctx.setGlobalAlpha(dab.alpha);
    if (Status s2 = ctx.drawImage(tint.value(), -sz / 2, -th / 2, sz, th); !s2.ok()) return s2;
    ink.dirty.add(x, y, std::max(sz, th) * 0.75 + 2);

    if (ink.dual && ink.dualTip) {
      const auto& dual = *B.dual;
      const double ds = std::max(1.0, sz * dual.size / 100);
      const double off = std::sqrt(r.next()) * ds * dual.scatter / 100, a = 2 * M_PI * r.next();
      const double dx = x + std::cos(a) * off, dy = y + std::sin(a) * off;
      Context2D dctx(*ink.dual);
      dctx.setTransform(1, 0, 0, 1, dx, dy);
      dctx.rotate(2 * M_PI * r.next());
      if (Status s2 = dctx.drawImage(*ink.dualTip, -ds / 2, -ds / 2, ds, ds); !s2.ok()) return s2;
      ink.dirty.add(x, y, ds * 0.75 + off + 2);
    }
  }
  return {};
}

Status KStroke::flush() {
  if (!s) return {};
  return flushStroke(*s, false);
}

Surface* KStroke::canvasOf(LiveStroke& st) {
  if (!st.on) return &st.ink.target;
  auto found = findL(*st.on->doc, st.on->layerId);
  if (!found) return nullptr;
  Layer& L = *found->layer;
  Surface* T = st.ink.toMask ? (L.mask && L.mask->canvas ? &*L.mask->canvas : nullptr) : (L.canvas ? &*L.canvas : nullptr);
  if (T == nullptr || T->width() != st.ink.base.width() || T->height() != st.ink.base.height()) return nullptr;
  return T;
}

namespace {

// round(a·b/255) for 8-bit a and b, as the canvas's destination-in rounds.
inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// The tiled grain sampled at document pixels: bilinear at (X + 0.5)/scale − 0.5, with 8-bit
// weights, so a pixel's value depends only on its document position.
struct GrainAxis {
  std::vector<int> i0, i1;
  std::vector<std::uint32_t> w;
  void build(int from, int count, double scale, int period) {
    i0.resize(std::size_t(count)), i1.resize(std::size_t(count)), w.resize(std::size_t(count));
    for (int k = 0; k < count; ++k) {
      const double g = (from + k + 0.5) / scale - 0.5;
      const double f = std::floor(g);
      std::uint32_t wk = static_cast<std::uint32_t>(std::lround((g - f) * 256));
      long long base = static_cast<long long>(f);
      if (wk == 256) wk = 0, ++base;
      const int a = static_cast<int>(((base % period) + period) % period);
      i0[std::size_t(k)] = a;
      i1[std::size_t(k)] = a + 1 == period ? 0 : a + 1;
      w[std::size_t(k)] = wk;
    }
  }
};

}  // namespace

Status KStroke::flushStroke(LiveStroke& st, bool quiet) {
  StrokeInk& ink = st.ink;
  Surface* T = canvasOf(st);
  if (T == nullptr) {
    ink.dirty = {};
    return {};
  }
  const auto rect = ink.dirty.pixels(T->width(), T->height());
  ink.dirty = {};
  if (!rect) return {};
  const IntRect r = *rect;
  if (!ink.total) {
    ink.total = r;
  } else {
    const IntRect& t = *ink.total;
    const int x0 = std::min(t.x, r.x), y0 = std::min(t.y, r.y);
    const int x1 = std::max(t.x + t.width, r.x + r.width), y1 = std::max(t.y + t.height, r.y + r.height);
    ink.total = IntRect{x0, y0, x1 - x0, y1 - y0};
  }
  const std::size_t rowBytes = std::size_t(r.width) * 4, left = std::size_t(r.x) * 4;
  // The layer's processed pixels are out of date; dropping them first also lets go of the
  // cache's handle on the surface, so the write below copies no band a second time.
  if (st.on && st.on->doc->compositor) st.on->doc->compositor->processed.erase(st.on->layerId);

  // Rebuilt from the pre-stroke pixels every time: the stroke as a whole gets the opacity.
  if (Status w = T->beginWrite(r.y, r.y + r.height); !w.ok()) return w;
  for (int y = r.y; y < r.y + r.height; ++y) std::memcpy(T->writableRow(y) + left, ink.base.row(y) + left, rowBytes);

  // The dirty part of the buffer on the stamp canvas, masked by the second tip, the paper grain
  // and the selection (each multiplies the alpha, as destination-in does).
  auto stamped = pool_.stamp(r.width, r.height);
  if (!stamped.ok()) return Status::failure(stamped.error());
  Surface& S = *stamped.value();
  if (Status w = S.beginWrite(0, r.height); !w.ok()) return w;

  const Surface* G = ink.grain ? &*ink.grain : nullptr;
  GrainAxis gx, gy;
  const int oxi = static_cast<int>(std::floor(ink.ox)), oyi = static_cast<int>(std::floor(ink.oy));
  if (G) {
    gx.build(r.x + oxi, r.width, ink.grainScale, G->width());
    gy.build(r.y + oyi, r.height, ink.grainScale, G->height());
  }
  const Surface* M = ink.sel && ink.sel->mask ? &*ink.sel->mask : nullptr;
  for (int v = 0; v < r.height; ++v) {
    std::uint8_t* out = S.writableRow(v);
    std::memcpy(out, ink.buf.row(r.y + v) + left, rowBytes);
    const std::uint8_t* dual = ink.dual ? ink.dual->row(r.y + v) + left : nullptr;
    const std::uint8_t *g0 = nullptr, *g1 = nullptr;
    std::uint32_t wy = 0;
    if (G) g0 = G->row(gy.i0[std::size_t(v)]), g1 = G->row(gy.i1[std::size_t(v)]), wy = gy.w[std::size_t(v)];
    // The selection row at this document row (none outside the document: nothing passes).
    const int dy = r.y + v + oyi;
    const std::uint8_t* sel = nullptr;
    bool selClears = false;
    if (M) {
      if (dy >= 0 && dy < M->height()) sel = M->row(dy);
      else selClears = true;
    }
    for (int u = 0; u < r.width; ++u) {
      std::uint32_t a = out[u * 4 + 3];
      if (a == 0) continue;
      if (dual) a = mul255(a, dual[u * 4 + 3]);
      if (G && a) {
        const std::size_t x0 = std::size_t(gx.i0[std::size_t(u)]) * 4 + 3, x1 = std::size_t(gx.i1[std::size_t(u)]) * 4 + 3;
        const std::uint32_t wx = gx.w[std::size_t(u)];
        const std::uint32_t top = g0[x0] * (256 - wx) + g0[x1] * wx, bottom = g1[x0] * (256 - wx) + g1[x1] * wx;
        a = mul255(a, (top * (256 - wy) + bottom * wy + 32768) >> 16);
      }
      if (M && a) {
        const int dx = r.x + u + oxi;
        a = selClears || dx < 0 || dx >= M->width() ? 0 : mul255(a, sel[std::size_t(dx) * 4 + 3]);
      }
      out[u * 4 + 3] = static_cast<std::uint8_t>(a);
    }
  }

  // The masked stamp onto the target with the stroke's opacity.
  Context2D ctx(*T);
  ctx.setImageSmoothingEnabled(false);
  const double opacity = st.state.setup().opacity;
  auto put = [&](std::string_view op, double alpha) {
    ctx.setGlobalAlpha(std::clamp(alpha, 0.0, 1.0));
    ctx.setGlobalCompositeOperation(op);
    return ctx.drawImage(S, 0, 0, r.width, r.height, r.x, r.y, r.width, r.height);
  };
  if (ink.toMask) {
    // The mask moves towards the foreground's grey: out by the coverage, then the grey added.
    if (Status d = put("destination-out", opacity); !d.ok()) return d;
    if (!ink.erase && ink.gray > 0)
      if (Status d = put("lighter", opacity * ink.gray); !d.ok()) return d;
  } else if (ink.erase) {
    if (Status d = put("destination-out", opacity); !d.ok()) return d;
  } else {
    // A locked transparency keeps the layer's alpha; the brush's blend mode is then not used.
    if (Status d = put(ink.alphaLock ? std::string_view("source-atop") : GCO(st.state.brush().blend), opacity); !d.ok())
      return d;
  }
  if (!st.on) return {};

  Document& doc = *st.on->doc;
  std::optional<Rect> area;
  if (auto found = findL(doc, st.on->layerId)) {
    const Layer& L = *found->layer;
    if (!hasFx(L) && (ink.toMask || !L.mask))
      area = Rect{r.x + ink.ox - 2, r.y + ink.oy - 2, double(r.width) + 4, double(r.height) + 4};
  }
  if (quiet)
    markForRedraw(doc, area);
  else
    invalidate(doc, *st.on->events, area);
  return {};
}

}  // namespace kindra
