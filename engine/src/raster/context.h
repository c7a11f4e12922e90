#pragma once
// A drawing context over a Surface with the state and drawImage behaviour of a browser's 2D
// canvas: current transform with a save/restore stack, globalAlpha, globalCompositeOperation,
// imageSmoothingEnabled and imageSmoothingQuality.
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
#include <string_view>
#include <vector>

#include "raster/composite.h"
#include "raster/composite_op.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra {

// x' = a·x + c·y + e, y' = b·x + d·y + f (the canvas's DOMMatrix a…f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const Matrix&, const Matrix&) = default;
};
Matrix multiply(const Matrix& m, const Matrix& n);  // m × n: n applied first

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
  };

  Status draw(const Image& image, double sx, double sy, double sw, double sh, double dx, double dy, double dw,
              double dh);

  Surface* target_;
  State state_;
  std::vector<State> stack_;
  KernelPath path_ = KernelPath::Simd;
};

}  // namespace kindra
