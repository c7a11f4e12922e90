#pragma once
// Resampling a whole picture to a new size in one of five styles (RESAMPLE): smooth scaling with
// halving steps when reducing, optional post-sharpening when enlarging photos and line art, and
// two pixel-art styles (nearest neighbour, and EPX doubling before a smooth finish).
#include <span>
#include <string_view>

#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

struct ResampleStyle {
  std::string_view key;
  std::string_view name;
  std::string_view hint;
};
// "photo", "art", "smooth", "pixelsmooth", "pixel", in the order the dialogs list them.
std::span<const ResampleStyle> resampleStyles();

// The block doubled in both directions by the EPX / Scale2x rule on whole RGBA values.
Result<Surface> epx(const Surface& block);

// A new surface of max(1, round(w)) × max(1, round(h)). Steps are chosen per axis, so a picture
// made narrower and taller keeps its height's detail. An unknown style is refused.
Result<Surface> resampleCanvas(const Surface& source, double w, double h, std::string_view style = "photo",
                               double sharpness = 35);

}  // namespace kindra
