#pragma once
// Colour texts and conversions between RGB (0…255), HSV and luminance.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kindra {

// "#rrggbb", "rrggbb", "#rgb" or "rgb" (each digit doubled), either case → [r, g, b];
// anything else → nothing.
std::optional<std::array<int, 3>> hexRgb(std::string_view text);
// "#rrggbb" in lower case, each channel rounded and clamped to 0…255 (NaN gives 0).
std::string rgbHex(double r, double g, double b);
// r, g, b in 0…255 → [hue 0…360 in degrees, saturation 0…1, value 0…1]; greys have hue 0.
std::array<double, 3> rgbHsv(double r, double g, double b);
// Hue in degrees (any value; it wraps at 360), saturation and value 0…1 → unrounded r, g, b 0…255.
std::array<double, 3> hsvRgb(double h, double s, double v);
// Luma with the 0.299 / 0.587 / 0.114 weights.
inline double lum(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

}  // namespace kindra
