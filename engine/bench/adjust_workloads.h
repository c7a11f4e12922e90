#pragma once
// Adjustment, filter and resampling workloads on a 4000×3000 layer, measured natively
// (adjust_bench.cpp) and as WebAssembly in Chromium (wasm/adjust_bench_wasm.cpp). Every run works
// on a fresh copy of the layer, so its bands are copied on the first write, as applying to a
// layer that history shares does.
#include <optional>

#include "raster/surface.h"

namespace kindra::bench {

enum class AdjustWorkload : int {
  Adjust,         // tone curve, hue, saturation and warmth
  ToneCurve,      // levels, brightness and contrast alone (the byte table)
  PreviewAdjust,  // the same as Adjust on the dialog's 1600×1200 preview copy
  Blur6,          // Mist at radius 6
  Blur150,        // Mist at radius 150
  Sharpen,        // Crisp Sight: amount 80 %, radius 1.2, halo guard on
  Resample,       // resampleCanvas to 8000×6000, "photo", sharpness 35
};
inline constexpr int kAdjustWorkloadCount = 7;
const char* adjustWorkloadName(AdjustWorkload w);

class AdjustWorkloads {
 public:
  AdjustWorkloads();
  // False when the pictures could not be made (out of memory).
  bool ready() const { return ready_; }
  // False when the operation failed.
  bool run(AdjustWorkload w);

 private:
  bool ready_ = false;
  std::optional<Surface> layer_;
  std::optional<Surface> preview_;
};

}  // namespace kindra::bench
