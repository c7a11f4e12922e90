#pragma once
// Pixel filters of the Filter menu (HEXES): blur, unsharp masking with a halo guard, and noise.
// Each works on a straight-RGBA block; the engine reads no randomness of its own, so noise takes
// its seed from the caller.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/adjust.h"
#include "model/value.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// The filter dialogs in menu order (a slider's `start` is its default).
std::span<const PixelDialog> hexes();
const PixelDialog* findHex(std::string_view key);

// Unsharp mask in place: each colour channel + amount · (channel − its Gaussian blur at `sigma`),
// the blur taken of premultiplied colour so transparent pixels lend no colour to soft edges.
// With the halo guard each result is clamped to the unsharpened 3 × 3 neighbourhood's range of
// that channel (edges repeat). Amount 0 or less changes nothing, and so does a sigma below 0.5,
// where the Gaussian leaves a plane as it is. Alpha, and fully transparent pixels, are unchanged.
Status sharpenID(Surface& block, double amount, double sigma, bool haloGuard);

// Noise in place: for each pixel with alpha above 0, n = (u − 0.5) · amount · 2.55 with u
// uniform in 0…1 from a generator seeded by `seed`; mono adds the same n to every channel.
Status addNoise(Surface& block, double amount, bool mono, std::uint32_t seed);

// Runs filter `key` on a copy of `source` with the sliders' values from `params` (a missing or
// unusable field takes its default; numbers are clamped to the slider's range). An unknown key
// is refused.
Result<Surface> runHex(const Surface& source, std::string_view key, const Value& params, std::uint32_t seed);

}  // namespace kindra
