/*
 * Turns a layer's effects record into typed, clamped parameters, switches effects on and off, and
 * does the pixel work the effects need. readFx builds an Effects from the record, taking only
 * records whose "on" is a boolean true, and fxMargin says how far the outer effects reach from it.
 * The surface functions all work on four bytes a pixel with alpha at byte 3, and each calls
 * beginWrite over every row before its first write. The blurring passes stream rows through
 * boxBlurRows, with a fetch and an emit callback sharing one small context struct.
 */
#include "model/effects.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/blur.h"
#include "base/chamfer.h"
#include "base/colour.h"
#include "base/noise.h"
#include "raster/bounds.h"
#include "raster/buffer.h"

namespace kindra {

// setFx copies one of these when an effect is switched on with no object record stored. The values
// match the fallbacks readFx uses, except burnt's glow, whose fallback in readEdge is 0. "clean"
// is empty because only its "on" is read.
const Value FX_DEFAULTS = Value::Object{
    {"shadow", Value::Object{{"color", "#000000"}, {"opacity", 55}, {"angle", 120}, {"dist", 14}, {"size", 18}}},
    {"glow", Value::Object{{"color", "#e2c58a"}, {"opacity", 70}, {"size", 22}}},
    {"stroke", Value::Object{{"color", "#e2c58a"}, {"size", 4}, {"opacity", 100}}},
    {"burnt", Value::Object{{"depth", 6}, {"rough", 55}, {"seed", 7}, {"glow", 45}, {"scorch", 50}}},
    {"torn", Value::Object{{"depth", 6}, {"rough", 55}, {"seed", 7}, {"paper", "#f3ead6"}}},
    {"clean", Value::object()},
};

namespace {

// The effect's record when it is on.
const Value* onRecord(const Value& fx, std::string_view name) {
  const Value* r = fx.get(name);
  if (r == nullptr || !r->isObject()) return nullptr;
  const Value* on = r->get("on");
  // Only a boolean true counts: an "on" of 1 or "true" as a string leaves the effect off.
  return on != nullptr && on->isBool() && on->asBool() ? r : nullptr;
}

// A number from the record (or `fallback` when missing or not finite), clamped to lo…hi.
double num(const Value& r, std::string_view key, double fallback, double lo, double hi) {
  const Value* v = r.get(key);
  // The fallback is clamped as well. For example, an opacity of 150 reads as 100, and NaN or a
  // string reads as the fallback.
  const double n = v != nullptr && v->isNumber() && std::isfinite(v->asNumber()) ? v->asNumber() : fallback;
  return std::clamp(n, lo, hi);
}

// A string hexRgb rejects is treated like a missing key. The fallback's parse is dereferenced
// without a check, so every caller passes a literal hexRgb accepts.
Rgb colour(const Value& r, std::string_view key, std::string_view fallback) {
  const Value* v = r.get(key);
  if (v != nullptr && v->isString())
    if (auto rgb = hexRgb(v->asString())) return *rgb;
  return *hexRgb(fallback);
}

EdgeFx readEdge(const Value& r, bool burnt) {
  EdgeFx e;
  e.depth = num(r, "depth", 6, 1, 25);
  e.rough = num(r, "rough", 55, 0, 100);
  // The seed is rounded to an integer in 1…60, so 7.6 becomes 8.
  e.seed = int(std::lround(num(r, "seed", 7, 1, 60)));
  // A burnt record without glow has none; without scorch it scorches as at 50 (0 is valid).
  e.glow = burnt ? num(r, "glow", 0, 0, 100) : 0;
  // A torn record's own glow and scorch are ignored.
  e.scorch = burnt ? num(r, "scorch", 50, 0, 100) : 50;
  e.paper = colour(r, "paper", "#f3ead6");
  return e;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double smoothstep(double e0, double e1, double x) {
  // e0 and e1 must differ. With (0.25, 0.95) and x 0.6, t is 0.5 and the result is 0.5.
  const double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Out-of-range values saturate and halves round away from zero, so 127.5 gives 128 and −3 gives 0.
std::uint8_t byte(double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

// The alpha channel, one byte a pixel (inverted when asked); null when memory runs out.
std::unique_ptr<std::uint8_t[]> alphaPlane(const Surface& s, bool inverse) {
  // The pixel count is multiplied in size_t so that large surfaces do not overflow int.
  auto a = tryAlloc<std::uint8_t>(std::size_t(s.width()) * std::size_t(s.height()));
  if (!a) return nullptr;
  for (int y = 0; y < s.height(); ++y) {
    const std::uint8_t* row = s.row(y);
    std::uint8_t* out = a.get() + std::size_t(y) * std::size_t(s.width());
    for (int x = 0; x < s.width(); ++x) out[x] = inverse ? std::uint8_t(255 - row[x * 4 + 3]) : row[x * 4 + 3];
  }
  return a;
}

// The distance map an effect works from: the chamfer of the (inverted) alpha plane.
Result<FloatPlane> distances(const Surface& s, bool inverse, double cap, bool border) {
  const auto alpha = alphaPlane(s, inverse);
  if (!alpha) return Status::failure("There is not enough memory for this layer's effects.");
  const std::size_t count = std::size_t(s.width()) * std::size_t(s.height());
  return chamfer({alpha.get(), count}, s.width(), s.height(), cap, border);
}

}  // namespace

Effects readFx(const Value& fx) {
  Effects e;
  if (const Value* r = onRecord(fx, "shadow"))
    e.shadow = ShadowFx{colour(*r, "color", "#000000"), num(*r, "opacity", 55, 0, 100), num(*r, "angle", 120, 0, 360),
                        num(*r, "dist", 14, 0, 300), num(*r, "size", 18, 0, 250)};
  // Glow size has a minimum of 1 where shadow size may be 0.
  if (const Value* r = onRecord(fx, "glow"))
    e.glow = GlowFx{colour(*r, "color", "#e2c58a"), num(*r, "opacity", 70, 0, 100), num(*r, "size", 22, 1, 250)};
  if (const Value* r = onRecord(fx, "stroke"))
    e.stroke = StrokeFx{colour(*r, "color", "#e2c58a"), num(*r, "size", 4, 1, 100), num(*r, "opacity", 100, 0, 100)};
  if (const Value* r = onRecord(fx, "burnt")) e.burnt = readEdge(*r, true);
  if (const Value* r = onRecord(fx, "torn")) e.torn = readEdge(*r, false);
  e.clean = onRecord(fx, "clean") != nullptr;
  return e;
}

bool hasFx(const Layer& layer) {
  return std::any_of(FX_NAMES.begin(), FX_NAMES.end(),
                     [&](const FxName& n) { return onRecord(layer.fx, n.name) != nullptr; });
}

Status setFx(Layer& layer, std::string_view name, bool on) {
  if (layer.isGroup()) return Status::failure("Groups cannot carry effects.");
  const Value* defaults = FX_DEFAULTS.get(name);
  if (defaults == nullptr) {
    std::string message = "\"";
    message.append(name).append("\" is not an effect.");
    return Status::failure(std::move(message));
  }
  const Value* had = layer.fx.get(name);
  // An existing object record keeps its parameters. Any other stored value is replaced by the
  // defaults.
  Value record = had != nullptr && had->isObject() ? *had : *defaults;
  record.set("on", on);
  layer.fx.set(name, std::move(record));
  return {};
}

int fxMargin(const Effects& fx) {
  double m = 0;
  // Shadow 14 + 2·18 = 50, glow 2·22 = 44, stroke 4 + 2 = 6: the defaults give a margin of 50.
  // Burnt, torn and clean never widen it.
  if (fx.shadow) m = std::max(m, fx.shadow->dist + 2 * fx.shadow->size);
  if (fx.glow) m = std::max(m, 2 * fx.glow->size);
  if (fx.stroke) m = std::max(m, fx.stroke->size + 2);
  return int(std::ceil(m));
}

Result<Surface> edgeEffect(const Surface& source, EdgeKind kind, const EdgeFx& fx) {
  const int w = source.width(), h = source.height();
  // With no visible pixels, the whole surface stands in for the bounds.
  const IntRect bb = alphaBounds(source).value_or(IntRect{0, 0, w, h});
  const double shortSide = std::min(bb.width, bb.height);
  // Depth is a percentage of the content's short side. For bounds of 400 × 300 and depth 6, D is
  // 18 pixels.
  const double D = fx.depth / 100 * shortSide;
  Surface out = source;
  if (D < 1) return out;

  const bool burnt = kind == EdgeKind::Burnt;
  // The cap of 2.6·D + 4 exceeds the widest band below (D·2.35 + 2), so every distance the loop
  // uses is within it.
  Result<FloatPlane> dist = distances(source, false, 2.6 * D + 4, true);
  if (!dist.ok()) return Status::failure(dist.error());

  const double rough = fx.rough / 100;
  const std::int32_t seed = fx.seed;
  // The noise frequency is divided by the short side, so the edge pattern scales with the content.
  const double F = (3 + 9 * rough) / shortSide;
  const double gain = 0.38 + 0.3 * rough;
  const double glow = fx.glow / 100;
  // Scorch maps 0…100 to 0.25…1.35.
  const double scorch = 0.25 + 1.1 * fx.scorch / 100;
  const double band = burnt ? D * (1 + scorch) + 2 : D * 1.05 + 2;
  const double paper[3] = {double(fx.paper[0]), double(fx.paper[1]), double(fx.paper[2])};

  if (Status st = out.beginWrite(0, h); !st.ok()) return st;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = out.writableRow(y);
    const float* drow = dist.value().row(y);
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = row + std::size_t(x) * 4;
      const double d = drow[x];
      // Transparent pixels and those deeper inside than the band are left untouched.
      if (p[3] == 0 || d > band) continue;
      const double u = x * F, v = y * F;
      const double q1 = fbm(u, v, seed, 4, gain);
      double c[4] = {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
      if (!burnt) {
        // tear runs from 0.15·D to D, and cut lies a fibre width fw inside it. Pixels before cut
        // are removed, a paper-coloured strip spans cut…tear, and a shade that lifts from 0.82 to
        // 1 over 0.12·D follows.
        const double tear = D * (0.15 + 0.85 * q1);
        const double q2 = fbm(7 * u, 7 * v, seed + 7, 3, 0.55);
        const double fw = std::max(1.5, D * (0.06 + 0.12 * q2));
        const double cut = tear - fw;
        if (d < cut - 0.5) {
          c[3] = 0;
        } else {
          // aa rises from 0 at cut − 0.5 to 1 at cut + 0.5, a one-pixel soft edge.
          const double aa = clamp01(d - cut + 0.5);
          if (d < tear) {
            const double t = clamp01((d - cut) / fw), fib = 0.65 + 0.35 * q2;
            // At t = 0 the colour is pure paper·fib. At t = 1 it keeps only a fifth of the
            // difference from the layer's colour.
            for (int k = 0; k < 3; ++k) c[k] = paper[k] * fib + (c[k] - paper[k] * fib) * t * t * 0.2;
            c[3] = c[3] * aa * (0.75 + 0.25 * q2);
          } else if (d < tear + 0.12 * D) {
            const double m = 0.82 + 0.18 * (d - tear) / (0.12 * D);
            for (int k = 0; k < 3; ++k) c[k] *= m;
          }
        }
      } else {
        // The burnt cut lies between 0.12·D and 0.87·D, following the noise.
        const double cut = D * (0.12 + 0.75 * q1);
        if (d < cut - 0.5) {
          c[3] = 0;
        } else {
          const double aa = clamp01(d - cut + 0.5);
          const double q2 = fbm(3.1 * u, 3.1 * v, seed + 13, 3, 0.5);
          const double cw = D * scorch * (0.55 + 0.9 * q2);
          const double t = (d - cut) / std::max(1.0, cw);
          if (t < 1) {
            // dk is 1 at the cut and 0 at cut + cw. At t = 0.5, dk ≈ 0.22 and s = 0, so the colour
            // moves 22% toward brown (122, 68, 25). Near the cut s reaches 1, giving near-black
            // (18, 10, 5).
            const double dk = std::pow(1 - t, 2.2);
            const double s = smoothstep(0.25, 0.95, dk);
            const double ch[3] = {122 - 104 * s, 68 - 58 * s, 25 - 20 * s};
            for (int k = 0; k < 3; ++k) c[k] += (ch[k] - c[k]) * dk;
          }
          if (glow > 0) {
            const double gw = std::max(1.2, 0.07 * D);
            const double e = clamp01(1 - (d - cut) / gw);
            if (e > 0) {
              const double g = glow * e * (0.35 + 0.9 * fbm(5 * u, 5 * v, seed + 29, 2, 0.5));
              // The glow can push channels past 255; byte saturates them.
              c[0] += 255 * g, c[1] += 105 * g, c[2] += 20 * g;
            }
          }
          c[3] *= aa;
        }
      }
      for (int k = 0; k < 4; ++k) p[k] = byte(c[k]);
      // Fully transparent results store zero colour.
      if (p[3] == 0) p[0] = p[1] = p[2] = 0;
    }
  }
  return out;
}

namespace {

// Context shared by cleanFetch and cleanEmit; w is the surface width.
struct CleanPass {
  Surface* s;
  int w;
};

// Row y as (W, r·W, g·W, b·W) with W = (alpha/255)⁴.
void cleanFetch(void* ctx, int y, float* out) {
  const CleanPass& c = *static_cast<CleanPass*>(ctx);
  const std::uint8_t* row = c.s->writableRow(y);
  for (int x = 0; x < c.w; ++x) {
    // The fourth power lets near-opaque neighbours dominate the average: alpha 0.5 weighs 0.0625.
    const float a = row[x * 4 + 3] / 255.0f, W = a * a * a * a;
    out[x * 4] = W;
    for (int k = 0; k < 3; ++k) out[x * 4 + 1 + k] = row[x * 4 + k] * W;
  }
}

// The blurred row arrives after its own pixels were fetched, and rows below it are fetched from
// pixels not yet written, so the surface can be changed in place.
void cleanEmit(void* ctx, int y, const float* blurred) {
  const CleanPass& c = *static_cast<CleanPass*>(ctx);
  std::uint8_t* row = c.s->writableRow(y);
  for (int x = 0; x < c.w; ++x) {
    std::uint8_t* p = row + std::size_t(x) * 4;
    const float W = blurred[x * 4];
    // Only edge pixels change. A pixel is skipped when it is transparent, has alpha 245 or more,
    // or has almost no weighted colour around it.
    if (p[3] == 0 || p[3] >= 245 || W < 0.0001f) continue;
    // Lower alpha pulls harder toward the weighted neighbourhood colour. For example, alpha 49
    // gives t = 0.8.
    const double t = 1 - p[3] / 245.0;
    for (int k = 0; k < 3; ++k) p[k] = byte(p[k] + (blurred[x * 4 + 1 + k] / W - p[k]) * t);
  }
}

}  // namespace

Status cleanEdgeColor(Surface& surface) {
  const int w = surface.width(), h = surface.height();
  bool edges = false;
  // The scan stops at the first semi-transparent pixel. A surface without one returns before any
  // write.
  for (int y = 0; y < h && !edges; ++y) {
    const std::uint8_t* row = surface.row(y);
    for (int x = 0; x < w && !edges; ++x) edges = row[x * 4 + 3] > 0 && row[x * 4 + 3] < 245;
  }
  if (!edges) return {};
  // The radius is 0.4% of the longer side, at least 2, so a 2000-pixel side gives 8.
  const int r = std::max(2, int(std::lround(0.004 * std::max(w, h))));
  if (Status st = surface.beginWrite(0, h); !st.ok()) return st;
  CleanPass pass{&surface, w};
  // Four floats a pixel; the 2 is the pass count, matching the 3 in tintedBlur's call.
  return boxBlurRows(w, h, 4, r, 2, cleanFetch, &pass, cleanEmit, &pass);
}

Result<Surface> dilateAlpha(const Surface& source, double r) {
  // The negated test also sends NaN to the plain copy.
  if (!(r >= 0.5)) return source;
  const int w = source.width(), h = source.height();
  // Distance to the shape: the chamfer of the inverse plane, whose outside is the shape.
  Result<FloatPlane> dist = distances(source, true, r + 2, false);
  if (!dist.ok()) return Status::failure(dist.error());
  Result<Surface> made = Surface::make(w, h);
  if (!made.ok()) return made;
  Surface out = std::move(made).value();
  if (Status st = out.beginWrite(0, h); !st.ok()) return st;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = source.row(y);
    const float* d = dist.value().row(y);
    std::uint8_t* o = out.writableRow(y);
    for (int x = 0; x < w; ++x) {
      // With r = 3, a distance of 2.5 gives 255, 3.5 gives 128, and 4 or more gives 0. So the r +
      // 2 cap covers every distance that matters.
      const std::uint8_t a = std::max(in[x * 4 + 3], byte(255 * clamp01(r - d[x] + 1)));
      // Pixels neither in nor near the shape stay as Surface::make left them.
      if (a == 0) continue;
      o[x * 4] = o[x * 4 + 1] = o[x * 4 + 2] = 255;
      o[x * 4 + 3] = a;
    }
  }
  return out;
}

Result<Surface> tintedAlpha(const Surface& source, Rgb rgb) {
  Surface out = source;
  if (Status st = out.beginWrite(0, out.height()); !st.ok()) return st;
  for (int y = 0; y < out.height(); ++y) {
    std::uint8_t* p = out.writableRow(y);
    for (int x = 0; x < out.width(); ++x, p += 4)
      if (p[3] != 0) p[0] = std::uint8_t(rgb[0]), p[1] = std::uint8_t(rgb[1]), p[2] = std::uint8_t(rgb[2]);
  }
  return out;
}

namespace {

// Context shared by alphaFetch and tintEmit: the source, the surface being made and its colour.
struct TintPass {
  const Surface* in;
  Surface* out;
  Rgb rgb;
};

void alphaFetch(void* ctx, int y, float* out) {
  const TintPass& t = *static_cast<TintPass*>(ctx);
  const std::uint8_t* row = t.in->row(y);
  // Only alpha is fetched, one float of 0…255 a pixel.
  for (int x = 0; x < t.in->width(); ++x) out[x] = row[x * 4 + 3];
}

void tintEmit(void* ctx, int y, const float* alpha) {
  const TintPass& t = *static_cast<TintPass*>(ctx);
  std::uint8_t* row = t.out->writableRow(y);
  for (int x = 0; x < t.out->width(); ++x) {
    const std::uint8_t a = byte(alpha[x]);
    // Pixels whose blurred alpha rounds to 0 keep their bytes from Surface::make.
    if (a == 0) continue;
    std::uint8_t* p = row + std::size_t(x) * 4;
    p[0] = std::uint8_t(t.rgb[0]), p[1] = std::uint8_t(t.rgb[1]), p[2] = std::uint8_t(t.rgb[2]), p[3] = a;
  }
}

}  // namespace

Result<Surface> tintedBlur(const Surface& source, Rgb rgb, double sigma) {
  // A sigma below 0.5, or NaN, skips the blur.
  if (!(sigma >= 0.5)) return tintedAlpha(source, rgb);
  Result<Surface> made = Surface::make(source.width(), source.height());
  if (!made.ok()) return made;
  Surface out = std::move(made).value();
  if (Status st = out.beginWrite(0, out.height()); !st.ok()) return st;
  TintPass pass{&source, &out, rgb};
  // One channel and three box passes, at the box radius gaussRadius derives from sigma.
  if (Status st = boxBlurRows(source.width(), source.height(), 1, gaussRadius(sigma), 3, alphaFetch, &pass,
                              tintEmit, &pass);
      !st.ok())
    return st;
  return out;
}

}  // namespace kindra
