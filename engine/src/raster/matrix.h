#pragma once
// The 2D affine transform of a canvas (its DOMMatrix a…f) and the points it maps (Vec2, a
// point or a vector in device or user pixels; the document model has a Point of its own).
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace kindra {

// Whether every value is finite: the canvas ignores calls with an infinite or NaN argument.
inline bool allFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

struct Vec2 {
  double x = 0;
  double y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// x' = a·x + c·y + e, y' = b·x + d·y + f (the canvas's DOMMatrix a…f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const Matrix&, const Matrix&) = default;

  Vec2 map(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  Vec2 map(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
  double determinant() const { return a * d - b * c; }
  bool invertible() const {
    const double det = determinant();
    return det != 0 && std::isfinite(det);
  }
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  // The largest factor by which the transform stretches any length (its larger singular value).
  double maxScale() const {
    const double p = a * a + b * b + c * c + d * d, q = determinant();
    return std::sqrt(0.5 * (p + std::sqrt(std::max(0.0, p * p - 4 * q * q))));
  }
  std::optional<Matrix> inverse() const {
    const double det = determinant();
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return Matrix{ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
  }
};

// m × n: n applied first.
inline Matrix multiply(const Matrix& m, const Matrix& n) {
  return {m.a * n.a + m.c * n.b,       m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d,       m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

}  // namespace kindra
