#pragma once
// Adjustment, filter and resampling workloads on a 4000×3000 layer, measured natively
// (adjust_bench.cpp) and as WebAssembly in Chromium (wasm/adjust_bench_wasm.cpp).
//
// The in-place operations (applyAdjust, sharpenID) run again and again on one working copy whose
// bands are already its own; their time does not depend on the pixels (the pictures are opaque),
// so a picture changed by earlier runs costs the same. What the first write to a layer that
// history shares adds, a copy of every band, is a workload of its own: natively most of it is the
// system handing out fresh pages, which dwarfs the adjustment itself on some machines.
#include <memory>
#include <optional>

#include "base/events.h"
#include "model/document.h"
#include "model/layer_filter.h"
#include "raster/surface.h"

namespace kindra::bench {

enum class AdjustWorkload : int {
  Adjust,         // tone curve, hue, saturation and warmth
  ToneCurve,      // levels, brightness and contrast alone (the byte table)
  Preview,        // the dialog's whole preview of Adjust: the layer copied, adjusted and shown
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
  // A 4000×3000 document holding the layer, with a dialog's preview session open on it.
  App app_;
  std::unique_ptr<Document> doc_;
  EventQueue events_;
  std::optional<FilterSession> session_;
};

}  // namespace kindra::bench
