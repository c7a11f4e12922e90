#pragma once
// Layer effects: the names and defaults of the effects record, reading it with every value
// clamped to the range the properties panel offers, and the pixel work behind the effects (edge
// effects, clean edge colour, alpha dilation and tinting). Compositing (model/composite.h) puts
// them together in processedLayer.
#include <array>
#include <optional>
#include <string_view>

#include "model/document.h"

namespace kindra {

struct FxName {
  std::string_view name;
  std::string_view witchy;
  std::string_view plain;
};
// The effects in panel order.
inline constexpr std::array<FxName, 6> FX_NAMES{{
    {"shadow", "Shadow Familiar", "Drop shadow"},
    {"glow", "Witchfire", "Outer glow"},
    {"stroke", "Binding Circle", "Stroke"},
    {"burnt", "Pyre's Kiss", "Burnt edges"},
    {"torn", "Ragged Veil", "Torn edges"},
    {"clean", "Cleansed Edge", "Clean edge color"},
}};

// Effect name → its parameter record as switching it on the first time copies it (without `on`).
extern const Value FX_DEFAULTS;

using Rgb = std::array<int, 3>;

struct ShadowFx {
  Rgb color;
  double opacity, angle, dist, size;
};
struct GlowFx {
  Rgb color;
  double opacity, size;
};
struct StrokeFx {
  Rgb color;
  double size, opacity;
};
// Burnt and torn edges share one record; `glow` and `scorch` are burnt's, `paper` is torn's.
struct EdgeFx {
  double depth, rough;
  int seed;
  double glow, scorch;
  Rgb paper;
};

// The effects that are on. Values come from the record, or the default where missing or not a
// number, and are clamped to their ranges, so sizes and distances from a file can never size a
// surface beyond what the panel allows.
struct Effects {
  std::optional<ShadowFx> shadow;
  std::optional<GlowFx> glow;
  std::optional<StrokeFx> stroke;
  std::optional<EdgeFx> burnt;
  std::optional<EdgeFx> torn;
  bool clean = false;

  bool outer() const { return shadow || glow || stroke; }
  bool any() const { return outer() || burnt || torn || clean; }
};
Effects readFx(const Value& fx);

// True when any effect of the layer is on.
bool hasFx(const Layer& layer);

// Switches an effect on or off. Switching on for the first time copies its defaults; switching
// off keeps its parameters. Groups carry no effects, and unknown names are refused.
Status setFx(Layer& layer, std::string_view name, bool on);

// How far shadow, glow and stroke reach beyond the content, in whole pixels (0 with none on).
int fxMargin(const Effects& fx);

enum class EdgeKind { Burnt, Torn };
// Burnt or torn edges over the whole surface; the pattern follows the surface's own pixel
// positions, so it moves with the layer. A depth under one pixel gives an unchanged copy.
Result<Surface> edgeEffect(const Surface& source, EdgeKind kind, const EdgeFx& fx);

// Removes the old background's colour from semi-transparent edge pixels, in place.
Status cleanEdgeColor(Surface& surface);

// White, with the shape (alpha ≥ 128) grown by r pixels; r below 0.5 gives a copy.
Result<Surface> dilateAlpha(const Surface& source, double r);

// A copy whose colour is `rgb` everywhere, alpha unchanged.
Result<Surface> tintedAlpha(const Surface& source, Rgb rgb);

// tintedAlpha with the alpha blurred at `sigma` (three box passes, as gauss1). A tinted surface
// has one colour, so blurring its premultiplied colour is blurring its alpha: one plane instead
// of four, streamed row by row.
Result<Surface> tintedBlur(const Surface& source, Rgb rgb, double sigma);

}  // namespace kindra
