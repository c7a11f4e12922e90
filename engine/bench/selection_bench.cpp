// Selections on a 4000×3000 document (targets natively / as WebAssembly): a rectangle combined
// into a selection with its record and outline under 40 / 80 ms; a contiguous colour region at
// tolerance 32 on a photo-like picture under 80 / 160 ms; grow by 50 under 80 / 160 ms; feather
// by 25 under 150 / 300 ms.
#include <benchmark/benchmark.h>

#include "selection_workloads.h"

namespace kindra::bench {
namespace {

SelectionWorkloads& workloads() {
  static SelectionWorkloads w;
  return w;
}

void BM_Selection(benchmark::State& state) {
  const auto w = static_cast<SelectionWorkload>(state.range(0));
  state.SetLabel(selectionWorkloadName(w));
  if (!workloads().ready()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  for (auto _ : state)
    if (!workloads().run(w)) {
      state.SkipWithError("the operation failed");
      return;
    }
  if (w == SelectionWorkload::ColorRegion) state.counters["region_px"] = workloads().regionPixels();
}
BENCHMARK(BM_Selection)->DenseRange(0, kSelectionWorkloadCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kindra::bench
