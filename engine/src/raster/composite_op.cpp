/*
 * Converts between canvas composite operation names and CompositeOp, using kNames indexed by each
 * enumerator's value, and turns layer blend keys from BLENDS into operation names.
 */
#include "raster/composite_op.h"

namespace kindra {
namespace {

// Entry i must name the enumerator whose value is i, since both lookups convert directly between
// index and enum.
constexpr std::array<std::string_view, kCompositeOpCount> kNames{
    "source-over", "source-in", "source-out", "source-atop",
    "destination-over", "destination-in", "destination-out", "destination-atop",
    "lighter", "copy", "xor",
    "multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn",
    "hard-light", "soft-light", "difference", "exclusion",
    "hue", "saturation", "color", "luminosity",
};

}  // namespace

std::optional<CompositeOp> parseCompositeOp(std::string_view name) {
  // "normal" is not in kNames, so it is matched first.
  if (name == "normal") return CompositeOp::SourceOver;
  for (int i = 0; i < kCompositeOpCount; ++i)
    if (kNames[i] == name) return static_cast<CompositeOp>(i);
  return std::nullopt;
}

std::string_view compositeOpName(CompositeOp op) { return kNames[static_cast<int>(op)]; }

std::string_view GCO(std::string_view key) {
  // A linear scan: "normal" yields "source-over", and any unlisted key falls through to the
  // default below.
  for (const BlendEntry& e : BLENDS)
    if (e.key == key) return e.operation;
  return "source-over";
}

}  // namespace kindra
