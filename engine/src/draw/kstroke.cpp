/*
 * Turns a brush stroke into pixels in two stages. Samples and path points go into the stroke
 * state; each resulting dab is stamped as one or more particles into off-screen 16-bit coverage
 * buffers: the main buffer, an optional colour buffer and an optional second-tip buffer. Each
 * stamp also grows a dirty box. flushStroke then rebuilds only that box from the pre-stroke `base`
 * pixels. Coverage is scaled by opacity, masked by the second tip, grain and selection, and landed
 * row by row on the layer, its mask or a standalone pad by one of five landing modes. rowAlpha_
 * and rowColour_ are per-row scratch reused across flushes.
 */
#include "draw/kstroke.h"

#include <algorithm>
#include <cmath>

#include <cstring>

#include "base/colour.h"
#include "model/composite.h"
#include "model/effects.h"
#include "model/tree.h"
#include "raster/composite.h"
#include "raster/context.h"
#include "raster/mask.h"
#include "raster/simd.h"

namespace kindra {

// Grows the box to hold a square of half-side `half` around (x, y). The first point sets the box
// outright. Non-finite input is ignored, so one bad sample cannot turn the bounds into NaN.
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

// Floors the left and top edges and ceils the right and bottom, so partly covered pixels count,
// then clips to the canvas. E.g. x0 = −3.2 and x1 = 10.4 on a width of 8 give l = 0, r = 8. A box
// entirely outside the canvas gives nullopt.
std::optional<IntRect> DirtyRect::pixels(int width, int height) const {
  if (empty) return std::nullopt;
  const double l = std::max(0.0, std::floor(x0)), t = std::max(0.0, std::floor(y0));
  const double r = std::min<double>(width, std::ceil(x1)), b = std::min<double>(height, std::ceil(y1));
  if (r <= l || b <= t) return std::nullopt;
  return IntRect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
}

// A colour buffer is only allocated when hue or value jitter is on. The second buffer is only
// allocated when the library yields a dual tip. Steadying and curve smoothing are off, and opacity
// becomes 0…1.
Result<LiveStroke> KStroke::standalone(const Surface& canvas, const Brush& brush, const StandaloneOptions& options) {
  const bool colours = brush.hueJ > 0 || brush.valJ > 0;
  auto buf = StrokeBuffer::make(canvas.width(), canvas.height(), colours);
  if (!buf.ok()) return Status::failure(buf.error());
  StrokeInk ink(canvas, std::move(buf).value());
  ink.dualTip = lib_.dualTipFor(brush);
  if (ink.dualTip) {
    auto dual = StrokeBuffer::make(canvas.width(), canvas.height(), false);
    if (!dual.ok()) return Status::failure(dual.error());
    ink.dual = std::move(dual).value();
  }
  ink.tips = lib_.tipCanvases(brush);
  ink.grain = lib_.grainFor(brush);
  // Percent to factor; 200 gives 2, and zero or less falls back to 1.
  ink.grainScale = brush.grainScale > 0 ? brush.grainScale / 100 : 1;
  ink.color = options.color.value_or(std::array<int, 3>{0, 0, 0});
  // Blenders never erase. Erasing stamps white, and landingOf turns it into a cut-out.
  ink.erase = options.erase && !isBlender(brush);
  ink.white = ink.erase;
  // Seeding the generator makes the particle layout repeat for the same seed and input.
  ink.r = Rnd(options.seed);
  StrokeSetup setup;
  setup.size = options.size.value_or(brush.size);
  setup.opacity = brush.opacity / 100;
  setup.stab = Steady::Off;
  setup.curve = false;
  return LiveStroke{StrokeState(brush, std::move(setup)), std::move(ink), canvas, std::nullopt};
}

// Like path and drain: a no-op without a live stroke, otherwise feeds the state and stamps
// whatever dabs it produced.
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

// Stops at the first failing stamp; the dabs after it in this batch are not stamped.
Status KStroke::stampPending() {
  for (const Dab& d : s->state.takeDabs())
    if (Status st = stamp(*s, d); !st.ok()) return st;
  return {};
}

// A square of half-side max(w, h)/2 + 1 around the centre covers the whole canvas. E.g. 800×600
// gives x −1…801 and y −101…701, which pixels() clips.
void KStroke::markAllDirty() {
  if (!s) return;
  const double w = s->ink.base.width(), h = s->ink.base.height();
  s->ink.dirty.add(w / 2, h / 2, std::max(w, h) / 2 + 1);
}

Status KStroke::stampTip(StrokeBuffer& into, const Surface& tip, double x, double y,
                          double rot, bool flipped, double w, double h, double alpha,
                          const std::array<int, 3>& color) {
  // The particle's corners in buffer pixels, and the whole pixels around them.
  const double c = std::cos(rot), s = std::sin(rot), fx = flipped ? -1 : 1;
  // Bounding box of the four rotated, optionally mirrored corners, starting from the centre.
  double x0 = x, x1 = x, y0 = y, y1 = y;
  for (const auto& [u, v] : {std::pair{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}) {
    const double px = u * w * fx, py = v * h;
    const double X = x + c * px - s * py, Y = y + s * px + c * py;
    x0 = std::min(x0, X), x1 = std::max(x1, X), y0 = std::min(y0, Y), y1 = std::max(y1, Y);
  }
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return {};
  // Coordinates are clamped to ±1e9 before the int casts so a far-off particle cannot overflow,
  // then intersected with the buffer.
  const IntRect area = overlapOf(
      IntRect{static_cast<int>(std::clamp(std::floor(x0), -1e9, 1e9)), static_cast<int>(std::clamp(std::floor(y0), -1e9, 1e9)),
              static_cast<int>(std::clamp(std::ceil(x1) - std::floor(x0), 0.0, 1e9)),
              static_cast<int>(std::clamp(std::ceil(y1) - std::floor(y0), 0.0, 1e9))},
      IntRect{0, 0, into.width(), into.height()});
  if (hasNoArea(area)) return {};
  // The particle's coverage on the stamp canvas, drawn at full strength by the canvas's own
  // resampling; the buffer then adds it at the dab's alpha above 8 bits.
  auto patch = pool_.stamp(area.width, area.height);
  // Pool failure, such as no memory for the patch, is passed up unchanged.
  if (!patch.ok()) return Status::failure(patch.error());
  Surface& P = *patch.value();
  Context2D ctx(P);
  // Patch origin sits at area.(x, y), so the tip centre lands at (x, y). The mirror is applied
  // after the rotation in the transform, so it flips the tip in its own frame.
  ctx.setTransform(1, 0, 0, 1, x - area.x, y - area.y);
  ctx.rotate(rot);
  if (flipped) ctx.scale(-1, 1);
  if (Status st = ctx.drawImage(tip, -w / 2, -h / 2, w, h); !st.ok()) return st;
  // The patch is drawn at full strength; the dab's alpha is applied only here, at higher than
  // 8-bit precision.
  into.stamp(P, area, alpha, color);
  return {};
}

Status KStroke::stamp(LiveStroke& st, const Dab& dab) {
  const Brush& B = st.state.brush();
  StrokeInk& ink = st.ink;
  Rnd& r = ink.r;
  // `count` below 1, including fractions, still stamps one particle.
  const int count = std::max(1, static_cast<int>(B.count));
  for (int i = 0; i < count; ++i) {
    // Size jitter spans ±jSize%. E.g. dab 20, psize 100, jSize 50, random 0.75 gives 20 × 1.25 =
    // 25.
    const double sz = dab.size * B.psize / 100 * (1 + (r.next() - 0.5) * 2 * B.jSize / 100);
    // Written as !(>=) so NaN sizes are skipped too.
    if (!(sz >= 0.3)) continue;
    double x = dab.x, y = dab.y;
    if (B.scatter > 0) {
      // The square root of a uniform value spreads points evenly over the disc instead of bunching
      // them at the centre.
      const double rad = std::sqrt(r.next()) * dab.size * B.scatter / 100, a = 2 * M_PI * r.next();
      x += std::cos(a) * rad, y += std::sin(a) * rad;
    }
    // A flipped dab mirrors the fixed angle. Follow adds the stroke direction, and angle jitter
    // adds up to ±jAngle degrees.
    double rot = (dab.flipped ? -B.angle : B.angle) * M_PI / 180;
    if (B.follow) rot += dab.angle;
    if (B.jAngle > 0) rot += (r.next() - 0.5) * 2 * B.jAngle * M_PI / 180;
    std::array<int, 3> color = ink.white ? std::array<int, 3>{255, 255, 255} : ink.color;
    if (B.hueJ > 0 || B.valJ > 0) {
      auto [h, sat, v] = rgbHsv(ink.color[0], ink.color[1], ink.color[2]);
      // hueJ is a percentage of 360°, giving a spread of ±1.8·hueJ°; hueJ 10 gives ±18°. Adding
      // 360 keeps fmod's input non-negative. Value jitter spans ±valJ/200.
      h = std::fmod(h + (r.next() - 0.5) * B.hueJ * 3.6 + 360, 360);
      v = std::clamp(v + (r.next() - 0.5) * B.valJ / 100, 0.0, 1.0);
      const auto rgb = hsvRgb(h, sat, v);
      // With white ink the jitter is computed but not applied, so the same random draws are
      // consumed either way.
      if (!ink.white)
        for (int k = 0; k < 3; ++k) color[k] = static_cast<int>(std::clamp(std::round(rgb[k]), 0.0, 255.0));
    }
    std::optional<Surface> tip;
    // Without tip images a round tip is built per particle from hardness and size. Otherwise one
    // tip is picked at random, with min guarding the case r.next()·n == n.
    if (ink.tips.empty()) {
      auto round = lib_.roundTip(B.hard, sz);
      if (!round.ok()) return Status::failure(round.error());
      tip = std::move(round).value();
    } else {
      const std::size_t n = ink.tips.size();
      tip = ink.tips[n > 1 ? std::min(n - 1, static_cast<std::size_t>(r.next() * n)) : 0];
    }
    // Height follows the tip's aspect, squashed by `round`. A 100×50 tip at sz 20 and round 50
    // gives th = 5.
    const double th = sz * tip->height() / tip->width() * B.round / 100;
    if (auto put = stampTip(ink.buf, *tip, x, y, rot, dab.flipped, sz, th, dab.alpha, color); !put.ok())
      return put;
    // 0.75 × the longer side exceeds the half-diagonal (≈0.707), and +2 covers edge smoothing.
    ink.dirty.add(x, y, std::max(sz, th) * 0.75 + 2);

    // Second-tip particles are square, at least 1 px, randomly turned, and stamped at full alpha.
    // Dab alpha and opacity apply only to the main buffer.
    if (ink.dual && ink.dualTip) {
      const auto& dual = *B.dual;
      const double ds = std::max(1.0, sz * dual.size / 100);
      const double off = std::sqrt(r.next()) * ds * dual.scatter / 100, a = 2 * M_PI * r.next();
      const double dx = x + std::cos(a) * off, dy = y + std::sin(a) * off;
      if (auto put = stampTip(*ink.dual, *ink.dualTip, dx, dy, 2 * M_PI * r.next(), false, ds, ds, 1, color); !put.ok())
        return put;
      // The box is grown around the main particle by the offset, which covers the displaced second
      // tip.
      ink.dirty.add(x, y, ds * 0.75 + off + 2);
    }
  }
  return {};
}

Status KStroke::flush() {
  if (!s) return {};
  return flushStroke(*s, false);
}

// Null when the layer lacks the targeted canvas, or lacks a mask when painting the mask.
Surface* paintedSurface(Layer& L, bool toMask) {
  if (toMask) return L.mask && L.mask->canvas ? &*L.mask->canvas : nullptr;
  return L.canvas ? &*L.canvas : nullptr;
}

// A standalone stroke paints its pad. For a layer, null comes back when the layer is gone or its
// canvas no longer matches `base` in size, so flushing never mixes rows of different widths.
Surface* KStroke::canvasOf(LiveStroke& st) {
  if (!st.on) return st.pad ? &*st.pad : nullptr;
  auto found = findL(*st.on->doc, st.on->layerId);
  if (!found) return nullptr;
  Surface* T = paintedSurface(*found->layer, st.ink.toMask);
  if (T == nullptr || T->width() != st.ink.base.width() || T->height() != st.ink.base.height()) return nullptr;
  return T;
}

namespace {

// The tiled grain sampled at document pixels: bilinear at (X + 0.5)/scale − 0.5, so a pixel's
// value depends only on its document position.
struct GrainAxis {
  std::vector<int> i0, i1;
  std::vector<float> w;
  // Each output pixel gets two wrapped grain indices and a weight. E.g. scale 2, from 0, period
  // 64: g = −0.25, floor −1, so i0 = 63, i1 = 0 and w = 0.75. The double modulo wraps negative
  // positions.
  void build(int from, int count, double scale, int period) {
    i0.resize(std::size_t(count)), i1.resize(std::size_t(count)), w.resize(std::size_t(count));
    for (int k = 0; k < count; ++k) {
      const double g = (from + k + 0.5) / scale - 0.5;
      const double f = std::floor(g);
      const long long base = static_cast<long long>(f);
      const int a = static_cast<int>(((base % period) + period) % period);
      i0[std::size_t(k)] = a;
      i1[std::size_t(k)] = a + 1 == period ? 0 : a + 1;
      w[std::size_t(k)] = static_cast<float>(g - f);
    }
  }
};

// How a stroke lands on its canvas, in float on straight colour, rounded once per pixel: the
// canvas's own 8-bit compositing would round a faint stroke's colour to as few levels as its
// alpha has, and pull each overlap towards black.
enum class Landing { Over, Blend, Atop, Out, Mask };

// A mask stroke either cuts out (erase) or moves towards grey; otherwise erase, alpha lock, then
// the blend decide.
Landing landingOf(const StrokeInk& ink, CompositeOp blend) {
  if (ink.toMask) return ink.erase ? Landing::Out : Landing::Mask;
  if (ink.erase) return Landing::Out;          // the transparency lock does not apply to erasing
  if (ink.alphaLock) return Landing::Atop;     // keeps the layer's alpha; the blend is not used
  return blend == CompositeOp::SourceOver ? Landing::Over : Landing::Blend;
}

// Rounds to nearest and clamps, so values past 0…1 cannot wrap.
inline std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(v * 255 + 0.5f, 0.0f, 255.0f)); }

// One row of the stroke onto the pre-stroke pixels: `alpha` per pixel (0…1, already masked and
// scaled by the opacity), straight colour in 0…255 as three planes (`colour` r, g, b planes of
// `count` each) or one `uniform` colour, onto `under`, into `out`. Where the alpha is 0 the pixel
// is copied unchanged; a result whose alpha rounds to 0 is (0,0,0,0).
struct RowPaint {
  const float* alpha;
  const float* colour;  // null: uniform
  float uniform[3];
  CompositeOp blend;
  // Mask grey level, used as 0…1 and scaled to 0…255 on landing.
  float gray;
};

// Four pixels at a time, float vectors on 0…255 colour.
template <Landing how, class V>
void land4(const RowPaint& p, int at, const float* alpha, const std::uint8_t* under, std::uint8_t* out, int count) {
  V ur, ug, ub, ua;
  V::loadPixels(under, ur, ug, ub, ua);
  const V as = V::load(alpha);
  const V zero = V::splat(0.0f), one = V::splat(1.0f), c255 = V::splat(255.0f);
  V cr, cg, cb;
  if (p.colour) {
    float r[4] = {0, 0, 0, 0}, g[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    // Bounded by `count` so the tail group reads no colour past the planes.
    for (int i = 0; i < 4 && at + i < count; ++i)
      r[i] = p.colour[at + i], g[i] = p.colour[count + at + i], b[i] = p.colour[2 * count + at + i];
    cr = V::load(r), cg = V::load(g), cb = V::load(b);
  } else {
    cr = V::splat(p.uniform[0]), cg = V::splat(p.uniform[1]), cb = V::splat(p.uniform[2]);
  }
  // `ad` is the destination alpha in 0…1; `keep` is what the stroke leaves of it.
  const V ad = ua * V::splat(1.0f / 255), keep = one - as;
  V orr, og, ob, oa;
  if constexpr (how == Landing::Out) {
    orr = ur, og = ug, ob = ub, oa = ua * keep;
  } else if constexpr (how == Landing::Atop) {
    orr = cr * as + ur * keep, og = cg * as + ug * keep, ob = cb * as + ub * keep, oa = ua;
  } else if constexpr (how == Landing::Mask) {
    // Out by the coverage, then the grey added (lighter): the mask moves towards the grey.
    const V kept = ad * keep, added = as * V::splat(p.gray);
    // E.g. an opaque pixel, coverage 0.5 and grey 0 give kept 0.5 and alpha 0.5, and dividing by
    // ao keeps the colour straight.
    const V ao = min(one, kept + added);
    const V inv = V::select(zero < ao, one / ao, zero);
    const V add255 = added * c255;
    orr = min(c255, ur * kept + add255) * inv, og = min(c255, ug * kept + add255) * inv;
    ob = min(c255, ub * kept + add255) * inv, oa = ao * c255;
  } else {
    // Source-over on straight colour. Red at coverage 0.5 over opaque black gives ao 1 and red
    // 127.5.
    const V rest = ad * keep, ao = as + rest;
    const V inv = V::select(zero < ao, one / ao, zero);
    orr = (cr * as + ur * rest) * inv, og = (cg * as + ug * rest) * inv, ob = (cb * as + ub * rest) * inv;
    oa = ao * c255;
  }
  // Alpha under half a level would store as 0, so the colour is zeroed to match.
  const V gone = oa < V::splat(0.5f);
  orr = V::select(gone, zero, orr), og = V::select(gone, zero, og), ob = V::select(gone, zero, ob);
  // Zero coverage restores the source bytes exactly, so untouched pixels pick up no rounding
  // drift.
  const V untouched = as <= zero;
  if (!V::none(untouched)) {
    orr = V::select(untouched, ur, orr), og = V::select(untouched, ug, og);
    ob = V::select(untouched, ub, ob), oa = V::select(untouched, ua, oa);
  }
  V::storePixels(out, orr, og, ob, oa);
}

template <Landing how>
void landRow(const RowPaint& p, const std::uint8_t* under, std::uint8_t* out, int count) {
  int u = 0;
  for (; u + 4 <= count; u += 4) land4<how, simd::SimdF4>(p, u, p.alpha + u, under + u * 4, out + u * 4, count);
  if (u == count) return;
  // The last one to three pixels through a padded copy.
  float alpha[4] = {0, 0, 0, 0};
  std::uint8_t below[16] = {}, result[16] = {};
  // The tail goes through zero-padded copies so the four-wide loads never read past the row.
  const int left = count - u;
  std::memcpy(alpha, p.alpha + u, std::size_t(left) * sizeof(float));
  std::memcpy(below, under + u * 4, std::size_t(left) * 4);
  land4<how, simd::SimdF4>(p, u, alpha, below, result, count);
  std::memcpy(out + u * 4, result, std::size_t(left) * 4);
}

// The separable blend modes, pixel by pixel: Cs' = (1 − αb)·Cs + αb·B(Cb, Cs), then source-over.
template <>
void landRow<Landing::Blend>(const RowPaint& p, const std::uint8_t* under, std::uint8_t* out, int count) {
  constexpr float k = 1.0f / 255;
  for (int u = 0; u < count; ++u, under += 4, out += 4) {
    const float as = p.alpha[u];
    if (!(as > 0)) {
      std::memcpy(out, under, 4);
      continue;
    }
    // Alpha below half a level writes a fully transparent pixel, as in the vector path.
    const float ad = under[3] * k, rest = ad * (1 - as), ao = as + rest, inv = 1 / ao;
    const std::uint8_t a8 = toByte(ao);
    if (a8 == 0) {
      std::memset(out, 0, 4);
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      const float cs = (p.colour ? p.colour[i * count + u] : p.uniform[i]) * k, cb = under[i] * k;
      // Where the backdrop is transparent the source colour passes unchanged; where it is opaque
      // the blend result takes its place.
      const float src = (1 - ad) * cs + ad * blendSeparable(p.blend, cb, cs);
      out[i] = toByte((src * as + cb * rest) * inv);
    }
    out[3] = a8;
  }
}

using LandRow = void (*)(const RowPaint&, const std::uint8_t*, std::uint8_t*, int);

// Over is also the fallback for any value not listed.
LandRow landRowFor(Landing how) {
  switch (how) {
    case Landing::Out: return landRow<Landing::Out>;
    case Landing::Atop: return landRow<Landing::Atop>;
    case Landing::Mask: return landRow<Landing::Mask>;
    case Landing::Blend: return landRow<Landing::Blend>;
    case Landing::Over: break;
  }
  return landRow<Landing::Over>;
}

}  // namespace

// `quiet` only chooses markForRedraw over invalidate at the end.
Status KStroke::flushStroke(LiveStroke& st, bool quiet) {
  StrokeInk& ink = st.ink;
  Surface* T = canvasOf(st);
  // With no canvas to land on, pending dirt is dropped and the flush counts as done.
  if (T == nullptr) {
    ink.dirty = {};
    return {};
  }
  const auto rect = ink.dirty.pixels(T->width(), T->height());
  ink.dirty = {};
  if (!rect) return {};
  const IntRect r = *rect;
  // `total` accumulates the union of every flushed rectangle of this stroke.
  ink.total = ink.total ? spanOf(*ink.total, r) : r;
  // The layer's processed pixels are out of date; dropping them first also lets go of the
  // cache's handle on the surface, so the write below copies no band a second time.
  if (st.on && st.on->doc->compositor) st.on->doc->compositor->processed.erase(st.on->layerId);
  // Opens only the dirty rows for writing.
  if (Status w = T->beginWrite(r.y, r.y + r.height); !w.ok()) return w;

  // Rebuilt from the pre-stroke pixels every time, so the stroke as a whole gets the opacity:
  // the buffer's coverage, masked by the second tip, the paper grain and the selection (each
  // multiplies it, as destination-in does) and scaled by the opacity, lands on `base`.
  const bool colours = ink.buf.hasColours() && !ink.white;
  if (!rowAlpha_.resize(std::size_t(r.width)) || (colours && !rowColour_.resize(std::size_t(r.width) * 3)))
    return Status::failure("There is not enough memory to put the stroke on its veil.");
  const Surface* G = ink.grain ? &*ink.grain : nullptr;
  GrainAxis gx, gy;
  // ox/oy shift buffer pixels to document pixels, so grain and selection are read at document
  // positions.
  const int oxi = static_cast<int>(std::floor(ink.ox)), oyi = static_cast<int>(std::floor(ink.oy));
  if (G) {
    gx.build(r.x + oxi, r.width, ink.grainScale, G->width());
    gy.build(r.y + oyi, r.height, ink.grainScale, G->height());
  }
  const Surface* M = ink.sel && ink.sel->mask ? &*ink.sel->mask : nullptr;
  const float unit = 1.0f / float(kFullCoverage);
  // Folds opacity and coverage normalisation into one factor per pixel.
  const float scale = static_cast<float>(std::clamp(st.state.setup().opacity, 0.0, 1.0)) * unit;
  // An unreadable blend name falls back to source-over.
  const CompositeOp blend = parseCompositeOp(GCO(st.state.brush().blend)).value_or(CompositeOp::SourceOver);
  const LandRow land = landRowFor(landingOf(ink, blend));
  const std::array<int, 3> uniform = ink.white ? std::array<int, 3>{255, 255, 255} : ink.color;
  float* A = rowAlpha_.data();
  RowPaint paint{A, nullptr, {float(uniform[0]), float(uniform[1]), float(uniform[2])}, blend, static_cast<float>(ink.gray)};
  const std::size_t left = std::size_t(r.x) * 4;
  for (int v = 0; v < r.height; ++v) {
    const int y = r.y + v;
    const std::uint16_t* cover = ink.buf.coverageRow(y) + r.x;
    // Rewritten from coverage on every flush; nothing carries over from the previous row or flush.
    for (int u = 0; u < r.width; ++u) A[u] = float(cover[u]) * scale;
    if (ink.dual) {
      const std::uint16_t* dual = ink.dual->coverageRow(y) + r.x;
      for (int u = 0; u < r.width; ++u) A[u] *= float(dual[u]) * unit;
    }
    if (G) {
      const std::uint8_t* g0 = G->row(gy.i0[std::size_t(v)]);
      const std::uint8_t* g1 = G->row(gy.i1[std::size_t(v)]);
      const float wy = gy.w[std::size_t(v)];
      for (int u = 0; u < r.width; ++u) {
        // Skipping zero alpha avoids grain reads where nothing lands.
        if (!(A[u] > 0)) continue;
        // Byte 3 of each grain pixel, its alpha, is the grain value.
        const std::size_t x0 = std::size_t(gx.i0[std::size_t(u)]) * 4 + 3, x1 = std::size_t(gx.i1[std::size_t(u)]) * 4 + 3;
        const float wx = gx.w[std::size_t(u)];
        const float top = g0[x0] + (float(g0[x1]) - g0[x0]) * wx, bottom = g1[x0] + (float(g1[x1]) - g1[x0]) * wx;
        A[u] *= (top + (bottom - top) * wy) * (1.0f / 255);
      }
    }
    if (M) {
      // The selection row at this document row; outside the document nothing passes.
      const int dy = y + oyi;
      // Rows or columns outside the selection mask give zero.
      const std::uint8_t* sel = dy >= 0 && dy < M->height() ? M->row(dy) : nullptr;
      for (int u = 0; u < r.width; ++u) {
        const int dx = r.x + u + oxi;
        A[u] = sel == nullptr || dx < 0 || dx >= M->width() ? 0 : A[u] * sel[std::size_t(dx) * 4 + 3] * (1.0f / 255);
      }
    }
    if (colours) {
      // Premultiplied 16-bit colour back to straight 0…255, one plane per channel.
      const std::uint16_t* pre = ink.buf.colourRow(y) + std::size_t(r.x) * 3;
      float* planes = rowColour_.data();
      for (int u = 0; u < r.width; ++u) {
        // Dividing by coverage un-premultiplies; zero coverage gives black, which the zero alpha
        // hides.
        const float inv = cover[u] > 0 ? 255.0f / float(cover[u]) : 0;
        for (int i = 0; i < 3; ++i) planes[std::size_t(i) * std::size_t(r.width) + std::size_t(u)] = pre[u * 3 + i] * inv;
      }
      paint.colour = planes;
    }
    // Reads the untouched `base` row and writes the live row, so repeated flushes never compound
    // the stroke.
    land(paint, ink.base.row(y) + left, T->writableRow(y) + left, r.width);
  }
  // A standalone stroke has no document to notify.
  if (!st.on) return {};

  Document& doc = *st.on->doc;
  std::optional<Rect> area;
  if (auto found = findL(doc, st.on->layerId)) {
    const Layer& L = *found->layer;
    // The area is narrowed only when the layer has no effects, and only when painting the mask or
    // the layer has none. Otherwise it stays empty. The area is padded by 2 px in document
    // coordinates.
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
