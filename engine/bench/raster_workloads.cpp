#include "raster_workloads.h"

#include <cmath>
#include <cstring>

namespace kindra::bench {
namespace {

constexpr int kW = 4000, kH = 3000, kDab = 256, kImage = 1024;

// Deterministic pixels: opaque, transparent and everything between all occur.
Surface noise(int w, int h, std::uint32_t seed) {
  Surface s = Surface::make(w, h).value();
  std::vector<std::uint8_t> row(std::size_t(w) * 4);
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i) {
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
      const double d = std::hypot(x + 0.5 - kDab / 2.0, y + 0.5 - kDab / 2.0) / (kDab / 2.0);
      const double a = d >= 1 ? 0 : d < 0.6 ? 1 : (1 - d) / 0.4;
      row[x * 4] = 200, row[x * 4 + 1] = 60, row[x * 4 + 2] = 30, row[x * 4 + 3] = std::uint8_t(a * 255 + 0.5);
    }
    (void)s.writePixels({0, y, kDab, 1}, row.data());
  }
  return s;
}

}  // namespace

const char* workloadName(Workload w) {
  switch (w) {
    case Workload::MemcpyFull: return "memcpy 4000x3000";
    case Workload::SourceOverFull: return "source-over 4000x3000";
    case Workload::MultiplyFull: return "multiply 4000x3000";
    case Workload::MemcpyDab: return "memcpy 256x256";
    case Workload::Dab: return "dab 256x256 source-over";
    case Workload::MemcpyRotated: return "memcpy 1024x1024";
    default: return "rotated 30deg bilinear 1024x1024";
  }
}

std::int64_t workloadPixels(Workload w) {
  switch (w) {
    case Workload::MemcpyFull:
    case Workload::SourceOverFull:
    case Workload::MultiplyFull: return std::int64_t{kW} * kH;
    case Workload::MemcpyDab:
    case Workload::Dab: return kDab * kDab;
    default: return kImage * kImage;
  }
}

RasterWorkloads::RasterWorkloads()
    : canvas_(noise(kW, kH, 1)),
      layer_(noise(kW, kH, 2)),
      dab_(dab()),
      image_(noise(kImage, kImage, 3)),
      rotatedTarget_(noise(1600, 1600, 4)),
      from_(std::size_t(kW) * kH * 4, 1),
      to_(std::size_t(kW) * kH * 4, 2) {}

void RasterWorkloads::run(Workload w) {
  switch (w) {
    case Workload::MemcpyFull:
    case Workload::MemcpyDab:
    case Workload::MemcpyRotated:
      std::memcpy(to_.data(), from_.data(), std::size_t(workloadPixels(w)) * 4);
      return;
    case Workload::SourceOverFull:
    case Workload::MultiplyFull: {
      Context2D ctx(canvas_);
      ctx.setKernelPath(path_);
      ctx.setGlobalCompositeOperation(w == Workload::MultiplyFull ? "multiply" : "source-over");
      (void)ctx.drawImage(layer_, 0, 0);
      return;
    }
    case Workload::Dab: {
      Context2D ctx(canvas_);
      ctx.setKernelPath(path_);
      (void)ctx.drawImage(dab_, 1200, 900);
      return;
    }
    default: {
      Context2D ctx(rotatedTarget_);
      ctx.setKernelPath(path_);
      ctx.translate(800, 800);
      ctx.rotate(30 * 3.14159265358979 / 180);
      (void)ctx.drawImage(image_, -kImage / 2.0, -kImage / 2.0);
      return;
    }
  }
}

}  // namespace kindra::bench
