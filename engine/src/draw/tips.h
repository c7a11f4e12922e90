#pragma once
// Tips and grains: white surfaces whose alpha is the coverage. The built-in ones are generated
// from fixed seeds, so every run and every build makes the same pixels; personal ones are made
// from pictures by maskFromImage.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

inline constexpr std::array<std::string_view, 11> kTipIds = {
    "pencil", "chisel", "bristle", "splatter", "charcoal", "chalk", "dot", "flat", "hatch", "crosshatch", "wash"};
inline constexpr std::array<std::string_view, 7> kGrainIds = {
    "paper", "rough", "canvas", "speckle", "hatch", "crosshatch", "watercolor"};
inline constexpr int kGrainSide = 256;
// Longest side of a personal tip and of a personal grain: every dab draws its tip, and a larger
// one would cost every stroke without showing more.
inline constexpr int kMaxTipSide = 256;
inline constexpr int kMaxGrainSide = 512;
// The longest side of a stored tip or grain picture that is decoded at all (then scaled down).
inline constexpr int kMaxStoredMaskSide = 4096;

bool isBuiltinTip(std::string_view id);
bool isBuiltinGrain(std::string_view id);

// A built-in tip by id, generated afresh (callers cache it).
Result<Surface> generateTip(std::string_view id);
// A built-in grain, 256 × 256, generated afresh.
Result<Surface> generateGrain(std::string_view id);
// The coverage (0…1) of a built-in grain at pixel (x, y), for every grain that is a function of
// position (all but `speckle`, which is a stream of random draws). Each repeats every 256 px in
// x and y, so tiles of the grain meet without a seam.
std::optional<double> grainCoverage(std::string_view id, int x, int y);

// Round tips come in hardness steps of 5 and power-of-two resolutions 8…512.
int roundTipHardness(double hard);
int roundTipResolution(double size);
// A disc of radius resolution/2 filled with a radial gradient: opaque white at 0 and at
// h = min(0.985, hardness/100), for h < 0.9 a stop of alpha 0.32 at h + (1 − h)/2, transparent
// at the rim. Takes a hardness step and a resolution from the two functions above.
Result<Surface> drawRoundTip(int hardness, int resolution);

// Lifts the grain's valleys towards opaque: alpha' = 255·(1 − k·(1 − alpha/255)), k = depth/100.
Result<Surface> grainWithDepth(const Surface& grain, double depth);

// Pixels handed in from outside (the page) as packed straight RGBA rows: the sides must be whole
// numbers within the surface limits and the byte count exactly width × height × 4.
Status checkRgbaSize(double byteLength, double width, double height);

enum class MaskMode { Auto, Light, Dark };
std::optional<MaskMode> maskModeFromName(std::string_view name);
// A white surface whose alpha is the paint coverage of `picture`, scaled down (never up) so its
// longer side is at most `max` (1…512; 256 for tips, 512 for grains). The picture's own alpha
// decides when more than 5 % of it is transparent (alpha below 250); otherwise luma does, and in
// mode Auto a border brighter than mid-grey means dark strokes on light paper.
Result<Surface> maskFromImage(const Surface& picture, MaskMode mode, int max);
// A stored tip or grain picture (PNG bytes) decoded; one whose header names more than
// kMaxStoredMaskSide pixels a side is refused before anything is decoded.
Result<Surface> decodeStoredMask(std::span<const std::uint8_t> png);
// `picture` scaled down (never up), with high-quality smoothing, so its longer side is at most
// `max`, each side rounded and at least 1 px; the picture itself when it fits.
Result<Surface> fitWithin(const Surface& picture, int max);

}  // namespace kindra
