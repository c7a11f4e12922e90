#pragma once
// Paths with the semantics of a canvas's Path2D: subpaths of lines, quadratic and cubic Bézier
// curves, arcs, ellipses and rectangles. Every method takes the coordinates it is given through a
// transform first (identity unless given), which is how a context's current path records points
// in device space under the transform current when each was added.
//
// Arcs and ellipses are stored as cubic Bézier curves of at most 45° each (radial error below
// 4.3e-6 of the radius). A path holds as many points as its callers add, so its storage is
// checked: a path that ran out of memory (adding or copying) is marked failed, ignores further
// additions and refuses to flatten, which is where a draw reports it. Flattening turns curves into lines whose distance from the curve stays
// within a tolerance, so a caller that flattens in device space gets an error measured in device
// pixels whatever the transform was.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "raster/buffer.h"
#include "raster/matrix.h"
#include "raster/result.h"

namespace kindra {

enum class FillRule : unsigned char { NonZero, EvenOdd };

// Flattened subpaths: contour i is points[contours[i].begin … contours[i].end). Their size comes
// from the geometry (a curve far larger than the canvas flattens into thousands of points), so
// the storage is checked: whatever appends to it reports running out of memory as false.
struct Polylines {
  struct Contour {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool closed = false;
  };
  Buffer<Vec2> points;
  Buffer<Contour> contours;
  void clear() { points.clear(), contours.clear(); }
};

class Path {
 public:
  enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

  // Non-finite arguments make a call do nothing, as a canvas ignores them.
  void moveTo(double x, double y, const Matrix& m = {});
  void lineTo(double x, double y, const Matrix& m = {});
  void quadraticCurveTo(double cpx, double cpy, double x, double y, const Matrix& m = {});
  void bezierCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y, const Matrix& m = {});
  void closePath();
  // A closed rectangle subpath, then a new subpath at (x, y).
  void rect(double x, double y, double w, double h, const Matrix& m = {});
  // Angles in radians, clockwise on screen from the x axis. A negative radius fails with the
  // canvas's IndexSizeError text and adds nothing.
  Status arc(double x, double y, double radius, double startAngle, double endAngle, bool anticlockwise = false,
             const Matrix& m = {});
  Status ellipse(double x, double y, double radiusX, double radiusY, double rotation, double startAngle,
                 double endAngle, bool anticlockwise = false, const Matrix& m = {});
  // The canvas arcTo: a line towards (x1, y1) and an arc tangent to both lines. `m` must be
  // invertible (the path's last point is taken back through it).
  Status arcTo(double x1, double y1, double x2, double y2, double radius, const Matrix& m = {});
  // Appends `other`'s subpaths, each point mapped through `m`.
  void addPath(const Path& other, const Matrix& m = {});

  Path() = default;
  Path(const Path& other);
  Path& operator=(const Path& other);
  Path(Path&&) noexcept = default;
  Path& operator=(Path&&) noexcept = default;

  void clear() { verbs_.clear(), points_.clear(), needsMove_ = false, failed_ = false; }
  bool empty() const { return verbs_.empty(); }
  // Memory ran out while the path was built or copied.
  bool failed() const { return failed_; }
  const Buffer<Verb>& verbs() const { return verbs_; }
  const Buffer<Vec2>& points() const { return points_; }
  // The same path with every point mapped through `m` (curves stay curves).
  Path transformed(const Matrix& m) const;

  // Appends the subpaths, each point first mapped through `m`, as polylines whose lines stay
  // within `tolerance` of the (mapped) curves. Subpaths with no segment are dropped; a subpath
  // ending with closePath is marked closed. False when memory runs out, now or while the path was
  // built (`out` then holds part).
  [[nodiscard]] bool flatten(double tolerance, Polylines& out, const Matrix& m = {}) const;

  // Whether (x, y) is inside the path mapped through `m`, by `rule`; points on the outline count
  // as inside. False when memory runs out.
  bool contains(double x, double y, FillRule rule, const Matrix& m = {}, double tolerance = 0.01) const;

 private:
  // Starts a subpath at p when there is none (the canvas's "ensure there is a subpath").
  void ensureSubpath(Vec2 p);
  void arcPoints(Vec2 c, double rx, double ry, double rotation, double start, double sweep, const Matrix& m);
  // Appends a verb and its points; on failure marks the path failed.
  void add(Verb verb, std::initializer_list<Vec2> points);

  Buffer<Verb> verbs_;
  Buffer<Vec2> points_;
  Vec2 start_;            // the current subpath's first point
  bool needsMove_ = false;  // after closePath: the next segment starts a subpath at start_
  bool failed_ = false;
};

}  // namespace kindra
