#include "base/chamfer.h"

#include <algorithm>
#include <cmath>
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

}  // namespace

Result<FloatPlane> chamfer(std::span<const std::uint8_t> alpha, int w, int h, double cap, bool border) {
  if (w < 1 || h < 1 || alpha.size() < std::size_t(w) * std::size_t(h))
    return Status::failure("The distance map needs " + std::to_string(w) + " × " + std::to_string(h) +
                           " alpha values.");
  auto made = FloatPlane::make(w, h);
  if (!made.ok()) return Status::failure(made.error());
  FloatPlane d = std::move(made).value();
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
    float v = row[0];
    for (int x = 1; x < w; ++x) row[x] = v = std::min(row[x], v + 1.0f);
  }
  // Backward: bottom to top, right to left, then the cap.
  for (int y = h - 1; y >= 0; --y) {
    float* row = d.row(y);
    if (y < h - 1) fromRow(row, d.row(y + 1), w);
    float v = row[w - 1] = std::min(row[w - 1], limit);
    for (int x = w - 2; x >= 0; --x) row[x] = v = std::min(std::min(row[x], v + 1.0f), limit);
  }
  return d;
}

}  // namespace kindra
