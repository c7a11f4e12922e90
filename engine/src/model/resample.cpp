#include "model/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/filters.h"
#include "raster/scale.h"

namespace kindra {

namespace {

// EPX doubling stops before the block it doubles reaches this many bytes.
constexpr double kEpxBlockBytes = 64000000;
// A doubling may overshoot the target by this much; the smooth finish then shrinks it a little.
constexpr double kEpxOvershoot = 1.05;
// Enlargements up to 1 % are treated as a plain resize (no pixel-art rule, no sharpening).
constexpr double kEnlarging = 1.01;

// Math.round: halves up.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

// A target side as mkCanvas makes it: rounded, at least 1, NaN as 1.
double targetSide(double v) { return std::isnan(v) ? 1 : std::max(1.0, roundHalfUp(v)); }

bool fitsSurface(double w, double h) {
  return w <= kMaxSurfaceSide && h <= kMaxSurfaceSide && w * h <= double(kMaxSurfaceArea);
}

std::string sizeText(double w, double h) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.0f × %.0f", w, h);
  return buf;
}

bool known(std::string_view style) {
  for (const ResampleStyle& s : resampleStyles())
    if (s.key == style) return true;
  return false;
}

// The smoothing for one draw from cw × ch to nw × nh. A high-quality draw that shrinks by 2 or
// more samples a box-filtered level halved equally in both directions, as a browser's canvas
// does; when the two axes want different levels (one halves, the other does not), that level
// would blur away the other axis's detail. Bilinear sampling is then the same filter without
// the level: at a 2:1 step it averages exactly the two texels a level would, along that axis
// only. The plan keeps every step's shrink at 2 or less, so a level is never needed for more.
std::string_view smoothQuality(int cw, int ch, int nw, int nh) {
  auto level = [](double shrink) { return shrink >= 2 ? int(std::floor(std::log2(shrink))) : 0; };
  return level(double(cw) / nw) == level(double(ch) / nh) ? "high" : "low";
}

inline std::uint32_t pixelAt(const std::uint8_t* row, int x) {
  std::uint32_t v;
  std::memcpy(&v, row + std::size_t(x) * 4, 4);
  return v;
}

}  // namespace

std::span<const ResampleStyle> resampleStyles() {
  static constexpr ResampleStyle table[] = {
      {"photo", "Pell · Photo", "photos and scans"},
      {"art", "Pell · Art", "logos, cartoons, text"},
      {"smooth", "Smooth", "soft, no sharpening"},
      {"pixelsmooth", "Pixel art · rounded", "EPX corners"},
      {"pixel", "Pixel art · sharp", "hard square pixels"},
  };
  return table;
}

Result<Surface> epx(const Surface& block) {
  const int w = block.width(), h = block.height();
  Result<Surface> made = Surface::make(w * 2, h * 2);
  if (!made.ok()) return made;
  Surface& out = made.value();
  if (Status st = out.beginWrite(0, h * 2); !st.ok()) return st;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* above = block.row(std::max(y - 1, 0));
    const std::uint8_t* here = block.row(y);
    const std::uint8_t* below = block.row(std::min(y + 1, h - 1));
    std::uint8_t* top = out.writableRow(y * 2);
    std::uint8_t* bottom = out.writableRow(y * 2 + 1);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = pixelAt(here, x), a = pixelAt(above, x), d = pixelAt(below, x);
      const std::uint32_t c = pixelAt(here, std::max(x - 1, 0)), b = pixelAt(here, std::min(x + 1, w - 1));
      const std::uint32_t quad[4] = {
          c == a && c != d && a != b ? a : p,
          a == b && a != c && b != d ? b : p,
          d == c && d != b && c != a ? c : p,
          b == d && b != a && d != c ? d : p,
      };
      std::memcpy(top + std::size_t(x) * 8, quad, 8);
      std::memcpy(bottom + std::size_t(x) * 8, quad + 2, 8);
    }
  }
  return made;
}

Result<ResamplePlan> resamplePlan(int sourceW, int sourceH, double w, double h, std::string_view style,
                                  double sharpness) {
  if (!known(style)) return Status::failure("There is no resampling style called “" + std::string(style) + "”.");
  if (sourceW < 1 || sourceH < 1) return Status::failure("There is no picture to resample.");
  const double tw = targetSide(w), th = targetSide(h);
  if (tw > kMaxSurfaceSide || th > kMaxSurfaceSide)
    return Status::failure("The picture would be too large: " + sizeText(tw, th) +
                           " pixels. Each side can be at most 30000 pixels.");
  if (!fitsSurface(tw, th))
    return Status::failure("The picture would be too large: " + sizeText(tw, th) +
                           " pixels. A picture can have at most 268,435,456 pixels (for example 16384 × 16384).");
  ResamplePlan plan;
  double cw = sourceW, ch = sourceH;
  auto step = [&](ResampleOp op, double sw, double sh) {
    if (plan.count == kMaxResampleSteps) return false;
    plan.steps[plan.count++] = {op, int(sw), int(sh)};
    cw = sw, ch = sh;
    return true;
  };
  // Enlarging means no axis shrinks and one grows: a picture stretched one way only is being
  // enlarged, one made narrower and taller is not (nearest neighbour would drop its columns, and
  // sharpening would sharpen what shrank). The larger enlargement sets the sharpening's reach.
  const double fx = tw / sourceW, fy = th / sourceH;
  const double f = std::max(fx, fy);
  const bool enlarging = std::min(fx, fy) >= 1 && f > kEnlarging;
  // Sides are capped, so a plan never comes near the step limit; reaching it would be a fault,
  // refused rather than resampled to a wrong size.
  bool planned = true;
  if (enlarging && style == "pixel") {
    planned = step(ResampleOp::Nearest, tw, th);
  } else {
    if (enlarging && style == "pixelsmooth")
      while (planned && 2 * cw <= kEpxOvershoot * tw && 2 * ch <= kEpxOvershoot * th && cw * ch * 4 < kEpxBlockBytes &&
             fitsSurface(2 * cw, 2 * ch))
        planned = step(ResampleOp::Epx, 2 * cw, 2 * ch);
    // Each axis halves on its own while half of it is still larger than its target: a picture
    // made narrower and taller keeps all of its rows.
    while (planned) {
      const double nw = cw / 2 > tw ? roundHalfUp(cw / 2) : cw, nh = ch / 2 > th ? roundHalfUp(ch / 2) : ch;
      if (nw == cw && nh == ch) break;
      planned = step(ResampleOp::Halve, nw, nh);
    }
  }
  if (planned && (cw != tw || ch != th)) planned = step(ResampleOp::Smooth, tw, th);
  if (!planned) return Status::failure("That resampling would take too many steps.");
  const double sharp = std::isfinite(sharpness) ? std::clamp(sharpness, 0.0, 100.0) : 0;
  if (enlarging && (style == "photo" || style == "art") && sharp > 0) {
    plan.sharpenAmount = sharp / 100 * (style == "art" ? 2.4 : 1.3);
    plan.sharpenSigma = std::clamp(0.45 * f, 0.8, 6.0);
    plan.haloGuard = style == "art";
  }
  return plan;
}

Result<Surface> resampleCanvas(const Surface& source, double w, double h, std::string_view style,
                               double sharpness) {
  Result<ResamplePlan> planned = resamplePlan(source.width(), source.height(), w, h, style, sharpness);
  if (!planned.ok()) return Status::failure(planned.error());
  const ResamplePlan& plan = planned.value();
  Surface current = source;
  for (const ResampleStep& s : plan.list()) {
    const std::string_view quality = s.op == ResampleOp::Nearest
                                         ? "none"
                                         : smoothQuality(current.width(), current.height(), s.w, s.h);
    Result<Surface> next = s.op == ResampleOp::Epx ? epx(current) : scaledCanvas(current, s.w, s.h, quality);
    if (!next.ok()) return next;
    current = std::move(next).value();
  }
  if (plan.sharpenAmount > 0)
    if (Status st = sharpenID(current, plan.sharpenAmount, plan.sharpenSigma, plan.haloGuard); !st.ok()) return st;
  return current;
}

}  // namespace kindra
