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

// One step of a resampling and the size it makes. Halve (one of the halvings taken before a
// large reduction) and Smooth are smooth draws: high quality, or bilinear where one axis alone
// shrinks by half (see resample.cpp). Nearest draws without smoothing; Epx doubles by the EPX rule.
enum class ResampleOp { Halve, Epx, Nearest, Smooth };
struct ResampleStep {
  ResampleOp op;
  int w = 0;
  int h = 0;
};

// What resampleCanvas does for one picture size, target and style: the steps in order (none when
// the size does not change), then an unsharp mask when sharpenAmount is above 0.
inline constexpr int kMaxResampleSteps = 40;
struct ResamplePlan {
  ResampleStep steps[kMaxResampleSteps];
  int count = 0;
  double sharpenAmount = 0;
  double sharpenSigma = 0;
  bool haloGuard = false;
  std::span<const ResampleStep> list() const { return {steps, std::size_t(count)}; }
};
// Refuses an unknown style and a target beyond the picture size limits (before anything is made).
Result<ResamplePlan> resamplePlan(int sourceW, int sourceH, double w, double h, std::string_view style = "photo",
                                  double sharpness = 35);

// The block doubled in both directions by the EPX / Scale2x rule on whole RGBA values.
Result<Surface> epx(const Surface& block);

// A new surface of max(1, round(w)) × max(1, round(h)). Steps are chosen per axis, so a picture
// made narrower and taller keeps its height's detail. An unknown style is refused.
Result<Surface> resampleCanvas(const Surface& source, double w, double h, std::string_view style = "photo",
                               double sharpness = 35);

}  // namespace kindra
