// Compositing: a whole 4000×3000 document of 20 layers, the 128×128 dirty rectangle a pen
// stroke redraws each display frame (target: under 1 ms natively), the same with an isolated
// group and a clipping run, a drop shadow on a large layer, and one frame's flush of a live
// stroke: 512×512 with paper grain, a second tip and a selection on a 4000×3000 layer (target:
// under 3 ms natively, under 6 ms as WebAssembly).
#include <benchmark/benchmark.h>

#include "composite_workloads.h"

namespace kindra::bench {
namespace {

CompositeWorkloads& workloads() {
  static CompositeWorkloads w;
  return w;
}

void BM_Composite(benchmark::State& state) {
  const auto w = static_cast<CompositeWorkload>(state.range(0));
  state.SetLabel(compositeWorkloadName(w));
  if (!workloads().ready()) {
    state.SkipWithError("the documents could not be made");
    return;
  }
  for (auto _ : state) workloads().run(w);
}
BENCHMARK(BM_Composite)->DenseRange(0, kCompositeWorkloadCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kindra::bench
