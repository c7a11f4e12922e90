// Adjustments, filters and resampling on a 4000×3000 layer (targets natively / as WebAssembly):
// applyAdjust with tone, hue, saturation and warmth under 80 / 160 ms; the tone curve alone under
// 25 / 50 ms; the dialog's whole preview of that adjustment (copy, adjust, show) under 80 / 160 ms;
// Mist at radius 6 under 200 / 400 ms and at 150 under 400 / 800 ms; Crisp Sight at radius 1.2
// under 200 / 400 ms; resampleCanvas to 8000×6000 "photo" under 1.5 / 3 s.
#include <benchmark/benchmark.h>

#include "adjust_workloads.h"

namespace kindra::bench {
namespace {

AdjustWorkloads& workloads() {
  static AdjustWorkloads w;
  return w;
}

void BM_Adjust(benchmark::State& state) {
  const auto w = static_cast<AdjustWorkload>(state.range(0));
  state.SetLabel(adjustWorkloadName(w));
  if (!workloads().ready()) {
    state.SkipWithError("the pictures could not be made");
    return;
  }
  for (auto _ : state)
    if (!workloads().run(w)) {
      state.SkipWithError("the operation failed");
      return;
    }
}
BENCHMARK(BM_Adjust)->DenseRange(0, kAdjustWorkloadCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kindra::bench
