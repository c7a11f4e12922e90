#pragma once
// The stroke pipeline from pen samples to dabs. Every raw sample runs through one chain:
// steadying → a Catmull–Rom curve through the steadied points → dabs at even spacing along the
// curve → per-dab dynamics (pressure, speed, tilt, taper) → symmetry copies. The result is a
// list of dab records; drawing them is a separate step, so the placement can be tested and
// benchmarked on its own. Times come in with the samples; nothing here reads a clock.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "draw/brush.h"
#include "draw/symmetry.h"

namespace kindra {

// One pointer sample: document position, screen position (relative to the view), pressure 0…1,
// tilt 0…1 (0 upright) and the event's time stamp in ms.
struct PenSample {
  double x = 0, y = 0, sx = 0, sy = 0, pressure = 1, tilt = 0, t = 0;
};

// A point of the curve: position and pressure.
struct PathPoint {
  double x = 0, y = 0, p = 1;
};

// One dab as it is stamped: one symmetry copy of one placed dab, before its particles.
struct Dab {
  double x = 0, y = 0;  // target pixels
  double size = 0;      // px, after pressure, speed, tilt and taper
  double angle = 0;     // this copy's direction of travel, radians
  double alpha = 0;     // per-dab alpha: overlapping dabs build up to the target coverage
  double pOp = 1;       // pressure-and-tilt opacity (what blenders use)
  bool flipped = false; // a mirrored copy: its tip turns the other way
};

enum class Steady { Off, Smooth, Rope };

// What a stroke is set up with besides the brush.
struct StrokeSetup {
  double size = 12;        // stroke size in px
  double opacity = 1;      // 0…1
  Steady stab = Steady::Off;
  double stabAmt = 0;      // 0…100
  double zoom = 1;         // screen px per document px (the rope is measured on screen)
  bool curve = true;       // Catmull–Rom smoothing
  std::vector<SymMap> maps{SymMap{}};
  double cx = 0, cy = 0;   // symmetry centre, document px
  double ox = 0, oy = 0;   // target offset in the document
  // Guide snapping: the directions (radians, as lines) the current guide offers at a document
  // point. Empty when snapping is off (no assist, no guide, or a blender).
  std::function<std::vector<double>(double x, double y)> guideDirections;
};

// Where the pen last rested: the hold check measures how long the stroke has stayed near it.
struct HoldAnchor {
  double sx = 0, sy = 0;  // screen px
  double since = 0;       // the time of the last move beyond 6 screen px, ms
};

// The state of one stroke. Feed it raw samples with input() (or curve points with path()),
// end it with finish(); takeDabs() hands over the dabs drawn so far.
class StrokeState {
 public:
  StrokeState(const Brush& brush, StrokeSetup setup);

  // One raw sample; `first` for the sample that starts the stroke. Samples without a usable
  // position are ignored; a missing (NaN) pressure counts as 1, pressure and tilt are held to
  // 0…1 and a time that runs backwards counts as no time passed.
  void input(const PenSample& sample, bool first = false);
  // One point of the curve in document pixels (steadied, or a caller's own points).
  void path(double x, double y, double p);
  // Draws the queued dabs; while the stroke goes on, the taper length at its end stays queued.
  void drain(bool finishing);
  // The end of the stroke: a smooth-steadied line catches up with the pen, the curve reaches its
  // last point and every queued dab is drawn.
  void finish();

  // Pressure-dependent dab size at the current speed.
  double sizeAt(double p) const;

  std::vector<Dab> takeDabs() { return std::exchange(dabs_, {}); }
  const std::vector<Dab>& dabs() const { return dabs_; }
  const Brush& brush() const { return B_; }
  const StrokeSetup& setup() const { return S_; }
  // The last placed path point (target pixels), or nothing before the first.
  std::optional<PathPoint> last() const { return last_; }
  double length() const { return dist_; }
  double speed() const { return speed_; }
  std::size_t queued() const { return queue_.size(); }
  // The steadied position (where the rope starts), document pixels.
  std::optional<PathPoint> steadied() const { return q_; }
  std::optional<HoldAnchor> holdAnchor() const { return anchor_; }
  // Whether a perfect shape may be tried at the current anchor; a move beyond it allows one again.
  bool shapeTried() const { return shapeTried_; }
  void setShapeTried() { shapeTried_ = true; }
  // The guide direction the stroke follows once chosen (nothing while undecided or free).
  std::optional<double> guideDirection() const { return assistDir_; }

 private:
  struct Queued {
    double x, y, p, at, ang;
  };
  void place(double x, double y, double p);
  void segment(const PathPoint& p0, const PathPoint& p1, const PathPoint& p2, const PathPoint& p3);
  void finishCurve();
  void dab(const Queued& q, double endFactor);
  PathPoint snapToGuide(PathPoint q);

  Brush B_;
  StrokeSetup S_;
  std::vector<PathPoint> raw_;
  std::optional<PathPoint> q_;  // steadied position and pressure (qp)
  std::vector<PathPoint> cpts_;
  std::optional<PathPoint> tail_;
  std::optional<PathPoint> last_;
  double rest_ = 0, dist_ = 0;
  std::deque<Queued> queue_;
  double speed_ = 0, lt_ = 0, lsx_ = 0, lsy_ = 0, tilt_ = 0;
  bool started_ = false;
  std::optional<HoldAnchor> anchor_;
  bool shapeTried_ = false;
  // Guide snapping: the stroke's first steadied point, whether a direction has been chosen
  // (or the stroke declared free), and the direction.
  std::optional<PathPoint> start_;
  bool assistChosen_ = false;
  std::optional<double> assistDir_;
  std::vector<Dab> dabs_;
};

// A stroke for a loose canvas (brush previews, the scribble pad): no steadying, no curve
// smoothing, only the identity copy, size from `size` when given, else the brush's.
StrokeState standaloneStroke(const Brush& brush, std::optional<double> size = std::nullopt);

}  // namespace kindra
