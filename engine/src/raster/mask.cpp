/*
 * Moves each pixel of a clipped draw from its new value back toward its old one as the clip's
 * coverage falls, mixing in premultiplied form and giving back straight RGBA.
 */
#include "raster/mask.h"

#include <algorithm>
#include <cstring>

namespace kindra {

void blendByCoverage(const std::uint8_t* before, std::uint8_t* after, const std::uint8_t* coverage, int n) {
  for (int i = 0; i < n; ++i) {
    const unsigned k = coverage[i];
    if (k == 255) continue;
    std::uint8_t* q = after + std::size_t(i) * 4;
    const std::uint8_t* o = before + std::size_t(i) * 4;
    if (k == 0) {
      std::memcpy(q, o, 4);
      continue;
    }
    const float f = float(k) / 255.0f;
    // With k 128, old alpha 0 and new alpha 255, alpha becomes 128.5 → 128 and the new colour is
    // kept as it was.
    const float ao = o[3], an = q[3];
    const float a = ao + (an - ao) * f;
    const std::uint8_t alpha = std::uint8_t(std::clamp(a + 0.5f, 0.0f, 255.0f));
    if (alpha == 0) {
      q[0] = q[1] = q[2] = q[3] = 0;
      continue;
    }
    for (int ch = 0; ch < 3; ++ch) {
      const float po = o[ch] * ao, pn = q[ch] * an;  // premultiplied, × 255
      q[ch] = std::uint8_t(std::clamp((po + (pn - po) * f) / a + 0.5f, 0.0f, 255.0f));
    }
    q[3] = alpha;
  }
}

}  // namespace kindra
