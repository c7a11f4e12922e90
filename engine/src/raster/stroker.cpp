#include "raster/stroker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kindra {
namespace {

constexpr double kPi = std::numbers::pi;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// Angle step for arcs of radius r flattened within tol.
double arcStep(double r, double tol) {
  if (tol >= r) return kPi / 2;
  return std::max(2 * std::acos(1 - tol / r), 1e-3);
}

// Points of the arc around c from direction u (a unit vector) through `sweep` radians in the
// rotation sense that takes u towards v = u rotated by +90°, strictly between its ends.
void arcBetween(Point c, Point u, Point v, double r, double sweep, double tol, std::vector<Point>& out) {
  const int n = int(std::ceil(std::fabs(sweep) / arcStep(r, tol)));
  for (int i = 1; i < n; ++i) {
    const double a = sweep * i / n;
    out.push_back(c + (u * std::cos(a) + v * std::sin(a)) * r);
  }
}

struct Segment {
  Point d;    // unit direction
  Point n;    // unit normal, d rotated +90°
  double len;
};

class ContourStroker {
 public:
  ContourStroker(const LineStyle& s, double tol, Polylines& out) : style_(s), tol_(tol), out_(out), hw_(s.width / 2) {}

  void stroke(const Point* p, std::size_t count, bool closed) {
    pts_.clear();
    for (std::size_t i = 0; i < count; ++i)
      if (pts_.empty() || !(p[i] == pts_.back())) pts_.push_back(p[i]);
    if (closed && pts_.size() > 1 && pts_.front() == pts_.back()) pts_.pop_back();
    const std::size_t n = pts_.size();
    if (n < 2) return;  // no length: a canvas draws nothing
    const std::size_t segCount = closed ? n : n - 1;
    segs_.resize(segCount);
    for (std::size_t i = 0; i < segCount; ++i) {
      const Point v = pts_[(i + 1) % n] - pts_[i];
      const double len = std::hypot(v.x, v.y);
      const Point d = v * (1 / len);
      segs_[i] = {d, {-d.y, d.x}, len};
    }
    // Joins: at vertex v between segments v − 1 and v.
    const std::size_t joinFirst = closed ? 0 : 1, joinEnd = closed ? n : n - 1;
    joins_.assign(n, {});
    for (std::size_t v = joinFirst; v < joinEnd; ++v) {
      const Segment& a = segs_[(v + segCount - 1) % segCount];
      const Segment& b = segs_[v];
      Join& j = joins_[v];
      j.active = true;
      j.cross = cross(a.d, b.d);
      j.dot = dot(a.d, b.d);
      j.side = j.cross > 0 ? 1 : -1;  // +1: the +n side is the inner one
      j.straight = std::fabs(j.cross) <= 1e-12 && j.dot > 0;
      j.inset = j.straight ? 0.0 : j.dot > -1 + 1e-12 ? hw_ * std::fabs(j.cross) / (1 + j.dot) : INFINITY;
    }
    // The inner offsets may meet at their crossing when each segment has room for the insets
    // of both its ends on that side.
    for (std::size_t v = joinFirst; v < joinEnd; ++v) {
      Join& j = joins_[v];
      if (j.straight) continue;
      const std::size_t prev = (v + n - 1) % n, next = (v + 1) % n;
      const double before = segs_[(v + segCount - 1) % segCount].len -
                            (joins_[prev].active && joins_[prev].side == j.side ? joins_[prev].inset : 0.0);
      const double after = segs_[v].len - (joins_[next].active && joins_[next].side == j.side ? joins_[next].inset : 0.0);
      j.meets = j.inset <= before && j.inset <= after;
    }

    left_.clear(), right_.clear();
    if (!closed) {
      left_.push_back(pts_[0] + segs_[0].n * hw_);
      right_.push_back(pts_[0] - segs_[0].n * hw_);
    }
    for (std::size_t v = joinFirst; v < joinEnd; ++v) join(v, segCount);
    if (closed) {
      emit(left_, false);
      emit(right_, true);
      return;
    }
    const Segment& last = segs_[segCount - 1];
    const Point end = pts_[n - 1];
    left_.push_back(end + last.n * hw_);
    right_.push_back(end - last.n * hw_);
    // One polygon: left forward, end cap, right back, start cap.
    std::vector<Point>& poly = left_;
    cap(end, last.d, last.n, poly);
    for (std::size_t i = right_.size(); i-- > 0;) poly.push_back(right_[i]);
    cap(pts_[0], segs_[0].d * -1, segs_[0].n * -1, poly);
    emit(poly, false);
  }

 private:
  struct Join {
    bool active = false, straight = false, meets = false;
    int side = 1;
    double cross = 0, dot = 1, inset = 0;
  };

  void emit(const std::vector<Point>& poly, bool reversed) {
    const std::size_t begin = out_.points.size();
    if (reversed) out_.points.insert(out_.points.end(), poly.rbegin(), poly.rend());
    else out_.points.insert(out_.points.end(), poly.begin(), poly.end());
    out_.contours.push_back({begin, out_.points.size(), true});
  }

  // Cap at p for a line arriving in direction d, from p + n·hw to p − n·hw.
  void cap(Point p, Point d, Point n, std::vector<Point>& poly) {
    if (style_.cap == LineCap::Square) {
      poly.push_back(p + n * hw_ + d * hw_);
      poly.push_back(p - n * hw_ + d * hw_);
    } else if (style_.cap == LineCap::Round) {
      arcBetween(p, n, d, hw_, kPi, tol_, poly);
    }
  }

  void join(std::size_t v, std::size_t segCount) {
    const Join& j = joins_[v];
    const Segment& a = segs_[(v + segCount - 1) % segCount];
    const Segment& b = segs_[v];
    const Point p = pts_[v];
    if (j.straight) {
      left_.push_back(p + a.n * hw_);
      right_.push_back(p - a.n * hw_);
      return;
    }
    // The inner side: s = j.side (in units of n); the outer side: o = −s.
    std::vector<Point>& inner = j.side > 0 ? left_ : right_;
    std::vector<Point>& outer = j.side > 0 ? right_ : left_;
    const double s = j.side, o = -s;
    if (j.meets) {
      inner.push_back(p + (a.n + b.n) * (s * hw_ / (1 + j.dot)));
    } else {
      inner.push_back(p + a.n * (s * hw_));
      inner.push_back(p);
      inner.push_back(p + b.n * (s * hw_));
    }
    outer.push_back(p + a.n * (o * hw_));
    switch (style_.join) {
      case LineJoin::Miter:
        // Miter length over half the width is 1 / cos(θ/2) = √(2 / (1 + cos θ)).
        if (j.dot > -1 + 1e-12 && 2 / (1 + j.dot) <= style_.miterLimit * style_.miterLimit)
          outer.push_back(p + (a.n + b.n) * (o * hw_ / (1 + j.dot)));
        break;
      case LineJoin::Round: {
        // From o·a.n to o·b.n the short way: the normals turn the way the path does.
        const Point u = a.n * o;
        const double turn = std::atan2(j.cross, j.dot);  // signed turning angle
        arcBetween(p, u, Point{-u.y, u.x}, hw_, turn, tol_, outer);
        break;
      }
      case LineJoin::Bevel: break;
    }
    outer.push_back(p + b.n * (o * hw_));
  }

  const LineStyle& style_;
  double tol_;
  Polylines& out_;
  double hw_;
  std::vector<Point> pts_, left_, right_;
  std::vector<Segment> segs_;
  std::vector<Join> joins_;
};

}  // namespace

void dashPolylines(const Polylines& in, const std::vector<double>& dash, double offset, Polylines& out) {
  double total = 0;
  for (double d : dash) total += d;
  if (dash.empty() || !(total > 0) || !std::isfinite(total)) {
    const std::size_t base = out.points.size();
    out.points.insert(out.points.end(), in.points.begin(), in.points.end());
    for (auto c : in.contours) out.contours.push_back({c.begin + base, c.end + base, c.closed});
    return;
  }
  double phase = std::isfinite(offset) ? std::fmod(offset, total) : 0.0;
  if (phase < 0) phase += total;
  for (const auto& c : in.contours) {
    // Where in the pattern the subpath starts.
    std::size_t k = 0;
    double left = dash[0], skip = phase;
    while (skip >= left) {
      skip -= left;
      k = (k + 1) % dash.size();
      left = dash[k];
    }
    left -= skip;
    bool on = k % 2 == 0;
    std::size_t begin = out.points.size();
    auto finishDash = [&] {
      if (out.points.size() - begin >= 2) out.contours.push_back({begin, out.points.size(), false});
      else out.points.resize(begin);
      begin = out.points.size();
    };
    const std::size_t n = c.end - c.begin;
    const std::size_t segCount = c.closed ? n : n - 1;
    if (on) out.points.push_back(in.points[c.begin]);
    for (std::size_t i = 0; i < segCount; ++i) {
      const Point a = in.points[c.begin + i], b = in.points[c.begin + (i + 1) % n];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      double at = 0;  // distance along this segment
      while (len - at > left) {
        at += left;
        const double t = at / len;
        const Point q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        if (on) {
          out.points.push_back(q);
          finishDash();
        } else {
          out.points.push_back(q);
        }
        on = !on;
        k = (k + 1) % dash.size();
        left = dash[k];
      }
      left -= len - at;
      if (on) out.points.push_back(b);
    }
    if (on) finishDash();
  }
}

void strokeOutline(const Polylines& lines, const LineStyle& style, double tolerance, Polylines& out) {
  if (!(style.width > 0)) return;
  ContourStroker s(style, tolerance, out);
  for (const auto& c : lines.contours) s.stroke(lines.points.data() + c.begin, c.end - c.begin, c.closed);
}

}  // namespace kindra
