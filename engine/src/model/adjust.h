#pragma once
// Tonal and colour adjustments of straight-RGBA pixel blocks: one function applies every
// adjustment in a fixed order (levels, brightness, contrast, shadows and highlights through a
// 256-entry tone curve; then hue, saturation with vibrance, warmth and tint, vignette, grey,
// invert, posterize and threshold per pixel). Alpha never changes and fully transparent pixels
// are skipped. The tables the dialogs read (ELIXIRS, LOOKS) live here as their one source.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "model/value.h"
#include "raster/composite.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// Adjustment values (ADJ0 is every one neutral).
struct AdjValues {
  double bright = 0;      // −100…100
  double contrast = 0;    // −100…100
  double sat = 0;         // −100…100
  double vibrance = 0;    // −100…100
  double hue = 0;         // degrees, −180…180
  double warmth = 0;      // −100 (cool) … 100 (warm)
  double tint = 0;        // −100 (green) … 100 (magenta)
  double shadows = 0;     // −100…100
  double highlights = 0;  // −100…100
  double vignette = 0;    // 0…100
  double inB = 0, inW = 255;    // input black and white points
  double gamma = 1;             // 0.1…3
  double outB = 0, outW = 255;  // output black and white points
  bool invert = false;
  int posterize = 0;  // levels per colour; 0 or 1 is off
  int threshold = 0;  // 0 is off, else the cut-off 1…255
  bool gray = false;
};
inline constexpr AdjValues ADJ0{};

// Values from a record such as {bright: 20, invert: true}: a missing field, or one of the wrong
// kind or not finite, is neutral; numbers are clamped to their ranges (posterize to 0…256 and
// threshold to 0…255, rounded).
AdjValues adjValuesFrom(const Value& record);
// The values as a record: every field, or with `changedOnly` those that differ from neutral (the
// way a look lists its own).
Value adjRecord(const AdjValues& v, bool changedOnly = false);
// True when applyAdjust would change no pixel of any block.
bool isNeutral(const AdjValues& v);

// Adjusts `block` in place. The vignette is measured over `picture`, a rectangle in the block's
// own pixels (a layer piece sitting in a larger picture darkens towards the picture's corners,
// not its own); by default the block itself. Fails (leaving the block as it was) only when a
// shared band cannot be copied for writing.
Status applyAdjust(Surface& block, const AdjValues& v, std::optional<Rect> picture = {});
// The same with the per-pixel steps on a chosen kernel path: every path gives identical bytes
// (KernelPath::Scalar runs the vector arithmetic one lane at a time, as the reference).
Status applyAdjust(Surface& block, const AdjValues& v, KernelPath path, std::optional<Rect> picture = {});

// One slider of an adjustment or filter dialog.
struct SliderSpec {
  std::string_view key;
  std::string_view label;
  double min = 0;
  double max = 0;
  double step = 1;
  double start = 0;  // the value the dialog opens with
};

// A dialog that changes a layer's pixels (an adjustment, command "adj." + key, or a filter,
// "hex." + key): its witchy and plain names and its sliders.
struct PixelDialog {
  std::string_view key;
  std::string_view name;
  std::string_view plain;
  std::vector<SliderSpec> sliders;
};
// The adjustment dialogs in menu order. "looks" is the looks grid; its one slider is the
// strength the chosen look is applied at.
std::span<const PixelDialog> elixirs();
const PixelDialog* findElixir(std::string_view key);

// A look: a name and a set of adjustment values, applied at a strength.
struct Look {
  std::string_view key;
  std::string_view name;
  AdjValues values;
};
std::span<const Look> looks();
const Look* findLook(std::string_view key);
// The look at `strength` percent: each of its values (as a difference from neutral) × strength/100.
AdjValues lookAt(const Look& look, double strength);

}  // namespace kindra
