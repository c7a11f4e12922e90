#pragma once
// Value noise on the integer lattice. Deterministic to the bit on every platform: integer
// hashing in wrap-around 32-bit arithmetic, then plain double arithmetic.
#include <cstdint>

namespace kindra {

// A lattice value in 0…1 for (ix, iy) under `seed`.
double hash2(std::int32_t ix, std::int32_t iy, std::int32_t seed);
// Smoothstep-interpolated lattice values at (x, y).
double vnoise(double x, double y, std::int32_t seed);
// `octaves` layers of vnoise, each at 2.03 × the previous frequency and `gain` × its amplitude,
// normalised by the sum of the amplitudes. No octaves (or amplitudes summing to 0) give 0.
double fbm(double x, double y, std::int32_t seed, int octaves, double gain);

}  // namespace kindra
