/*
 * Value noise on an integer lattice: each corner gets a hashed value in 0…1, vnoise blends the
 * four corners around a point with smoothstep weights, and fbm sums octaves of vnoise at rising
 * frequency.
 */
#include "base/noise.h"

#include <cmath>

namespace kindra {

namespace {

std::uint32_t hashBits(std::uint32_t ix, std::uint32_t iy, std::uint32_t seed) {
  // Multiplies by odd constants and folds the high bits down, all of it wrapping modulo 2^32 as
  // unsigned arithmetic does.
  std::uint32_t q = ix * 374761393u + iy * 668265263u + seed * 1442695041u;
  q = (q ^ (q >> 13)) * 1274126177u;
  return q ^ (q >> 16);
}

// floor(v) as a lattice coordinate, wrapped into 32 bits like any other integer argument.
// Coordinates beyond ±2^62 (and NaN) are pinned so the conversion stays defined.
std::uint32_t lattice(double f) {
  // A NaN fails the first test too, and f != f then sends it to 0.
  if (!(f > -4.6e18)) f = f != f ? 0 : -4.6e18;
  if (f > 4.6e18) f = 4.6e18;
  return std::uint32_t(std::uint64_t(std::int64_t(f)));
}

}  // namespace

double hash2(std::int32_t ix, std::int32_t iy, std::int32_t seed) {
  return hashBits(std::uint32_t(ix), std::uint32_t(iy), std::uint32_t(seed)) / 4294967295.0;
}

double vnoise(double x, double y, std::int32_t seed) {
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  const double fx = x - fx0, fy = y - fy0;
  const std::uint32_t x0 = lattice(fx0), y0 = lattice(fy0), s = std::uint32_t(seed);
  const double a = hashBits(x0, y0, s) / 4294967295.0;
  const double b = hashBits(x0 + 1, y0, s) / 4294967295.0;
  const double c = hashBits(x0, y0 + 1, s) / 4294967295.0;
  const double d = hashBits(x0 + 1, y0 + 1, s) / 4294967295.0;
  const double ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
  // The bilinear blend written out: ux = uy = 0 gives a, and ux = 1 with uy = 0 gives b.
  return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
}

double fbm(double x, double y, std::int32_t seed, int octaves, double gain) {
  double sum = 0, norm = 0, amp = 1, f = 1;
  for (int o = 0; o < octaves; ++o) {
    const auto octaveSeed = std::int32_t(std::uint32_t(seed) + 101u * std::uint32_t(o));
    sum += amp * vnoise(x * f, y * f, octaveSeed);
    norm += amp;
    amp *= gain;
    f *= 2.03;
  }
  return norm != 0 ? sum / norm : 0.0;
}

}  // namespace kindra
