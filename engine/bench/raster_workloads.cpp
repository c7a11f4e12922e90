/*
 * Builds the raster benchmark fixtures once, in the constructor, and runs one workload per call to
 * run. Each input is deterministic: seeded noise surfaces, a soft dab, a petal path and a
 * wandering polyline, so every run sees the same pixels and geometry. Drawing workloads make a
 * fresh Context2D on a surface the object keeps, with the kernel path last given to setKernelPath,
 * so each run paints over what earlier runs left. The memcpy cases copy between two byte buffers
 * sized for the full canvas, and workloadPixels gives the destination size each run touches.
 */
#include "raster_workloads.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>

namespace kindra::bench {
namespace {

// kImage is the rotated source's side, kPath the box the flower and its memcpy are counted over.
constexpr int kW = 4000, kH = 3000, kDab = 256, kImage = 1024, kPath = 1000;

// Deterministic pixels: opaque, transparent and everything between all occur.
Surface noise(int w, int h, std::uint32_t seed) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> row(std::size_t(w) * 4);
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Linear congruential step; only the top byte is kept because the low bits of such a
      // generator repeat with short periods.
      seed = seed * 1664525u + 1013904223u;
      row[i] = std::uint8_t(seed >> 24);
    }
    (void)s.writePixels({0, y, w, 1}, row.data());
  }
  return s;
}

// A round brush dab: opaque centre, soft edge, transparent corners.
Surface dab() {
  Surface s = Surface::make(kDab, kDab).value();
  std::vector<std::uint8_t> row(kDab * 4);
  for (int y = 0; y < kDab; ++y) {
    for (int x = 0; x < kDab; ++x) {
      // Distance is taken from each pixel's centre and divided by the radius of 128, so d is 1 at
      // the rim.
      const double d = std::hypot(x + 0.5 - kDab / 2.0, y + 0.5 - kDab / 2.0) / (kDab / 2.0);
      // Alpha is full out to 0.6 of the radius, then falls linearly to 0 at the rim; at d = 0.8 it
      // is (1 − 0.8) / 0.4 = 0.5, stored as 128.
      const double a = d >= 1 ? 0 : d < 0.6 ? 1 : (1 - d) / 0.4;
      row[x * 4] = 200, row[x * 4 + 1] = 60, row[x * 4 + 2] = 30, row[x * 4 + 3] = std::uint8_t(a * 255 + 0.5);
    }
    (void)s.writePixels({0, y, kDab, 1}, row.data());
  }
  return s;
}

// A flower of 48 petals (cubic curves) filling a 1000×1000 box centred at (600, 600).
Path flower() {
  Path p;
  constexpr int kPetals = 48;
  const double c = 600, inner = 350, outer = 500;
  // The loop runs 49 times: the first pass also places the start point and the last breaks before
  // drawing, so 48 curves are added, each from the inner radius at one angle to the inner radius
  // at the next, bulging out through control points at 1.05 × outer.
  for (int i = 0; i <= kPetals; ++i) {
    const double a0 = 2 * 3.14159265358979 * i / kPetals, a1 = 2 * 3.14159265358979 * (i + 0.5) / kPetals;
    const double a2 = 2 * 3.14159265358979 * (i + 1) / kPetals;
    if (i == 0) p.moveTo(c + inner * std::cos(a0), c + inner * std::sin(a0));
    if (i == kPetals) break;
    p.bezierCurveTo(c + outer * 1.05 * std::cos(a0 + 0.02), c + outer * 1.05 * std::sin(a0 + 0.02),
                    c + outer * 1.05 * std::cos(a1), c + outer * 1.05 * std::sin(a1), c + inner * std::cos(a2),
                    c + inner * std::sin(a2));
  }
  p.closePath();
  return p;
}

// A deterministic wandering line of 2000 segments inside 1024×1024 (offset by 88 on a 1200 canvas).
Path polyline() {
  Path p;
  std::uint32_t seed = 12345;
  double x = 600, y = 600;
  p.moveTo(x, y);
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits give a value below 16777216, scaled to an angle in [0, 2π).
    const double a = (seed >> 8) * (2 * 3.14159265358979 / 16777216.0);
    // A step that would cross the limits is clamped, so steps along the edge are shorter than 40.
    x = std::clamp(x + 40 * std::cos(a), 88.0, 1112.0), y = std::clamp(y + 40 * std::sin(a), 88.0, 1112.0);
    p.lineTo(x, y);
  }
  return p;
}

}  // namespace

// LinearGradient has no case of its own and takes the default name.
const char* workloadName(Workload w) {
  switch (w) {
    case Workload::MemcpyFull: return "memcpy 4000x3000";
    case Workload::SourceOverFull: return "source-over 4000x3000";
    case Workload::MultiplyFull: return "multiply 4000x3000";
    case Workload::MemcpyDab: return "memcpy 256x256";
    case Workload::Dab: return "dab 256x256 source-over";
    case Workload::MemcpyRotated: return "memcpy 1024x1024";
    case Workload::RotatedBilinear: return "rotated 30deg bilinear 1024x1024";
    case Workload::MemcpyPath: return "memcpy 1000x1000";
    case Workload::FillPath: return "fill AA path 1000x1000";
    case Workload::StrokePolyline: return "stroke 2000-segment polyline";
    case Workload::Stamp32: return "stamp 100 dabs of 32 px";
    case Workload::Stamp512: return "stamp 10 dabs of 512 px";
    default: return "linear gradient 4000x3000";
  }
}

// Stamp32 counts 32 × 32 × 100 = 102400 pixels and Stamp512 512 × 512 × 10 = 2621440, the dab
// areas rather than the buffer.
std::int64_t workloadPixels(Workload w) {
  switch (w) {
    case Workload::MemcpyFull:
    case Workload::SourceOverFull:
    case Workload::MultiplyFull:
    case Workload::LinearGradient: return std::int64_t{kW} * kH;
    case Workload::MemcpyDab:
    case Workload::Dab: return kDab * kDab;
    case Workload::MemcpyPath:
    case Workload::FillPath: return kPath * kPath;
    case Workload::Stamp32: return std::int64_t{32} * 32 * workloadStamps(w);
    case Workload::Stamp512: return std::int64_t{512} * 512 * workloadStamps(w);
    default: return kImage * kImage;  // the rotated draw and the polyline
  }
}

// Each noise surface has its own seed, so canvas and layer differ; from_ and to_ are sized for the
// largest memcpy, 4000 × 3000 × 4 = 48000000 bytes.
RasterWorkloads::RasterWorkloads()
    : canvas_(noise(kW, kH, 1)),
      layer_(noise(kW, kH, 2)),
      dab_(dab()),
      image_(noise(kImage, kImage, 3)),
      rotatedTarget_(noise(1600, 1600, 4)),
      pathCanvas_(noise(1200, 1200, 5)),
      flower_(flower()),
      polyline_(polyline()),
      from_(std::size_t(kW) * kH * 4, 1),
      to_(std::size_t(kW) * kH * 4, 2) {
  // The gradient line runs from corner to corner, so the three stops spread diagonally over the
  // whole canvas.
  auto g = std::make_shared<Gradient>(Gradient::linear(0, 0, kW, kH));
  g->addColorStop(0, Rgba{255, 40, 20, 255});
  g->addColorStop(0.5, Rgba{250, 220, 60, 255});
  g->addColorStop(1, Rgba{20, 60, 200, 255});
  gradient_ = std::move(g);
  // Round dabs (hardness 80) into the stroke buffers of 2048 × 2048 canvases.
  for (auto [slot, size] : {std::pair{&stroke32_, 32.0}, std::pair{&stroke512_, 512.0}}) {
    // When a stroke cannot be made its slot stays empty, and run then returns from that stamping
    // workload without stamping.
    auto made = kstroke_.standalone(Surface::make(2048, 2048).value(), BRUSH_BASE, {.size = size});
    if (made.ok()) *slot = std::move(made).value();
  }
}

int workloadStamps(Workload w) { return w == Workload::Stamp32 ? 100 : w == Workload::Stamp512 ? 10 : 0; }

void RasterWorkloads::run(Workload w) {
  switch (w) {
    case Workload::MemcpyFull:
    case Workload::MemcpyDab:
    case Workload::MemcpyRotated:
    case Workload::MemcpyPath:
      // Four bytes per pixel, so MemcpyFull copies all of from_ and the smaller cases only its
      // start.
      std::memcpy(to_.data(), from_.data(), std::size_t(workloadPixels(w)) * 4);
      return;
    case Workload::SourceOverFull:
    case Workload::MultiplyFull: {
      Context2D ctx(canvas_);
      ctx.setKernelPath(path_);
      // Only these two workloads change the composite operation; each context is new, so others
      // keep the default.
      ctx.setGlobalCompositeOperation(w == Workload::MultiplyFull ? "multiply" : "source-over");
      (void)ctx.drawImage(layer_, 0, 0);
      return;
    }
    case Workload::Dab: {
      Context2D ctx(canvas_);
      // The dab is drawn at whole-pixel coordinates, so no resampling is needed.
      ctx.setKernelPath(path_);
      (void)ctx.drawImage(dab_, 1200, 900);
      return;
    }
    case Workload::FillPath: {
      Context2D ctx(pathCanvas_);
      ctx.setKernelPath(path_);
      ctx.setFillStyle("#3a7bd5");
      (void)ctx.fill(flower_);
      return;
    }
    case Workload::StrokePolyline: {
      Context2D ctx(pathCanvas_);
      ctx.setKernelPath(path_);
      ctx.setStrokeStyle("#202020");
      ctx.setLineWidth(3);
      ctx.setLineJoin("round");
      (void)ctx.stroke(polyline_);
      return;
    }
    case Workload::Stamp32:
    case Workload::Stamp512: {
      // Walking across the canvas, so dabs land on fresh and painted pixels alike.
      const bool small = w == Workload::Stamp32;
      std::optional<LiveStroke>& st = small ? stroke32_ : stroke512_;
      // Nothing to stamp when the stroke could not be made in the constructor.
      if (!st) return;
      const double size = small ? 32 : 512;
      for (int k = 0; k < workloadStamps(w); ++k, ++stamped_) {
        // stamped_ carries over between calls, so positions keep walking: at stamped_ = 50, x =
        // 256 + 1850 % 1536 = 570 and y = 256 + 5050 % 1536 = 698; both stay in 256…1791, inside
        // the 2048 buffer.
        const double x = 256 + (stamped_ * 37) % 1536, y = 256 + (stamped_ * 101) % 1536;
        (void)kstroke_.stamp(*st, Dab{x, y, size, 0, 0.3, 1, false});
      }
      return;
    }
    case Workload::LinearGradient: {
      Context2D ctx(canvas_);
      ctx.setKernelPath(path_);
      // The rectangle covers the whole canvas, so every pixel is written.
      ctx.setFillStyle(gradient_);
      (void)ctx.fillRect(0, 0, kW, kH);
      return;
    }
    // Only RotatedBilinear reaches here, since MemcpyRotated is handled with the other copies.
    default: {
      Context2D ctx(rotatedTarget_);
      ctx.setKernelPath(path_);
      // Moving the origin to the centre of the 1600 target and drawing the image offset by half
      // its side turns it about its own centre; its half-diagonal of about 724 stays inside the
      // 800 margin.
      ctx.translate(800, 800);
      ctx.rotate(30 * 3.14159265358979 / 180);
      (void)ctx.drawImage(image_, -kImage / 2.0, -kImage / 2.0);
      return;
    }
  }
}

}  // namespace kindra::bench
