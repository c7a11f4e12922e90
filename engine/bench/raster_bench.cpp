// Raster kernels beside memcpy of the same destination size. Run: build/engine/kindra-bench
#include <benchmark/benchmark.h>

#include "raster_workloads.h"

namespace {

kindra::bench::RasterWorkloads& workloads() {
  static kindra::bench::RasterWorkloads w;
  return w;
}

void runWorkload(benchmark::State& state) {
  const auto w = static_cast<kindra::bench::Workload>(state.range(0));
  auto& all = workloads();
  all.run(w);  // warm: pages touched, bands private
  for (auto _ : state) all.run(w);
  state.SetLabel(kindra::bench::workloadName(w));
  state.SetItemsProcessed(state.iterations() * kindra::bench::workloadPixels(w));
}

BENCHMARK(runWorkload)->DenseRange(0, kindra::bench::kWorkloadCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
