#pragma once
// The arithmetic behind generated tips and grains. Every function here gives the same bits
// natively and in WebAssembly: integer steps are done in wrap-around integers, and the few
// transcendental functions are computed from +, −, ×, ÷ and sqrt (which IEEE 754 rounds
// exactly) instead of the platform's libm, whose last bits differ between C libraries.
#include <cstdint>

namespace kindra {

// xorshift32 with an arithmetic middle shift: state ^= state << 13; state ^= (signed) state >> 17;
// state ^= state << 5. Each draw is the new state, read as unsigned, divided by 2^32: [0, 1).
class Rnd {
 public:
  explicit Rnd(std::uint32_t seed) : state_(seed == 0 ? 1u : seed) {}
  double next();

 private:
  std::uint32_t state_;
};

// t²(3 − 2t) with t = (x − a)/(b − a) clamped to 0…1.
double smooth(double a, double b, double x);

// The lattice value of tnoise at (a, b), already wrapped into [0, P): h = a·374761393 +
// b·668265263 + seed·1442695041 modulo 2^32 as a signed 32-bit integer; h = (h ^ (h >>> 13)) ×
// 1274126177, that product rounded to double precision first and then wrapped to signed 32 bits
// (so the low bits of large products are those of the rounded double); value = (h ^ (h >>> 16))
// as unsigned / 2^32.
double tnoiseLattice(std::int64_t a, std::int64_t b, std::int32_t seed);
// Value noise that repeats every P lattice cells in x and y, smoothstep-weighted bilinear
// interpolation: top = v00 + (v10 − v00)·u, bottom = v01 + (v11 − v01)·u, top + (bottom − top)·v.
double tnoise(double x, double y, int period, std::int32_t seed);
// Octave o (weight 0.5^(o+1)) is tnoise(x·2^o, y·2^o, P·2^o, seed + o); the weighted sum is
// divided by the sum of the weights.
double tfbm(double x, double y, int period, std::int32_t seed, int octaves = 4);

// Deterministic stand-ins for libm, accurate to a few units in the last place.
double detAtan2(double y, double x);
// sin and cos of 2π·turns.
void detSinCosTurns(double turns, double& s, double& c);
// base^exponent for base ≥ 0.
double detPow(double base, double exponent);

}  // namespace kindra
