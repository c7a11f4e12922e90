// Raster kernels beside memcpy of the same destination size. Run: build/engine/kindra-bench
// runWorkload uses the widest kernels the CPU has (AVX2 where present); runWorkload128 keeps to
// the 128-bit ones, the width WebAssembly has, labelled with a " [128-bit]" suffix.
#include <benchmark/benchmark.h>

#include <string>

#include "raster_workloads.h"

namespace {

kindra::bench::RasterWorkloads& workloads() {
  static kindra::bench::RasterWorkloads w;
  return w;
}

void measure(benchmark::State& state, kindra::KernelPath path, const char* suffix) {
  const auto w = static_cast<kindra::bench::Workload>(state.range(0));
  auto& all = workloads();
  all.setKernelPath(path);
  all.run(w);  // warm: pages touched, bands private
  for (auto _ : state) all.run(w);
  state.SetLabel(std::string(kindra::bench::workloadName(w)) + suffix);
  state.SetItemsProcessed(state.iterations() * kindra::bench::workloadPixels(w));
  if (const int stamps = kindra::bench::workloadStamps(w))
    state.counters["stamps/s"] = benchmark::Counter(double(state.iterations()) * stamps, benchmark::Counter::kIsRate);
}

void runWorkload(benchmark::State& state) { measure(state, kindra::KernelPath::Simd, ""); }
void runWorkload128(benchmark::State& state) { measure(state, kindra::KernelPath::Simd128, " [128-bit]"); }

BENCHMARK(runWorkload)->DenseRange(0, kindra::bench::kWorkloadCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(runWorkload128)->DenseRange(0, kindra::bench::kWorkloadCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
