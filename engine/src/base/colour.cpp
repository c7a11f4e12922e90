/*
 * Parses and formats hex colour texts and converts between 0…255 RGB and HSV, working in double
 * throughout.
 */
#include "base/colour.h"

#include <algorithm>
#include <cmath>

namespace kindra {

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// d holds six digits, enough for either length, and any non-hex character rejects the whole text.
std::optional<std::array<int, 3>> hexRgb(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6) return std::nullopt;
  int d[6];
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((d[i] = hexDigit(text[i])) < 0) return std::nullopt;
  // Multiplying by 17 doubles a digit: 'a' is 10, and 10 × 17 = 170 = 0xaa.
  if (text.size() == 3) return std::array<int, 3>{d[0] * 17, d[1] * 17, d[2] * 17};
  return std::array<int, 3>{d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]};
}

std::string rgbHex(double r, double g, double b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (double v : {r, g, b}) {
    // NaN fails both comparisons and becomes 0; 127.5 rounds to 128, which is "80".
    const int c = v >= 255 ? 255 : v > 0 ? int(std::round(v)) : 0;
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::array<double, 3> rgbHsv(double r, double g, double b) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double d = mx - mn;
  double h = 0;
  if (d > 0) {
    // When red is largest, a negative offset wraps by six sectors: with r=255, g=0, b=128, the
    // offset is −128/255 + 6 ≈ 5.498, so the hue is about 329.9°.
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
  }
  return {h, mx > 0 ? d / mx : 0.0, mx / 255};
}

std::array<double, 3> hsvRgb(double h, double s, double v) {
  // fmod keeps the sign of h, so negative hues are shifted up by 360. An infinite or NaN hue comes
  // out of fmod as NaN and is then set to 0.
  h = std::fmod(h, 360.0);
  if (h < 0) h += 360;
  if (!std::isfinite(h)) h = 0;
  const double hp = h / 60;
  // A tiny negative hue plus 360 can round to exactly 360, so hp reaches 6; the min folds it into
  // sector 5.
  const int i = std::min(5, int(hp));
  const double f = hp - i;
  const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  double r, g, b;
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  return {r * 255, g * 255, b * 255};
}

}  // namespace kindra
