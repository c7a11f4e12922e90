/*
 * Records a path's verbs with their points already mapped through the matrix given at each call,
 * and later flattens them into polylines for filling, stroking and hit testing. Each verb appends
 * its points to points_ in order: Move and Line add one, Quad two, Cubic three and Close none. A
 * curve's start is the previous verb's last point. start_ and needsMove_ track the current
 * subpath, so a draw after a close restarts at that subpath's start. Arcs and ellipses become
 * cubic Béziers when they are added. A failed allocation sets failed_, after which adds are
 * ignored and flatten refuses the path.
 */
#include "raster/path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace kindra {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// This caps how finely flatten splits a single curve.
constexpr int kMaxSegments = 16384;  // per curve, whatever its size

// Formats with %g for the canvas's error messages.
std::string number(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Chromium's treatment of arc angles: the start angle is brought into [0, 2π) and the end angle
// moved with it; then the sweep is a whole turn when the angles are a turn or more apart in the
// arc's direction, and otherwise the angle from start to end in that direction (below a turn).
double sweepOf(double& start, double end, bool anticlockwise) {
  // Example: a clockwise arc from −π/2 to π/2 gives s = 3π/2 and end = 5π/2, so the sweep is π.
  // Clockwise from 0 to 7 gives a whole turn, 2π.
  double s = std::fmod(start, kTwoPi);
  if (s < 0) s += kTwoPi;
  end += s - start;
  start = s;
  if (!anticlockwise && end - start >= kTwoPi) return kTwoPi;
  if (anticlockwise && start - end >= kTwoPi) return -kTwoPi;
  if (!anticlockwise && start > end) return kTwoPi - std::fmod(start - end, kTwoPi);
  if (anticlockwise && start < end) return -(kTwoPi - std::fmod(end - start, kTwoPi));
  return end - start;
}

double length(Vec2 p) { return std::hypot(p.x, p.y); }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }

// n = ceil(√(dd·factor / tolerance)). For example, dd = 100, factor 0.25 and tolerance 0.25 give
// 10 segments. A zero or NaN result gives 1 segment.
int segmentsFor(double secondDifference, double factor, double tolerance) {
  const double n = std::ceil(std::sqrt(secondDifference * factor / tolerance));
  if (!(n >= 1)) return 1;
  return n > kMaxSegments ? kMaxSegments : int(n);
}

}  // namespace

// The members start from their defaults and assignment fills them in.
Path::Path(const Path& other) { *this = other; }

Path& Path::operator=(const Path& other) {
  if (this == &other) return *this;
  clear();
  start_ = other.start_;
  needsMove_ = other.needsMove_;
  // A failed source, or either append running out of memory, marks the copy failed.
  failed_ = other.failed_ || !verbs_.append(other.verbs_.data(), other.verbs_.size()) ||
            !points_.append(other.points_.data(), other.points_.size());
  return *this;
}

// Once failed_ is set, nothing more is recorded, and flatten and addPath refuse the path.
void Path::add(Verb verb, std::initializer_list<Vec2> points) {
  if (failed_) return;
  if (!verbs_.push_back(verb) || !points_.append(points.begin(), points.size())) failed_ = true;
}

// On an empty path, a draw's first point starts a subpath there. After a close, a Move back to
// start_ is added first.
void Path::ensureSubpath(Vec2 p) {
  if (verbs_.empty()) {
    add(Verb::Move, {p});
    start_ = p;
    needsMove_ = false;
  } else if (needsMove_) {
    add(Verb::Move, {start_});
    needsMove_ = false;
  }
}

void Path::moveTo(double x, double y, const Matrix& m) {
  // Non-finite arguments are silently ignored here and in the other drawing calls.
  if (!allFinite({x, y})) return;
  const Vec2 p = m.map(x, y);
  add(Verb::Move, {p});
  start_ = p;
  needsMove_ = false;
}

void Path::lineTo(double x, double y, const Matrix& m) {
  if (!allFinite({x, y})) return;
  const Vec2 p = m.map(x, y);
  ensureSubpath(p);
  add(Verb::Line, {p});
}

void Path::quadraticCurveTo(double cpx, double cpy, double x, double y, const Matrix& m) {
  if (!allFinite({cpx, cpy, x, y})) return;
  const Vec2 c = m.map(cpx, cpy);
  ensureSubpath(c);
  add(Verb::Quad, {c, m.map(x, y)});
}

void Path::bezierCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y,
                         const Matrix& m) {
  if (!allFinite({cp1x, cp1y, cp2x, cp2y, x, y})) return;
  const Vec2 c1 = m.map(cp1x, cp1y);
  ensureSubpath(c1);
  add(Verb::Cubic, {c1, m.map(cp2x, cp2y), m.map(x, y)});
}

void Path::closePath() {
  // A close is ignored on an empty path, after another Close, or while a restart is pending.
  if (verbs_.empty() || verbs_.back() == Verb::Close || needsMove_) return;
  add(Verb::Close, {});
  needsMove_ = true;
}

void Path::rect(double x, double y, double w, double h, const Matrix& m) {
  if (!allFinite({x, y, w, h})) return;
  moveTo(x, y, m);
  // The rectangle is always closed, so the next draw restarts at its mapped corner (x, y).
  for (const Vec2& p : {m.map(x + w, y), m.map(x + w, y + h), m.map(x, y + h)}) add(Verb::Line, {p});
  add(Verb::Close, {});
  needsMove_ = true;
}

Status Path::arc(double x, double y, double radius, double startAngle, double endAngle, bool anticlockwise,
                 const Matrix& m) {
  // Non-finite arguments add nothing but still report success.
  if (!allFinite({x, y, radius, startAngle, endAngle})) return {};
  if (radius < 0) return Status::failure("The radius provided (" + number(radius) + ") is negative.");
  return ellipse(x, y, radius, radius, 0, startAngle, endAngle, anticlockwise, m);
}

Status Path::ellipse(double x, double y, double radiusX, double radiusY, double rotation, double startAngle,
                     double endAngle, bool anticlockwise, const Matrix& m) {
  if (!allFinite({x, y, radiusX, radiusY, rotation, startAngle, endAngle})) return {};
  if (radiusX < 0) return Status::failure("The major-axis radius provided (" + number(radiusX) + ") is negative.");
  if (radiusY < 0) return Status::failure("The minor-axis radius provided (" + number(radiusY) + ") is negative.");
  // sweepOf also normalises startAngle in place.
  const double sweep = sweepOf(startAngle, endAngle, anticlockwise);
  arcPoints({x, y}, radiusX, radiusY, rotation, startAngle, sweep, m);
  return {};
}

void Path::arcPoints(Vec2 c, double rx, double ry, double rotation, double start, double sweep, const Matrix& m) {
  // Unit circle → ellipse → path space.
  const double cr = std::cos(rotation), sr = std::sin(rotation);
  // u maps a unit-circle point (cos θ, sin θ) onto the rotated ellipse and then through m.
  const Matrix u = multiply(m, Matrix{rx * cr, rx * sr, -ry * sr, ry * cr, c.x, c.y});
  const Vec2 first = u.map(std::cos(start), std::sin(start));
  ensureSubpath(first);
  // This joins the current point to the arc's start. On a fresh subpath it is a zero-length line.
  add(Verb::Line, {first});
  if (sweep == 0) return;
  // The sweep is split into pieces of at most 45°; a whole turn gives 8 cubics. Subtracting 1e-9
  // keeps a sweep of exactly π/2 at 2 pieces rather than 3.
  const int n = std::max(1, int(std::ceil(std::fabs(sweep) / (std::numbers::pi / 4) - 1e-9)));
  // The handle length for one piece is 4/3·tan(step/4); a 90° step would give about 0.5523.
  const double step = sweep / n, k = 4.0 / 3.0 * std::tan(step / 4);
  double c0 = std::cos(start), s0 = std::sin(start);
  for (int i = 1; i <= n; ++i) {
    const double t = start + step * i;
    const double c1 = std::cos(t), s1 = std::sin(t);
    // Each control point lies along the tangent at its end of the piece, scaled by k.
    add(Verb::Cubic, {u.map(c0 - k * s0, s0 + k * c0), u.map(c1 + k * s1, s1 - k * c1), u.map(c1, s1)});
    c0 = c1, s0 = s1;
  }
}

Status Path::arcTo(double x1, double y1, double x2, double y2, double radius, const Matrix& m) {
  if (!allFinite({x1, y1, x2, y2, radius})) return {};
  if (radius < 0) return Status::failure("The radius provided (" + number(radius) + ") is negative.");
  // The geometry is worked out in user space, so the current point must be mapped back. A singular
  // matrix adds nothing.
  const auto inv = m.inverse();
  if (!inv || failed_) return {};
  ensureSubpath(m.map(x1, y1));
  if (failed_) return {};
  const Vec2 p0 = inv->map(needsMove_ ? start_ : points_.back());
  const Vec2 p1{x1, y1}, p2{x2, y2};
  const Vec2 a = sub(p0, p1), b = sub(p2, p1);
  const double la = length(a), lb = length(b);
  const double cross = a.x * b.y - a.y * b.x;
  // When the points coincide or are collinear, or the radius is 0, the result is just a line to
  // p1.
  if (la == 0 || lb == 0 || radius == 0 || std::fabs(cross) <= 1e-12 * la * lb) {
    lineTo(x1, y1, m);
    return {};
  }
  // θ: the angle at p1 between the two lines; the tangent points lie r / tan(θ/2) from p1.
  const double cosT = std::clamp((a.x * b.x + a.y * b.y) / (la * lb), -1.0, 1.0);
  const double theta = std::acos(cosT);
  // Example: a right angle (θ = π/2) with r = 10 puts the tangent points 10 from p1 and the centre
  // 10√2 from p1.
  const double dist = radius / std::tan(theta / 2);
  const Vec2 t1{p1.x + a.x / la * dist, p1.y + a.y / la * dist};
  const Vec2 t2{p1.x + b.x / lb * dist, p1.y + b.y / lb * dist};
  // The centre lies along the bisector, r / sin(θ/2) from p1.
  Vec2 bis{a.x / la + b.x / lb, a.y / la + b.y / lb};
  const double lbis = length(bis);
  bis = {bis.x / lbis, bis.y / lbis};
  const double dc = radius / std::sin(theta / 2);
  const Vec2 centre{p1.x + bis.x * dc, p1.y + bis.y * dc};
  const double a0 = std::atan2(t1.y - centre.y, t1.x - centre.x);
  // Travelling p0 → p1 → p2 turns one way; the arc turns the same way through π − θ.
  const double turn = (p1.x - p0.x) * (p2.y - p1.y) - (p1.y - p0.y) * (p2.x - p1.x);
  const double sweep = (turn > 0 ? 1 : -1) * (std::numbers::pi - theta);
  lineTo(t1.x, t1.y, m);
  arcPoints(centre, radius, radius, 0, a0, sweep, m);
  (void)t2;
  return {};
}

void Path::addPath(const Path& other, const Matrix& m) {
  // Appending a path to itself would read buffers while growing them, so a copy is appended
  // instead.
  if (&other == this) {  // appending reads what it grows
    const Path copy = other;
    return addPath(copy, m);
  }
  if (other.verbs_.empty() || failed_) return;
  const std::size_t from = points_.size();
  if (other.failed_ || !verbs_.append(other.verbs_.data(), other.verbs_.size()) ||
      !points_.append(other.points_.data(), other.points_.size())) {
    failed_ = true;
    return;
  }
  // Only the points just appended are mapped through m.
  for (std::size_t i = from; i < points_.size(); ++i) points_[i] = m.map(points_[i]);
  start_ = m.map(other.start_);
  needsMove_ = other.needsMove_;
}

Path Path::transformed(const Matrix& m) const {
  Path out = *this;
  for (Vec2& p : out.points_) p = m.map(p);
  out.start_ = m.map(start_);
  return out;
}

// Appends contours to out. A contour with fewer than two points is discarded. Curves are sampled
// at n evenly spaced values of t, with n taken from their second differences. A closed contour
// does not repeat its first point.
bool Path::flatten(double tolerance, Polylines& out, const Matrix& m) const {
  if (failed_) return false;
  std::size_t begin = out.points.size();
  bool ok = true;
  auto add = [&](Vec2 p) { ok = ok && out.points.push_back(p); };
  auto finish = [&](bool closed) {
    if (out.points.size() - begin >= 2) ok = ok && out.contours.push_back({begin, out.points.size(), closed});
    else out.points.truncate(begin);
    begin = out.points.size();
  };
  std::size_t pi = 0;
  Vec2 last{};
  for (Verb v : verbs_) {
    if (!ok) return false;
    switch (v) {
      case Verb::Move:
        finish(false);
        last = m.map(points_[pi++]);
        add(last);
        break;
      case Verb::Line:
        last = m.map(points_[pi++]);
        add(last);
        break;
      case Verb::Quad: {
        const Vec2 p0 = last, p1 = m.map(points_[pi]), p2 = m.map(points_[pi + 1]);
        pi += 2;
        // This second difference grows with the curve's bend and sets the segment count together
        // with the 0.25 factor.
        const double dd = length({p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y});
        const int n = segmentsFor(dd, 0.25, tolerance);
        for (int i = 1; i < n; ++i) {
          const double t = double(i) / n, s = 1 - t;
          add({s * s * p0.x + 2 * s * t * p1.x + t * t * p2.x, s * s * p0.y + 2 * s * t * p1.y + t * t * p2.y});
        }
        add(p2);
        last = p2;
        break;
      }
      case Verb::Cubic: {
        const Vec2 p0 = last, p1 = m.map(points_[pi]), p2 = m.map(points_[pi + 1]), p3 = m.map(points_[pi + 2]);
        pi += 3;
        // A cubic uses the larger of its two second differences, with the factor 0.75.
        const double dd = std::max(length({p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y}),
                                   length({p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y}));
        const int n = segmentsFor(dd, 0.75, tolerance);
        for (int i = 1; i < n; ++i) {
          const double t = double(i) / n, s = 1 - t;
          const double k0 = s * s * s, k1 = 3 * s * s * t, k2 = 3 * s * t * t, k3 = t * t * t;
          add({k0 * p0.x + k1 * p1.x + k2 * p2.x + k3 * p3.x, k0 * p0.y + k1 * p1.y + k2 * p2.y + k3 * p3.y});
        }
        add(p3);
        last = p3;
        break;
      }
      case Verb::Close:
        finish(true);
        break;
    }
  }
  // This flushes the last, unclosed subpath.
  finish(false);
  return ok;
}

// Flattens through m and counts crossings of a ray running toward +x. Every contour, open ones
// included, is treated as joined back to its start. A point on any edge counts as inside.
bool Path::contains(double x, double y, FillRule rule, const Matrix& m, double tolerance) const {
  if (!allFinite({x, y})) return false;
  Polylines lines;
  if (!flatten(tolerance, lines, m)) return false;
  int winding = 0;
  for (const auto& c : lines.contours) {
    const std::size_t n = c.end - c.begin;
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = lines.points[c.begin + i], b = lines.points[c.begin + (i + 1) % n];
      // On the outline: inside.
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      const double t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
      if (std::hypot(a.x + t * dx - x, a.y + t * dy - y) <= 1e-9 * std::max(1.0, std::fabs(x) + std::fabs(y)))
        return true;
      // The half-open test counts each vertex on the ray once. The sign follows the edge's
      // direction in y.
      if ((a.y <= y) != (b.y <= y)) {
        const double cx = a.x + (y - a.y) * dx / dy;
        if (cx > x) winding += a.y <= y ? 1 : -1;
      }
    }
  }
  // Even-odd tests only the low bit of the winding count.
  return rule == FillRule::NonZero ? winding != 0 : (winding & 1) != 0;
}

}  // namespace kindra
