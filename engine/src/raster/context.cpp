#include "raster/context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "raster/buffer.h"
#include "raster/shadow_blur.h"
#include "raster/simd.h"

namespace kindra {

namespace {

constexpr int kChunk = 256;

constexpr const char* kNoMemoryForImage = "There is not enough memory to draw this image.";

// v as an int within [lo, hi], NaN giving lo. Page-supplied numbers and far-off geometry reach
// the draws, and converting a double outside int's range is undefined.
inline int clampToInt(double v, int lo, int hi) { return v >= hi ? hi : v > lo ? int(v) : lo; }

// floor() for sample coordinates, without a libm call on targets lacking a rounding
// instruction. Coordinates are far inside int range (sides are capped at 30000).
inline int floorInt(double v) {
  const int i = int(v);
  return i - (v < i);
}

// Premultiplied source samples for up to kChunk destination pixels, channels 0…255.
struct Span {
  alignas(16) float r[kChunk];
  alignas(16) float g[kChunk];
  alignas(16) float b[kChunk];
  alignas(16) float a[kChunk];
};

// Destination pixel coordinates → source image coordinates.
struct Affine {
  double m00, m01, m02, m10, m11, m12;
};

// Texels of a straight-alpha image, premultiplied on the way out. `rows` holds every row's
// address, looked up once per draw instead of finding the band for each texel.
struct StraightTexels {
  static constexpr bool premultiplied = false;
  const std::uint8_t* const* rows;
  const std::uint8_t* row(int y) const { return rows[y]; }
  void fetch(int x, int y, float* out) const {
    const std::uint8_t* p = rows[y] + std::size_t(x) * 4;
    const float f = p[3] * (1.0f / 255.0f);
    out[0] = p[0] * f, out[1] = p[1] * f, out[2] = p[2] * f, out[3] = p[3];
  }
};

// Texels already premultiplied (box-filtered levels).
struct PremulTexels {
  static constexpr bool premultiplied = true;
  const std::uint8_t* data;
  int w, h;
  const std::uint8_t* row(int y) const { return data + std::size_t(y) * std::size_t(w) * 4; }
  void fetch(int x, int y, float* out) const {
    const std::uint8_t* p = data + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
    out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3];
  }
};

enum class Filter { Nearest, Bilinear, Bicubic };

// Where samples may come from. Nearest sampling stays inside the source rectangle's texels
// [x0, x1] × [y0, y1]; filtered sampling reads neighbours across the source rectangle's edge and
// clamps only at the image's edge ([fx0, fx1] × [fy0, fy1]), which is what Chromium's canvas does.
struct Bounds {
  int x0, x1, y0, y1;
  int fx0, fx1, fy0, fy1;
};

Bounds boundsFor(double sx, double sy, double sw, double sh, int w, int h) {
  Bounds b;
  b.x0 = std::clamp(int(std::floor(sx)), 0, w - 1);
  b.x1 = std::clamp(int(std::ceil(sx + sw)) - 1, b.x0, w - 1);
  b.y0 = std::clamp(int(std::floor(sy)), 0, h - 1);
  b.y1 = std::clamp(int(std::ceil(sy + sh)) - 1, b.y0, h - 1);
  b.fx0 = 0, b.fx1 = w - 1, b.fy0 = 0, b.fy1 = h - 1;
  return b;
}

// Mitchell-Netravali (B = C = 1/3) weights for taps at −1, 0, +1, +2 around fraction t.
inline void cubicWeights(float t, float* w) {
  constexpr float B = 1.0f / 3.0f, C = 1.0f / 3.0f;
  auto near = [&](float x) { return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6; };
  auto far = [&](float x) {
    return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
  };
  w[0] = far(1 + t), w[1] = near(t), w[2] = near(1 - t), w[3] = far(2 - t);
}

// Bicubic samples for n destination pixels, premultiplied float channels 0…255.
template <class T>
void sampleBicubic(const T& tex, const Affine& m, const Bounds& bd, int px0, int n, int py, Span& out) {
  const double cy = py + 0.5;
  double u = m.m00 * (px0 + 0.5) + m.m01 * cy + m.m02;
  double v = m.m10 * (px0 + 0.5) + m.m11 * cy + m.m12;
  for (int i = 0; i < n; ++i, u += m.m00, v += m.m10) {
    const double cu = std::clamp(u, -1e9, 1e9) - 0.5, cv = std::clamp(v, -1e9, 1e9) - 0.5;
    const int x = floorInt(cu), y = floorInt(cv);
    float wx[4], wy[4];
    cubicWeights(float(cu - x), wx);
    cubicWeights(float(cv - y), wy);
    float acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j) {
      const int yy = std::clamp(y - 1 + j, bd.fy0, bd.fy1);
      float rowAcc[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        float p[4];
        tex.fetch(std::clamp(x - 1 + k, bd.fx0, bd.fx1), yy, p);
        for (int c = 0; c < 4; ++c) rowAcc[c] += wx[k] * p[c];
      }
      for (int c = 0; c < 4; ++c) acc[c] += wy[j] * rowAcc[c];
    }
    // Cubic filters overshoot; keep the result a valid premultiplied colour.
    const float a = std::clamp(acc[3], 0.0f, 255.0f);
    out.r[i] = std::clamp(acc[0], 0.0f, a), out.g[i] = std::clamp(acc[1], 0.0f, a);
    out.b[i] = std::clamp(acc[2], 0.0f, a), out.a[i] = a;
  }
}

// What sampleBicubicAligned keeps between the rows of a strip.
struct BicubicCache {
  int x = -1, n = 0;  // the strip whose columns are below; x = -1: none yet
  int tapX[kChunk];   // per destination column, the source column before its first tap
  float wx[kChunk][4];
  int tag[4] = {-1, -1, -1, -1};  // the source row held in each slot
  float rows[4][kChunk][4];       // source rows filtered across, premultiplied RGBA
};

// sampleBicubic for a draw that neither rotates nor skews, to the same bits: the same operations
// in the same order, only not repeated. Along a row the taps and weights depend on the column
// alone, and a source row filtered across serves every destination row that reads it, so both
// are worked out once per strip instead of once per destination pixel.
template <class T>
void sampleBicubicAligned(const T& tex, const Affine& m, const Bounds& bd, int px0, int n, int py, BicubicCache& c,
                          Span& out) {
  const double cy = py + 0.5;
  if (c.x != px0 || c.n != n) {
    // m01 is zero, so m01·cy is zero on every row.
    double u = m.m00 * (px0 + 0.5) + m.m01 * cy + m.m02;
    for (int i = 0; i < n; ++i, u += m.m00) {
      const double cu = std::clamp(u, -1e9, 1e9) - 0.5;
      c.tapX[i] = floorInt(cu);
      cubicWeights(float(cu - c.tapX[i]), c.wx[i]);
    }
    c.x = px0, c.n = n;
    std::fill(c.tag, c.tag + 4, -1);
  }
  // m10 is zero, so v is the same all along the row.
  const double v = m.m10 * (px0 + 0.5) + m.m11 * cy + m.m12;
  const double cv = std::clamp(v, -1e9, 1e9) - 0.5;
  const int y = floorInt(cv);
  float wy[4];
  cubicWeights(float(cv - y), wy);
  const float(*rows[4])[4];
  for (int j = 0; j < 4; ++j) {
    // Four consecutive rows never share a slot; rows clamped to the same edge row are one row.
    const int yy = std::clamp(y - 1 + j, bd.fy0, bd.fy1), slot = yy & 3;
    if (c.tag[slot] != yy) {
      for (int i = 0; i < n; ++i) {
        float rowAcc[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
          float p[4];
          tex.fetch(std::clamp(c.tapX[i] - 1 + k, bd.fx0, bd.fx1), yy, p);
          for (int ch = 0; ch < 4; ++ch) rowAcc[ch] += c.wx[i][k] * p[ch];
        }
        std::memcpy(c.rows[slot][i], rowAcc, sizeof rowAcc);
      }
      c.tag[slot] = yy;
    }
    rows[j] = c.rows[slot];
  }
  for (int i = 0; i < n; ++i) {
    float acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j)
      for (int ch = 0; ch < 4; ++ch) acc[ch] += wy[j] * rows[j][i][ch];
    const float a = std::clamp(acc[3], 0.0f, 255.0f);
    out.r[i] = std::clamp(acc[0], 0.0f, a), out.g[i] = std::clamp(acc[1], 0.0f, a);
    out.b[i] = std::clamp(acc[2], 0.0f, a), out.a[i] = a;
  }
}

// Nearest and bilinear sampling straight to premultiplied RGBA8, each pixel scaled by k[i]
// (global alpha × coverage in 1/65536, 65536 = unscaled).
//
// Sample positions step incrementally along the row in 32.32 fixed point (one add per pixel;
// the error after a chunk of 256 steps is below 2⁻²³ texel). Bilinear weights have 8 fractional
// bits; a pixel's two texel pairs are premultiplied, blended vertically and then horizontally in
// 16-bit lanes, one pixel per vector.
constexpr double kFixOne = 4294967296.0;  // 2³²
constexpr double kFixLimit = 1073741824.0;  // |coordinate| below 2³⁰ keeps 32.32 sums in range

// Floor division for b > 0.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The steps i in [0, n) at which P0 + i·dP, a 32.32 position, has its whole part in [lo, hi].
// They form one run [first, last); an empty run has first ≥ last.
void stepsInside(std::int64_t P0, std::int64_t dP, int lo, int hi, int n, int& first, int& last) {
  const std::int64_t L = std::int64_t(lo) << 32, H = (std::int64_t(hi + 1) << 32) - 1;
  std::int64_t a, b;  // i in [a, b)
  if (dP == 0) {
    a = 0, b = L <= P0 && P0 <= H ? n : 0;
  } else if (dP > 0) {
    a = -floorDiv(P0 - L, dP), b = floorDiv(H - P0, dP) + 1;  // a = ⌈(L − P0)/dP⌉
  } else {
    a = -floorDiv(H - P0, -dP), b = floorDiv(P0 - L, -dP) + 1;
  }
  first = int(std::clamp<std::int64_t>(a, 0, n)), last = int(std::clamp<std::int64_t>(b, 0, n));
}

// Bilinear weights as vectors, indexed by the 8-bit fraction: vertical (t in every lane) and
// horizontal ((256 − t, t) in 1/65536, the first capped at 65535, one per half).
template <class V>
struct WeightTables {
  V down[256];
  V across[256];
  WeightTables() {
    for (unsigned t = 0; t < 256; ++t) {
      down[t] = V::splat(t);
      across[t] = V::halves(std::min(65535u, (256 - t) << 8), t << 8);
    }
  }
};

template <class V>
const WeightTables<V>& weightTables() {
  static const WeightTables<V> tables;
  return tables;
}

template <class V, class T>
void sampleRow8(const T& texture, Filter filter, const Affine& m, const Bounds& bd, int px0, int n, int py,
                const std::uint32_t* k, std::uint8_t* out) {
  const double cy = py + 0.5;
  const double u0 = m.m00 * (px0 + 0.5) + m.m01 * cy + m.m02, v0 = m.m10 * (px0 + 0.5) + m.m11 * cy + m.m12;
  const double u1 = u0 + m.m00 * n, v1 = v0 + m.m10 * n;
  // Bilinear centres its 2×2 footprint half a texel up and left.
  const double bias = filter == Filter::Bilinear ? 0.5 : 0.0;
  const bool stepping = std::max({std::fabs(u0), std::fabs(u1), std::fabs(v0), std::fabs(v1)}) < kFixLimit;
  auto fix = [](double x) { return std::int64_t(std::llround(std::clamp(x, -kFixLimit, kFixLimit) * kFixOne)); };
  const std::int64_t U0 = fix(u0 - bias), V0 = fix(v0 - bias);
  const std::int64_t dU = stepping ? std::int64_t(std::llround(m.m00 * kFixOne)) : 0;
  const std::int64_t dV = stepping ? std::int64_t(std::llround(m.m10 * kFixOne)) : 0;
  // A local copy: stores through `out` cannot change it, so its fields stay in registers.
  const T tex = texture;
  const WeightTables<V>& weights = weightTables<V>();
  const V alphaLane = V::texelPair(reinterpret_cast<const std::uint8_t*>("\0\0\0\xff"),
                                   reinterpret_cast<const std::uint8_t*>("\0\0\0\xff"));
  auto premul = [&](V t) {
    if constexpr (T::premultiplied) return t;
    // round(c·a/255); alpha lanes × 255 (a | 255 = 255). (t·257) >> 16 = (t + (t >> 8)) >> 8
    // for 16-bit t.
    const V u = t * (t.alphas() | alphaLane) + V::splat(128);
    if constexpr (V::kCheapMulhi) return mulhi(u, V::splat(257));
    else return (u + (u >> 8)) >> 8;
  };
  auto finish = [&](V h, std::uint32_t kk, std::uint8_t* o) {  // h: channels × 256
    if (kk < 65536) h = mulhi(h, V::splat(kk));
    ((h + V::splat(128)) >> 8).storeLow4(o);
  };

  // Any pixel, clamping every texel coordinate to the bounds.
  auto clamped = [&](int i, std::int64_t U, std::int64_t Vf) {
    std::uint8_t* o = out + std::size_t(i) * 4;
    if (filter == Filter::Nearest) {
      // A sample exactly on a texel boundary takes the texel before it, as Chromium does.
      const int x = int(std::clamp<std::int64_t>((U - 1) >> 32, bd.x0, bd.x1));
      const int y = int(std::clamp<std::int64_t>((Vf - 1) >> 32, bd.y0, bd.y1));
      const std::uint8_t* t = tex.row(y) + std::size_t(x) * 4;
      finish(premul(V::texelPair(t, t)) << 8, k[i], o);
    } else {
      const std::int64_t xi = U >> 32, yi = Vf >> 32;
      const unsigned tx = unsigned(U >> 24) & 0xff, ty = unsigned(Vf >> 24) & 0xff;
      const int xa = int(std::clamp<std::int64_t>(xi, bd.fx0, bd.fx1)) * 4;
      const int xb = int(std::clamp<std::int64_t>(xi + 1, bd.fx0, bd.fx1)) * 4;
      const std::uint8_t* r0 = tex.row(int(std::clamp<std::int64_t>(yi, bd.fy0, bd.fy1)));
      const std::uint8_t* r1 = tex.row(int(std::clamp<std::int64_t>(yi + 1, bd.fy0, bd.fy1)));
      const V top = premul(V::texelPair(r0 + xa, r0 + xb)), bottom = premul(V::texelPair(r1 + xa, r1 + xb));
      const V column = top * V::splat(256 - ty) + bottom * weights.down[ty];  // ≤ 255·256
      const V h = mulhi(column, weights.across[tx]);
      finish(h + h.swapHalves(), k[i], o);
    }
  };
  auto clampedRun = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      if (stepping)
        clamped(i, U0 + dU * i, V0 + dV * i);
      else
        clamped(i, fix(u0 + m.m00 * i - bias), fix(v0 + m.m10 * i - bias));
    }
  };

  // The run of pixels whose whole footprint lies inside the bounds needs no clamping: there the
  // clamps above change nothing, so the same arithmetic without them gives the same bytes.
  int first = n, last = n;
  if (stepping) {
    int xf, xl, yf, yl;
    if (filter == Filter::Nearest) {
      stepsInside(U0 - 1, dU, bd.x0, bd.x1, n, xf, xl);
      stepsInside(V0 - 1, dV, bd.y0, bd.y1, n, yf, yl);
    } else {
      stepsInside(U0, dU, bd.fx0, bd.fx1 - 1, n, xf, xl);
      stepsInside(V0, dV, bd.fy0, bd.fy1 - 1, n, yf, yl);
    }
    first = std::max(xf, yf), last = std::min(xl, yl);
    if (first >= last) first = last = n;
  }
  clampedRun(0, first);
  std::int64_t U = U0 + dU * first, Vf = V0 + dV * first;
  if (filter == Filter::Nearest) {
    for (int i = first; i < last; ++i, U += dU, Vf += dV) {
      const std::uint8_t* t = tex.row(int((Vf - 1) >> 32)) + std::size_t((U - 1) >> 32) * 4;
      finish(premul(V::texelPair(t, t)) << 8, k[i], out + std::size_t(i) * 4);
    }
  } else {
    for (int i = first; i < last; ++i, U += dU, Vf += dV) {
      const int yi = int(Vf >> 32);
      const std::size_t xa = std::size_t(U >> 32) * 4;
      const unsigned tx = unsigned(U >> 24) & 0xff, ty = unsigned(Vf >> 24) & 0xff;
      const V top = premul(V::texelRun(tex.row(yi) + xa)), bottom = premul(V::texelRun(tex.row(yi + 1) + xa));
      // top·(256 − ty) + bottom·ty, the same number in wrapping 16-bit arithmetic.
      const V column = (top << 8) + (bottom - top) * weights.down[ty];
      const V h = mulhi(column, weights.across[tx]);
      finish(h + h.swapHalves(), k[i], out + std::size_t(i) * 4);
    }
  }
  clampedRun(last, n);
}

// ---- Coverage of a destination parallelogram ----

struct Pt {
  double x, y;
};

// Area of the convex polygon `q` (4 points) inside the unit square at (px, py).
double pixelArea(const std::array<Pt, 4>& q, int px, int py) {
  Pt a[12], b[12];
  int n = 4;
  for (int i = 0; i < 4; ++i) a[i] = q[i];
  auto clip = [&](auto inside, auto cross) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const Pt p = a[i], r = a[(i + 1) % n];
      const bool pi = inside(p), ri = inside(r);
      if (pi) b[m++] = p;
      if (pi != ri) b[m++] = cross(p, r);
    }
    n = m;
    std::copy(b, b + m, a);
  };
  const double x0 = px, x1 = px + 1.0, y0 = py, y1 = py + 1.0;
  auto atX = [](double x) {
    return [x](Pt p, Pt r) { return Pt{x, p.y + (r.y - p.y) * (x - p.x) / (r.x - p.x)}; };
  };
  auto atY = [](double y) {
    return [y](Pt p, Pt r) { return Pt{p.x + (r.x - p.x) * (y - p.y) / (r.y - p.y), y}; };
  };
  clip([&](Pt p) { return p.x >= x0; }, atX(x0));
  clip([&](Pt p) { return p.x <= x1; }, atX(x1));
  clip([&](Pt p) { return p.y >= y0; }, atY(y0));
  clip([&](Pt p) { return p.y <= y1; }, atY(y1));
  double area = 0;
  for (int i = 0; i < n; ++i) area += a[i].x * a[(i + 1) % n].y - a[(i + 1) % n].x * a[i].y;
  return std::min(1.0, std::fabs(area) * 0.5);
}

// Anti-aliased coverage along one row: edge functions normalised to distances, so a pixel whose
// centre is more than √½ inside every edge is covered fully and one that far outside any edge
// not at all; only the pixels in between need the exact area.
struct Edges {
  double nx[4], ny[4], c[4];  // n·p + c ≥ 0 inside, |n| = 1
  std::array<Pt, 4> quad;

  explicit Edges(const std::array<Pt, 4>& q) : quad(q) {
    double orient = 0;
    for (int i = 0; i < 4; ++i) orient += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
    const double sign = orient >= 0 ? 1.0 : -1.0;
    for (int i = 0; i < 4; ++i) {
      const Pt p = q[i], r = q[(i + 1) % 4];
      double ex = -(r.y - p.y) * sign, ey = (r.x - p.x) * sign;
      const double len = std::hypot(ex, ey);
      if (len > 0) ex /= len, ey /= len;
      nx[i] = ex, ny[i] = ey, c[i] = -(ex * p.x + ey * p.y);
    }
  }

  // Pixels [lo, hi] of row py whose centres lie at distance ≥ t inside every edge.
  void range(int py, double t, int width, int& lo, int& hi) const {
    double a = 0, z = width - 1;
    const double cy = py + 0.5;
    for (int i = 0; i < 4; ++i) {
      const double k = ny[i] * cy + c[i] - t;  // nx·(x+½) + k ≥ 0
      if (std::fabs(nx[i]) < 1e-12) {
        if (k < 0) z = -1;
      } else if (nx[i] > 0) {
        a = std::max(a, -k / nx[i] - 0.5);
      } else {
        z = std::min(z, -k / nx[i] - 0.5);
      }
    }
    // a ≥ 0 and z ≤ width − 1 already; far-off edges can leave them at ±∞.
    lo = clampToInt(std::ceil(a - 1e-9), 0, width);
    hi = clampToInt(std::floor(z + 1e-9), -1, width - 1);
  }

  float coverage(int px, int py) const {
    const double cx = px + 0.5, cy = py + 0.5, h = 0.70710678118654752;
    bool full = true;
    for (int i = 0; i < 4; ++i) {
      const double dist = nx[i] * cx + ny[i] * cy + c[i];
      if (dist <= -h) return 0.0f;
      if (dist < h) full = false;
    }
    return full ? 1.0f : float(pixelArea(quad, px, py));
  }
};

// Box-filtered, premultiplied copy of part of an image, halved `levels` times.
struct Level {
  std::unique_ptr<std::uint8_t[]> data;
  int w = 0, h = 0;
};

// One halving step in premultiplied 8-bit: 2 taps (½,½) on even sides, 3 taps (¼,½,¼) on odd
// ones, so every source texel is covered.
bool halve(const PremulTexels& src, Level& out) {
  const int w = std::max(1, src.w / 2), h = std::max(1, src.h / 2);
  auto data = tryAlloc<std::uint8_t>(std::size_t(w) * h * 4);
  if (!data) return false;
  auto taps = [](int size, int i, int* idx, float* wt) -> int {
    if (size == 1) return idx[0] = 0, wt[0] = 1.0f, 1;
    if (size % 2 == 0) return idx[0] = 2 * i, idx[1] = 2 * i + 1, wt[0] = wt[1] = 0.5f, 2;
    idx[0] = 2 * i, idx[1] = 2 * i + 1, idx[2] = 2 * i + 2;
    wt[0] = 0.25f, wt[1] = 0.5f, wt[2] = 0.25f;
    return 3;
  };
  for (int y = 0; y < h; ++y) {
    int iy[3], ix[3];
    float wy[3], wx[3];
    const int ny = taps(src.h, y, iy, wy);
    for (int x = 0; x < w; ++x) {
      const int nx = taps(src.w, x, ix, wx);
      float acc[4] = {0, 0, 0, 0};
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          float p[4];
          src.fetch(ix[i], iy[j], p);
          for (int c = 0; c < 4; ++c) acc[c] += wx[i] * wy[j] * p[c];
        }
      std::uint8_t* d = data.get() + (std::size_t(y) * w + x) * 4;
      for (int c = 0; c < 4; ++c) d[c] = std::uint8_t(std::min(255.0f, acc[c]) + 0.5f);
    }
  }
  out.data = std::move(data);
  out.w = w, out.h = h;
  return true;
}

}  // namespace

Context2D::Context2D(Surface& target) : target_(&target) {}

void Context2D::save() { stack_.push_back(state_); }

void Context2D::restore() {
  if (stack_.empty()) return;
  state_ = stack_.back();
  stack_.pop_back();
}

void Context2D::setTransform(double a, double b, double c, double d, double e, double f) {
  if (!allFinite({a, b, c, d, e, f})) return;
  state_.transform = {a, b, c, d, e, f};
}

void Context2D::resetTransform() { state_.transform = {}; }

void Context2D::transform(double a, double b, double c, double d, double e, double f) {
  if (!allFinite({a, b, c, d, e, f})) return;
  state_.transform = multiply(state_.transform, {a, b, c, d, e, f});
}

void Context2D::translate(double x, double y) { transform(1, 0, 0, 1, x, y); }
void Context2D::scale(double x, double y) { transform(x, 0, 0, y, 0, 0); }
void Context2D::rotate(double r) {
  if (!std::isfinite(r)) return;
  transform(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0);
}

void Context2D::setGlobalAlpha(double alpha) {
  if (alpha >= 0.0 && alpha <= 1.0) state_.alpha = alpha;
}

void Context2D::setGlobalCompositeOperation(std::string_view name) {
  if (auto op = parseCompositeOp(name)) state_.op = *op;
}

void Context2D::setImageSmoothingQuality(std::string_view q) {
  if (q == "low") state_.quality = SmoothingQuality::Low;
  else if (q == "medium") state_.quality = SmoothingQuality::Medium;
  else if (q == "high") state_.quality = SmoothingQuality::High;
}

std::string_view Context2D::imageSmoothingQuality() const {
  switch (state_.quality) {
    case SmoothingQuality::Low: return "low";
    case SmoothingQuality::Medium: return "medium";
    default: return "high";
  }
}

namespace {

Context2D::Image imageOf(const Surface& s) {
  return {s.bandData(), kBandShift, std::size_t(s.width()) * 4, s.width(), s.height()};
}

}  // namespace

Status Context2D::drawImage(const Surface& image, double dx, double dy) {
  return drawImage(image, 0, 0, image.width(), image.height(), dx, dy, image.width(), image.height());
}
Status Context2D::drawImage(const Surface& image, double dx, double dy, double dw, double dh) {
  return drawImage(image, 0, 0, image.width(), image.height(), dx, dy, dw, dh);
}
Status Context2D::drawImage(const Surface& image, double sx, double sy, double sw, double sh, double dx,
                            double dy, double dw, double dh) {
  // Hold our own reference: when drawing a surface onto itself, the writes below copy the
  // bands they touch and the snapshot keeps reading the old pixels.
  const Surface snapshot = image;
  return draw(imageOf(snapshot), sx, sy, sw, sh, dx, dy, dw, dh);
}

Status Context2D::drawImage(const PixelView& image, double dx, double dy) {
  return drawImage(image, 0, 0, image.width, image.height, dx, dy, image.width, image.height);
}
Status Context2D::drawImage(const PixelView& image, double dx, double dy, double dw, double dh) {
  return drawImage(image, 0, 0, image.width, image.height, dx, dy, dw, dh);
}
Status Context2D::drawImage(const PixelView& image, double sx, double sy, double sw, double sh, double dx,
                            double dy, double dw, double dh) {
  if (image.data == nullptr || image.width <= 0 || image.height <= 0) return {};
  const std::uint8_t* base = image.data;
  const std::size_t stride = image.stride != 0 ? image.stride : std::size_t(image.width) * 4;
  return draw({&base, 30, stride, image.width, image.height}, sx, sy, sw, sh, dx, dy, dw, dh);
}

namespace {

// Each row's pixel span [lo, hi] and its fully covered part [fullLo, fullHi].
struct RowSpan {
  int lo, hi, fullLo, fullHi;
};

struct ImagePlan {
  bool draws = false;      // false: the draw changes nothing
  int writeY0 = 0, writeY1 = 0;  // the rows it changes
  Context2D::Image img{};
  const CoverageMask* clip = nullptr;
  bool whole = false, aa = false, integral = false;
  float alpha = 1;
  int y0 = 0, y1 = 0, rx0 = 0, rx1 = 0;  // rows and (without anti-aliasing) columns inside the draw
  int ox = 0, oy = 0;                    // integral: source pixel = device pixel + (ox, oy)
  Filter filter = Filter::Nearest;
  int levels = 0;
  Bounds bounds{};
  Affine map{};
  std::array<Pt, 4> quad{};
  std::unique_ptr<const std::uint8_t*[]> rowTable;
  Level mip;
  struct Buffers {
    Span span;  // bicubic samples
    std::uint32_t k[kChunk];
    alignas(16) std::uint8_t premul[kChunk * 4];
  };
  std::unique_ptr<Buffers> buf;
  std::unique_ptr<BicubicCache> bicubic;  // bicubic draws that neither rotate nor skew
  std::unique_ptr<RowSpan[]> spans;
  int stripLo = 0, stripHi = -1;
  std::uint32_t alphaK = 65536;
};

// What an image draw reads from its context.
struct ImageSetup {
  Matrix transform;
  float alpha;
  CompositeOp op;
  bool smoothing;
  SmoothingQuality quality;
  const CoverageMask* clip;  // null: unclipped
};

// Works out an image draw onto `dst` and makes its scratch; changes no pixel. `plan` draws
// nothing when there is nothing to draw.
Status planImage(const Context2D::Image& img, const Surface& dst, const ImageSetup& setup, double sx, double sy,
                 double sw, double sh, double dx, double dy, double dw, double dh, ImagePlan& plan) {
  const CoverageMask* clip = setup.clip;
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return {};
  // Negative sizes describe the same rectangle from its other corner.
  if (sw < 0) sx += sw, sw = -sw;
  if (sh < 0) sy += sh, sh = -sh;
  if (dw < 0) dx += dw, dw = -dw;
  if (dh < 0) dy += dh, dh = -dh;
  // Clip the source rectangle to the image and the destination in proportion.
  {
    const double kx = dw / sw, ky = dh / sh;
    const double x0 = std::max(sx, 0.0), x1 = std::min(sx + sw, double(img.width));
    const double y0 = std::max(sy, 0.0), y1 = std::min(sy + sh, double(img.height));
    if (x0 >= x1 || y0 >= y1) return {};
    dx += (x0 - sx) * kx, dw = (x1 - x0) * kx;
    dy += (y0 - sy) * ky, dh = (y1 - y0) * ky;
    sx = x0, sw = x1 - x0, sy = y0, sh = y1 - y0;
  }
  const Matrix& t = setup.transform;
  const double det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return {};

  const int W = dst.width(), H = dst.height();
  const bool whole = affectsWholeCanvas(setup.op);
  plan.img = img;
  plan.clip = clip;
  plan.whole = whole;
  plan.alpha = setup.alpha;

  // Device → image: undo the transform, then map the destination rectangle onto the source one.
  const double ia = t.d / det, ib = -t.b / det, ic = -t.c / det, id = t.a / det;
  const double ie = -(ia * t.e + ic * t.f), iff = -(ib * t.e + id * t.f);
  const double kx = sw / dw, ky = sh / dh;
  const Affine m{kx * ia, kx * ic, kx * (ie - dx) + sx, ky * ib, ky * id, ky * (iff - dy) + sy};

  auto dev = [&](double x, double y) { return Pt{t.a * x + t.c * y + t.e, t.b * x + t.d * y + t.f}; };
  const std::array<Pt, 4> quad{dev(dx, dy), dev(dx + dw, dy), dev(dx + dw, dy + dh), dev(dx, dy + dh)};
  double minX = quad[0].x, maxX = minX, minY = quad[0].y, maxY = minY;
  for (const Pt& p : quad) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  // A destination whose corners a double can barely hold (their differences would overflow), or
  // one so small that a device pixel spans more than 1e200 texels, shows nothing; NaN fails too.
  const double reach = std::max({std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)});
  const double texelsPerPixel = std::max({std::fabs(m.m00), std::fabs(m.m01), std::fabs(m.m02), std::fabs(m.m10),
                                          std::fabs(m.m11), std::fabs(m.m12)});
  if (!(reach <= 1e300) || !(texelsPerPixel <= 1e200)) {
    if (!whole) return {};
    // A whole-canvas operation still clears what it does not cover: everything.
    plan.draws = true, plan.writeY0 = 0, plan.writeY1 = H;
    return {};
  }

  // Axis-aligned rectangles at least a device pixel across are filled without anti-aliasing.
  const bool axisAligned = (t.b == 0 && t.c == 0) || (t.a == 0 && t.d == 0);
  const bool aa = !axisAligned || maxX - minX < 1.0 || maxY - minY < 1.0;
  plan.aa = aa;
  plan.quad = quad;

  int y0, y1;
  if (aa) {
    y0 = clampToInt(std::floor(minY), 0, H), y1 = clampToInt(std::ceil(maxY), 0, H);
  } else {
    y0 = clampToInt(std::floor(minY + 0.5), 0, H), y1 = clampToInt(std::floor(maxY + 0.5), 0, H);
  }
  if (clip) y0 = std::max(y0, clip->rect.y), y1 = std::min(y1, clip->rect.y + clip->rect.height);
  const int rx0 = aa ? 0 : clampToInt(std::floor(minX + 0.5), 0, W);
  const int rx1 = aa ? W : clampToInt(std::floor(maxX + 0.5), 0, W);
  if (y0 >= y1 || rx0 >= rx1) {
    if (!whole) return {};
    plan.draws = true, plan.writeY0 = 0, plan.writeY1 = H;  // clears every row
    return {};
  }
  plan.draws = true;
  plan.writeY0 = whole ? 0 : y0, plan.writeY1 = whole ? H : y1;
  plan.y0 = y0, plan.y1 = y1, plan.rx0 = rx0, plan.rx1 = rx1;

  // Unscaled, unrotated and landing on whole pixels: composite the source rows directly. The
  // destination overlaps the canvas here, so the offsets are small.
  plan.integral = [&] {
    if (aa || clip || t.a != 1 || t.d != 1 || t.b != 0 || t.c != 0 || sw != dw || sh != dh) return false;
    const double ox = m.m02, oy = m.m12;  // source x = device x + ox
    return ox == std::floor(ox) && oy == std::floor(oy) && sx == std::floor(sx) && sy == std::floor(sy) &&
           sw == std::floor(sw) && sh == std::floor(sh) && std::fabs(ox) < 1e9 && std::fabs(oy) < 1e9;
  }();
  if (plan.integral) {
    plan.ox = int(m.m02), plan.oy = int(m.m12);
    return {};
  }

  // Choose the filter; shrinking with "medium"/"high" samples a box-filtered level.
  Filter filter = Filter::Nearest;
  int levels = 0;
  if (setup.smoothing) {
    filter = Filter::Bilinear;
    // Source texels per device pixel along each device axis.
    const double stepX = std::hypot(m.m00, m.m10), stepY = std::hypot(m.m01, m.m11);
    const double shrink = std::max(stepX, stepY);
    if (setup.quality != SmoothingQuality::Low && shrink > 1.0) {
      // Halving stops at a single texel, which no image reaches after 31 steps.
      levels = clampToInt(std::floor(std::log2(shrink)), 0, 31);
    } else if (setup.quality == SmoothingQuality::High && shrink <= 1.0) {
      filter = Filter::Bicubic;
    }
  }
  Bounds bounds = boundsFor(sx, sy, sw, sh, img.width, img.height);
  plan.rowTable = tryAlloc<const std::uint8_t*>(std::size_t(img.height));
  if (!plan.rowTable) return Status::failure(kNoMemoryForImage);
  for (int y = 0; y < img.height; ++y) plan.rowTable[y] = img.row(y);
  const StraightTexels straight{plan.rowTable.get()};
  Affine map = m;
  if (levels > 0) {
    // Levels of the source rectangle's texels only.
    const int bx0 = bounds.x0, by0 = bounds.y0, bw = bounds.x1 - bx0 + 1, bh = bounds.y1 - by0 + 1;
    Level cur;
    cur.data = tryAlloc<std::uint8_t>(std::size_t(bw) * bh * 4);
    if (!cur.data) return Status::failure("There is not enough memory to draw this image smoothly.");
    cur.w = bw, cur.h = bh;
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) {
        float p[4];
        straight.fetch(bx0 + x, by0 + y, p);
        for (int c = 0; c < 4; ++c) cur.data[(std::size_t(y) * bw + x) * 4 + c] = std::uint8_t(p[c] + 0.5f);
      }
    double fx = 1.0, fy = 1.0;  // level texels per source texel
    for (int l = 0; l < levels && (cur.w > 1 || cur.h > 1); ++l) {
      Level next;
      if (!halve({cur.data.get(), cur.w, cur.h}, next))
        return Status::failure("There is not enough memory to draw this image smoothly.");
      fx = fx * next.w / cur.w, fy = fy * next.h / cur.h;
      cur = std::move(next);
    }
    // Re-express the mapping and bounds in level coordinates.
    map = {m.m00 * fx, m.m01 * fx, (m.m02 - bx0) * fx, m.m10 * fy, m.m11 * fy, (m.m12 - by0) * fy};
    bounds = boundsFor((sx - bx0) * fx, (sy - by0) * fy, sw * fx, sh * fy, cur.w, cur.h);
    plan.mip = std::move(cur);
  }
  plan.filter = filter;
  plan.levels = levels;
  plan.bounds = bounds;
  plan.map = map;

  plan.buf.reset(new (std::nothrow) ImagePlan::Buffers);
  plan.spans = tryAlloc<RowSpan>(std::size_t(y1 - y0));
  if (!plan.buf || !plan.spans) return Status::failure(kNoMemoryForImage);
  if (filter == Filter::Bicubic && map.m01 == 0 && map.m10 == 0) {
    plan.bicubic.reset(new (std::nothrow) BicubicCache);
    if (!plan.bicubic) return Status::failure(kNoMemoryForImage);
  }
  plan.alphaK = std::uint32_t(std::lround(double(plan.alpha) * 65536.0));
  const Edges edges(quad);
  plan.stripLo = W, plan.stripHi = -1;
  for (int y = y0; y < y1; ++y) {
    RowSpan& r = plan.spans[y - y0];
    r = {rx0, rx1 - 1, rx0, rx1 - 1};
    if (aa) {
      edges.range(y, -0.70710678118654752, W, r.lo, r.hi);
      edges.range(y, 0.70710678118654752, W, r.fullLo, r.fullHi);
    }
    if (r.lo <= r.hi) plan.stripLo = std::min(plan.stripLo, r.lo), plan.stripHi = std::max(plan.stripHi, r.hi);
  }
  return {};
}

// Runs a plan on the surface it was made for, whose rows the caller has made writable.
void runImage(Surface& dst, const ImagePlan& plan, CompositeOp op, KernelPath path) {
  const int W = dst.width(), H = dst.height();
  const bool whole = plan.whole;
  const int y0 = plan.y0, y1 = plan.y1;
  if (whole) {
    for (int y = 0; y < H; ++y)
      if (y < y0 || y >= y1) std::memset(dst.writableRow(y), 0, std::size_t(W) * 4);
  }
  if (y0 >= y1) return;
  auto clearOutside = [&](std::uint8_t* row, int lo, int hi) {  // keep [lo, hi)
    if (!whole) return;
    lo = std::clamp(lo, 0, W), hi = std::clamp(hi, lo, W);
    std::memset(row, 0, std::size_t(lo) * 4);
    std::memset(row + std::size_t(hi) * 4, 0, std::size_t(W - hi) * 4);
  };
  const Context2D::Image& img = plan.img;
  const int rx0 = plan.rx0, rx1 = plan.rx1;
  if (plan.integral) {
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* row = dst.writableRow(y);
      compositeStraight(op, img.row(y + plan.oy) + std::size_t(rx0 + plan.ox) * 4, plan.alpha,
                        row + std::size_t(rx0) * 4, rx1 - rx0, path);
      clearOutside(row, rx0, rx1);
    }
    return;
  }

  const CoverageMask* clip = plan.clip;
  const StraightTexels straight{plan.rowTable.get()};
  const PremulTexels mip{plan.mip.data.get(), plan.mip.w, plan.mip.h};
  ImagePlan::Buffers* buf = plan.buf.get();
  auto sample = [&](auto v, int x, int n, int y) {
    using V = decltype(v);
    if (plan.filter == Filter::Bicubic) {
      Span& span = buf->span;
      if (plan.bicubic)
        sampleBicubicAligned(straight, plan.map, plan.bounds, x, n, y, *plan.bicubic, span);
      else
        sampleBicubic(straight, plan.map, plan.bounds, x, n, y, span);
      for (int i = 0; i < n; ++i) {
        const float k = float(buf->k[i]) * (1.0f / 65536.0f);
        std::uint8_t* q = buf->premul + std::size_t(i) * 4;
        q[0] = std::uint8_t(span.r[i] * k + 0.5f), q[1] = std::uint8_t(span.g[i] * k + 0.5f);
        q[2] = std::uint8_t(span.b[i] * k + 0.5f), q[3] = std::uint8_t(span.a[i] * k + 0.5f);
      }
    } else if (plan.levels > 0) {
      sampleRow8<V>(mip, plan.filter, plan.map, plan.bounds, x, n, y, buf->k, buf->premul);
    } else {
      sampleRow8<V>(straight, plan.filter, plan.map, plan.bounds, x, n, y, buf->k, buf->premul);
    }
  };

  for (int y = y0; y < y1; ++y) {
    const RowSpan& r = plan.spans[y - y0];
    clearOutside(dst.writableRow(y), r.lo, r.hi + 1);
  }
  const Edges edges(plan.quad);
  const float alpha = plan.alpha;
  // Vertical strips kChunk pixels wide, top to bottom: a transformed draw then reads a small
  // region of the source over and over instead of sweeping across it once per row.
  for (int sx0 = plan.stripLo; sx0 <= plan.stripHi; sx0 += kChunk) {
    for (int y = y0; y < y1; ++y) {
      const RowSpan& r = plan.spans[y - y0];
      const int x = std::max(r.lo, sx0), n = std::min(r.hi, sx0 + kChunk - 1) + 1 - x;
      if (n <= 0) continue;
      std::fill(buf->k, buf->k + n, plan.alphaK);
      if (plan.aa) {
        // Only pixels outside the fully covered part need their coverage.
        auto edge = [&](int from, int to) {
          for (int i = std::max(from, 0); i < std::min(to, n); ++i)
            buf->k[i] = std::uint32_t(std::lround(double(alpha) * edges.coverage(x + i, y) * 65536.0));
        };
        if (r.fullLo > r.fullHi) {
          edge(0, n);
        } else {
          edge(0, r.fullLo - x);
          edge(r.fullHi + 1 - x, n);
        }
      }
      if (clip) {
        for (int i = 0; i < n; ++i) buf->k[i] = std::uint32_t((std::uint64_t(buf->k[i]) * clip->at(x + i, y) + 127) / 255);
      }
      if (path != KernelPath::Scalar)
        sample(simd::SimdU16x8{}, x, n, y);
      else
        sample(simd::ScalarU16x8{}, x, n, y);
      compositePremul(op, buf->premul, dst.writableRow(y) + std::size_t(x) * 4, n, path);
    }
  }
}

}  // namespace

Status Context2D::draw(const Image& img, double sx, double sy, double sw, double sh, double dx, double dy,
                       double dw, double dh) {
  if (!allFinite({sx, sy, sw, sh, dx, dy, dw, dh})) return {};
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return {};
  Surface& dst = *target_;
  const int W = dst.width(), H = dst.height();
  // A whole-canvas operation inside a clip draws unclipped, then keeps the old pixels outside the
  // clip and blends them back where it is partial.
  const bool clipAfter = state_.clip && affectsWholeCanvas(state_.op);
  ImagePlan plan;
  const ImageSetup setup{state_.transform, float(state_.alpha), state_.op, state_.smoothing, state_.quality,
                         clipAfter ? nullptr : state_.clip.get()};
  if (Status s = planImage(img, dst, setup, sx, sy, sw, sh, dx, dy, dw, dh, plan); !s.ok()) return s;

  // The shadow, made in full before anything changes: the draw alone on a transparent layer
  // placed at the shadow's offset; its alpha, blurred, is the shadow.
  Buffer<float> shadow;
  IntRect shadowArea;
  const Matrix& t = state_.transform;
  if (shadowVisible() && t.invertible()) {
    const double sigma = state_.shadowBlur / 2;
    const int margin = shadowBlurMargin(sigma);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Vec2& p : {t.map(dx, dy), t.map(dx + dw, dy), t.map(dx, dy + dh), t.map(dx + dw, dy + dh)}) {
      minX = std::min(minX, p.x + state_.shadowX), maxX = std::max(maxX, p.x + state_.shadowX);
      minY = std::min(minY, p.y + state_.shadowY), maxY = std::max(maxY, p.y + state_.shadowY);
    }
    const IntRect region = clipRect();
    const IntRect box{region.x - margin, region.y - margin, region.width + 2 * margin, region.height + 2 * margin};
    // Clamped to the box, so what becomes an int is small however far off the draw lies; NaN
    // fails the comparison below.
    const double bx0 = std::max(std::floor(minX) - margin, double(box.x));
    const double by0 = std::max(std::floor(minY) - margin, double(box.y));
    const double bx1 = std::min(std::ceil(maxX) + margin, double(box.x + box.width));
    const double by1 = std::min(std::ceil(maxY) + margin, double(box.y + box.height));
    if (bx0 < bx1 && by0 < by1 && !hasNoArea(region)) {
      shadowArea = {int(bx0), int(by0), int(bx1 - bx0), int(by1 - by0)};
      auto layer = Surface::make(shadowArea.width, shadowArea.height);
      if (!layer.ok()) return Status::failure(layer.error());
      Context2D sub(layer.value());
      sub.setKernelPath(path_);
      sub.state_.smoothing = state_.smoothing;
      sub.state_.quality = state_.quality;
      sub.state_.transform = {t.a, t.b, t.c, t.d, t.e + state_.shadowX - shadowArea.x,
                              t.f + state_.shadowY - shadowArea.y};
      if (Status s = sub.drawUnshadowed(img, sx, sy, sw, sh, dx, dy, dw, dh, false); !s.ok()) return s;
      if (!shadow.resize(std::size_t(shadowArea.width) * std::size_t(shadowArea.height)))
        return Status::failure("There is not enough memory to draw this shadow.");
      for (int y = 0; y < shadowArea.height; ++y) {
        const std::uint8_t* p = layer.value().row(y);
        float* out = shadow.data() + std::size_t(y) * std::size_t(shadowArea.width);
        for (int x = 0; x < shadowArea.width; ++x) out[x] = p[x * 4 + 3] * (1.0f / 255.0f);
      }
      if (Status s = kindra::shadowBlur(shadow.data(), shadowArea.width, shadowArea.height, sigma); !s.ok()) return s;
    }
  }

  // The old pixels a clipped whole-canvas draw blends back, in a surface of their own made now.
  std::optional<Surface> before;
  Buffer<std::uint8_t> coverage;
  if (clipAfter) {
    auto made = Surface::make(W, H);
    if (!made.ok()) return Status::failure(made.error());
    before = std::move(made).value();
    if (!coverage.resize(std::size_t(W))) return Status::failure(kNoMemoryForImage);
    if (Status s = before->beginWrite(0, H); !s.ok()) return s;
  }
  if (plan.draws)
    if (Status s = dst.beginWrite(plan.writeY0, plan.writeY1); !s.ok()) return s;
  // From here on nothing fails once the shadow is in.
  if (!hasNoArea(shadowArea))
    if (Status s = compositeShadow(shadow.data(), shadowArea); !s.ok()) return s;
  if (!plan.draws) return {};
  if (clipAfter)
    for (int y = 0; y < H; ++y) std::memcpy(before->writableRow(y), dst.row(y), std::size_t(W) * 4);
  runImage(dst, plan, state_.op, path_);
  if (clipAfter) {
    const CoverageMask& clip = *state_.clip;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) coverage[x] = clip.at(x, y);
      blendByCoverage(before->row(y), dst.writableRow(y), coverage.data(), W);
    }
  }
  return {};
}

Status Context2D::drawUnshadowed(const Image& img, double sx, double sy, double sw, double sh, double dx,
                                 double dy, double dw, double dh, bool applyClip) {
  ImagePlan plan;
  const ImageSetup setup{state_.transform, float(state_.alpha), state_.op, state_.smoothing, state_.quality,
                         applyClip ? state_.clip.get() : nullptr};
  if (Status s = planImage(img, *target_, setup, sx, sy, sw, sh, dx, dy, dw, dh, plan); !s.ok()) return s;
  if (!plan.draws) return {};
  if (Status s = target_->beginWrite(plan.writeY0, plan.writeY1); !s.ok()) return s;
  runImage(*target_, plan, state_.op, path_);
  return {};
}

}  // namespace kindra
