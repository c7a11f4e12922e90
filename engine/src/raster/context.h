#pragma once
// A drawing context over a Surface with the state and drawing of a browser's 2D canvas: current
// transform with a save/restore stack, globalAlpha, globalCompositeOperation,
// imageSmoothingEnabled and imageSmoothingQuality; drawImage; paths filled (non-zero or
// even-odd) and stroked (width, caps, joins, miter limit, dashes); clipping; fill and stroke
// styles (colour texts, gradients, patterns); shadows. Files: context.cpp (state, drawImage),
// context_draw.cpp (paths, fills, strokes, clip, styles, shadows), path.h, rasterizer.h,
// stroker.h, paint.h, shadow_blur.h, mask.h.
//
// Image sampling (destination pixel centres mapped back into the source):
//   smoothing off → nearest texel (a centre exactly on a texel boundary takes the texel before);
//   "low"         → bilinear;
//   "medium"      → bilinear; when the draw shrinks the image by 2^k or more, from a level
//                   box-filtered k times (k = floor(log2 of the shrink));
//   "high"        → Mitchell-Netravali bicubic (B = C = 1/3) when not shrinking, otherwise the
//                   "medium" filter.
// This follows Chromium. So does the edge handling: nearest sampling stays inside the source
// rectangle, while the filters read texels just across its edge and clamp only at the image's
// edge. Filtering happens on premultiplied colour, so transparent texels add no dark fringe.
// A destination rectangle that stays axis-aligned is filled pixel-exactly (edges rounded to
// whole pixels); a rotated or skewed one, or one thinner than a pixel, gets anti-aliased edges
// whose coverage is the pixel's exact area inside it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "raster/composite.h"
#include "raster/composite_op.h"
#include "raster/mask.h"
#include "raster/matrix.h"
#include "raster/paint.h"
#include "raster/path.h"
#include "raster/rasterizer.h"
#include "raster/stroker.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

enum class SmoothingQuality : unsigned char { Low, Medium, High };

class Context2D {
 public:
  // Draws into `target`, which must outlive the context.
  explicit Context2D(Surface& target);

  Surface& surface() { return *target_; }

  void save();
  void restore();  // without a matching save() it does nothing

  // Non-finite arguments leave the transform as it was.
  void setTransform(double a, double b, double c, double d, double e, double f);
  void resetTransform();
  void transform(double a, double b, double c, double d, double e, double f);
  void translate(double x, double y);
  void scale(double x, double y);
  void rotate(double radians);
  const Matrix& getTransform() const { return state_.transform; }

  // Values outside 0…1 and NaN are ignored.
  void setGlobalAlpha(double alpha);
  double globalAlpha() const { return state_.alpha; }
  // Unknown names are ignored; "normal" is source-over.
  void setGlobalCompositeOperation(std::string_view name);
  std::string_view globalCompositeOperation() const { return compositeOpName(state_.op); }
  CompositeOp compositeOp() const { return state_.op; }
  void setImageSmoothingEnabled(bool on) { state_.smoothing = on; }
  bool imageSmoothingEnabled() const { return state_.smoothing; }
  // "low", "medium" or "high"; anything else is ignored.
  void setImageSmoothingQuality(std::string_view quality);
  std::string_view imageSmoothingQuality() const;

  // drawImage's three forms, from a surface (which may be the target itself) or from straight
  // RGBA pixels. Non-finite numbers or an empty rectangle draw nothing; a source rectangle
  // reaching outside the image is clipped and the destination shrunk in proportion. Fails only
  // when memory runs out.
  Status drawImage(const Surface& image, double dx, double dy);
  Status drawImage(const Surface& image, double dx, double dy, double dw, double dh);
  Status drawImage(const Surface& image, double sx, double sy, double sw, double sh, double dx, double dy,
                   double dw, double dh);
  Status drawImage(const PixelView& image, double dx, double dy);
  Status drawImage(const PixelView& image, double dx, double dy, double dw, double dh);
  Status drawImage(const PixelView& image, double sx, double sy, double sw, double sh, double dx, double dy,
                   double dw, double dh);

  // ---- Paths, fills, strokes and clipping (Canvas 2D semantics) ----
  //
  // The current path records points in device space, each through the transform current when
  // it was added; while the transform is not invertible, path calls add nothing. Fills and
  // strokes rasterize with exact area coverage (rasterizer.h), curves flattened within
  // kFlattenTolerance device pixels; a stroke is outlined in user space (stroker.h) and filled
  // once with the non-zero rule. Every fill, stroke and image draw then composites paint ×
  // coverage × globalAlpha through the clip with the current composite operation, after its
  // shadow when one is set. Operations that affect the whole canvas (composite_op.h) do so
  // within the clip. Draws with a non-invertible transform draw nothing. Path2D-style overloads
  // take a Path in user space and apply the current transform at the call.
  static constexpr double kFlattenTolerance = 1.0 / 32;

  void beginPath() { currentPath_.clear(); }
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void quadraticCurveTo(double cpx, double cpy, double x, double y);
  void bezierCurveTo(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
  // A negative radius fails with the canvas's IndexSizeError text.
  Status arc(double x, double y, double radius, double startAngle, double endAngle, bool anticlockwise = false);
  Status arcTo(double x1, double y1, double x2, double y2, double radius);
  Status ellipse(double x, double y, double radiusX, double radiusY, double rotation, double startAngle,
                 double endAngle, bool anticlockwise = false);
  void rect(double x, double y, double w, double h);
  void closePath() { currentPath_.closePath(); }
  const Path& currentPath() const { return currentPath_; }

  // Draws fail only when memory runs out.
  Status fill(FillRule rule = FillRule::NonZero);
  Status fill(const Path& path, FillRule rule = FillRule::NonZero);
  Status stroke();
  Status stroke(const Path& path);
  // Intersects the clip region with the path (anti-aliased). Saved and restored with the state.
  Status clip(FillRule rule = FillRule::NonZero);
  Status clip(const Path& path, FillRule rule = FillRule::NonZero);
  // (x, y) in canvas pixels, unaffected by the transform; points on the outline are inside.
  bool isPointInPath(double x, double y, FillRule rule = FillRule::NonZero) const;
  bool isPointInPath(const Path& path, double x, double y, FillRule rule = FillRule::NonZero) const;
  // Rectangles, leaving the current path alone. clearRect makes the pixels transparent (within
  // the clip, anti-aliased at fractional edges) whatever the alpha, operation and shadow.
  Status fillRect(double x, double y, double w, double h);
  Status strokeRect(double x, double y, double w, double h);
  Status clearRect(double x, double y, double w, double h);

  // ---- Styles ----
  // A colour text that does not parse is ignored (false), as a canvas ignores it.
  bool setFillStyle(std::string_view colour);
  void setFillStyle(std::shared_ptr<const Gradient> gradient);
  void setFillStyle(std::shared_ptr<const Pattern> pattern);
  const PaintStyle& fillStyle() const { return state_.fill; }
  bool setStrokeStyle(std::string_view colour);
  void setStrokeStyle(std::shared_ptr<const Gradient> gradient);
  void setStrokeStyle(std::shared_ptr<const Pattern> pattern);
  const PaintStyle& strokeStyle() const { return state_.stroke; }

  // Values a canvas would ignore (non-finite, zero or negative widths and limits, unknown
  // names, dash lists with a negative or non-finite entry) are ignored.
  void setLineWidth(double width);
  double lineWidth() const { return state_.line.width; }
  void setLineCap(std::string_view cap);
  std::string_view lineCap() const;
  void setLineJoin(std::string_view join);
  std::string_view lineJoin() const;
  void setMiterLimit(double limit);
  double miterLimit() const { return state_.line.miterLimit; }
  // An odd-length list is repeated to make it even, as a canvas does. Fails only when memory
  // runs out, leaving the pattern as it was.
  Status setLineDash(std::span<const double> segments);
  std::span<const double> getLineDash() const {
    return state_.line.dash ? std::span<const double>(state_.line.dash->data(), state_.line.dash->size())
                            : std::span<const double>();
  }
  void setLineDashOffset(double offset);
  double lineDashOffset() const { return state_.line.dashOffset; }

  // Shadows: drawn when the colour is not transparent and the blur or an offset is not zero.
  // Blur b is a Gaussian of standard deviation b/2; blur and offsets are in canvas pixels,
  // unaffected by the transform.
  bool setShadowColor(std::string_view colour);
  std::string shadowColor() const { return colourText(state_.shadowColour); }
  void setShadowBlur(double blur);
  double shadowBlur() const { return state_.shadowBlur; }
  void setShadowOffsetX(double x);
  void setShadowOffsetY(double y);
  double shadowOffsetX() const { return state_.shadowX; }
  double shadowOffsetY() const { return state_.shadowY; }

  // Which compositing kernels to run; both give identical pixels.
  void setKernelPath(KernelPath path) { path_ = path; }

  // Internal: a source image as band pointers (also used for plain buffers, as one band).
  struct Image {
    const std::uint8_t* const* bands;
    int shift;
    std::size_t stride;
    int width;
    int height;
    const std::uint8_t* row(int y) const {
      return bands[y >> shift] + std::size_t(y & ((1 << shift) - 1)) * stride;
    }
  };

 private:
  struct State {
    Matrix transform;
    double alpha = 1.0;
    CompositeOp op = CompositeOp::SourceOver;
    bool smoothing = true;
    SmoothingQuality quality = SmoothingQuality::Low;
    PaintStyle fill;
    PaintStyle stroke;
    LineStyle line;
    Rgba shadowColour{0, 0, 0, 0};
    double shadowBlur = 0, shadowX = 0, shadowY = 0;
    std::shared_ptr<const CoverageMask> clip;  // null: the whole canvas
  };

  // Every draw makes all it needs (scratch, shadow planes, writable rows) before it changes a
  // pixel, so one that runs out of memory leaves the canvas and the clip as they were.
  Status draw(const Image& image, double sx, double sy, double sw, double sh, double dx, double dy, double dw,
              double dh);
  Status drawUnshadowed(const Image& image, double sx, double sy, double sw, double sh, double dx, double dy,
                        double dw, double dh, bool applyClip);
  bool shadowVisible() const;
  // The device-space polygons of a fill or stroke, composited with their shadow.
  Status drawPolygons(const Polylines& polygons, FillRule rule, const PaintStyle& paint);
  // `path` mapped through `toDevice` (fill, clip) or `toUser` (stroke: outlined in user space).
  Status fillPath(const Path& path, const Matrix& toDevice, FillRule rule);
  Status strokePath(const Path& path, const Matrix& toUser);
  Status clipPath(const Path& path, const Matrix& toDevice, FillRule rule);
  // Composites a shadow whose alpha (shadow space = device space) is `plane` over `area`. Makes
  // its scratch and rows writable before it writes, so it fails only before changing anything.
  Status compositeShadow(const float* plane, IntRect area);
  IntRect clipRect() const;

  Surface* target_;
  Path currentPath_;  // the current default path, in device space
  State state_;
  std::vector<State> stack_;
  KernelPath path_ = KernelPath::Simd;
};

}  // namespace kindra
