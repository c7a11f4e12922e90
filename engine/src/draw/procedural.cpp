#include "draw/procedural.h"

#include <cmath>

namespace kindra {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;

// Non-negative remainder of floor(v) modulo `period`; NaN and huge values are pinned first so
// the conversion to an integer stays defined.
std::int64_t wrapCell(double v, int period) {
  if (!(v > -1e15)) v = v != v ? 0 : -1e15;
  if (v > 1e15) v = 1e15;
  const std::int64_t cell = std::int64_t(v);
  const std::int64_t r = cell % period;
  return r < 0 ? r + period : r;
}

// atan for |t| ≤ tan(π/16): the alternating series in t², summed by Horner.
double atanSmall(double t) {
  const double t2 = t * t;
  double sum = 0;
  for (int k = 14; k >= 0; --k) sum = sum * t2 + ((k & 1) ? -1.0 : 1.0) / (2 * k + 1);
  return t * sum;
}

double detAtan(double t) {
  const bool negative = t < 0;
  t = std::fabs(t);
  const bool inverted = t > 1;
  if (inverted) t = 1 / t;
  // Two half-angle steps, atan(t) = 2·atan(t / (1 + √(1 + t²))), bring t below tan(π/16).
  for (int i = 0; i < 2; ++i) t = t / (1 + std::sqrt(1 + t * t));
  double r = 4 * atanSmall(t);
  if (inverted) r = kPi / 2 - r;
  return negative ? -r : r;
}

double detLog(double v) {
  int k = 0;
  double m = std::frexp(v, &k);  // exact: v = m·2^k, m in [0.5, 1)
  if (m < 0.70710678118654752440) m *= 2, k -= 1;
  const double z = (m - 1) / (m + 1), z2 = z * z;
  double sum = 0;
  for (int j = 12; j >= 0; --j) sum = sum * z2 + 1.0 / (2 * j + 1);
  return k * kLn2 + 2 * z * sum;
}

double detExp(double x) {
  const double k = std::nearbyint(x / kLn2);
  const double r = x - k * kLn2;
  double sum = 1;
  for (int n = 20; n >= 1; --n) sum = 1 + sum * r / n;
  return std::ldexp(sum, int(k));
}

}  // namespace

double Rnd::next() {
  std::uint32_t s = state_;
  s ^= s << 13;
  s ^= std::uint32_t(std::int32_t(s) >> 17);  // arithmetic: sign bits come in
  s ^= s << 5;
  state_ = s;
  return s / 4294967296.0;
}

double smooth(double a, double b, double x) {
  double t = (x - a) / (b - a);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}

double tnoiseLattice(std::int64_t a, std::int64_t b, std::int32_t seed) {
  const std::uint32_t h = std::uint32_t(std::uint64_t(a) * 374761393u + std::uint64_t(b) * 668265263u +
                                        std::uint64_t(std::int64_t(seed)) * 1442695041u);
  const std::uint32_t mixed = h ^ (h >> 13);
  // The product of a signed 32-bit value and 1274126177 can need 62 bits; it is rounded to a
  // double first and only then wrapped. The rounded product is a whole number below 2^62, so
  // it converts to a 64-bit integer exactly, whose low 32 bits are the wrap.
  const double p = double(std::int32_t(mixed)) * 1274126177.0;
  const auto q = std::uint32_t(std::uint64_t(std::int64_t(p)));
  return (q ^ (q >> 16)) / 4294967296.0;
}

double tnoise(double x, double y, int period, std::int32_t seed) {
  if (period < 1) period = 1;
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  const double fx = x - fx0, fy = y - fy0;
  const std::int64_t a0 = wrapCell(fx0, period), b0 = wrapCell(fy0, period);
  const std::int64_t a1 = (a0 + 1) % period, b1 = (b0 + 1) % period;
  const double v00 = tnoiseLattice(a0, b0, seed), v10 = tnoiseLattice(a1, b0, seed);
  const double v01 = tnoiseLattice(a0, b1, seed), v11 = tnoiseLattice(a1, b1, seed);
  const double u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
  const double top = v00 + (v10 - v00) * u, bottom = v01 + (v11 - v01) * u;
  return top + (bottom - top) * v;
}

double tfbm(double x, double y, int period, std::int32_t seed, int octaves) {
  double sum = 0, norm = 0, weight = 0.5, scale = 1;
  for (int o = 0; o < octaves; ++o) {
    sum += weight * tnoise(x * scale, y * scale, int(period * scale), seed + o);
    norm += weight;
    weight *= 0.5;
    scale *= 2;
  }
  return norm > 0 ? sum / norm : 0.0;
}

double detAtan2(double y, double x) {
  if (x > 0) return detAtan(y / x);
  if (x < 0) return y >= 0 ? detAtan(y / x) + kPi : detAtan(y / x) - kPi;
  return y > 0 ? kPi / 2 : y < 0 ? -kPi / 2 : 0.0;
}

void detSinCosTurns(double turns, double& s, double& c) {
  const double t = turns - std::floor(turns);
  const double q = std::floor(t * 4);
  const double theta = (t * 4 - q) * (kPi / 2);  // 0 ≤ θ < π/2
  const double t2 = theta * theta;
  double sn = 0, cs = 0;
  // sin θ = θ Σ (−θ²)^k / (2k+1)!, cos θ = Σ (−θ²)^k / (2k)!, by Horner from the small end.
  for (int k = 13; k >= 1; --k) {
    sn = 1 - sn * t2 / ((2 * k) * (2 * k + 1));
    cs = 1 - cs * t2 / ((2 * k - 1) * (2 * k));
  }
  sn *= theta;
  switch (int(q)) {
    case 0: s = sn, c = cs; break;
    case 1: s = cs, c = -sn; break;
    case 2: s = -sn, c = -cs; break;
    default: s = -cs, c = sn; break;
  }
}

double detPow(double base, double exponent) {
  if (base <= 0) return exponent > 0 ? 0.0 : 1.0;
  if (base == 1 || exponent == 0) return 1.0;
  return detExp(exponent * detLog(base));
}

}  // namespace kindra
