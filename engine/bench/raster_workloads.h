#pragma once
// The raster workloads measured natively (raster_bench.cpp) and as WebAssembly in Chromium
// (wasm/raster_bench_wasm.cpp): each beside a memcpy of the same destination size, the
// physical limit for touching that many pixels.
#include <cstdint>
#include <optional>
#include <memory>
#include <vector>

#include "draw/kstroke.h"
#include "draw/library.h"
#include "raster/context.h"

namespace kindra::bench {

enum class Workload : int {
  MemcpyFull,       // 4000×3000 destination bytes
  SourceOverFull,   // 4000×3000 semi-transparent layer composited source-over
  MultiplyFull,     // the same with multiply
  MemcpyDab,        // 256×256 destination bytes
  Dab,              // 256×256 soft dab drawn source-over at a whole-pixel position
  MemcpyRotated,    // 1024×1024 destination bytes
  RotatedBilinear,  // 1024×1024 image drawn rotated 30°, bilinear, source-over
  MemcpyPath,       // 1000×1000 destination bytes
  FillPath,         // a curved 48-petal flower filling a 1000×1000 box, anti-aliased, source-over
  StrokePolyline,   // a 2000-segment polyline across 1024×1024, 3 px wide, round joins
  LinearGradient,   // fillRect of a 4000×3000 canvas with a three-stop diagonal linear gradient
  Stamp32,          // 100 round 32 px dabs stamped into a stroke buffer (the brush engine's inner loop)
  Stamp512,         // 10 round 512 px dabs likewise
};
inline constexpr int kWorkloadCount = 13;
// Dabs one run of a stamping workload stamps.
int workloadStamps(Workload w);
const char* workloadName(Workload w);
// Destination pixels each run writes, for throughput figures.
std::int64_t workloadPixels(Workload w);

class RasterWorkloads {
 public:
  RasterWorkloads();
  void run(Workload w);
  // The compositing and sampling kernels the drawing workloads use (default: the widest).
  void setKernelPath(KernelPath path) { path_ = path; }

 private:
  KernelPath path_ = KernelPath::Simd;
  Surface canvas_;
  Surface layer_;
  Surface dab_;
  Surface image_;
  Surface rotatedTarget_;
  Surface pathCanvas_;
  Path flower_;
  Path polyline_;
  std::shared_ptr<const Gradient> gradient_;
  std::vector<std::uint8_t> from_, to_;
  BrushLibrary brushes_;
  KStroke kstroke_{brushes_};
  std::optional<LiveStroke> stroke32_, stroke512_;
  int stamped_ = 0;
};

}  // namespace kindra::bench
