#include "base/chamfer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kindra {

namespace {

constexpr double kDiagonal = 1.4142;
constexpr float kFar = 1e9f;

// The diagonal step is taken in double and the sum stored as float, as for any float plane.
inline float diag(float v) { return float(double(v) + kDiagonal); }

// Each pass splits into the part that reads the finished neighbouring row (independent per
// pixel, so it vectorises) and the scan along the row (a chain of min(t, previous + 1)). Both
// take minima over the same sums as the pixel-by-pixel order, and min is exact, so the result
// is the same. Outside pixels hold 0 throughout: every candidate is ≥ 0, so min keeps them at 0.
void fromRow(float* cur, const float* other, int w) {
  cur[0] = std::min(cur[0], other[0] + 1.0f);
  if (w > 1) cur[0] = std::min(cur[0], diag(other[1]));
  for (int x = 1; x < w - 1; ++x) {
    const float v = std::min(other[x] + 1.0f, std::min(diag(other[x - 1]), diag(other[x + 1])));
    cur[x] = std::min(cur[x], v);
  }
  if (w > 1) cur[w - 1] = std::min(cur[w - 1], std::min(other[w - 1] + 1.0f, diag(other[w - 2])));
}

// The scan along a row: each value becomes min(value, previous + 1, limit), left to right (or
// right to left when Reverse). That is one long chain of dependent operations, so the row is cut
// into segments whose chains run side by side, each starting as if nothing came before it.
// A fix-up then carries each segment's true last value into the next one: it stops at the
// first value the carry no longer lowers, because from there on both chains see the same
// inputs and agree. The values are exactly those of the plain left-to-right chain.
template <bool Reverse>
void scanRow(float* row, int w, float limit) {
  auto at = [row, w](int i) -> float& { return row[Reverse ? w - 1 - i : i]; };
  constexpr int kSegments = 8;
  if (w < 16 * kSegments) {
    float v = at(0) = std::min(at(0), limit);
    for (int i = 1; i < w; ++i) at(i) = v = std::min(std::min(at(i), v + 1.0f), limit);
    return;
  }
  const int len = (w + kSegments - 1) / kSegments;
  const int lastLen = w - (kSegments - 1) * len;
  float v[kSegments];
  for (int s = 0; s < kSegments; ++s) v[s] = at(s * len) = std::min(at(s * len), limit);
  for (int i = 1; i < len; ++i) {
    const int segments = i < lastLen ? kSegments : kSegments - 1;
    for (int s = 0; s < segments; ++s) {
      float& r = at(s * len + i);
      v[s] = r = std::min(std::min(r, v[s] + 1.0f), limit);
    }
  }
  for (int s = 1; s < kSegments; ++s) {
    float carry = at(s * len - 1);
    for (int i = s * len; i < w; ++i) {
      const float fixed = std::min(std::min(at(i), carry + 1.0f), limit);
      if (fixed == at(i)) break;
      at(i) = carry = fixed;
    }
  }
}

}  // namespace

Result<FloatPlane> chamfer(std::span<const std::uint8_t> alpha, int w, int h, double cap, bool border) {
  FloatPlane d;
  if (Status s = chamfer(alpha, w, h, cap, border, d); !s.ok()) return s;
  return d;
}

Status chamfer(std::span<const std::uint8_t> alpha, int w, int h, double cap, bool border, FloatPlane& d) {
  if (w < 1 || h < 1 || alpha.size() < std::size_t(w) * std::size_t(h))
    return Status::failure("The distance map needs " + std::to_string(w) + " × " + std::to_string(h) +
                           " alpha values.");
  if (d.w != w || d.h != h || !d.data) {
    auto made = FloatPlane::make(w, h, false);  // the forward pass writes every value
    if (!made.ok()) return Status::failure(made.error());
    d = std::move(made).value();
  }
  const float limit = cap > 0 ? float(std::min(cap, 1e30)) : 0.0f;

  // Forward: top to bottom, left to right.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* a = alpha.data() + std::size_t(y) * w;
    float* row = d.row(y);
    const bool edgeRow = border && (y == 0 || y == h - 1);
    for (int x = 0; x < w; ++x) row[x] = a[x] >= 128 ? (edgeRow ? 1.0f : kFar) : 0.0f;
    if (border && row[0] > 1.0f) row[0] = 1.0f;
    if (border && row[w - 1] > 1.0f) row[w - 1] = 1.0f;
    if (y > 0) fromRow(row, d.row(y - 1), w);
    scanRow<false>(row, w, std::numeric_limits<float>::infinity());
  }
  // Backward: bottom to top, right to left, then the cap.
  for (int y = h - 1; y >= 0; --y) {
    float* row = d.row(y);
    if (y < h - 1) fromRow(row, d.row(y + 1), w);
    scanRow<true>(row, w, limit);
  }
  return {};
}

}  // namespace kindra
