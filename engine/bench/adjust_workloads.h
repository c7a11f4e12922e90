#pragma once
// Adjustment, filter and resampling workloads on a 4000×3000 layer, measured natively
// (adjust_bench.cpp) and as WebAssembly in Chromium (wasm/adjust_bench_wasm.cpp).
//
// The in-place operations (applyAdjust, sharpenID) run again and again on one working copy whose
// bands are already its own; their time does not depend on the pixels (the pictures are opaque),
// so a picture changed by earlier runs costs the same. What the first write to a layer that
// history shares adds, a copy of every band, is a workload of its own: natively most of it is the
// system handing out fresh pages, which dwarfs the adjustment itself on some machines.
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
  CopyBands,      // a copy of the layer made writable: every band copied
};
inline constexpr int kAdjustWorkloadCount = 8;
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
  std::optional<Surface> work_;     // a private copy of the layer
  std::optional<Surface> preview_;  // the 1600×1200 preview copy, private
};

}  // namespace kindra::bench
