#pragma once
// The compositing operations of a 2D canvas (globalCompositeOperation) and the layer blend
// table the studio's menus show.
#include <array>
#include <optional>
#include <string_view>

namespace kindra {

enum class CompositeOp : unsigned char {
  SourceOver, SourceIn, SourceOut, SourceAtop,
  DestinationOver, DestinationIn, DestinationOut, DestinationAtop,
  Lighter, Copy, Xor,
  // Blend modes, composited source-over.
  Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn,
  HardLight, SoftLight, Difference, Exclusion,
  Hue, Saturation, Color, Luminosity,
};
inline constexpr int kCompositeOpCount = 26;

// The canvas name ("normal" is accepted and means source-over); nullopt for anything else.
std::optional<CompositeOp> parseCompositeOp(std::string_view name);
std::string_view compositeOpName(CompositeOp op);

// Operations a canvas applies over the whole clip region: outside the drawn shape the source
// counts as transparent, which clears the destination there.
constexpr bool affectsWholeCanvas(CompositeOp op) {
  return op == CompositeOp::SourceIn || op == CompositeOp::SourceOut || op == CompositeOp::DestinationIn ||
         op == CompositeOp::DestinationAtop || op == CompositeOp::Copy;
}

struct BlendEntry {
  std::string_view key;
  std::string_view label;
  std::string_view operation;
};

// Layer blend modes in menu order.
inline constexpr std::array<BlendEntry, 16> BLENDS{{
    {"normal", "Normal", "source-over"},
    {"multiply", "Multiply", "multiply"},
    {"screen", "Screen", "screen"},
    {"overlay", "Overlay", "overlay"},
    {"darken", "Darken", "darken"},
    {"lighten", "Lighten", "lighten"},
    {"color-dodge", "Color Dodge", "color-dodge"},
    {"color-burn", "Color Burn", "color-burn"},
    {"hard-light", "Hard Light", "hard-light"},
    {"soft-light", "Soft Light", "soft-light"},
    {"difference", "Difference", "difference"},
    {"exclusion", "Exclusion", "exclusion"},
    {"hue", "Hue", "hue"},
    {"saturation", "Saturation", "saturation"},
    {"color", "Color", "color"},
    {"luminosity", "Luminosity", "luminosity"},
}};

// The composite operation for a blend key; a key missing from BLENDS draws as source-over.
std::string_view GCO(std::string_view key);

}  // namespace kindra
