#include "raster/stroker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "raster/buffer.h"

namespace kindra {
namespace {

constexpr double kPi = std::numbers::pi;

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// Angle step for arcs of radius r flattened within tol.
double arcStep(double r, double tol) {
  if (tol >= r) return kPi / 2;
  return std::max(2 * std::acos(1 - tol / r), 1e-3);
}

// Points of the arc around c from direction u (a unit vector) through `sweep` radians in the
// rotation sense that takes u towards v = u rotated by +90°, strictly between its ends. False
// when memory runs out.
bool arcBetween(Vec2 c, Vec2 u, Vec2 v, double r, double sweep, double tol, Buffer<Vec2>& out) {
  // |sweep| ≤ π and the step is at least 1e-3, so n stays below 3142.
  const int n = int(std::ceil(std::fabs(sweep) / arcStep(r, tol)));
  for (int i = 1; i < n; ++i) {
    const double a = sweep * i / n;
    if (!out.push_back(c + (u * std::cos(a) + v * std::sin(a)) * r)) return false;
  }
  return true;
}

struct Segment {
  Vec2 d;    // unit direction
  Vec2 n;    // unit normal, d rotated +90°
  double len;
};

class ContourStroker {
 public:
  // Round joins and caps are flattened four times finer than curves: they are few, and a
  // polygon inscribed in a small circle loses area quickly.
  ContourStroker(const LineStyle& s, double tol, Polylines& out)
      : style_(s), tol_(tol / 4), out_(out), hw_(s.width / 2) {}

  // False when memory runs out.
  [[nodiscard]] bool stroke(const Vec2* p, std::size_t count, bool closed) {
    pts_.clear();
    for (std::size_t i = 0; i < count; ++i)
      if (pts_.empty() || !(p[i] == pts_.back()))
        if (!pts_.push_back(p[i])) return false;
    if (closed && pts_.size() > 1 && pts_[0] == pts_.back()) pts_.truncate(pts_.size() - 1);
    const std::size_t n = pts_.size();
    if (n < 2) return true;  // no length: a canvas draws nothing
    const std::size_t segCount = closed ? n : n - 1;
    if (!segs_.resize(segCount) || !joins_.assign(n, Join{})) return false;
    ok_ = true;
    for (std::size_t i = 0; i < segCount; ++i) {
      const Vec2 v = pts_[(i + 1) % n] - pts_[i];
      const double len = std::hypot(v.x, v.y);
      const Vec2 d = v * (1 / len);
      segs_[i] = {d, {-d.y, d.x}, len};
    }
    // Joins: at vertex v between segments v − 1 and v.
    const std::size_t joinFirst = closed ? 0 : 1, joinEnd = closed ? n : n - 1;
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
      put(left_, pts_[0] + segs_[0].n * hw_);
      put(right_, pts_[0] - segs_[0].n * hw_);
    }
    for (std::size_t v = joinFirst; v < joinEnd; ++v) join(v, segCount);
    if (closed) {
      emit(left_, false);
      emit(right_, true);
      return ok_;
    }
    const Segment& last = segs_[segCount - 1];
    const Vec2 end = pts_[n - 1];
    put(left_, end + last.n * hw_);
    put(right_, end - last.n * hw_);
    // One polygon: left forward, end cap, right back, start cap.
    Buffer<Vec2>& poly = left_;
    cap(end, last.d, last.n, poly);
    for (std::size_t i = right_.size(); i-- > 0;) put(poly, right_[i]);
    cap(pts_[0], segs_[0].d * -1, segs_[0].n * -1, poly);
    emit(poly, false);
    return ok_;
  }

 private:
  struct Join {
    bool active = false, straight = false, meets = false;
    int side = 1;
    double cross = 0, dot = 1, inset = 0;
  };

  // Appends p, remembering a failure (every later append is then skipped).
  void put(Buffer<Vec2>& to, Vec2 p) { ok_ = ok_ && to.push_back(p); }

  void emit(const Buffer<Vec2>& poly, bool reversed) {
    if (!ok_) return;
    const std::size_t begin = out_.points.size();
    if (reversed) {
      for (std::size_t i = poly.size(); i-- > 0;) put(out_.points, poly[i]);
    } else {
      ok_ = out_.points.append(poly.data(), poly.size());
    }
    ok_ = ok_ && out_.contours.push_back({begin, out_.points.size(), true});
  }

  // Cap at p for a line arriving in direction d, from p + n·hw to p − n·hw.
  void cap(Vec2 p, Vec2 d, Vec2 n, Buffer<Vec2>& poly) {
    if (style_.cap == LineCap::Square) {
      put(poly, p + n * hw_ + d * hw_);
      put(poly, p - n * hw_ + d * hw_);
    } else if (style_.cap == LineCap::Round) {
      ok_ = ok_ && arcBetween(p, n, d, hw_, kPi, tol_, poly);
    }
  }

  void join(std::size_t v, std::size_t segCount) {
    const Join& j = joins_[v];
    const Segment& a = segs_[(v + segCount - 1) % segCount];
    const Segment& b = segs_[v];
    const Vec2 p = pts_[v];
    if (j.straight) {
      put(left_, p + a.n * hw_);
      put(right_, p - a.n * hw_);
      return;
    }
    // The inner side: s = j.side (in units of n); the outer side: o = −s.
    Buffer<Vec2>& inner = j.side > 0 ? left_ : right_;
    Buffer<Vec2>& outer = j.side > 0 ? right_ : left_;
    const double s = j.side, o = -s;
    if (j.meets) {
      put(inner, p + (a.n + b.n) * (s * hw_ / (1 + j.dot)));
    } else {
      put(inner, p + a.n * (s * hw_));
      put(inner, p);
      put(inner, p + b.n * (s * hw_));
    }
    put(outer, p + a.n * (o * hw_));
    switch (style_.join) {
      case LineJoin::Miter:
        // Miter length over half the width is 1 / cos(θ/2) = √(2 / (1 + cos θ)).
        if (j.dot > -1 + 1e-12 && 2 / (1 + j.dot) <= style_.miterLimit * style_.miterLimit)
          put(outer, p + (a.n + b.n) * (o * hw_ / (1 + j.dot)));
        break;
      case LineJoin::Round: {
        // From o·a.n to o·b.n the short way: the normals turn the way the path does.
        const Vec2 u = a.n * o;
        const double turn = std::atan2(j.cross, j.dot);  // signed turning angle
        ok_ = ok_ && arcBetween(p, u, Vec2{-u.y, u.x}, hw_, turn, tol_, outer);
        break;
      }
      case LineJoin::Bevel: break;
    }
    put(outer, p + b.n * (o * hw_));
  }

  const LineStyle& style_;
  double tol_;
  Polylines& out_;
  double hw_;
  bool ok_ = true;
  Buffer<Vec2> pts_, left_, right_;
  Buffer<Segment> segs_;
  Buffer<Join> joins_;
};

// How many pattern entries dashing `in` steps through: each contour restarts the pattern.
double dashEntriesAlong(const Polylines& in, double total, std::size_t entries) {
  double count = 0;
  for (const auto& c : in.contours) {
    const std::size_t n = c.end - c.begin;
    const std::size_t segCount = c.closed ? n : n - 1;
    double length = 0;
    for (std::size_t i = 0; i < segCount; ++i) {
      const Vec2 a = in.points[c.begin + i], b = in.points[c.begin + (i + 1) % n];
      length += std::hypot(b.x - a.x, b.y - a.y);
    }
    count += (length / total + 1) * double(entries);
  }
  return count;
}

}  // namespace

bool dashPolylines(const Polylines& in, std::span<const double> dash, double offset, Polylines& out) {
  double total = 0;
  for (double d : dash) total += d;
  // Every entry steps the loop below once, and every second one ends a dash. NaN (a length a
  // double cannot hold) fails the comparison and draws solid too.
  if (dash.empty() || !(total > 0) || !std::isfinite(total) ||
      !(dashEntriesAlong(in, total, dash.size()) <= 2 * kMaxDashes)) {
    const std::size_t base = out.points.size();
    if (!out.points.append(in.points.data(), in.points.size())) return false;
    for (auto c : in.contours)
      if (!out.contours.push_back({c.begin + base, c.end + base, c.closed})) return false;
    return true;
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
    bool ok = true;
    std::size_t begin = out.points.size();
    auto add = [&](Vec2 p) { ok = ok && out.points.push_back(p); };
    auto finishDash = [&] {
      if (out.points.size() - begin >= 2) ok = ok && out.contours.push_back({begin, out.points.size(), false});
      else out.points.truncate(begin);
      begin = out.points.size();
    };
    const std::size_t n = c.end - c.begin;
    const std::size_t segCount = c.closed ? n : n - 1;
    if (on) add(in.points[c.begin]);
    for (std::size_t i = 0; i < segCount; ++i) {
      const Vec2 a = in.points[c.begin + i], b = in.points[c.begin + (i + 1) % n];
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      double at = 0;  // distance along this segment
      while (len - at > left) {
        at += left;
        const double t = at / len;
        add({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        if (on) finishDash();
        on = !on;
        k = (k + 1) % dash.size();
        left = dash[k];
      }
      left -= len - at;
      if (on) add(b);
    }
    if (on) finishDash();
    if (!ok) return false;
  }
  return true;
}

bool strokeOutline(const Polylines& lines, const LineStyle& style, double tolerance, Polylines& out) {
  if (!(style.width > 0)) return true;
  ContourStroker s(style, tolerance, out);
  for (const auto& c : lines.contours)
    if (!s.stroke(lines.points.data() + c.begin, c.end - c.begin, c.closed)) return false;
  return true;
}

}  // namespace kindra
