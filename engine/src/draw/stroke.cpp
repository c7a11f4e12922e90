#include "draw/stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kindra {
namespace {

// Positions beyond this many pixels from the origin are held to it: a wild sample must not
// queue millions of dabs along a step to nowhere.
constexpr double kMaxCoord = 65536;

double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }
double cleanPressure(double p) { return std::isnan(p) ? 1 : std::clamp(p, 0.0, 1.0); }
double clampCoord(double v) { return std::clamp(v, -kMaxCoord, kMaxCoord); }

}  // namespace

StrokeState::StrokeState(const Brush& brush, StrokeSetup setup) : B_(brush), S_(std::move(setup)) {
  if (!std::isfinite(S_.size)) S_.size = B_.size;
  S_.size = std::clamp(S_.size, 0.3, 5000.0);
  S_.opacity = std::isnan(S_.opacity) ? 1 : clamp01(S_.opacity);
  S_.stabAmt = std::isnan(S_.stabAmt) ? 0 : std::clamp(S_.stabAmt, 0.0, 100.0);
  if (!(S_.zoom > 0) || !std::isfinite(S_.zoom)) S_.zoom = 1;
  if (S_.maps.empty() || !(S_.maps.front() == SymMap{})) S_.maps.insert(S_.maps.begin(), SymMap{});
  for (double* v : {&S_.cx, &S_.cy, &S_.ox, &S_.oy})
    if (!std::isfinite(*v)) *v = 0;
}

void StrokeState::input(const PenSample& s, bool first) {
  if (!std::isfinite(s.x) || !std::isfinite(s.y)) return;
  first = first || !started_;
  started_ = true;
  const double x = clampCoord(s.x), y = clampCoord(s.y), p = cleanPressure(s.pressure);
  raw_.push_back({x, y, p});

  // Speed in screen px per ms, smoothed.
  const double sx = std::isfinite(s.sx) ? s.sx : lsx_, sy = std::isfinite(s.sy) ? s.sy : lsy_;
  const double t = std::isfinite(s.t) ? s.t : lt_;
  if (!first) {
    const double v = std::hypot(sx - lsx_, sy - lsy_) / std::max(1.0, t - lt_);
    speed_ = 0.75 * speed_ + 0.25 * v;
  }
  lt_ = t, lsx_ = sx, lsy_ = sy;
  tilt_ = first ? clamp01(s.tilt) : 0.7 * tilt_ + 0.3 * clamp01(s.tilt);

  // Hold anchor: a move of more than 6 screen px starts a new rest, where a shape may be tried.
  if (!anchor_ || std::hypot(sx - anchor_->sx, sy - anchor_->sy) > 6) {
    anchor_ = HoldAnchor{sx, sy, t};
    shapeTried_ = false;
  }

  // Steadying.
  double qx = x, qy = y;
  const double A = S_.stabAmt;
  if (!first && q_ && A > 0 && S_.stab == Steady::Smooth) {
    const double k = 1 - std::pow(A / 100, 0.6) * 0.93;
    qx = q_->x + (x - q_->x) * k;
    qy = q_->y + (y - q_->y) * k;
  } else if (!first && q_ && A > 0 && S_.stab == Steady::Rope) {
    const double rope = 0.7 * A / S_.zoom;
    const double d = std::hypot(x - q_->x, y - q_->y);
    if (d <= rope) return;  // within the rope: the sample moves nothing
    qx = x - (x - q_->x) / d * rope;
    qy = y - (y - q_->y) / d * rope;
  }
  const double qp = first || !q_ ? p : 0.6 * q_->p + 0.4 * p;
  q_ = PathPoint{qx, qy, qp};
  const PathPoint at = S_.guideDirections && !isBlender(B_) ? snapToGuide(*q_) : *q_;
  path(at.x, at.y, at.p);
}

// Holds the point at the stroke's start until it is 10 screen px away, then picks the guide
// direction closest to the movement (directions are lines: either way along them counts) and
// from then on projects every point onto that line through the start.
PathPoint StrokeState::snapToGuide(PathPoint q) {
  if (!start_) start_ = q;
  if (!assistChosen_) {
    const double dx = q.x - start_->x, dy = q.y - start_->y;
    if (std::hypot(dx, dy) * S_.zoom < 10) return {start_->x, start_->y, q.p};
    const double a = std::atan2(dy, dx);
    double best = std::numeric_limits<double>::infinity();
    for (double d : S_.guideDirections(start_->x, start_->y)) {
      if (!std::isfinite(d)) continue;
      const double delta = std::fmod(std::abs(a - d), std::numbers::pi * 2);
      const double wrapped = delta > std::numbers::pi ? 2 * std::numbers::pi - delta : delta;
      const double off = std::min(wrapped, std::numbers::pi - wrapped);
      if (off < best) best = off, assistDir_ = d;
    }
    assistChosen_ = true;
    // A shape is recognised only from the samples after the choice.
    if (assistDir_) raw_.clear();
  }
  if (!assistDir_) return q;
  const double ux = std::cos(*assistDir_), uy = std::sin(*assistDir_);
  const double along = (q.x - start_->x) * ux + (q.y - start_->y) * uy;
  return {start_->x + ux * along, start_->y + uy * along, q.p};
}

void StrokeState::path(double x, double y, double p) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const PathPoint pt{clampCoord(x), clampCoord(y), cleanPressure(p)};
  if (!S_.curve) return place(pt.x, pt.y, pt.p);
  if (!cpts_.empty() && std::hypot(pt.x - cpts_.back().x, pt.y - cpts_.back().y) < 0.35) {
    cpts_.back().p = pt.p;
    return;
  }
  cpts_.push_back(pt);
  if (cpts_.size() == 1) return place(pt.x, pt.y, pt.p);
  tail_ = pt;
  const std::size_t n = cpts_.size();
  if (n >= 3) {
    segment(n >= 4 ? cpts_[n - 4] : cpts_[n - 3], cpts_[n - 3], cpts_[n - 2], cpts_[n - 1]);
    if (n == 4) cpts_.erase(cpts_.begin());
  }
}

void StrokeState::segment(const PathPoint& p0, const PathPoint& p1, const PathPoint& p2, const PathPoint& p3) {
  const double len = std::hypot(p2.x - p1.x, p2.y - p1.y);
  if (len < 4) return place(p2.x, p2.y, p2.p);
  const int n = static_cast<int>(std::min(48.0, std::ceil(len / 3)));
  auto cr = [](double a, double b, double c, double d, double t) {
    return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (3 * b - a - 3 * c + d) * t * t * t);
  };
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    place(cr(p0.x, p1.x, p2.x, p3.x, t), cr(p0.y, p1.y, p2.y, p3.y, t), p1.p + (p2.p - p1.p) * t);
  }
  place(p2.x, p2.y, p2.p);  // the curve passes through P2 exactly, not to within rounding
}

void StrokeState::finishCurve() {
  const std::size_t n = cpts_.size();
  if (n >= 2) segment(n >= 3 ? cpts_[n - 3] : cpts_[n - 2], cpts_[n - 2], cpts_[n - 1], cpts_[n - 1]);
  cpts_.clear();
  tail_.reset();
}

void StrokeState::place(double x, double y, double p) {
  x -= S_.ox, y -= S_.oy;
  if (!last_) {
    // The first dab waits for the first step to learn its direction.
    last_ = PathPoint{x, y, p};
    queue_.push_back({x, y, p, 0, 0});
    return;
  }
  const double dx = x - last_->x, dy = y - last_->y, d = std::hypot(dx, dy);
  if (d < 0.01) return;
  const double ang = std::atan2(dy, dx);
  // A direction-following tip starts along the stroke, not at 0°.
  if (dist_ == 0)
    for (Queued& q : queue_) q.ang = ang;
  double t = rest_;
  while (t <= d) {
    const double f = t / d;
    const double pp = last_->p + (p - last_->p) * f;
    queue_.push_back({last_->x + dx * f, last_->y + dy * f, pp, dist_ + t, ang});
    t += std::max(0.4, sizeAt(pp) * B_.spacing / 100);
  }
  rest_ = t - d;
  dist_ += d;
  last_ = PathPoint{x, y, p};
  drain(false);
}

void StrokeState::drain(bool finishing) {
  const double te = B_.taperEnd * S_.size;
  while (!queue_.empty()) {
    const Queued q = queue_.front();
    const double remaining = dist_ - q.at;
    if (!finishing && te > 0 && remaining < te) break;
    queue_.pop_front();
    dab(q, te > 0 ? std::clamp(remaining / te, 0.08, 1.0) : 1.0);
  }
}

void StrokeState::finish() {
  // Smooth steadying lags behind the pen; four points on the way let it arrive.
  // Not once guide snapping has chosen: the catch-up would leave the guide's line.
  if (S_.stab == Steady::Smooth && S_.stabAmt > 0 && !raw_.empty() && q_ && !assistDir_) {
    const PathPoint end = raw_.back();
    for (int i = 1; i < 4; ++i)
      path(q_->x + (end.x - q_->x) * i / 4, q_->y + (end.y - q_->y) * i / 4, end.p);
    path(end.x, end.y, end.p);
  }
  finishCurve();
  drain(true);
}

double StrokeState::sizeAt(double p) const {
  const double pf = 1 - (B_.pSize / 100) * (1 - std::pow(clamp01(p), 1.15)) * (1 - B_.min / 100);
  const double sf = B_.speedSize == 0
                        ? 1
                        : std::clamp(1 - (B_.speedSize / 100) * std::clamp(speed_ / 3, 0.0, 1.0) * 0.8, 0.15, 2.0);
  return std::max(0.3, S_.size * pf * sf);
}

void StrokeState::dab(const Queued& q, double endFactor) {
  const double ts = B_.taperStart * S_.size;
  double startFactor = ts > 0 ? std::clamp(q.at / ts, 0.12, 1.0) : 1;
  // A tap has no length to taper over: it leaves a dot at the pressure size.
  if (dist_ == 0) startFactor = endFactor = 1;
  const double size = sizeAt(q.p) * startFactor * endFactor * (1 + B_.tiltSize / 100 * tilt_ * 2.5);
  const double pOp = (1 - B_.pOpac / 100 * (1 - clamp01(q.p))) * (1 - B_.tiltOpac / 100 * tilt_ * 0.75);
  const double target = std::clamp(B_.flow / 100 * pOp, 0.0, 1.0);
  // About 100/spacing dabs overlap at any point; together they build up to the target.
  const double alpha = 1 - std::pow(1 - target, std::clamp(B_.spacing / 100, 0.01, 1.0));

  // Blenders push the paint that is there; they make no symmetry copies.
  const std::size_t copies = isBlender(B_) ? 1 : S_.maps.size();
  const double cosA = std::cos(q.ang), sinA = std::sin(q.ang);
  for (std::size_t i = 0; i < copies; ++i) {
    const SymMap& m = S_.maps[i];
    const double dx = q.x + S_.ox - S_.cx, dy = q.y + S_.oy - S_.cy;
    Dab out;
    out.x = m.a * dx + m.b * dy + S_.cx - S_.ox;
    out.y = m.c * dx + m.d * dy + S_.cy - S_.oy;
    out.size = size;
    out.angle = i == 0 ? q.ang : std::atan2(m.c * cosA + m.d * sinA, m.a * cosA + m.b * sinA);
    out.alpha = alpha;
    out.pOp = pOp;
    out.flipped = m.mirrored();
    dabs_.push_back(out);
  }
}

StrokeState standaloneStroke(const Brush& brush, std::optional<double> size) {
  StrokeSetup setup;
  setup.size = size.value_or(brush.size);
  setup.opacity = brush.opacity / 100;
  setup.stab = Steady::Off;
  setup.curve = false;
  return StrokeState(brush, std::move(setup));
}

}  // namespace kindra
